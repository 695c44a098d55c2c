// The frame pool, the replay start and the video recording settings.
#include <gtest/gtest.h>

#include <cstring>

#include "core/frame_pool.h"
#include "core/memory.h"
#include "data_test_folder.h"
#include "huge_page_marks.h"
#include "faders/transitions.h"
#include "mixer/output_stages.h"
#include "engine/engine_test_support.h"
#include "engine/program_entry.h"

namespace {

class FramePool : public testing::Test {
 protected:
  log_lines log;
  void SetUp() override {
    engine_test_reset(64, 32);
    frames_free();
    snprintf(engine_settings.working_folder, sizeof engine_settings.working_folder, "/work");
  }
  void TearDown() override { frames_free(); }
};

TEST_F(FramePool, AllocatesTwentySevenFramesWithASpareRow) {
  int64_t before = alloc_total;
  frames_alloc();
  // 26 working frames and the master blur's history, which trades places
  // with them.
  EXPECT_EQ(FRAME_POOL_SIZE, 27);
  EXPECT_EQ(alloc_total - before, 27 * 64 * 4 * 33);
  for (auto* f : frame_pool) ASSERT_NE(f, nullptr);
  EXPECT_EQ(frame_work, frame_pool[0]);
  EXPECT_EQ(frame_out, frame_pool[1]);
  EXPECT_EQ(slot_spare_frame[4], frame_pool[6]);
  EXPECT_EQ(frame_pool[25][64 * 33 - 1], 0u);
  EXPECT_EQ(frame_pool[FRAME_POOL_BLUR_HISTORY][64 * 33 - 1], 0u);
}

// At the show's size the pool's frames lie in memory marked for huge pages
// (drawing that lands anywhere in a frame then costs few address-cache
// misses), and still read as zero. The working and output frames, drawn
// every frame, are in memory from the start; the others only once drawn, so
// the stores and spares a show never uses cost it no memory.
TEST_F(FramePool, FullSizeFramesLieInHugePagesTakenWhenFirstDrawn) {
  engine_test_reset(1920, 1080);
  frames_alloc();
  const size_t bytes = size_t(1920) * 1081 * 4;
  for (int i = 0; i < FRAME_POOL_SIZE; ++i) {
    uint32_t* f = frame_pool[i];
    ASSERT_NE(f, nullptr);
    if (kernel_has_huge_pages()) {
      EXPECT_TRUE(block_marked_for_huge_pages(f)) << i;
    }
    if (kernel_takes_pages_at_once()) {
      EXPECT_EQ(block_resident(f, bytes), i < 2) << i;
    }
    EXPECT_EQ(f[0] | f[1920 * 1081 - 1], 0u);
  }
  memset(frame_pool[20], 0x5A, bytes);
  EXPECT_TRUE(block_resident(frame_pool[20], bytes));
}

// The transition's two frames come from the pool; freeing the pool must not
// leave them pointing into it for the next show in this process.
TEST_F(FramePool, AShowStartedAgainSnapshotsIntoTheNewPool) {
  int row = 0;
  while (transitions_table[row].name && !transitions_table[row].snapshot) ++row;
  ASSERT_NE(transitions_table[row].name, nullptr);
  auto arm_and_snapshot = [row] {
    scene_fade_state = {FADE_ARMED, static_cast<uint8_t>(row), 0, 1000, 0};
    transition_snapshot();
  };
  frames_alloc();
  arm_and_snapshot();
  EXPECT_EQ(fade_from_frame, frame_pool[24]);
  frames_free();
  EXPECT_EQ(fade_from_frame, nullptr);
  EXPECT_EQ(fade_work_frame, nullptr);
  frames_alloc();
  arm_and_snapshot();
  EXPECT_EQ(fade_from_frame, frame_pool[24]);
  EXPECT_EQ(fade_work_frame, frame_pool[25]);
  scene_fade_state = {};
}

// The replay script read from dat/ of a fresh working folder.
class FramePoolReplay : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    engine_test_reset(64, 32);
    frames_free();
  }
  void TearDown() override {
    frames_free();
    DataFolderTest::TearDown();
  }
};

TEST_F(FramePoolReplay, ReplayStartsTheClockAtTheStartRecord) {
  write_file("dat/show.vxs", "00:00:01.000,nop\r\n00:00:05.000,start\r\n00:00:06.000,end\r\nEOF");
  ini_add_line("replay=show.vxs");
  frames_alloc();
  EXPECT_TRUE(logged("> REPLAY < show.vxs"));
  EXPECT_EQ(engine_now, 5000);
  EXPECT_EQ(engine_time_base, 5000);
  ASSERT_EQ(records_count(), 3);
  EXPECT_EQ(records_get(0)->done, 1);
  EXPECT_EQ(records_get(1)->done, 0);  // the start record itself stays due
}

// Without a pack the start-up check and the replay loader agree on the
// script `replay` names: what the check passes the loader reads (an absolute
// name, with a drive letter or a leading "/", as it stands), and what the
// check names as missing the loader leaves unread.
TEST_F(FramePoolReplay, TheStartUpCheckAndTheLoaderAgreeOnTheScript) {
  write_file("dat/show.ctl", "00:00:01.000,nop\r\n");
  write_file("own/show.ctl", "00:00:01.000,nop\r\n");
  // The configuration store keeps values lowercased and within 63 characters:
  // the working folder by a short lowercase absolute name.
  const std::string own = "/proc/self/cwd/own/show.ctl";
  std::string drive = "c:" + own;
  for (char& c : drive)
    if (c == '/') c = '\\';
  const std::string leaf = std::filesystem::path(root_).filename().string();
  const struct {
    std::string name;
    bool plays;
  } cases[] = {
      {"show.ctl", true},
      {own, true},
      {drive, true},
      {"/proc/self/cwd/own/none.ctl", false},
      {"../" + leaf + "/own/show.ctl", false},  // there, but out of the data root
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ini_clear();
    records_clear();
    ini_add_line(("replay=" + c.name).c_str());
    char missing[600] = "";
    const bool refused = show_file_missing(missing, sizeof missing);
    frames_free();
    frames_alloc();
    EXPECT_EQ(refused, !c.plays) << missing;
    EXPECT_EQ(records_count(), c.plays ? 1 : 0);
    if (refused && c.name[0] == '/') {
      EXPECT_EQ(missing, c.name);
    }
  }
}

TEST_F(FramePoolReplay, RestartMarksEarlierRecordsDone) {
  write_file("dat/show.vxs", "00:00:01.000,insert,a\r\n00:01:10.000,insert,b\r\n");
  ini_lines({"replay=show.vxs", "restart", "restart_time=60000"});
  frames_alloc();
  EXPECT_EQ(engine_time_base, 60000);
  EXPECT_TRUE(logged(">> RESTART = 60000"));
  ASSERT_EQ(records_count(), 3);
  EXPECT_EQ(records_get(0)->done, 1);
  EXPECT_STREQ(records_get(1)->command, "restart");
  EXPECT_EQ(records_get(1)->time, 60000);
  EXPECT_EQ(records_get(1)->done, 1);  // recorded as already run
  EXPECT_EQ(records_get(2)->done, 0);
}

TEST_F(FramePool, RestartWithoutTimeOnlyLogs) {
  ini_lines({"replay=show.vxs", "restart"});
  frames_alloc();
  EXPECT_EQ(log.count("!! NO_RESTART_TIME !!"), 1);
  EXPECT_EQ(engine_time_base, 0);
}

TEST_F(FramePool, ScriptPathsStayInsideTheDataRoot) {
  for (const char* line : {"replay=../../etc/passwd", "replay=show\\..\\..\\..\\show.vxs"}) {
    ini_clear();
    log.lines.clear();
    ini_add_line(line);
    frames_free();
    frames_alloc();
    bool refused = false;
    for (const auto& l : log.lines) refused |= l.find("outside the data folder") != std::string::npos;
    EXPECT_TRUE(refused) << line;
  }
}

TEST_F(FramePool, RecordingSettings) {
  struct {
    std::vector<const char*> lines;
    const char* folder;
    char drive;
    int32_t x, width, offset, pal_offset;
  } cases[] = {
      {{}, "avi\\", '/', 0, 64, 0, 34600},
      {{"avi_dir=d:\\video"}, "d:\\video\\", 'd', 0, 64, 0, 34600},
      {{"avi_dir=clips\\"}, "clips\\", '/', 0, 64, 0, 34600},
      {{"saveavi_x=10", "saveavi_wid=64"}, "avi\\", '/', 10, 54, 10, 34600},
      {{"saveavi_pal_x=5", "saveavi_pal_y=2"}, "avi\\", '/', 0, 64, 0, 1445},
      {{"saveavi_x=500"}, "avi\\", '/', 63, 1, 63, 34600},
  };
  for (const auto& c : cases) {
    ini_clear();
    for (const char* l : c.lines) ini_add_line(l);
    frames_free();
    frames_alloc();
    std::string label = c.lines.empty() ? "(none)" : c.lines[0];
    EXPECT_STREQ(engine_settings.avi_folder, c.folder) << label;
    EXPECT_EQ(engine_settings.avi_drive, c.drive) << label;
    EXPECT_EQ(engine_settings.capture_x, c.x) << label;
    EXPECT_EQ(engine_settings.capture_width, c.width) << label;
    EXPECT_EQ(engine_settings.capture_offset, c.offset) << label;
    EXPECT_EQ(engine_settings.pal_offset, c.pal_offset) << label;
  }
}

}  // namespace
