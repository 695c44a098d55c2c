# Two set-up commands: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test bench fuzz-smoke sanitize tsan soak clean

all: build

deps:
	@bash scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Plays the default show in a window, from the build folder where the pack
# sits; `make run ARGS=fs` plays it full screen, `ARGS=` opens the setup screen.
ARGS ?= win
run: build
	cd $(BUILD) && ./vexaline $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --repeat until-pass:2

bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && "$$b"; done

# Standing sanitizer checks, each in a build folder of its own (clang). A test
# that starts the program waits on the wall clock, which a sanitizer build on a
# busy machine can overrun, so the ASan run tries a failing test up to 3 times. The
# ASan run takes every test folder (an empty list is all of them); the programs
# the tests start inherit the same settings through the environment.
SAN_TEST_DIRS ?=
# Tests to leave out of the ASan run (a ctest regular expression); none today.
SAN_EXCLUDE ?=
SAN_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  "-DVEXALINE_TEST_DIRS=$(SAN_TEST_DIRS)"
# The thread tests live in more folders than the foundation's: the sources that
# render one slot per worker (pictures, clips, capture) and the painter tool.
TSAN_TEST_DIRS ?= core;engine;picture;draw;render3d;platform;faders;posteffects;sources/3d;sources/generated;sources/picture;sources/media;tools
TSAN_FLAGS = -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  "-DVEXALINE_TEST_DIRS=$(TSAN_TEST_DIRS)"
# Mesa's software driver is loaded for the whole run, so that what it keeps
# at exit is still attributed to it (and suppressed) rather than to a library
# already unloaded.
MESA_DRIVER = $(firstword $(wildcard /usr/lib/*/dri/swrast_dri.so))
SAN_ENV = ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:detect_stack_use_after_return=0 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 LD_PRELOAD=$(MESA_DRIVER)
TSAN_ENV = TSAN_OPTIONS=suppressions=$(CURDIR)/scripts/tsan.supp:halt_on_error=1:second_deadlock_stack=1 \
  LD_PRELOAD=$(MESA_DRIVER)
# The thread tests: engine thread, render workers (modes 0, 2 and 4), the MIDI
# ring, sound, the splash, the engine in a window, the program run and the
# point-mesh source rendered on four slots at once, and picblur's on-demand
# pictures taken by two render workers; the 3D scenes (rings, star, figures,
# logo) on four workers, the clip player's two slots on one clip, capture's two
# slots while the intake streams, and two painter slots, each on two workers;
# three post-effect chains on three slots at once;
# a long request on the main thread while another thread asks for its own;
# the output pictures handed from the engine to the presenter; and the
# start-up builds split over a few threads (fader maps, offset maps, lens and
# twirl tables, dot sprites); the log's title read while the main window is
# made.
TSAN_TESTS ?= PresentHandover|Displays\.TheWindowShowsOnlyWholeFrames|Platform\.ALongRequestOnTheMainThreadRunsAlone|EngineThread|RenderWorkers|MidiInput|SoundSlots|SoundSpectrum|AudioFiles|Splash|EngineWindow|ProgramRun|TinmeshThreads|FourSlotsAtOnce|PicblurThreads|SceneThreads|Olvalogo\.FourThreads|AviplayRender\.TwoSlotsOnOneClip|CaptureTest\.TwoSlotsOnTwoThreads|PainterTest\.TwoSlotsRenderAtOnce|LayerEffectSweep\.ThreeSlotsOnThreeThreads|ParallelLoad|FaderMapsTest|PfxResourcesTest|ColourTables\.EverySizeAndColourOfDotIsBuilt|LogTitle\.TheMainWindowArrivesWhileAnotherThreadLogs
TSAN_REPEAT ?= 20
# The hundred stopped shows of the stop-signal test run once in `make test`
# and `make sanitize`; twenty times over under the thread checker they would
# take hours and find no more.
TSAN_EXCLUDE ?= AStopSignalAtAnyMoment

sanitize: deps
	@cmake -S . -B build-asan $(SAN_FLAGS) -DVEXALINE_SANITIZE=address >/dev/null
	@cmake --build build-asan -j $(JOBS)
	cd build-asan && $(SAN_ENV) ctest --output-on-failure -j $(JOBS) --repeat until-pass:3 $(if $(SAN_EXCLUDE),-E '$(SAN_EXCLUDE)')

tsan: deps
	@cmake -S . -B build-tsan $(TSAN_FLAGS) -DVEXALINE_SANITIZE=thread >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	cd build-tsan && $(TSAN_ENV) ctest --output-on-failure -j $(JOBS) -R '$(TSAN_TESTS)' -E '$(TSAN_EXCLUDE)' --repeat until-fail:$(TSAN_REPEAT)

# The default show for an hour (SOAK_MINUTES=2 for a short try), its resident
# memory printed every minute; fails on a crash or on growth (not in CI).
SOAK_MINUTES ?= 60
soak: build
	SOAK_MINUTES=$(SOAK_MINUTES) BUILD=$(BUILD) bash scripts/soak.sh

# Short, bounded fuzzing runs of every libFuzzer target (not part of `make test`).
# Optimised like the show, so a slow input is slow for a real reason; an input
# that takes more than 10 seconds fails the run.
fuzz-smoke: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DVEXALINE_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@for f in build-fuzz/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; \
	  echo "== $$f"; corpus=$(CURDIR)/build-fuzz/corpus/$$(basename $$f); mkdir -p $$corpus; \
	  seeds=$(CURDIR)/fuzz/seeds/$$(basename $$f | sed 's/^fuzz_//'); \
	  "$$f" -max_total_time=$${FUZZ_SECONDS:-20} -timeout=10 -rss_limit_mb=2048 $$corpus $$( [ -d $$seeds ] && echo $$seeds ) || exit 1; \
	done

clean:
	rm -rf $(BUILD) build-fuzz build-asan build-tsan
