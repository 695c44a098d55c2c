// Screen snapshots and the video recorder: the shown frame read back from the
// TGA and the AVI, names that never replace a file, the stop that closes the
// file and gives the clock back, and a failed file that leaves nothing.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "../core/data_test_folder.h"
#include "control/recorder.h"
#include "control/snapshot.h"
#include "control_test_support.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/frames.h"
#include "picture/tga.h"

namespace {

class Recorder : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    control_state_reset();
    log_set_capture(&DataFolderTest::capture, this);
    snap_dir[0] = 0;
    engine_settings.avi_folder[0] = 0;
    engine_settings.video_fps = 25;
    record_failed = 0;
    // The shown frame of the render size, as the engine's set-up makes it.
    shown_.assign(static_cast<size_t>(frame_width) * (frame_height + 1), 0);
    saved_out_ = frame_out;
    frame_out = shown_.data();
    for (int y = 0; y < frame_height; ++y)
      for (int x = 0; x < frame_width; ++x)
        frame_out[y * frame_width + x] = 0xFF000000u | static_cast<uint32_t>(x * 4) << 16 | static_cast<uint32_t>(y * 8);
  }
  void TearDown() override {
    recording_close();
    frame_out = saved_out_;
    snap_dir[0] = 0;
    control_state_reset();
    DataFolderTest::TearDown();
  }
  std::vector<uint32_t> shown_;
  uint32_t* saved_out_ = nullptr;
  static std::vector<std::string> files_in(const char* folder) {
    std::vector<std::string> out;
    if (!std::filesystem::exists(folder)) return out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  // "frames WxH" of the first video stream, as ffprobe counts them.
  static std::string probe(const std::string& path) {
    std::string cmd = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                      "stream=nb_read_frames,width,height -of csv=p=0 '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return "";
    char line[256] = "";
    std::string out;
    while (fgets(line, sizeof line, p)) out += line;
    pclose(p);
    return out;
  }
};

TEST_F(Recorder, AScreenSnapshotWritesTheShownFrameAndNeverReplacesAFile) {
  screen_snapshot_request = 1;
  snapshot_requests_serve();
  EXPECT_EQ(screen_snapshot_request, 0);
  auto files = files_in("snap");
  ASSERT_EQ(files.size(), 1u);
  picture pic{};
  ASSERT_EQ(tga_read(("snap/" + files[0]).c_str(), &pic), 0);
  ASSERT_EQ(pic.width, frame_width);
  ASSERT_EQ(pic.height, frame_height);
  const uint32_t* px = reinterpret_cast<const uint32_t*>(pic.pixels);
  for (int i : {0, 5, frame_width * 3 + 17, frame_width * frame_height - 1})
    EXPECT_EQ(px[i] & 0xFFFFFF, frame_out[i] & 0xFFFFFF) << i;
  picture_free(&pic);

  // A second snapshot in the same second finds the name taken: the first
  // file keeps its bytes, the new one gets a numbered name.
  std::string first = read_whole("snap/" + files[0]);
  frame_out[0] = 0xFFFFFFFF;
  snprintf(snap_dir, sizeof snap_dir, "snap\\");
  ASSERT_EQ(screen_snapshot_save(shown_frame()), 1);
  EXPECT_EQ(read_whole("snap/" + files[0]), first);
  EXPECT_GE(files_in("snap").size(), 2u);
}

TEST_F(Recorder, AnUnwritableSnapshotFolderLeavesNothingAndLogs) {
  write_file("blocked", "user file");
  snprintf(snap_dir, sizeof snap_dir, "blocked");
  EXPECT_EQ(screen_snapshot_save(shown_frame()), 0);
  EXPECT_EQ(read_whole("blocked"), "user file");
  EXPECT_FALSE(logged_.empty());
}

// A snapshot request that cannot be written is a failure the icon bar can
// show (as a failed recording is), counted once per snapshot, and its log
// line names the folder as it stands on the disk, with the reason; the next
// snapshot that is written clears it.
TEST_F(Recorder, AFailedSnapshotIsMarkedFailedAndItsLogNamesTheFolder) {
  write_file("blocked", "user file");
  snprintf(snap_dir, sizeof snap_dir, "blocked");
  screen_snapshot_failed = 0;
  const uint32_t failures = screen_snapshot_failures;
  for (int i = 1; i <= 2; i++) {
    logged_.clear();
    screen_snapshot_request = 1;
    snapshot_requests_serve();
    EXPECT_EQ(screen_snapshot_failed, 1);
    EXPECT_EQ(screen_snapshot_failures, failures + i);
    ASSERT_EQ(logged_.size(), 1u);
    const std::string folder = std::filesystem::current_path().string() + "/blocked";
    EXPECT_EQ(logged_[0], "ERROR (snapshot) >> can't write into the snapshot folder " + folder + ": Not a directory");
  }
  EXPECT_EQ(read_whole("blocked"), "user file");
  snap_dir[0] = 0;
  screen_snapshot_request = 1;
  snapshot_requests_serve();
  EXPECT_EQ(screen_snapshot_failed, 0);
  EXPECT_EQ(screen_snapshot_failures, failures + 2);
  EXPECT_EQ(files_in("snap").size(), 1u);
}

TEST_F(Recorder, ARecordingWritesEachFrameAndTheStopClosesTheFileAndFreesTheClock) {
  snprintf(engine_settings.avi_folder, sizeof engine_settings.avi_folder, "videos\\");
  recording_request();
  for (int i = 0; i < 5; ++i) {
    engine_clock_update();
    snapshot_requests_serve();
  }
  EXPECT_EQ(record_frame_count, 5);
  EXPECT_EQ(record_mode, 1);
  record_mode = 2;
  snapshot_requests_serve();
  EXPECT_EQ(record_mode, 0);
  EXPECT_EQ(record_frame_count, 5);
  EXPECT_EQ(record_failed, 0);
  auto files = files_in("videos");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].substr(0, 5), "vexa-");
  EXPECT_EQ(probe("videos/" + files[0]), "64,32,5\n");

  // Live time again: the clock follows the timer, not fixed steps.
  static int32_t fake_ms = 1000;
  engine_clock_set_timer([] { return fake_ms; });
  engine_clock_update();
  int32_t before = engine_now;
  fake_ms += 7;
  engine_clock_update();
  EXPECT_EQ(engine_now - before, 7);
  engine_clock_set_timer(nullptr);

  // A second recording goes beside the first, never over it.
  recording_request();
  snapshot_requests_serve();
  recording_close();
  EXPECT_EQ(record_mode, 0);
  EXPECT_EQ(files_in("videos").size(), 2u);
}

TEST_F(Recorder, AFolderThatCannotTakeTheFileStopsTheRecordingVisibly) {
  write_file("blocked", "user file");
  snprintf(engine_settings.avi_folder, sizeof engine_settings.avi_folder, "blocked\\");
  recording_request();
  snapshot_requests_serve();
  EXPECT_EQ(record_mode, 0);
  EXPECT_EQ(record_failed, 1);
  EXPECT_EQ(read_whole("blocked"), "user file");
  bool said = false;
  for (const auto& l : logged_) said = said || l.find("ERROR (record)") == 0;
  EXPECT_TRUE(said);
}

}  // namespace
