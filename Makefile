# Two set-up commands: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run test bench fuzz-smoke clean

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
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && "$$b"; done

# Short, bounded fuzzing runs of every libFuzzer target (not part of `make test`).
fuzz-smoke: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DVEXALINE_FUZZ=ON >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@for f in build-fuzz/fuzz/fuzz_*; do \
	  [ -x "$$f" ] || continue; \
	  echo "== $$f"; mkdir -p build-fuzz/corpus/$$(basename $$f); \
	  seeds=fuzz/seeds/$$(basename $$f | sed 's/^fuzz_//'); \
	  "$$f" -max_total_time=$${FUZZ_SECONDS:-20} -rss_limit_mb=2048 build-fuzz/corpus/$$(basename $$f) $$( [ -d $$seeds ] && echo $$seeds ) || exit 1; \
	done

clean:
	rm -rf $(BUILD) build-fuzz
