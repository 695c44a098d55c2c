// The configuration file writer, its reader and the configuration check.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <vector>

#include "../../picture/picture_test_util.h"
#include "core/file_write.h"
#include "engine/engine_clock.h"
#include "setup_test_support.h"
#include "support/user_rights.h"

namespace {

using ConfigWriter = SetupFolderTest;

TEST_F(ConfigWriter, DefaultTablesGiveTheStartingBytes) {
  const std::string text = config_text();
  const std::string start =
      "###########################\r\n"
      "# Vexaline config file #\r\n"
      "###########################\r\n"
      "# ----------------------------------\r\n"
      "# Startup & Engine\r\n"
      "# ----------------------------------\r\n"
      "resolution=640x480\r\n"
      "render_cores=auto\r\n"
      ";master_last\r\n"
      ";master_with_fx\r\n"
      "interactive\r\n"
      ";fastquit\r\n"
      "log\r\n"
      ";noloader\r\n"
      ";loader_priority=3\r\n";
  EXPECT_EQ(text.substr(0, start.size()), start);
  // CRLF everywhere, no bare line feed, no empty line of its own at the end.
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == '\n') {
      ASSERT_GT(i, 0u);
      EXPECT_EQ(text[i - 1], '\r') << "at " << i;
    }
  EXPECT_NE(text.substr(text.size() - 4), "\r\n\r\n");
}

TEST_F(ConfigWriter, RowsWriteTheirLinesByType) {
  struct tc {
    const char* name;
    void (*change)();
    const char* expected;
  };
  const tc cases[] = {
      {"disabled number keeps its value", [] {}, "\r\n;loader_priority=3\r\n"},
      {"MIDI rows are written disabled", [] {}, "\r\n;midi_mixer_xfade=0\r\n"},
      {"the empty title still writes a heading", [] {},
       "# ----------------------------------\r\n# \r\n# ----------------------------------\r\n;midi_touchpad_x=0\r\n"},
      {"display rows write their entry", [] {}, "\r\ndisplay_primary=gui\r\ndisplay_secondary=output\r\n"},
      {"hotkey 3 on aviplay adds f3=aviplay",
       [] { setup_item_find("source_aviplay")->value = 3; }, "\r\n;source_aviplay\r\nf3=aviplay\r\n"},
      {"hotkey 11 is ctrl-f1", [] { setup_item_find("source_black")->value = 11; }, "\r\nsource_black\r\ncf1=black\r\n"},
      {"enabled number without leading zeros", [] { setup_item_find("output_shift_x")->value = 7; },
       "\r\n;output_shift_x=7\r\n"},
      {"render cores 4", [] { setup_item_find("render_cores")->value = 3; }, "\r\nrender_cores=4\r\n"},
      {"GUI mode index 16 is the second 1920x1080", [] { setup_item_find("gui_mode")->value = 16; },
       "\r\n;gui_mode=1920x1080\r\n"},
      {"text row", [] { snprintf(setup_item_find("avi_dir")->text, 129, "clips"); }, "\r\navi_dir=clips\r\n"},
  };
  for (const tc& c : cases) {
    setup_items_reset();
    c.change();
    EXPECT_NE(config_text().find(c.expected), std::string::npos) << c.name;
  }
}

TEST_F(ConfigWriter, SaveKeepsOneBackupAndLinesItDoesNotKnow) {
  write_file("vexaline.ini", "fastquit\r\nmy_own_key=42\r\n# a comment\r\n;another=1\r\nf7=nosuchsource\r\n");
  ASSERT_TRUE(config_read_file("vexaline.ini"));
  EXPECT_EQ(config_kept_count(), 3);
  const std::string first = read_whole("vexaline.ini");
  ASSERT_TRUE(config_save());
  const std::string saved = read_whole("vexaline.ini");
  EXPECT_EQ(read_whole("vexaline.ini.bak"), first);
  EXPECT_NE(saved.find("\r\nfastquit\r\n"), std::string::npos);
  const std::string tail = "my_own_key=42\r\n;another=1\r\nf7=nosuchsource\r\n";
  ASSERT_GE(saved.size(), tail.size());
  EXPECT_EQ(saved.substr(saved.size() - tail.size()), tail) << "unknown lines follow the tables, in order";
  EXPECT_EQ(saved.find("# a comment"), std::string::npos);

  setup_item_find("fps_max")->value = 30;
  ASSERT_TRUE(config_save());
  EXPECT_EQ(read_whole("vexaline.ini.bak"), saved) << "the backup is the file just replaced";
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(root_)) files += e.is_regular_file();
  EXPECT_EQ(files, 2) << "no temporary file stays behind";
}

// A saved file keeps the permissions it had, and the backup takes them from
// the file it keeps; a file the save makes is the owner's alone (as the umask
// lets it).
TEST_F(ConfigWriter, ASaveKeepsTheModesOfTheFilesItReplaces) {
  const mode_t umask_was = umask(022);
  struct tc {
    const char* name;
    mode_t ini, bak;  // 0: no such file before the save
    mode_t ini_after, bak_after;
  } cases[] = {
      {"no file yet", 0, 0, 0600, 0600},
      {"a file and no backup", 0644, 0, 0644, 0644},
      {"both, set by the user", 0640, 0604, 0640, 0640},
  };
  for (const tc& c : cases) {
    std::filesystem::remove("vexaline.ini");
    std::filesystem::remove("vexaline.ini.bak");
    if (c.ini) {
      write_file("vexaline.ini", "fps_max=40\r\n");
      chmod("vexaline.ini", c.ini);
    }
    if (c.bak) {
      write_file("vexaline.ini.bak", "old");
      chmod("vexaline.ini.bak", c.bak);
    }
    ASSERT_TRUE(config_save()) << c.name;
    struct stat st {};
    ASSERT_EQ(stat("vexaline.ini", &st), 0) << c.name;
    EXPECT_EQ(st.st_mode & 0777, c.ini_after) << c.name;
    if (c.ini) {
      ASSERT_EQ(stat("vexaline.ini.bak", &st), 0) << c.name;
      EXPECT_EQ(st.st_mode & 0777, c.bak_after) << c.name;
    }
  }
  umask(umask_was);
}

// Saves killed mid-way leave their temporaries; the next save removes those
// of the file and of its backup, and nothing of the user's beside them, however
// close the user's names come (a copy of a saved file is owner-only too).
TEST_F(ConfigWriter, ASaveRemovesTheTemporariesOfSavesCutOff) {
  write_file("vexaline.ini", "fps_max=40\r\n");
  chmod("vexaline.ini", 0600);
  const char* cut_off[] = {"vexaline.ini.vexaline-save-Qm3xZ0", "vexaline.ini.bak.vexaline-save-T7kLp2"};
  const char* users[] = {"vexaline.ini.BACKUP", "vexaline.ini.OLD001", "vexaline.ini.bak2",  "vexaline.ini.Qm3xZ0",
                         "vexaline.ini.backup", "vexaline.ini.2024",   "vexaline.ini.bak.T7kLp2"};
  for (const char* name : cut_off) {
    write_file(name, std::string(1000, 'x'));
    chmod(name, 0600);
  }
  for (const char* name : users) {
    write_file(name, "mine");
    chmod(name, 0600);
  }
  ASSERT_TRUE(config_read_file("vexaline.ini"));
  ASSERT_TRUE(config_save());
  for (const char* name : cut_off) EXPECT_FALSE(std::filesystem::exists(name)) << name;
  for (const char* name : users) EXPECT_EQ(read_whole(name), "mine") << name;
  EXPECT_EQ(read_whole("vexaline.ini.bak"), "fps_max=40\r\n");
  EXPECT_FALSE(logged_line("vexaline.ini.BACKUP"));
}

TEST_F(ConfigWriter, AFailedSaveLeavesTheOldFileAsItWas) {
  const std::string old_text = "fps_max=40\r\nhand_written=yes\r\n";
  struct tc {
    const char* name;
    bool (*break_it)(const std::string& root);  // false: cannot be set up here
  };
  const tc cases[] = {
      {"read-only folder",
       [](const std::string& root) { return geteuid() != 0 && chmod(root.c_str(), 0500) == 0; }},
      {"the backup name is a folder that cannot be replaced",
       [](const std::string&) {
         std::filesystem::create_directories("vexaline.ini.bak/keep");
         return true;
       }},
  };
  for (const tc& c : cases) {
    write_file("vexaline.ini", old_text);
    setup_items_reset();
    ASSERT_TRUE(config_read_file("vexaline.ini"));
    logged_.clear();
    if (!c.break_it(root_)) continue;  // root writes into read-only folders
    EXPECT_FALSE(config_save()) << c.name;
    chmod(root_.c_str(), 0700);
    EXPECT_EQ(read_whole("vexaline.ini"), old_text) << c.name;
    EXPECT_TRUE(logged_line("ERROR (config_save)")) << c.name;
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(root_)) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "no temporary file stays behind: " << c.name;
  }
}

// config_save in a child process: 1 saved, 0 refused, -1 still not back
// after ten seconds (the child is then killed).
int save_in_child() {
  const pid_t pid = fork();
  if (pid == 0) _exit(config_save() ? 1 : 0);
  int status = 0;
  for (int i = 0; i < 1000; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// A configuration name that holds something the save cannot copy whole
// refuses the save at once: nothing waits on it, nothing replaces it.
TEST_F(ConfigWriter, ASaveOverAFileThatCannotBeReadWholeFailsAtOnce) {
  struct tc {
    const char* name;
    bool (*make)();  // false: cannot be set up here
  } cases[] = {
      {"a link to the kernel's log",
       [] {
         const int fd = open("/proc/kmsg", O_RDONLY | O_NONBLOCK);
         if (fd < 0) return false;
         close(fd);
         std::filesystem::create_symlink("/proc/kmsg", "vexaline.ini");
         return true;
       }},
      {"a link to a kernel file that says it is empty",
       [] {
         std::filesystem::create_symlink("/proc/self/status", "vexaline.ini");
         return true;
       }},
      {"a named pipe", [] { return mkfifo("vexaline.ini", 0600) == 0; }},
      {"a folder", [] { return std::filesystem::create_directory("vexaline.ini"); }},
  };
  for (const tc& c : cases) {
    std::filesystem::remove_all("vexaline.ini");
    if (!c.make()) continue;
    const auto began = std::chrono::steady_clock::now();
    EXPECT_EQ(save_in_child(), 0) << c.name;
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(5)) << c.name;
    const auto kind = std::filesystem::symlink_status("vexaline.ini").type();
    EXPECT_NE(kind, std::filesystem::file_type::regular) << c.name << ": the name was replaced";
    EXPECT_FALSE(std::filesystem::exists("vexaline.ini.bak")) << c.name;
  }
  std::filesystem::remove_all("vexaline.ini");
}

// A save that meets the file-size limit (its signal ignored, as the program
// does) fails as on a full disk: the old file stays, no temporary is left.
TEST_F(ConfigWriter, ASaveUnderAFileSizeLimitKeepsTheOldFile) {
  const std::string old_text = "fps_max=40\r\nhand_written=yes\r\n";
  for (rlim_t limit : {rlim_t{2}, rlim_t{200}}) {
    std::filesystem::remove("vexaline.ini.bak");
    write_file("vexaline.ini", old_text);
    ASSERT_TRUE(config_read_file("vexaline.ini"));
    bool saved = true;
    {
      picture_test::FileSizeLimit cap(limit);
      saved = config_save();
    }
    EXPECT_FALSE(saved) << limit;
    EXPECT_EQ(read_whole("vexaline.ini"), old_text) << limit;
    for (const auto& e : std::filesystem::directory_iterator(root_))
      EXPECT_EQ(e.path().filename().string().find(FILE_OUT_MARK), std::string::npos) << limit;
    EXPECT_TRUE(logged_line("ERROR (config_save)")) << limit;
  }
}

// The users of the ownership tests: a performer (1000) who is a member of
// the group of a fellow's files (1001).
constexpr uid_t PERFORMER = 1000;
constexpr uid_t FELLOW = 1001;

// config_save in a child, as this process is or as the performer (a member
// of the fellow's group). Gives 1 saved, 0 refused, 3 the child could not
// become the performer; *log gets the child's log lines.
int save_as(bool performer, const std::vector<std::string>& logged, std::string* log,
            rlim_t size_limit = RLIM_INFINITY) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    if (performer && !child_become_user(PERFORMER, PERFORMER, {FELLOW})) _exit(3);
    const size_t before = logged.size();
    bool saved = false;
    if (size_limit != RLIM_INFINITY) {
      picture_test::FileSizeLimit cap(size_limit);
      saved = config_save();
    } else {
      saved = config_save();
    }
    for (size_t i = before; i < logged.size(); i++) {
      const std::string line = logged[i] + "\n";
      if (write(pipe_fds[1], line.data(), line.size()) < 0) break;
    }
    _exit(saved ? 1 : 0);
  }
  close(pipe_fds[1]);
  log->clear();
  char buf[4096];
  for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) log->append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// Names in the folder that a save's temporary carries.
int temporaries_in(const std::string& folder) {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    n += e.path().filename().string().find(FILE_OUT_MARK) != std::string::npos;
  return n;
}

class ConfigOwners : public ConfigWriter {
 protected:
  void SetUp() override {
    ConfigWriter::SetUp();
    // The performer makes temporaries beside the file, here and in shows/.
    std::filesystem::create_directory("shows");
    ASSERT_EQ(chmod(root_.c_str(), 0777), 0);
    ASSERT_EQ(chmod("shows", 0777), 0);
  }

 public:
  // The file the save rewrites, as its owner leaves it; the backup name
  // holds an older backup of root's.
  bool place(const char* path, uid_t uid, gid_t gid, mode_t mode) {
    write_file(path, old_text);
    write_file("vexaline.ini.bak", "an older backup");
    chmod("vexaline.ini.bak", 0600);
    return chown(path, uid, gid) == 0 && chmod(path, mode) == 0;
  }
  static void expect_as_left(const char* path, uid_t uid, gid_t gid, mode_t mode, const std::string& what) {
    struct stat st {};
    ASSERT_EQ(lstat(path, &st), 0) << what << ": " << path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << what << ": " << path;
    EXPECT_EQ(st.st_uid, uid) << what << ": " << path;
    EXPECT_EQ(st.st_gid, gid) << what << ": " << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << what << ": " << path;
  }
  const std::string old_text = "fps_max=40\r\nhand_written=yes\r\n";
};

// A save rewrites the text of the file and nothing else of it: its owner,
// group and permissions stay, a link of the configuration's name leads to the
// file as before, and the backup is the old text, its owner's to read.
TEST_F(ConfigOwners, ASaveLeavesTheFileAsItsOwnerLeftItButForTheText) {
  const uid_t me = geteuid();
  const gid_t my_group = getegid();
  struct tc {
    const char* name;
    bool link;       // vexaline.ini -> shows/myshow.ini
    bool performer;  // saved by the performer, else by this process
    uid_t uid;
    gid_t gid;
    mode_t mode;
    bool needs_root;
  } cases[] = {
      {"a file of another owner, saved by root", false, false, PERFORMER, PERFORMER, 0640, true},
      {"a group-writable file of another user, saved by a member of the group", false, true, FELLOW, FELLOW, 0664,
       true},
      {"a link to a file in another folder", true, false, me, my_group, 0644, false},
      {"a link to a file of another owner, saved by root", true, false, PERFORMER, PERFORMER, 0600, true},
      {"a link to a group-writable file of another user, saved by a member", true, true, FELLOW, FELLOW, 0660, true},
  };
  for (const tc& c : cases) {
    if (c.needs_root && me != 0) continue;
    std::filesystem::remove("vexaline.ini");
    const char* file = c.link ? "shows/myshow.ini" : "vexaline.ini";
    ASSERT_TRUE(place(file, c.uid, c.gid, c.mode)) << c.name;
    if (c.link) std::filesystem::create_symlink("shows/myshow.ini", "vexaline.ini");
    setup_items_reset();
    ASSERT_TRUE(config_read_file("vexaline.ini")) << c.name;
    setup_item_find("fps_max")->value = 30;
    const std::string text = config_text();

    std::string log;
    ASSERT_EQ(save_as(c.performer, logged_, &log), 1) << c.name << "\n" << log;

    EXPECT_EQ(read_whole(file), text) << c.name;
    expect_as_left(file, c.uid, c.gid, c.mode, c.name);
    if (c.link) {
      EXPECT_TRUE(std::filesystem::is_symlink("vexaline.ini")) << c.name;
      EXPECT_EQ(std::filesystem::read_symlink("vexaline.ini"), "shows/myshow.ini") << c.name;
    }
    // The performer cannot give a file away: the backup keeps the group and
    // permissions, through which the owner reads it.
    EXPECT_EQ(read_whole("vexaline.ini.bak"), old_text) << c.name;
    expect_as_left("vexaline.ini.bak", c.performer ? PERFORMER : c.uid, c.gid, c.mode, c.name);
    EXPECT_EQ(temporaries_in(root_) + temporaries_in("shows"), 0) << c.name;
    std::filesystem::remove("shows/myshow.ini");
  }
}

// What the save cannot rewrite as its owner left it, it refuses, saying why:
// the file, the link and the older backup stay as they were.
TEST_F(ConfigOwners, ASaveThatCannotKeepTheFileRefusesAndSaysWhy) {
  struct tc {
    const char* name;
    bool (*make)(ConfigOwners* t);
    bool performer;
    const char* why;
  } cases[] = {
      {"a link that leads to nothing",
       [](ConfigOwners*) {
         std::filesystem::create_symlink("shows/gone.ini", "vexaline.ini");
         return true;
       },
       false, "a link that leads to nothing"},
      {"a link in a loop",
       [](ConfigOwners*) {
         std::filesystem::create_symlink("loop.ini", "vexaline.ini");
         std::filesystem::create_symlink("vexaline.ini", "loop.ini");
         return true;
       },
       false, "round in a loop"},
      {"a link to a folder",
       [](ConfigOwners*) {
         std::filesystem::create_symlink("shows", "vexaline.ini");
         return true;
       },
       false, "which is not a plain file"},
      {"another user's file the performer may not write",
       [](ConfigOwners* t) { return geteuid() == 0 && t->place("vexaline.ini", FELLOW, FELLOW, 0644); }, true,
       "may not write it (Permission denied)"},
  };
  for (const tc& c : cases) {
    std::filesystem::remove("vexaline.ini");
    std::filesystem::remove("loop.ini");
    write_file("vexaline.ini.bak", "an older backup");
    if (!c.make(this)) continue;
    const auto link = std::filesystem::is_symlink("vexaline.ini") ? std::filesystem::read_symlink("vexaline.ini")
                                                                   : std::filesystem::path();
    std::string log;
    EXPECT_EQ(save_as(c.performer, logged_, &log), 0) << c.name << "\n" << log;
    EXPECT_NE(log.find("ERROR (config_save) >> vexaline.ini not saved: "), std::string::npos) << c.name << "\n" << log;
    EXPECT_NE(log.find(c.why), std::string::npos) << c.name << "\n" << log;
    if (!link.empty()) {
      EXPECT_TRUE(std::filesystem::is_symlink("vexaline.ini")) << c.name;
      EXPECT_EQ(std::filesystem::read_symlink("vexaline.ini"), link) << c.name;
    } else {
      EXPECT_EQ(read_whole("vexaline.ini"), old_text) << c.name;
      expect_as_left("vexaline.ini", FELLOW, FELLOW, 0644, c.name);
    }
    EXPECT_EQ(read_whole("vexaline.ini.bak"), "an older backup") << c.name;
    EXPECT_EQ(temporaries_in(root_) + temporaries_in("shows"), 0) << c.name;
  }
  std::filesystem::remove("loop.ini");
}

// A refused save names the file it could not make or put in place: the new
// copy beside the file, or the backup's.
TEST_F(ConfigOwners, ARefusedSaveNamesTheFileItCouldNotMake) {
  struct tc {
    const char* name;
    bool (*make)(ConfigOwners* t);  // false: cannot be set up here
    bool performer;
    const char* said;  // a pattern of the line
  } cases[] = {
      {"a group member's save in a folder the member cannot write",
       [](ConfigOwners* t) {
         return geteuid() == 0 && t->place("vexaline.ini", FELLOW, FELLOW, 0664) && chmod(".", 0755) == 0;
       },
       true,
       R"(ERROR \(config_save\) >> vexaline\.ini not saved: its new copy vexaline\.ini\.vexaline-save-XXXXXX cannot be made \(Permission denied\))"},
      {"a backup name held by a folder",
       [](ConfigOwners* t) {
         std::filesystem::create_directories("vexaline.ini.bak/keep");
         write_file("vexaline.ini", t->old_text);
         return true;
       },
       false,
       R"(ERROR \(config_save\) >> vexaline\.ini not saved: vexaline\.ini\.bak could not be replaced by the backup's new copy vexaline\.ini\.bak\.vexaline-save-[A-Za-z0-9]{6} \(Is a directory\))"},
  };
  for (const tc& c : cases) {
    std::filesystem::remove_all("vexaline.ini.bak");
    if (!c.make(this)) continue;
    std::string log;
    EXPECT_EQ(save_as(c.performer, logged_, &log), 0) << c.name << "\n" << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(c.said))) << c.name << "\n" << log;
    EXPECT_EQ(read_whole("vexaline.ini"), old_text) << c.name;
    chmod(root_.c_str(), 0777);
  }
}

// A file written over in place that meets a full disk (the file-size limit
// here) gets its old text back rather than staying cut off.
TEST_F(ConfigOwners, AFailedWriteInPlacePutsTheOldTextBack) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file of another user";
  ASSERT_TRUE(place("vexaline.ini", FELLOW, FELLOW, 0664));
  ASSERT_TRUE(config_read_file("vexaline.ini"));
  ASSERT_GT(config_text().size(), 200u);
  std::string log;
  EXPECT_EQ(save_as(true, logged_, &log, 200), 0) << log;
  EXPECT_EQ(read_whole("vexaline.ini"), old_text);
  expect_as_left("vexaline.ini", FELLOW, FELLOW, 0664, "after the failed save");
  EXPECT_NE(log.find("the old text is written back"), std::string::npos) << log;
  EXPECT_EQ(read_whole("vexaline.ini.bak"), old_text);
}

TEST_F(ConfigWriter, WriteReadWriteIsByteIdentical) {
  setup_item_find("fastquit")->flags |= SETUP_ENABLED;
  *setup_enabled_byte(setup_item_find("log")) = 0;
  setup_item_find("fps_max")->value = 25;
  setup_item_find("resolution")->value = 4;
  setup_item_find("display_secondary")->value = 0;
  setup_item_find("output_mode")->value = 27;
  setup_item_find("gui_windowed_type")->value = 2;
  snprintf(setup_item_find("osc_ip")->text, 129, "10.0.0.7");
  *setup_enabled_byte(setup_item_find("osc_ip")) = 1;
  setup_item_find("source_typer")->value = 20;
  setup_item_find("source_copper")->value = 1;
  setup_table_find(setup_items_midi, "midi_mixer_blur")->value = 74;
  *setup_enabled_byte(setup_table_find(setup_items_midi, "midi_mixer_blur")) = 1;
  setup_table_find(setup_items_midi2, "midi_launch_device")->value = 9;
  const std::string first = config_text() + "kept_line=1\r\n";
  setup_items_reset();
  config_read_text(first.data(), first.size());
  EXPECT_EQ(config_text(), first);
  EXPECT_EQ(setup_item_find("source_typer")->value, 20);
  EXPECT_EQ(setup_item_find("output_mode")->value, 27);
}

// A save writes a row the performer left as read with the file's own lines,
// as they were; a row changed on the page writes its own line. A key the
// file left out stays out.
TEST_F(ConfigWriter, AnUntouchedRowKeepsTheFilesLines) {
  struct tc {
    const char* text;
    void (*change)();
    const char* present;  // "" none
    const char* missing;  // "" none
  };
  const tc cases[] = {
      {"loader_priority=20\n", [] {}, "\r\nloader_priority=20\r\n", ""},
      {"loader_priority=20\n", [] { setup_item_find("loader_priority")->value = 7; }, "\r\nloader_priority=7\r\n",
       "loader_priority=20"},
      {"output_scanline_end=1000\n", [] {}, "\r\noutput_scanline_end=1000\r\n", ""},
      {"midi_mixer_blur=300\n", [] {}, "\r\nmidi_mixer_blur=300\r\n", ""},
      {"  State_Dir = presets  \n", [] {}, "\r\n  State_Dir = presets  \r\n", "state_dir"},
      {"fps_max=30\nfps_max=50\n", [] {}, "\r\nfps_max=30\r\nfps_max=50\r\n", ""},
      {";fps_max=45\n", [] {}, "\r\n;fps_max=45\r\n", ""},
      {";fps_max=45\n", [] { *setup_enabled_byte(setup_item_find("fps_max")) = 1; }, "\r\nfps_max=45\r\n",
       ";fps_max"},
      {"interactive\n", [] {}, "", "fps_max"},
      {"interactive\n", [] { *setup_enabled_byte(setup_item_find("fps_max")) = 0; }, "\r\n;fps_max=60\r\n", ""},
      {"interactive\n", [] {}, "", "resolution=1280x720"},
      {"f4=aviplay\n", [] {}, "\r\nf4=aviplay\r\n", "\nsource_aviplay"},
      {"f4=aviplay\n", [] { setup_item_find("source_aviplay")->value = 5; }, "\r\n;source_aviplay\r\nf5=aviplay\r\n",
       "f4=aviplay"},
  };
  for (const tc& c : cases) {
    SCOPED_TRACE(c.text);
    write_file("vexaline.ini", c.text);
    setup_items_reset();
    ASSERT_TRUE(config_read_file("vexaline.ini"));
    c.change();
    ASSERT_TRUE(config_save());
    const std::string saved = read_whole("vexaline.ini");
    if (c.present[0]) EXPECT_NE(saved.find(c.present), std::string::npos) << saved;
    if (c.missing[0]) EXPECT_EQ(saved.find(c.missing), std::string::npos) << saved;
    // What the page shows stays as it was, the row's own line.
    EXPECT_FALSE(config_unsaved());
  }
}

// A MIDI row holds the controller the show's MIDI map takes, the number's
// low byte, and says nothing the show does not say.
TEST_F(ConfigWriter, MidiValuesAreTakenAsTheShowTakesThem) {
  struct tc {
    std::string line;
    const char* key;
    int32_t value;
  };
  const tc cases[] = {{"midi_mixer_blur=300", "midi_mixer_blur", 44},
                      {"midi_mixer_colorize=-1", "midi_mixer_colorize", 255},
                      {"midi_mixer_xfade2=\t51", "midi_mixer_xfade2", 51}};
  for (const tc& c : cases) {
    SCOPED_TRACE(c.line);
    setup_items_reset();
    logged_.clear();
    config_read_text(c.line.data(), c.line.size());
    setup_item* row = setup_table_find(setup_items_midi, c.key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->value, c.value);
    EXPECT_TRUE(row->flags & SETUP_ENABLED);
    for (const std::string& l : logged_) EXPECT_EQ(l.find("refused"), std::string::npos) << l;
  }
}

TEST_F(ConfigWriter, ReaderTakesKeysTheirSemicolonFormsAndHotkeys) {
  const std::string text =
      "FastQuit\r\n;log\r\n;fps_max=45\r\nfps_max=50\r\n  state_dir = presets  \r\nf2=typer\r\ncf2=typer\r\n"
      "f4=aviplay\r\n;output_shift_y=12\r\n";
  config_read_text(text.data(), text.size());
  EXPECT_TRUE(setup_enabled(setup_item_find("fastquit")));
  EXPECT_FALSE(setup_enabled(setup_item_find("log")));
  EXPECT_TRUE(setup_enabled(setup_item_find("fps_max"))) << "the active line wins, as the engine reads it";
  EXPECT_EQ(setup_item_find("fps_max")->value, 50);
  EXPECT_STREQ(setup_item_find("state_dir")->text, "presets");
  EXPECT_EQ(setup_item_find("source_typer")->value, 12) << "cf keys come after f keys";
  EXPECT_EQ(setup_item_find("source_aviplay")->value, 4);
  EXPECT_FALSE(setup_enabled(setup_item_find("output_shift_y")));
  EXPECT_EQ(setup_item_find("output_shift_y")->value, 12);
  EXPECT_EQ(setup_item_find("loader_priority")->value, 3) << "missing keys keep their defaults";
}

TEST_F(ConfigWriter, CheckReportsFoldersAndFiles) {
  engine_now = 777;
  // A show folder as the README builds it: the pack, the data folder and no
  // output folder yet. The show makes avi, snap and states when it first
  // writes into them, so none of them is an error.
  write_file("vexaline.dat", "pack");
  std::filesystem::create_directories("dat/aviplay");
  config_check();
  const std::string header = "*** CONFIG #F1#VEXALINE.INI#F7# ERROR REPORT ***\n \n";
  std::string report = setup_report_text;
  EXPECT_EQ(report.substr(0, header.size()), header);
  EXPECT_EQ(setup_report_time, 777);
  EXPECT_EQ(setup_report_height, 1);
  EXPECT_EQ(setup_report_errors, 0) << report;
  EXPECT_EQ(report.substr(report.size() - 19), "#F3#NO ERRORS FOUND");
  // Nor are they once they exist.
  for (const char* folder : {"avi", "snap", "states"}) std::filesystem::create_directory(folder);
  config_check();
  EXPECT_EQ(setup_report_errors, 0) << setup_report_text;

  // Only enabled rows are tested: an enabled replay that no file backs.
  snprintf(setup_item_find("replay")->text, 129, "no_such_script.ctl");
  *setup_enabled_byte(setup_item_find("replay")) = 1;
  config_check();
  EXPECT_NE(std::string(setup_report_text).find("MISSING REPLAY FILE for CTL timeline script recordings: dat\\no_such_script.ctl"),
            std::string::npos);
}

// An output folder the show cannot make or write into is an error, and the
// line says why in the system's words.
TEST_F(ConfigWriter, CheckNamesWhyAnOutputFolderCannotBeUsed) {
  write_file("notes.txt", "a file, not a folder");
  write_file("taken", "a file where the folder should be");
  struct folder_case {
    const char* key;
    const char* value;
    const char* line;  // empty: no error
  } cases[] = {
      {"snap_dir", "notes.txt/snap",
       "* INVALID OUTPUT DIRECTORY for saving TGA image snapshots: notes.txt/snap (Not a directory)\n"},
      {"avi_dir", "taken", "* INVALID OUTPUT DIRECTORY for saving AVI video files: taken (Not a directory)\n"},
      {"state_dir", "gone/states",
       "* INVALID OUTPUT DIRECTORY for saving VXS files (vexaline's presents): gone/states (No such file or "
       "directory)\n"},
      {"state_dir", "gone\\states",
       "* INVALID OUTPUT DIRECTORY for saving VXS files (vexaline's presents): gone\\states (No such file or "
       "directory)\n"},
      {"snap_dir", "", "* INVALID OUTPUT DIRECTORY for saving TGA image snapshots: \n"},
      {"avi_dir", "dat\\Clips\\", ""},  // a missing last level in a folder that exists
      {"avi_dir", "dat", ""},
  };
  for (const folder_case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    setup_items_reset();
    snprintf(setup_item_find(c.key)->text, 129, "%s", c.value);
    config_check();
    const std::string report = setup_report_text;
    if (c.line[0]) {
      EXPECT_EQ(setup_report_errors, 1) << report;
      EXPECT_NE(report.find(c.line), std::string::npos) << report;
    } else {
      EXPECT_EQ(setup_report_errors, 0) << report;
    }
  }
}

// The check runs in a child without root's rights, since root writes into
// read-only folders.
TEST_F(ConfigWriter, CheckCountsAReadOnlyFolderAsAnError) {
  std::filesystem::create_directories("locked/full");
  ASSERT_EQ(chmod("locked/full", 0555), 0);
  ASSERT_EQ(chmod("locked", 0555), 0);
  // The working folder stays writable for the child: only the two locked
  // folders are errors.
  ASSERT_EQ(chmod(root_.c_str(), 0777), 0);
  snprintf(setup_item_find("avi_dir")->text, 129, "locked/avi");     // missing, parent read-only
  snprintf(setup_item_find("snap_dir")->text, 129, "locked/full");   // there, read-only
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!child_drop_root_rights()) _exit(3);
    config_check();
    const std::string report = setup_report_text;
    const bool avi =
        report.find("* INVALID OUTPUT DIRECTORY for saving AVI video files: locked/avi (Permission denied)\n") !=
        std::string::npos;
    const bool snap =
        report.find("* INVALID OUTPUT DIRECTORY for saving TGA image snapshots: locked/full (Permission denied)\n") !=
        std::string::npos;
    if (!avi || !snap || setup_report_errors != 2) fprintf(stderr, "%s", report.c_str());
    _exit(setup_report_errors == 2 && avi && snap ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  chmod("locked", 0700);
  chmod("locked/full", 0700);
  chmod(root_.c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the report (above) misses an error; 3: could not drop rights";
}

TEST_F(ConfigWriter, ReportStaysWithinItsCapacity) {
  // Long folder names under a file, so each is an error with its reason.
  write_file("f", "");
  for (const char* key : {"avi_dir", "snap_dir", "state_dir"}) {
    setup_item* row = setup_item_find(key);
    memset(row->text, '#', 128);
    row->text[0] = 'f';
    row->text[1] = '/';
    row->text[128] = 0;
  }
  config_check();
  EXPECT_LT(strlen(setup_report_text), sizeof setup_report_text);
  EXPECT_EQ(setup_report_errors, 3);
}

}  // namespace
