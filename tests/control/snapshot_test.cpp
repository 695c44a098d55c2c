// State snapshots: the lines written, the icon beside them, new names that
// never replace a file and the update by name that does.
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../core/data_test_folder.h"
#include "../picture/picture_test_util.h"
#include "control/launcher.h"
#include "control/launchpad.h"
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

// The folder is made under the name the files are written under: a
// mixed-case key names the lowercase folder the script and icon land in.
TEST_F(Snapshot, ANewSnapshotGoesIntoTheStateFolderBuffer) {
  for (const char* asked : {"mystates", "MyStates"}) {
    SCOPED_TRACE(asked);
    std::filesystem::remove_all("mystates");
    snprintf(state_dir, sizeof state_dir, "%s", asked);
    EXPECT_TRUE(state_snapshot_save(nullptr, frame.data()));
    state_dir[0] = 0;
    ASSERT_TRUE(std::filesystem::is_directory("mystates"));
    EXPECT_EQ(files_in("mystates").size(), 2u);
    EXPECT_FALSE(std::filesystem::exists("state"));
  }
  std::filesystem::remove_all("MyStates");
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

// A save cut off by a file-size limit or a full disk. Each case runs in a
// child of its own (a full disk is a small memory file system mounted on the
// state folder in the child's own view of the mounts); the child reports what
// the save returned and left.
class SnapshotCutOff : public Snapshot {
 protected:
  struct outcome {
    bool ran = false;  // false: the case could not be set up here
    bool saved = true;
    std::vector<std::string> files;  // in the state folder afterwards
    int presets = -1;                // used launcher slots afterwards
    int iconless = -1;               // of those, the ones without an icon picture
    int records = -1;                // launch pad records afterwards
    std::vector<std::string> log;
  };
  static constexpr char FILLER[] = "someone-elses.bin";
  static int presets_used(bool iconless_only = false) {
    int n = 0;
    for (int b = 0; b < LAUNCHER_BANKS; ++b)
      for (int s = 0; s < LAUNCHER_BANK_SLOTS; ++s) {
        if (!launcher_slot_used(b, s)) continue;
        const picture* icon = launcher_slot_data(b, s);
        n += !iconless_only || !icon || !icon->pixels;
      }
    return n;
  }
  // The state folder as a memory file system of `bytes` (rounded to pages),
  // seen by this process only.
  static bool state_on_small_disk(size_t bytes) {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (uid != 0) {
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string size = "size=" + std::to_string(bytes) + ",mode=0755";
    return mount("tmpfs", "state", "tmpfs", 0, size.c_str()) == 0;
  }
  // Runs save() in a child under a file-size limit (fsize, 0: none) or with
  // the state folder on a disk of disk_bytes (0: the test's own folder), of
  // which fill_bytes are taken by a file of someone else's first.
  outcome cut_off(rlim_t fsize, size_t disk_bytes, size_t fill_bytes, bool (*save)(const std::vector<uint32_t>&)) {
    std::filesystem::create_directories("state");
    int pipe_fds[2];
    EXPECT_EQ(pipe(pipe_fds), 0);
    const pid_t child = fork();
    if (child == 0) {
      close(pipe_fds[0]);
      std::ostringstream report;
      if (disk_bytes && !state_on_small_disk(disk_bytes)) {
        report << "unset " << strerror(errno) << "\n";
      } else {
        if (fill_bytes) write_file("state/" + std::string(FILLER), std::string(fill_bytes, 'f'));
        logged_.clear();
        bool saved;
        {
          std::unique_ptr<picture_test::FileSizeLimit> limit;
          if (fsize) limit = std::make_unique<picture_test::FileSizeLimit>(fsize);
          saved = save(frame);
        }
        report << "saved " << saved << "\n";
        for (const auto& f : files_in("state"))
          if (f != FILLER) report << "file " << f << "\n";
        report << "presets " << presets_used() << "\n";
        report << "iconless " << presets_used(true) << "\n";
        report << "records " << launchpad_state.record_count.load() << "\n";
        for (const auto& l : logged_) report << "log " << l << "\n";
      }
      const std::string text = report.str();
      const ssize_t w = write(pipe_fds[1], text.data(), text.size());
      _exit(w == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    close(pipe_fds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = -1;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    outcome o;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      const std::string word = line.substr(0, line.find(' '));
      const std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
      if (word == "unset") {
        o.log.push_back(rest);
        return o;
      }
      o.ran = true;
      if (word == "saved") o.saved = rest == "1";
      if (word == "file") o.files.push_back(rest);
      if (word == "presets") o.presets = std::stoi(rest);
      if (word == "iconless") o.iconless = std::stoi(rest);
      if (word == "records") o.records = std::stoi(rest);
      if (word == "log") o.log.push_back(rest);
    }
    return o;
  }
  static bool any_line(const std::vector<std::string>& log, const std::string& text) {
    for (const auto& l : log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }
};

// A new snapshot is kept and filed exactly when its script is whole. A
// script cut by a limit or a full disk leaves neither script nor icon, adds
// no preset anywhere and says so; a whole script whose icon the disk refuses
// is kept and filed as a preset without an icon, after one line that names
// the icon and why, and no part of the icon is left.
TEST_F(SnapshotCutOff, ANewSnapshotIsKeptAndFiledExactlyWhenItsScriptIsWhole) {
  // One whole save first, to size the files and to have lists to keep.
  ASSERT_TRUE(state_snapshot_save(nullptr, frame.data()));
  size_t script = 0, icon = 0;
  for (const auto& f : files_in("state"))
    (f.find(".vxs") != std::string::npos ? script : icon) = std::filesystem::file_size("state/" + f);
  ASSERT_GT(script, 1024u);
  ASSERT_GT(icon, 0u);
  std::filesystem::rename("state", "saved");  // the folder starts empty below
  const int presets = presets_used();
  const int records = launchpad_state.record_count.load();
  ASSERT_EQ(presets, 1);
  ASSERT_EQ(presets_used(true), 0);
  ASSERT_EQ(records, 1);
  const size_t page = 4096, script_pages = (script + page - 1) / page * page;
  const struct {
    const char* name;
    rlim_t fsize;
    size_t disk, fill;
    bool kept;
    const char* why;  // a log line the case gives
  } cases[] = {
      {"file-size limit mid-script", script / 2, 0, 0, false, "can't write state\\vexa-"},
      {"full disk", 0, page, page, false, "can't write state\\vexa-"},
      {"script whole, then the disk full for the icon", 0, script_pages, 0, true,
       ".tga: No space left on device; the state is kept without it"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const outcome o = cut_off(c.fsize, c.disk, c.fill, [](const std::vector<uint32_t>& f) {
      return state_snapshot_save(nullptr, f.data());
    });
    // Where the system lets no one mount a file system of their own, the
    // full-disk cases cannot be set up (the limit's case has run by then).
    if (!o.ran) GTEST_SKIP() << "no small disk here: " << (o.log.empty() ? "" : o.log[0]);
    EXPECT_EQ(o.saved, c.kept);
    int why_lines = 0;
    for (const auto& l : o.log) why_lines += l.find(c.why) != std::string::npos;
    EXPECT_EQ(why_lines, 1);
    if (c.kept) {
      ASSERT_EQ(o.files.size(), 1u) << "the script, and nothing of the icon";
      EXPECT_EQ(o.files[0].substr(o.files[0].size() - 4), ".vxs");
      EXPECT_EQ(o.presets, presets + 1);
      EXPECT_EQ(o.iconless, 1) << "filed with no picture, which the lists show as the no-icon one";
      EXPECT_EQ(o.records, records + 1);
      EXPECT_TRUE(any_line(o.log, "> STATE SAVE < state\\" + o.files[0]));
      EXPECT_FALSE(any_line(o.log, "ERROR (state_snap)"));
    } else {
      EXPECT_EQ(o.files, std::vector<std::string>{}) << "no cut script, no icon";
      EXPECT_EQ(o.presets, presets);
      EXPECT_EQ(o.records, records);
      EXPECT_TRUE(any_line(o.log, "ERROR (state_snap) >> can't write")) << "the performer is told";
    }
    std::filesystem::remove_all("state");
  }
}

// An update whose icon cannot take its place (a folder holds the icon's
// name) still replaces the script, and one line names the icon and why.
TEST_F(Snapshot, AnUpdateWhoseIconIsRefusedKeepsItsNewScript) {
  write_file("state/keep.vxs", "mine");
  std::filesystem::create_directories("state/keep.tga");
  EXPECT_TRUE(state_snapshot_save("state\\keep.vxs", frame.data()));
  EXPECT_EQ(read_whole("state/keep.vxs").rfind("source,down,<none>", 0), 0u);
  EXPECT_TRUE(std::filesystem::is_directory("state/keep.tga"));
  EXPECT_EQ(files_in("state"), (std::vector<std::string>{"keep.tga", "keep.vxs"})) << "no temporary left";
  int lines = 0;
  for (const auto& l : logged_) lines += l.find("state\\keep.tga: Is a directory") != std::string::npos;
  EXPECT_EQ(lines, 1);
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
