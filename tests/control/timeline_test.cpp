// The timeline table: rows read from timeline.ctd, their records, toggling.
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../core/data_test_folder.h"
#include "core/device_hooks.h"
#include "control/timeline.h"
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

TEST_F(Timeline, AMissingTableIsLoggedAndLeavesNoRows) {
  timeline_load();
  EXPECT_EQ(timeline_state.row_count, 0);
  EXPECT_TRUE(logged("TIMELINE: can't open default config: timeline.ctd"));
}

}  // namespace
