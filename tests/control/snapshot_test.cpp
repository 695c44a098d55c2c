// State snapshots: the lines written, the icon beside them, new names that
// never replace a file and the update by name that does.
#include <filesystem>

#include "../core/data_test_folder.h"
#include "control/launcher.h"
#include "control/snapshot.h"
#include "core/memory.h"
#include "control_test_support.h"
#include "engine/engine_setup.h"
#include "core/frames.h"

namespace {

class Snapshot : public DataFolderTest {
 protected:
  std::vector<uint32_t> frame;
  void SetUp() override {
    DataFolderTest::SetUp();
    control_state_reset();
    log_set_capture(&DataFolderTest::capture, this);
    frame.assign(static_cast<size_t>(frame_width) * (frame_height + 1), 0x00336699);
  }
  void TearDown() override {
    control_state_reset();
    DataFolderTest::TearDown();
  }
  static std::vector<std::string> files_in(const char* folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(Snapshot, EmptySlotsAndTheMixerAreWrittenAsUntimedLines) {
  input_event.middle = 1;
  state_snapshot_save(nullptr, frame.data());
  auto files = files_in("state");
  ASSERT_EQ(files.size(), 2u);
  std::string text = read_whole("state/" + files[1]);
  EXPECT_EQ(text.rfind("source,down,<none>\r\nsource,up,<none>\r\nsource,right,<none>\r\nsource,master,<none>\r\nfader,",
                       0),
            0u);
  EXPECT_NE(text.find("\r\nfader_seq,7,"), std::string::npos);
  EXPECT_NE(text.find("\r\nfader3_param,"), std::string::npos);
  EXPECT_EQ(text.find("\r\nfader3_seq,"), std::string::npos);
  EXPECT_NE(text.find("\r\nblur_seq,0,"), std::string::npos);
  EXPECT_NE(text.find("\r\nmouse_wheel_button,1\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nvalue,cross_fade,"), std::string::npos);
  EXPECT_EQ(text.find("EOF"), std::string::npos);
  EXPECT_EQ(files[0].substr(files[0].size() - 4), ".tga");
  EXPECT_TRUE(logged("> STATE SAVE < state\\" + files[1]));
}

TEST_F(Snapshot, ANewSnapshotGoesIntoTheStateFolderBuffer) {
  snprintf(state_dir, sizeof state_dir, "mystates");
  state_snapshot_save(nullptr, frame.data());
  state_dir[0] = 0;
  EXPECT_EQ(files_in("mystates").size(), 2u);
  EXPECT_FALSE(std::filesystem::exists("state"));
}

TEST_F(Snapshot, ASecondSnapshotTakesANumberedNameAndAnUpdateReplaces) {
  write_file("state/keep.vxs", "mine");
  state_snapshot_save(nullptr, frame.data());
  state_snapshot_save(nullptr, frame.data());
  auto files = files_in("state");
  // Two snapshots in one second: the second is numbered, its icon follows.
  int scripts = 0, icons = 0;
  for (const auto& f : files) {
    scripts += f.find(".vxs") != std::string::npos;
    icons += f.find(".tga") != std::string::npos;
  }
  EXPECT_GE(scripts, 3);
  EXPECT_EQ(icons, scripts - 1);
  EXPECT_EQ(read_whole("state/keep.vxs"), "mine");
  state_snapshot_save("state\\keep.vxs", frame.data());
  EXPECT_EQ(read_whole("state/keep.vxs").rfind("source,down,<none>", 0), 0u);
  EXPECT_TRUE(std::filesystem::exists("state/keep.tga"));
}

// The names the next snapshot would take are held by a link that leads
// nowhere and by the user's own pictures: the snapshot takes the first name
// free for both its files, leaves the user's files and the link's target
// alone, and the preset it adds is the file it made, with its icon.
TEST_F(Snapshot, ANewSnapshotNeverWritesOverTheUsersFilesAndAddsTheFileItMade) {
  std::filesystem::create_directory("state");
  const std::string mine(27, 'p');
  std::string stamp, made;
  for (int attempt = 0; attempt < 3; ++attempt) {  // a second may pass mid-way
    char before[32], after[32];
    timestamp_text(before);
    stamp = before;
    const std::string base = "state/vexa-" + stamp;
    std::filesystem::create_symlink("../nowhere.vxs", base + ".vxs");
    write_file(base + ".tga", mine);
    write_file(base + "001.tga", mine);
    logged_.clear();
    state_snapshot_save(nullptr, frame.data());
    timestamp_text(after);
    if (stamp == after) break;
    std::filesystem::remove_all("state");
    std::filesystem::create_directory("state");
    launcher_clear();
  }
  const std::string base = "state/vexa-" + stamp;
  EXPECT_EQ(read_whole(base + ".tga"), mine);
  EXPECT_EQ(read_whole(base + "001.tga"), mine);
  EXPECT_TRUE(std::filesystem::is_symlink(base + ".vxs"));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status("nowhere.vxs")));
  const std::string name = "state\\vexa-" + stamp + "002.vxs";
  EXPECT_TRUE(logged("> STATE SAVE < " + name));
  EXPECT_EQ(read_whole(base + "002.vxs").rfind("source,down,", 0), 0u);
  EXPECT_GT(read_whole(base + "002.tga").size(), 40u * 40u * 3u);
  int32_t bank = -1, slot = -1;
  ASSERT_EQ(launcher_find_any(name.c_str(), &bank, &slot), 0) << "the preset added is the file made";
  const picture* icon = launcher_slot_data(bank, slot);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(icon->width, 40);
  for (const std::string& line : logged_) EXPECT_EQ(line.find("error"), std::string::npos) << line;
}

TEST_F(Snapshot, InsertingASnapshotRebuildsTheStateAtOneTime) {
  state_snapshot_save("snap.vxs", frame.data());
  ASSERT_TRUE(std::filesystem::exists("snap.vxs"));
  record_event(5000, "insert", "snap.vxs", 0);
  records_replay(5000, trigger_record_callback, record_execute);
  int at_once = 0;
  for (const record* r = records_first(); r; r = r->next) at_once += r->time == 5000;
  EXPECT_GT(at_once, 50);
  EXPECT_EQ(at_once, records_count());
}

}  // namespace
