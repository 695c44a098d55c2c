// Screen snapshots and the video recorder: the shown frame read back from the
// TGA and the AVI, names that never replace a file, the stop that closes the
// file and gives the clock back, and a failed file that leaves nothing.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "../core/data_test_folder.h"
#include "../picture/picture_test_util.h"
#include "control/recorder.h"
#include "control/snapshot.h"
#include "control_test_support.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/frames.h"
#include "picture/avi_writer.h"
#include "picture/tga.h"
#include "support/user_rights.h"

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
    engine_settings.saveavi_split_seconds = 60;
    engine_settings.saveavi_nosplit = 0;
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
    recorder_set_room_probe(nullptr);
    avi_write_set_size_limit(0);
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
  // Runs the recorder for n frames of the engine.
  static void record_frames(int n) {
    for (int i = 0; i < n; ++i) {
      engine_clock_update();
      snapshot_requests_serve();
    }
  }
  bool log_has(const std::string& text) const {
    for (const auto& l : logged_)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
  // The frames ffprobe counts in a file, -1 when it cannot read it.
  static int probed_frames(const std::string& path) {
    std::string out = probe(path);
    size_t comma = out.rfind(',');
    return out.empty() || comma == std::string::npos || out.find("rror") != std::string::npos
               ? -1
               : atoi(out.c_str() + comma + 1);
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

// One failure, one line with its cause: a folder that cannot be made (its
// parent is read-only) is what the log names, not the missing folder the file
// then could not be created in; a folder that cannot take the file names the
// file. The writer runs in a child without root's rights, since root writes
// anywhere.
TEST_F(Recorder, AFolderOrFileThatCannotBeMadeIsLoggedOnceWithItsCause) {
  struct writer_case {
    const char* what;
    void (*write)();
    const char* logged;  // the start of the one line
  };
  const writer_case cases[] = {
      {"snapshot",
       [] {
         snprintf(snap_dir, sizeof snap_dir, "ro\\snap");
         screen_snapshot_save(shown_frame());
       },
       "ERROR (snapshot) >> can't write into the snapshot folder "},
      {"recording into a folder it cannot make",
       [] {
         snprintf(engine_settings.avi_folder, sizeof engine_settings.avi_folder, "ro\\avi");
         recording_request();
         record_frames(1);
       },
       "ERROR (record) >> can't make the folder ro\\avi: Permission denied; recording stopped"},
      {"recording into a folder it cannot write",
       [] {
         snprintf(engine_settings.avi_folder, sizeof engine_settings.avi_folder, "ro\\");
         recording_request();
         record_frames(1);
       },
       "ERROR (record) >> can't create ro\\vexa-"},
  };
  std::filesystem::create_directory("ro");
  ASSERT_EQ(chmod("ro", 0555), 0);
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  for (const writer_case& c : cases) {
    logged_.clear();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (!child_drop_root_rights()) _exit(3);
      c.write();
      if (logged_.empty()) _exit(2);
      if (logged_.size() > 1) _exit(4);
      const std::string& line = logged_[0];
      _exit(line.find(c.logged) == 0 && line.find(": Permission denied") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.what << ": 1 names another line or cause, 2 logged nothing, "
                                                   "3 could not drop rights, 4 logged more than one line";
  }
  chmod("ro", 0755);
  EXPECT_FALSE(std::filesystem::exists("ro/snap"));
  EXPECT_FALSE(std::filesystem::exists("ro/avi"));
  EXPECT_TRUE(files_in("ro").empty());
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

// A folder of `capacity` bytes: its room is what its files leave free.
int64_t small_folder_capacity = 0;
int64_t small_folder_room(const char* path) {
  int64_t used = 0;
  for (const auto& e : std::filesystem::directory_iterator(path)) used += static_cast<int64_t>(e.file_size());
  return small_folder_capacity - used;
}

// A folder that fills up ends the recording with a file holding every frame
// written, shown as a stop (no FAIL) with the reason in the log; a folder
// without room for one frame records nothing and says FAIL.
TEST_F(Recorder, AFullFolderEndsTheRecordingWithEveryFrameWritten) {
  struct room_case {
    int64_t capacity;
    bool records;
  } cases[] = {{300 * 1024, true}, {2048 + 6144 + 64 * 1024, false}};
  for (const auto& c : cases) {
    std::filesystem::remove_all("videos");
    logged_.clear();
    snprintf(engine_settings.avi_folder, sizeof engine_settings.avi_folder, "videos\\");
    small_folder_capacity = c.capacity;
    recorder_set_room_probe(small_folder_room);
    recording_request();
    record_frames(80);
    EXPECT_EQ(record_mode, 0) << c.capacity;
    auto files = files_in("videos");
    if (!c.records) {
      EXPECT_EQ(record_failed, 1);
      EXPECT_TRUE(files.empty());
      EXPECT_TRUE(log_has("no room for a frame"));
      continue;
    }
    EXPECT_EQ(record_failed, 0);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_GT(record_frame_count, 10);
    EXPECT_LT(record_frame_count, 80);
    EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size("videos/" + files[0])), c.capacity);
    EXPECT_EQ(probed_frames("videos/" + files[0]), record_frame_count);
    EXPECT_TRUE(log_has("the disk is full")) << (logged_.empty() ? "" : logged_.back());
  }
}

// A write that finds the disk full part-way through a frame: the file keeps
// the frames before it, whole, and the recording ends as on a stop. (The
// limit comes after the file opened, so only the failing write tells.)
TEST_F(Recorder, AWriteThatFindsTheDiskFullKeepsTheWholeFrames) {
  snprintf(engine_settings.avi_folder, sizeof engine_settings.avi_folder, "videos\\");
  const uint64_t chunk = 64 * 32 * 3 + 8;
  recording_request();
  record_frames(1);
  {
    picture_test::FileSizeLimit cap(2048 + 4 * chunk + chunk / 2);
    record_frames(9);
  }
  EXPECT_EQ(record_mode, 0);
  EXPECT_EQ(record_failed, 0);
  EXPECT_EQ(record_frame_count, 4);
  auto files = files_in("videos");
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(probed_frames("videos/" + files[0]), 4);
  EXPECT_TRUE(log_has("did not fit"));
}

// A file-size limit known when the file opens ends the recording before a
// write would pass it: every frame whole and the index after them, as on a
// full disk. A limit below one frame records nothing.
TEST_F(Recorder, AFileSizeLimitEndsTheRecordingWithItsIndex) {
  const uint64_t chunk = 64 * 32 * 3 + 8;
  struct tc {
    uint64_t limit;
    int frames;  // -1: the recording fails at its start
  } cases[] = {{2048 + 4 * chunk + chunk / 2, 4}, {2048 + chunk + 8 + 16 + 100, 1}, {2048 + chunk / 2, -1}};
  for (const tc& c : cases) {
    std::filesystem::remove_all("videos");
    logged_.clear();
    snprintf(engine_settings.avi_folder, sizeof engine_settings.avi_folder, "videos\\");
    {
      picture_test::FileSizeLimit cap(c.limit);
      recording_request();
      record_frames(10);
    }
    EXPECT_EQ(record_mode, 0) << c.limit;
    auto files = files_in("videos");
    if (c.frames < 0) {
      EXPECT_EQ(record_failed, 1);
      EXPECT_TRUE(files.empty());
      continue;
    }
    EXPECT_EQ(record_failed, 0) << c.limit;
    EXPECT_EQ(record_frame_count, c.frames) << c.limit;
    ASSERT_EQ(files.size(), 1u) << c.limit;
    const std::string bytes = read_whole("videos/" + files[0]);
    EXPECT_EQ(bytes.size(), 2048 + c.frames * chunk + 8 + 16 * c.frames) << c.limit;
    ASSERT_GT(bytes.size(), 48u);
    EXPECT_NE(bytes[44] & 0x10, 0) << "the file keeps its index";
    EXPECT_EQ(bytes.substr(2048 + c.frames * chunk, 4), "idx1") << c.limit;
    EXPECT_EQ(probed_frames("videos/" + files[0]), c.frames) << c.limit;
    EXPECT_TRUE(log_has("the file-size limit")) << c.limit;
  }
}

// A long recording goes on in new files, at the file's size limit and at the
// split time unless splitting is off; the files' frames add up to the count
// shown, and none of it is a failure.
TEST_F(Recorder, ALongRecordingGoesOnInNewFilesWhoseFramesAddUp) {
  const uint64_t frame_riff = 64 * 32 * 3 + 24;
  struct split_case {
    const char* what;
    uint64_t size_limit;
    int32_t split_seconds, fps;
    uint8_t nosplit;
    int frames;
    std::vector<int> per_file;
  } cases[] = {
      {"size limit", 2048 + 4 * frame_riff, 60, 25, 0, 11, {4, 4, 3}},
      {"size limit with splitting off", 2048 + 4 * frame_riff, 60, 25, 1, 6, {4, 2}},
      {"split time", 0, 1, 4, 0, 10, {4, 4, 2}},
      {"splitting off", 0, 1, 4, 1, 10, {10}},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all("videos");
    logged_.clear();
    snprintf(engine_settings.avi_folder, sizeof engine_settings.avi_folder, "videos\\");
    avi_write_set_size_limit(c.size_limit);
    engine_settings.saveavi_split_seconds = c.split_seconds;
    engine_settings.video_fps = c.fps;
    engine_settings.saveavi_nosplit = c.nosplit;
    recording_request();
    record_frames(c.frames);
    EXPECT_EQ(record_frame_count, c.frames) << c.what;
    record_mode = 2;
    snapshot_requests_serve();
    EXPECT_EQ(record_mode, 0) << c.what;
    EXPECT_EQ(record_failed, 0) << c.what;
    // vexa-<time>.avi, then vexa-<time>001.avi, ...: sorted, in order.
    auto files = files_in("videos");
    ASSERT_EQ(files.size(), c.per_file.size()) << c.what;
    for (size_t i = 0; i < files.size(); ++i)
      EXPECT_EQ(probed_frames("videos/" + files[i]), c.per_file[i]) << c.what << " " << files[i];
    EXPECT_EQ(log_has("going on in"), c.per_file.size() > 1) << c.what;
  }
}

// The next file of a recording never lands on what is at its name: a link
// placed there stays a link and its target keeps its bytes.
TEST_F(Recorder, TheNextFileNeverFollowsALinkAtItsName) {
  snprintf(engine_settings.avi_folder, sizeof engine_settings.avi_folder, "videos\\");
  write_file("user.avi", "user file");
  avi_write_set_size_limit(2048 + 2 * (64 * 32 * 3 + 24));
  recording_request();
  record_frames(1);
  auto first = files_in("videos");
  ASSERT_EQ(first.size(), 1u);
  std::string base = first[0].substr(0, first[0].size() - 4);
  std::filesystem::create_symlink("../user.avi", "videos/" + base + "001.avi");
  record_frames(3);
  recording_close();
  EXPECT_EQ(read_whole("user.avi"), "user file");
  EXPECT_TRUE(std::filesystem::is_symlink("videos/" + base + "001.avi"));
  EXPECT_EQ(probed_frames("videos/" + base + ".avi"), 2);
  EXPECT_EQ(probed_frames("videos/" + base + "002.avi"), 2);
  EXPECT_EQ(record_failed, 0);
}

}  // namespace
