// The engine thread runs its whole start-up, frames and shutdown without a
// display: a director source on the overcontrol row fills the slots on its
// first tick and asks to stop on its last.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/engine_clock.h"
#include "engine/engine_thread.h"
#include "control/midi_control.h"
#include "core/frame_pool.h"
#include "core/memory.h"
#include "engine/program_entry.h"
#include "engine/render_workers.h"
#include "engine/sound_slots.h"
#include "support/scoped_env.h"
#include "support/temp_folder.h"
#include "support/wav_file.h"
#include "../platform/wait_until.h"
#include "engine_test_support.h"
#include "core/test_sources.h"

namespace {

const char* const stamp_rows[] = {"plasma", "copper", "curves", "noise"};
constexpr int DIRECTOR_FRAMES = 200;
std::atomic<int> director_ticks{0};
std::atomic<int> director_quit_at{DIRECTOR_FRAMES};

void director_dispatch(uint8_t command, source_ctx* ctx) {
  if (command == cmd_tick) {
    int n = ++director_ticks;
    if (n == 1) {
      for (int s = 0; s < 4; ++s) slot_set_source(s, source_row_find(stamp_rows[s]));
      // Every fader half way, from this frame's mixes on: each layer is mixed
      // in, so without workers the mixes render all four.
      mixer_state_record& m = mixer_state;
      m.cross_fade = m.cross_fade2 = m.cross_fade3 = 128;
      m.cross_fade_saved = m.cross_fade2_saved = m.cross_fade3_saved = 128;
    }
    if (n == director_quit_at) quit_state = 2;
  }
  static int32_t block;
  ctx->param_block = &block;
  ctx->param_size = sizeof block;
}

// Runs the engine thread to its end, as if the main thread were pumping.
void run_engine_thread(uint8_t quit_at_start) {
  quit_state = quit_at_start;
  engine_running = 0;
  fps_sum = 0;
  fps_count = 0;
  pump_running = 1;
  std::thread engine(engine_thread, nullptr);
  engine.join();
}

class EngineThread : public testing::TestWithParam<int> {};

// A show in the render mode whose director stops it after `frames` frames.
void director_show(int mode, int frames) {
  engine_test_reset(64, 32);
  frames_free();
  stamp_reset();
  director_ticks = 0;
  director_quit_at = frames;
  std::string mode_line = "render_mth=" + std::to_string(mode);
  ini_lines({"noloader", "nosound", "fps_nolimit", mode_line.c_str(), "source_genetron", "source_genetron_overcontrol"});
  sources_table[source_row_find("genetron")].dispatch = director_dispatch;
  for (const char* name : stamp_rows) {
    sources_table[source_row_find(name)].dispatch = stamp_dispatch;
    ini_add_line((std::string("source_") + name).c_str());
  }
}

void director_show_end() {
  for (auto& row : sources_table) row.dispatch = nullptr;
  source_host_reset();
  frames_free();
  quit_state = 0;
  pump_running = 0;
  director_quit_at = DIRECTOR_FRAMES;
}

TEST_P(EngineThread, StartsRunsEveryLayerOncePerFrameAndShutsDown) {
  log_lines log;
  director_show(GetParam(), DIRECTOR_FRAMES);
  run_engine_thread(0);

  EXPECT_EQ(engine_running, 0);
  EXPECT_EQ(title_locked, 0);
  // The first frame has no frame before it to be timed against.
  EXPECT_EQ(fps_count, DIRECTOR_FRAMES - 1);
  // The slots are filled in the first frame's tick: with workers the layers
  // were already drawn then, without them the composer draws them after it.
  uint32_t rendered = GetParam() == 0 ? DIRECTOR_FRAMES : DIRECTOR_FRAMES - 1;
  for (int s = 0; s < 4; ++s) EXPECT_EQ(stamp_counts[s].load(), rendered) << "slot " << s;
  EXPECT_EQ(log.count("> VEXALINE < inner loop start"), 1);
  EXPECT_EQ(log.count("> core < using " + std::to_string(GetParam()) + " render threats"), GetParam() ? 1 : 0);
  int average = 0;
  for (const auto& l : log.lines) average += l.rfind("> core < average fps: ", 0) == 0;
  EXPECT_EQ(average, 1);
  // Shutdown released every source.
  EXPECT_EQ(sources_table[source_row_find("plasma")].load_state, SOURCE_NOT_LOADED);
  director_show_end();
}

// The start-up's memory line says what the heap holds when the frame loop
// starts: 256 MB allocated and freed before it are not in it.
TEST(EngineThreadStart, MemoryUsageLineCountsWhatIsHeld) {
  uint8_t* passing = nullptr;
  const int64_t held_before = memory_held();
  ASSERT_EQ(alloc_zeroed(&passing, 256 << 20), 1);
  const bool counts = memory_held() - held_before >= (256 << 20);
  free(passing);
  if (!counts) GTEST_SKIP() << "this allocator does not report what it holds";
  log_lines log;
  director_show(0, 3);
  run_engine_thread(0);
  int megabytes = -1;
  for (const auto& l : log.lines) sscanf(l.c_str(), ". memory usage: %d MB", &megabytes);
  EXPECT_GE(megabytes, 0);
  EXPECT_LT(megabytes, 256);
  director_show_end();
}

// The average logged at the end leaves out the first frame, whose rate is
// measured against the clock the start-up set (a replay without a start time
// sets it a millisecond back, which gave -1000 on a real clock): a show
// stopped in its first frame logs 0, a longer one the rate of its timed
// frames.
TEST(EngineThreadRate, TheAverageLeavesOutTheUntimedFirstFrame) {
  struct {
    int frames;
    const char* line;
  } cases[] = {
      {1, "> core < average fps: 0.000000"},
      {2, "> core < average fps: 50.000000"},
      {5, "> core < average fps: 50.000000"},
  };
  for (const auto& c : cases) {
    log_lines log;
    director_show(0, c.frames);
    // A replay without a start time puts the clock a millisecond back.
    ini_add_line("replay=none.ctl");
    // Every reading of the clock is 20 ms after the last: 50 frames a second.
    static int32_t timer;
    timer = 0;
    engine_clock_set_timer([] { return timer += 20; });
    run_engine_thread(0);
    engine_clock_set_timer(nullptr);
    EXPECT_EQ(director_ticks.load(), c.frames);
    EXPECT_EQ(log.count(c.line), 1) << c.frames << " frames";
    director_show_end();
  }
}

// A failed allocation before the set-up, or a stop asked before the thread
// began: the thread ends before the engine set-up, without running a frame.
TEST(EngineThreadStart, FailedAllocationOrEarlyStopRunsNoFrame) {
  for (int early_stop : {0, 1}) {
    engine_test_reset(64, 32);
    frames_free();
    log_lines log;
    ini_lines({"noloader", "nosound", "fps_nolimit", "render_mth=4"});
    error_flag = early_stop ? 0 : 1;
    run_engine_thread(early_stop ? 2 : 0);
    EXPECT_EQ(engine_running, 0) << early_stop;
    EXPECT_EQ(fps_count, 0) << early_stop;
    EXPECT_EQ(log.count("> VEXALINE < inner loop start"), 0) << early_stop;
    EXPECT_EQ(frame_pool[0], nullptr) << early_stop;  // no engine set-up
    EXPECT_EQ(log.count("> core < average fps: 0.000000"), 0) << early_stop;
    if (early_stop) {
      // A stop is no failure: nothing is reported.
      EXPECT_EQ(log.count("> core < start-up stopped"), 1);
      for (const auto& l : log.lines) EXPECT_EQ(l.find("FATAL"), std::string::npos) << l;
    } else {
      // The main loop is told to end and the program why, instead of
      // waiting for a key that may never come.
      EXPECT_EQ(quit_state, 2);
      EXPECT_STREQ(program_failure(), "Not enough memory to start the show (ALLOC_MEM ERROR).");
      EXPECT_EQ(log.count("FATAL: Not enough memory to start the show (ALLOC_MEM ERROR)."), 1);
    }
    error_flag = 0;
    quit_state = 0;
    pump_running = 0;
    source_host_reset();
    frames_free();
  }
}

// A stop asked while the modules start (here by the first row's module,
// from its start-up): no later module is started, the start-only row among
// them is not shut down without a start, the first is shut down again, and
// the thread ends without the rest of the start-up or a frame.
std::atomic<int> startups{0}, shutdowns{0};
void stopping_dispatch(uint8_t command, source_ctx* ctx) {
  if (command == cmd_startup && ++startups == 1) quit_state = 2;
  if (command == cmd_shutdown) ++shutdowns;
  stamp_dispatch(command, ctx);
}

TEST(EngineThreadStart, AStopWhileTheModulesStartEndsTheStartUpThere) {
  engine_test_reset(64, 32);
  frames_free();
  stamp_reset();
  startups = 0;
  shutdowns = 0;
  log_lines log;
  ini_lines({"noloader", "nosound", "fps_nolimit", "render_mth=4", "source_black", "source_plasma"});
  ASSERT_EQ(source_row_find("black"), 0);
  ASSERT_EQ(sources_table[source_row_find("velmor")].load_state, SOURCE_START_ONLY);
  for (const char* name : {"black", "velmor", "plasma"}) sources_table[source_row_find(name)].dispatch = stopping_dispatch;
  run_engine_thread(0);
  EXPECT_EQ(startups.load(), 1) << "a module after the stop was started";
  EXPECT_EQ(shutdowns.load(), 1) << "only the started module is shut down";
  for (const char* name : {"black", "velmor", "plasma"})
    EXPECT_EQ(sources_table[source_row_find(name)].load_state, SOURCE_NOT_LOADED) << name;
  EXPECT_EQ(engine_running, 0);
  EXPECT_EQ(fps_count, 0);
  EXPECT_EQ(log.count("> VEXALINE < inner loop start"), 0);
  EXPECT_EQ(log.count("> core < start-up stopped"), 1);
  for (auto& row : sources_table) row.dispatch = nullptr;
  quit_state = 0;
  pump_running = 0;
  source_host_reset();
  frames_free();
}

// Deadlines are absolute: a frame that ends early or a little late leaves the
// next deadline one period after its own, so the rate holds on average; only
// a stall of more than a period starts the count again from the clock.
TEST(FramePacing, DeadlinesFollowThePeriodAndRestartAfterAStall) {
  struct {
    int64_t deadline, now, want;
  } cases[] = {
      {0, 5000, 5000},        // the first frame waits for nothing
      {1000, 1005, 1020},     // early: the next deadline is one period on
      {1000, 1019, 1020},     //
      {1000, 1030, 1020},     // late by less than a period: already due, kept
      {1000, 1040, 1020},     // exactly a period past the next: still kept
      {1000, 1041, 1041},     // a stall: counted again from now
      {1000, 900000, 900000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(frame_deadline_next(c.deadline, c.now, 20), c.want) << c.deadline << " " << c.now;
}

TEST(MidiDeviceLookup, LowercasedTextFoundInTheStoredNames) {
  snprintf(midi_input_names[0], 64, "USB MIDI Keys");
  snprintf(midi_input_names[1], 64, "launchpad mini");
  midi_input_name_count = 2;
  snprintf(midi_output_names[0], 64, "through port");
  midi_output_name_count = 1;
  struct {
    bool output;
    const char* text;
    int want;
    const char* lowered;
  } cases[] = {
      {false, "LaunchPad", 1, "launchpad"},
      {false, "USB", -1, "usb"},  // the stored names keep their case
      {false, "midi", -1, "midi"},
      {false, "Keys", -1, "keys"},
      {false, "mini", 1, "mini"},
      {true, "PORT", 0, "port"},
      {true, "launchpad", -1, "launchpad"},
  };
  for (const auto& c : cases) {
    char text[32];
    snprintf(text, sizeof text, "%s", c.text);
    EXPECT_EQ(c.output ? midi_out_find(text) : midi_in_find(text), c.want) << c.text;
    EXPECT_STREQ(text, c.lowered);
  }
  midi_input_name_count = 0;
  char text[] = "mini";
  EXPECT_EQ(midi_in_find(text), -1);  // no devices
  midi_output_name_count = 0;
}

// The engine thread reads the show's data while the main thread still makes
// the main window (starting the graphics driver, the longest step before the
// show): it goes as far as its own windows before the main thread serves, and
// then on to the show.
TEST(EngineThreadStart, TheDataIsReadBeforeTheMainThreadServes) {
  static std::atomic<bool> reached{false};
  reached = false;
  director_show(0, 3);
  log_set_capture(
      [](const char* text, void*) {
        if (strcmp(text, "> 3dsystem < init") == 0) reached = true;
      },
      nullptr);
  quit_state = 0;
  engine_running = 0;
  pump_running = 0;
  std::thread engine(engine_thread, nullptr);
  EXPECT_TRUE(wait_until([] { return reached.load(); }, 20000 * WAIT_SCALE));
  EXPECT_EQ(engine_running, 0) << "the show ran before the main thread served";
  pump_running = 1;
  pump_running.notify_all();
  engine.join();
  log_set_capture(nullptr, nullptr);
  EXPECT_EQ(director_ticks.load(), 3);
  director_show_end();
}

// The `music` key's file is read and its first seconds decoded while the
// show starts; it plays from the first frame, and a file that cannot play is
// named once.
TEST(EngineThreadStart, TheMusicKeyPlaysFromTheFirstFrameOrIsNamedOnce) {
  static std::atomic<int> present_at_first{-1}, playing_at_first{-1};
  struct music_case {
    const char* name;
    bool exists;
    std::string bytes;
    bool plays;
  } cases[] = {{"tone.wav", true, tone_wav_bytes(2.0, 48000, 440.0, 12000 / 32767.0), true},
               {"missing.wav", false, "", false},
               {"text.wav", true, "no sound in here\n", false}};
  const scoped_env driver("SDL_AUDIODRIVER", "dummy");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = temp_folder_make("vexaline-music-");
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path back = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    if (c.exists) std::ofstream(c.name, std::ios::binary) << c.bytes;
    log_lines log;
    director_show(0, 3);
    ini_clear();
    ini_lines({"noloader", "fps_nolimit", "render_mth=0", "source_genetron", "source_genetron_overcontrol"});
    const std::string music = std::string("music=") + c.name;
    ini_add_line(music.c_str());
    present_at_first = playing_at_first = -1;
    sources_table[source_row_find("genetron")].dispatch = [](uint8_t command, source_ctx* ctx) {
      if (command == cmd_tick && director_ticks == 0) {
        present_at_first = sound_present(0);
        playing_at_first = sound_playing(0);
      }
      director_dispatch(command, ctx);
    };
    run_engine_thread(0);
    EXPECT_EQ(present_at_first.load() != 0, c.plays);
    EXPECT_EQ(playing_at_first.load() != 0, c.plays);
    EXPECT_EQ(log.count(std::string("> sound < error replay sound file: ") + c.name), c.plays ? 0 : 1);
    director_show_end();
    platform_shutdown();
    std::filesystem::current_path(back);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, EngineThread, testing::Values(0, 2, 4),
                         [](const testing::TestParamInfo<int>& info) { return "mode" + std::to_string(info.param); });

}  // namespace
