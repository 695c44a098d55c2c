// The tests run as a fresh machine's plain shell would start them, whatever
// shell starts them: a test that opens the sound without naming a driver
// reaches no sound server, and no test writes into the user's HOME or
// runtime folder.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../platform/xvfb_server.h"
#include "support/temp_folder.h"

namespace {

// What is inside `dir`, a line per entry, below it too; empty when nothing.
std::string contents(const std::string& dir) {
  std::string out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    out += it->path().string() + "\n";
  return out;
}

std::string file_text(const std::string& path) {
  std::ifstream f(path);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(FreshShell, TheTestsGetNoDisplayNoRuntimeFolderTheSilentSoundAndAnEmptyHomeOfTheirOwn) {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
    EXPECT_EQ(getenv(name), nullptr) << name;
  const char* driver = getenv("SDL_AUDIODRIVER");
  EXPECT_STREQ(driver ? driver : "", "dummy");
  const char* home = getenv("HOME");
  ASSERT_NE(home, nullptr);
  const std::string tmp = temp_folder() + "/";
  EXPECT_EQ(std::string(home).compare(0, tmp.size(), tmp), 0) << home << " is not in " << tmp;
  struct stat st;
  ASSERT_EQ(lstat(home, &st), 0) << home;
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(contents(home), "");
}

// The test that reads a show's files through the music player opens the
// sound device, and this one checks the environment; both run in a copy of
// this test program started as a desktop's shell and as a fresh machine's
// would start it: the HOME, runtime folder and temporary folder they are
// given stay empty.
TEST(FreshShell, TestsThatOpenTheSoundLeaveNothingInTheShellsFolders) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string base = temp_folder_make("shells-");
  ASSERT_FALSE(base.empty());
  struct shell {
    const char* name;
    bool runtime_folder;  // XDG_RUNTIME_DIR set, as on a desktop
    std::vector<std::string> env;
  } shells[] = {
      {"desktop", true, {"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0"}},
      {"fresh machine", false, {}},
  };
  for (shell& s : shells) {
    SCOPED_TRACE(s.name);
    const std::string dir = base + "/" + (s.runtime_folder ? "desktop" : "fresh");
    const std::string home = dir + "/home", tmp = dir + "/tmp", run = dir + "/run";
    for (const std::string& d : {dir, home, tmp, run}) ASSERT_EQ(mkdir(d.c_str(), 0700), 0) << d;
    s.env.insert(s.env.end(), {"HOME=" + home, "TMPDIR=" + tmp, "PATH=/usr/local/bin:/usr/bin:/bin"});
    if (s.runtime_folder) s.env.push_back("XDG_RUNTIME_DIR=" + run);
    xvfb_exec e;
    e.program = self;
    e.argv = {self,
              "--gtest_filter=RegularFiles.EveryReaderRefusesWhatIsNoRegularFile:"
              "FreshShell.TheTestsGetNoDisplayNoRuntimeFolderTheSilentSoundAndAnEmptyHomeOfTheirOwn"};
    e.env = s.env;
    e.out = dir + "/out.txt";
    e.err = dir + "/err.txt";
    const pid_t pid = xvfb_spawn(e);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(xvfb_wait_child(pid, 300000), 0) << file_text(e.out) << file_text(e.err);
    EXPECT_EQ(contents(home), "");
    EXPECT_EQ(contents(tmp), "");
    EXPECT_EQ(contents(run), "");
  }
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
}
