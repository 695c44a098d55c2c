// What every test process of a run shares, set up before the first test:
// - the run's own temporary folder. ctest hands every test the build's
//   temporary folder (TMPDIR); each ctest run keeps its files in a folder of
//   its own inside it, "run-<ctest's process id>", which the run's first step
//   makes and its last checks and removes (scripts/test-temp-folder.sh). Two
//   runs in one build folder so never touch each other's files. A test
//   binary started by hand (no such folder for its parent) uses TMPDIR as
//   given.
// - the environment of a fresh machine's plain shell, whatever shell started
//   the run, so that no test reaches the user's sound server, display or
//   files: the silent sound driver (a test that needs another names it), no
//   display or session variable, and a HOME of the process's own, an empty
//   folder in the temporary folder. It is removed after the last test when
//   still empty; a file a test wrote into HOME stays there for the run's
//   last step to name.
// - the end of every program a test started, with the programs those
//   started in turn, as each test ends, however it ends: this process takes
//   in the orphans of its programs (a copy of the program started again by
//   itself, whose parent has ended), and every child left is ended with its
//   process group.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../platform/xvfb_server.h"
#include "support/temp_folder.h"
#include "support/test_run.h"

namespace {

void run_folder_take() {
  const char* tmp = getenv("TMPDIR");
  if (!tmp || !*tmp) return;
  const std::string mine = std::string(tmp) + "/run-" + std::to_string(getppid());
  struct stat st;
  if (lstat(mine.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) setenv("TMPDIR", mine.c_str(), 1);
}

// The children of this process now, zombies left out.
std::vector<pid_t> own_children() {
  std::vector<pid_t> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    pid_t parent = 0;
    if (xvfb_detail::process_stat(pid, nullptr, &parent) && parent == getpid()) out.push_back(pid);
  }
  return out;
}

class FreshShell : public ::testing::Environment {
 public:
  void SetUp() override {
    owner_ = getpid();
    // A sound server's client, a desktop's bus or display, and the
    // per-user folders a shell may point elsewhere than HOME.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER", "XDG_RUNTIME_DIR",
                             "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                             "XDG_STATE_HOME"})
      unsetenv(name);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    home_ = temp_folder_make("home-");
    // Without a folder of its own, HOME names none at all rather than the
    // user's.
    setenv("HOME", home_.empty() ? "/nonexistent" : home_.c_str(), 1);
  }
  void TearDown() override {
    if (getpid() == owner_ && !home_.empty()) rmdir(home_.c_str());
  }

 private:
  pid_t owner_ = 0;
  std::string home_;
};

class ChildrenEnd : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override { test_children_end(); }
};

}  // namespace

void test_children_end() {
  // The programs started through the harness, their groups with them; then
  // whatever else is still a child (a program started otherwise, an orphan
  // taken in).
  xvfb_end_started();
  xvfb_detail::end_children(own_children());
}

namespace {

[[maybe_unused]] const bool prepared = [] {
  run_folder_take();
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  ::testing::AddGlobalTestEnvironment(new FreshShell);
  ::testing::UnitTest::GetInstance()->listeners().Append(new ChildrenEnd);
  return true;
}();

}  // namespace
