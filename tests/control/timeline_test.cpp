// The timeline table: rows read from timeline.ctd, their records, toggling.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../core/data_test_folder.h"
#include "core/device_hooks.h"
#include "control/timeline.h"
#include "support/scoped_env.h"
#include "control_test_support.h"

namespace {

class Timeline : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    control_state_reset();
    log_set_capture(&DataFolderTest::capture, this);
    timeline_clear();
    timeline_state = {};
  }
  void TearDown() override {
    timeline_clear();
    control_state_reset();
    DataFolderTest::TearDown();
  }
  void load(const std::string& text) {
    timeline_load_text(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int32_t>(text.size()));
  }
};

TEST_F(Timeline, RowsBecomeInsertAndFadeRecords) {
  load("intro.vxs 0 1 2000 motion 1\r\n"
       "off.vxs 100 0 0 cross 0\r\n"
       "two.vxs 5000 1 2000 cross 1\r\n"
       "three.vxs 5000 1 400 2 1\r\n");
  ASSERT_EQ(timeline_state.row_count, 4);
  EXPECT_EQ(timeline_rows[3].xfade_type, 2);
  timeline_start();
  EXPECT_EQ(records_as_text(), (texts{"-1000|fx_scene_fade|2000,motion,10|0", "0|insert|intro.vxs|0",
                                      "5000|insert|two.vxs|0", "5000|fx_scene_fade|2000,cross,10|0",
                                      "5000|insert|three.vxs|0", "5000|fx_scene_fade|400,blow,10|0"}));
  EXPECT_EQ(timeline_state.started, 1);
}

// With norecord a start schedules no row; the timeline still starts.
TEST_F(Timeline, WithNorecordAStartSchedulesNothing) {
  engine_settings.norecord = 1;
  load("intro.vxs 0 1 2000 motion 1\r\ntwo.vxs 5000 1 2000 cross 1\r\n");
  ini_add_line("timeline_time=2000");
  timeline_start();
  EXPECT_EQ(records_count(), 0);
  EXPECT_EQ(timeline_state.started, 1);
  EXPECT_EQ(engine_now, 2000);
}

TEST_F(Timeline, AFieldNamingNoTransitionKeepsTheRowBefore) {
  load("a.vxs 0 1 100 stripe_shift 1\r\nb.vxs 10 1 100 cross_fade 1\r\n");
  ASSERT_EQ(timeline_state.row_count, 2);
  EXPECT_EQ(timeline_rows[1].xfade_type, 3);
}

TEST_F(Timeline, ToggleTwiceLeavesTheSameScheduleAndAStopKeepsTheRecording) {
  load("p.vxs 1000 0 0 cross 1\r\n");
  ini_add_line("record=rec.vxs");
  timeline_start();
  record_event(500, "key_down", "down,a", 1);
  texts once = records_as_text();
  engine_set_time(800);
  timeline_toggle();
  EXPECT_EQ(records_count(), 0);
  EXPECT_EQ(engine_now, 0);
  EXPECT_NE(read_whole("dat/rec.vxs").find("00:00:00.500,key_down,down,a\r\n"), std::string::npos);
  timeline_toggle();
  EXPECT_EQ(records_as_text(), (texts{"1000|insert|p.vxs|0"}));
  EXPECT_EQ(once.size(), 2u);
}

TEST_F(Timeline, StartKeepsTheClockOfTheReplaySetUpUnlessATimeIsSet) {
  load("p.vxs 1000 0 0 cross 1\r\n");
  engine_set_time(60000);
  timeline_start();
  EXPECT_EQ(engine_now, 60000);
  records_clear();
  ini_add_line("timeline_time=2000");
  timeline_start();
  EXPECT_EQ(engine_now, 2000);
}

// A start time from the configuration stays where the clock can add and
// subtract it, and the frames after it tick as usual.
TEST_F(Timeline, AStartTimeBeyondTheClocksRangeIsClamped) {
  load("p.vxs 1000 0 0 cross 1\r\n");
  struct Case {
    const char* line;
    int32_t now;
  } cases[] = {
      {"timeline_time=-2147483648", -CLOCK_TIME_LIMIT},
      {"timeline_time=2147483647", CLOCK_TIME_LIMIT},
      {"timeline_time=-99999999999", -CLOCK_TIME_LIMIT},
      {"timeline_time=1500", 1500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    ini_clear();
    ini_add_line(c.line);
    records_clear();
    timeline_start();
    EXPECT_EQ(engine_now, c.now);
    engine_clock_update();
    engine_tick();
    EXPECT_GE(engine_elapsed, 0);
    EXPECT_LT(engine_elapsed, 1000);
  }
}

// Music that is no regular file is left out with a log line and the timeline
// goes on without it (a named pipe used to stall the start for ever).
TEST_F(Timeline, MusicThatIsNoRegularFileIsLeftOut) {
  ASSERT_EQ(mkfifo("m.mp3", 0600), 0);
  ini_add_line("timeline_music=m.mp3");
  // The real sound layer takes the load: on the silent driver, so that no
  // sound server leaves its folder in the test's temporary folder.
  const scoped_env driver("SDL_AUDIODRIVER", "dummy");
  alarm(20);
  timeline_load();
  // The music's load goes on beside the start-up; the timeline's start
  // settles it.
  timeline_start();
  alarm(0);
  EXPECT_EQ(timeline_state.music_loaded, 0);
  EXPECT_TRUE(logged("WARNING (file) >> m.mp3 is not a regular file, left out"));
  EXPECT_TRUE(logged("> timeline < error init sound file: m.mp3"));
}

// The music's load is begun with the timeline's and finished only when the
// timeline starts (or stops): the start-up goes on meanwhile.
TEST_F(Timeline, MusicBegunAtTheLoadIsSettledWhenTheTimelineStarts) {
  struct sound_calls {
    std::vector<std::string> seen;
    int start_answer = 0;
    int finish_answer = 0;
  };
  static sound_calls calls;
  const device_hooks_t saved = device_hooks;
  device_hooks.sound_load_start = [](int slot, const char* path) {
    calls.seen.push_back("start " + std::to_string(slot) + " " + path);
    return calls.start_answer;
  };
  device_hooks.sound_load_finish = [](int slot) {
    calls.seen.push_back("finish " + std::to_string(slot));
    return calls.finish_answer;
  };
  device_hooks.sound_play = [](int slot) { calls.seen.push_back("play " + std::to_string(slot)); };
  device_hooks.sound_stop = [](int slot) { calls.seen.push_back("stop " + std::to_string(slot)); };
  device_hooks.sound_seek = [](int slot, double s) {
    calls.seen.push_back("seek " + std::to_string(slot) + " " + std::to_string(int(s)));
  };
  ini_add_line("timeline_music=song.mp3");
  ini_add_line("timeline_time=3000");
  struct music_case {
    const char* what;
    int start_answer, finish_answer;
    std::vector<std::string> after_start;
    uint8_t loaded;
  };
  const music_case cases[] = {
      {"plays", 0, 0, {"start 7 song.mp3", "finish 7", "play 7", "seek 7 3"}, 1},
      {"does not decode", 0, 1, {"start 7 song.mp3", "finish 7"}, 0},
      {"cannot be had", 1, 0, {"start 7 song.mp3"}, 0},
  };
  for (const music_case& c : cases) {
    SCOPED_TRACE(c.what);
    calls = {};
    calls.start_answer = c.start_answer;
    calls.finish_answer = c.finish_answer;
    logged_.clear();
    timeline_load();
    EXPECT_EQ(calls.seen, std::vector<std::string>{"start 7 song.mp3"});
    timeline_start();
    EXPECT_EQ(calls.seen, c.after_start);
    EXPECT_EQ(timeline_state.music_loaded, c.loaded);
    EXPECT_EQ(logged("> timeline < error init sound file: song.mp3"), c.loaded == 0);
    // Settled once: a stop and a second start ask no more of the load.
    timeline_stop();
    timeline_start();
    EXPECT_EQ(std::count(calls.seen.begin(), calls.seen.end(), "finish 7"), c.start_answer == 0 ? 1 : 0);
    records_clear();
  }
  device_hooks = saved;
}

// The sound calls the timeline makes, as text.
std::vector<std::string> sound_seen;
device_hooks_t sound_listening(device_hooks_t hooks) {
  hooks.sound_play = [](int slot) { sound_seen.push_back("play " + std::to_string(slot)); };
  hooks.sound_stop = [](int slot) { sound_seen.push_back("stop " + std::to_string(slot)); };
  hooks.sound_seek = [](int slot, double s) {
    sound_seen.push_back("seek " + std::to_string(slot) + " " + std::to_string(int(s)));
  };
  return hooks;
}

// With the loop on, every way of starting plays the span from the loop start:
// rows before it are filed as done, the clock and the music start there,
// whatever start time the configuration gives.
TEST_F(Timeline, WithTheLoopOnEveryStartPlaysFromTheLoopStart) {
  const device_hooks_t saved = device_hooks;
  device_hooks = sound_listening(device_hooks);
  ini_add_line("timeline_time=60000");
  struct start_case {
    const char* what;
    void (*start)();
  } starts[] = {{"start-up", timeline_start}, {"play button", timeline_play}, {"MIDI toggle", timeline_toggle}};
  for (const start_case& c : starts) {
    SCOPED_TRACE(c.what);
    load("early.vxs 10000 1 2000 cross 1\r\n"
         "edge.vxs 30000 0 0 cross 1\r\n"
         "late.vxs 40000 1 2000 motion 1\r\n");
    timeline_state.loop = 1;
    timeline_state.loop_start = 30000;
    timeline_state.loop_end = 50000;
    timeline_state.music_loaded = timeline_state.music_on = 1;
    sound_seen.clear();
    engine_set_time(12345);
    c.start();
    EXPECT_EQ(records_as_text(),
              (texts{"10000|insert|early.vxs|1", "10000|fx_scene_fade|2000,cross,10|1", "30000|insert|edge.vxs|0",
                     "39000|fx_scene_fade|2000,motion,10|0", "40000|insert|late.vxs|0"}));
    EXPECT_EQ(engine_now, 30000);
    EXPECT_EQ(sound_seen, (std::vector<std::string>{"play 7", "seek 7 30"}));
    EXPECT_EQ(timeline_state.started, 1);
    timeline_stop();
  }
  device_hooks = saved;
}

// The loop's restart files the active rows again and jumps back to the loop
// start, only once the clock has reached the loop end of a running, looping
// timeline; the records already filed stay.
TEST_F(Timeline, TheLoopRestartsOnlyAtItsEnd) {
  const device_hooks_t saved = device_hooks;
  device_hooks = sound_listening(device_hooks);
  struct restart_case {
    const char* what;
    uint8_t started, loop;
    int32_t now;
    bool restarts;
  } cases[] = {
      {"before the end", 1, 1, 49999, false},
      {"at the end", 1, 1, 50000, true},
      {"past the end", 1, 1, 70000, true},
      {"loop off", 1, 0, 50000, false},
      {"stopped", 0, 1, 50000, false},
  };
  for (const restart_case& c : cases) {
    SCOPED_TRACE(c.what);
    load("early.vxs 10000 0 0 cross 1\r\nin.vxs 35000 0 0 cross 1\r\nout.vxs 36000 0 0 cross 0\r\n");
    records_clear();
    timeline_state.loop = 1;
    timeline_state.loop_start = 30000;
    timeline_state.loop_end = 50000;
    timeline_state.music_loaded = timeline_state.music_on = 1;
    timeline_play();
    const texts once = records_as_text();
    ASSERT_EQ(once, (texts{"10000|insert|early.vxs|1", "35000|insert|in.vxs|0"}));
    timeline_state.started = c.started;
    timeline_state.loop = c.loop;
    engine_set_time(c.now);
    sound_seen.clear();
    timeline_loop_restart();
    if (c.restarts) {
      EXPECT_EQ(records_as_text(), (texts{"10000|insert|early.vxs|1", "10000|insert|early.vxs|1",
                                          "35000|insert|in.vxs|0", "35000|insert|in.vxs|0"}));
      EXPECT_EQ(engine_now, 30000);
      EXPECT_EQ(sound_seen, (std::vector<std::string>{"play 7", "seek 7 30"}));
    } else {
      EXPECT_EQ(records_as_text(), once);
      EXPECT_EQ(engine_now, c.now);
      EXPECT_TRUE(sound_seen.empty());
    }
  }
  device_hooks = saved;
}

// The saved table holds every row in order, the transition by its name
// (even one read as an index), replaces the old file and reads back as the
// same rows.
TEST_F(Timeline, SaveWritesEveryRowByNameAndReadsBackTheSame) {
  write_file("dat/timeline.ctd", "old.vxs 0 0 0 cross 1\r\n");
  load("intro.vxs 0 1 2000 cross 1\r\n"
       "two.vxs 5000 1 400 2 1\r\n"
       "off.vxs -300 0 0 motion 0\r\n"
       "four.vxs 2147483647 1 123 block_move 1\r\n");
  ASSERT_EQ(timeline_state.row_count, 4);
  timeline_save();
  EXPECT_EQ(read_whole("dat/timeline.ctd"),
            "intro.vxs 0 1 2000 cross 1\r\n"
            "two.vxs 5000 1 400 blow 1\r\n"
            "off.vxs -300 0 0 motion 0\r\n"
            "four.vxs 2147483647 1 123 block_move 1\r\n");
  std::vector<timeline_row> before(timeline_rows, timeline_rows + 4);
  std::vector<std::string> presets;
  for (const timeline_row& r : before) presets.push_back(r.preset);
  timeline_load();
  ASSERT_EQ(timeline_state.row_count, 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const timeline_row& r = timeline_rows[i];
    EXPECT_EQ(r.preset, presets[i]);
    EXPECT_EQ(r.time, before[i].time);
    EXPECT_EQ(r.xfade, before[i].xfade);
    EXPECT_EQ(r.xfade_time, before[i].xfade_time);
    EXPECT_EQ(r.xfade_type, before[i].xfade_type);
    EXPECT_EQ(r.active, before[i].active);
  }
  // An emptied table saves as an empty file.
  timeline_clear();
  timeline_save();
  EXPECT_EQ(read_whole("dat/timeline.ctd"), "");
}

TEST_F(Timeline, AMissingTableIsLoggedAndLeavesNoRows) {
  timeline_load();
  EXPECT_EQ(timeline_state.row_count, 0);
  EXPECT_TRUE(logged("TIMELINE: can't open default config: timeline.ctd"));
}

}  // namespace
