// Output files: replacements land whole or not at all, new files never take a
// linked name, and a save clears the temporaries of saves cut off before it
// without touching anything else beside them.
#include "core/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "data_test_folder.h"

namespace fs = std::filesystem;

namespace {

using FileWrite = DataFolderTest;

void make(const std::string& path, mode_t mode, const std::string& bytes = "left") {
  DataFolderTest::write_file(path, bytes);
  chmod(path.c_str(), mode);
}

// What a save of "show.ini" removes beside it, and what it must leave.
TEST_F(FileWrite, ASaveRemovesOnlyItsOwnCutOffTemporaries) {
  const std::string outside = root_ + "/elsewhere";
  make(outside, 0600, "their bytes");
  struct row {
    const char* name;
    bool removed;
  } rows[] = {
      {"show.ini.vexaline-save-Ab12Cd", true},       // a save cut off
      {"show.ini.vexaline-save-qwerty", true},       //
      {"show.ini.vexaline-save-Mode44", true},       // cut off after taking the old file's mode
      {"show.ini.BACKUP", false},                    // a user's copies, owner-only as ours
      {"show.ini.OLD001", false},                    //
      {"show.ini.bak2", false},                      //
      {"show.ini.Ab12Cd", false},                    //
      {"show.ini.vexaline-save-Ab12C", false},       // five characters
      {"show.ini.vexaline-save-Ab12Cde", false},     // seven
      {"show.ini.vexaline-save-Ab-2Cd", false},      // not a letter or digit
      {"show.ini.bak.vexaline-save-Ab12Cd", false},  // the backup's own temporary, not ours
      {"other.ini.vexaline-save-Ab12Cd", false},     // another file's
      {"show.ini.vexaline-save-Linked", false},      // a link (to a file outside)
      {"show.ini.vexaline-save-Hard01", false},      // a file with a second name
      {"show.ini.vexaline-save-Folder", false},      // a folder
  };
  for (const row& r : rows) make(r.name, 0600);
  chmod("show.ini.vexaline-save-Mode44", 0644);
  fs::remove("show.ini.vexaline-save-Linked");
  fs::create_symlink(outside, "show.ini.vexaline-save-Linked");
  fs::create_hard_link("show.ini.vexaline-save-Hard01", "hard-twin");
  fs::remove("show.ini.vexaline-save-Folder");
  fs::create_directory("show.ini.vexaline-save-Folder");
  make("show.ini", 0600, "old");

  ASSERT_TRUE(file_replace_bytes("show.ini", "new", 3));

  EXPECT_EQ(read_whole("show.ini"), "new");
  for (const row& r : rows) EXPECT_EQ(fs::exists(fs::symlink_status(r.name)), !r.removed) << r.name;
  EXPECT_EQ(read_whole(outside), "their bytes");
  // The replacement left no temporary of its own either.
  int beside = 0, kept = 0;
  for (const auto& e : fs::directory_iterator(".")) beside += e.path().filename().string().rfind("show.ini.", 0) == 0;
  for (const row& r : rows) kept += !r.removed && std::string(r.name).rfind("show.ini.", 0) == 0;
  EXPECT_EQ(beside, kept);
}

// A replaced file keeps its permissions, a link of the name is replaced by a
// file made as asked, and a new file follows the umask.
TEST_F(FileWrite, AReplacementKeepsTheModeANewFileFollowsTheUmask) {
  const mode_t umask_was = umask(027);
  make("outside", 0666, "theirs");
  chmod("outside", 0666);
  struct tc {
    const char* name;
    mode_t before;  // 0: none; 1: a link to a file
    mode_t asked, after;
  } cases[] = {
      {"shared.txt", 0644, 0600, 0644},
      {"private.txt", 0600, 0644, 0600},
      {"odd.txt", 0751, 0600, 0751},
      {"new.txt", 0, 0600, 0600},
      {"new-shared.txt", 0, 0666, 0640},
      {"linked.txt", 1, 0644, 0640},
  };
  for (const tc& c : cases) {
    if (c.before == 1)
      fs::create_symlink("outside", c.name);
    else if (c.before)
      make(c.name, c.before);
    ASSERT_TRUE(file_replace_bytes(c.name, "new", 3, false, c.asked)) << c.name;
    struct stat st {};
    ASSERT_EQ(lstat(c.name, &st), 0) << c.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << c.name;
    EXPECT_EQ(st.st_mode & 0777, c.after) << c.name;
    EXPECT_EQ(read_whole(c.name), "new") << c.name;
  }
  umask(umask_was);
  EXPECT_EQ(read_whole("outside"), "theirs");
  struct stat st {};
  ASSERT_EQ(stat("outside", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666u);
}

// A replacement that fails at any step leaves the old file and no temporary.
TEST_F(FileWrite, AFailedReplacementKeepsTheOldFile) {
  make("keep.txt", 0644, "old");
  file_out out;
  ASSERT_TRUE(file_out_begin(&out, "keep.txt"));
  ASSERT_EQ(write(out.fd, "half", 4), 4);
  EXPECT_FALSE(file_out_finish(&out, false));
  EXPECT_EQ(read_whole("keep.txt"), "old");

  // The rename itself refused: a folder holds the name.
  fs::create_directories("taken/inside");
  EXPECT_FALSE(file_replace_bytes("taken", "x", 1));
  EXPECT_TRUE(fs::is_directory("taken/inside"));

  int files = 0;
  for (const auto& e : fs::directory_iterator(".")) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

// Two saves of one name at once: the second one's sweep leaves the first
// one's temporary, and both land in turn.
TEST_F(FileWrite, ASweepLeavesATemporaryBeingWritten) {
  file_out first, second;
  ASSERT_TRUE(file_out_begin(&first, "pair.txt"));
  ASSERT_TRUE(file_out_begin(&second, "pair.txt"));
  ASSERT_EQ(write(first.fd, "1", 1), 1);
  ASSERT_EQ(write(second.fd, "2", 1), 1);
  EXPECT_TRUE(file_out_finish(&first, true));
  EXPECT_EQ(read_whole("pair.txt"), "1");
  EXPECT_TRUE(file_out_finish(&second, true));
  EXPECT_EQ(read_whole("pair.txt"), "2");
  struct stat st{};
  ASSERT_EQ(stat("pair.txt", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A new file never takes a name a link holds, wherever the link leads.
TEST_F(FileWrite, ANewFileRefusesALinkedName) {
  const std::string outside = root_ + "/outside";
  fs::create_directory(outside);
  fs::create_symlink(outside + "/made", "dangling");
  make(outside + "/theirs", 0644, "theirs");
  fs::create_symlink(outside + "/theirs", "linked");
  for (const char* name : {"dangling", "linked"}) {
    errno = 0;
    EXPECT_EQ(file_create_new(name), -1) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_FALSE(fs::exists(outside + "/made"));
  EXPECT_EQ(read_whole(outside + "/theirs"), "theirs");
  const int fd = file_create_new("fresh");
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(fs::is_regular_file("fresh"));
}

}  // namespace
