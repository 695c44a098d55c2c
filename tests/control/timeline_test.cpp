// The timeline table: rows read from timeline.ctd, their records, toggling.
#include <sys/stat.h>

#include "../core/data_test_folder.h"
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
  alarm(0);
  EXPECT_EQ(timeline_state.music_loaded, 0);
  EXPECT_TRUE(logged("WARNING (file) >> m.mp3 is not a regular file, left out"));
  EXPECT_TRUE(logged("> timeline < error init sound file: m.mp3"));
}

TEST_F(Timeline, AMissingTableIsLoggedAndLeavesNoRows) {
  timeline_load();
  EXPECT_EQ(timeline_state.row_count, 0);
  EXPECT_TRUE(logged("TIMELINE: can't open default config: timeline.ctd"));
}

}  // namespace
