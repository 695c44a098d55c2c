// The virtual X server harness itself: servers started side by side keep to
// displays of their own, and nothing a test starts outlives it, even when the
// test process is killed.
#include <dlfcn.h>
#include <gtest/gtest-spi.h>
#include <sys/file.h>

#include <memory>
#include <thread>

#include "platform/show_window.h"
#include "platform/wait_until.h"
#include "platform/xvfb_server.h"
#include "support/test_run.h"

namespace {

// Start time of a process in clock ticks; 0 when it is gone (or a zombie).
unsigned long long start_of(pid_t pid) {
  unsigned long long start = 0;
  return xvfb_detail::process_stat(pid, &start, nullptr) ? start : 0;
}

// True once the process that had this number and start time has ended
// (numbers come round again on a busy machine).
bool gone(pid_t pid, unsigned long long start) { return start_of(pid) != start; }

bool lock_is_held(int display) {
  const int fd = open(xvfb_display_lock(display).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return held;
}

// A client of our own that keeps one named window mapped on a display, through
// the system's X library (loaded here so the test build needs no X headers).
class NamedWindow {
 public:
  NamedWindow(const std::string& display, const std::string& name) {
    lib_ = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(lib_, "XOpenDisplay"));
    auto root = reinterpret_cast<unsigned long (*)(void*)>(dlsym(lib_, "XDefaultRootWindow"));
    auto create = reinterpret_cast<unsigned long (*)(void*, unsigned long, int, int, unsigned, unsigned, unsigned,
                                                     unsigned long, unsigned long)>(
        dlsym(lib_, "XCreateSimpleWindow"));
    auto store = reinterpret_cast<int (*)(void*, unsigned long, const char*)>(dlsym(lib_, "XStoreName"));
    auto map = reinterpret_cast<int (*)(void*, unsigned long)>(dlsym(lib_, "XMapWindow"));
    auto sync = reinterpret_cast<int (*)(void*, int)>(dlsym(lib_, "XSync"));
    close_ = reinterpret_cast<int (*)(void*)>(dlsym(lib_, "XCloseDisplay"));
    if (!open || !root || !create || !store || !map || !sync || !close_) return;
    display_ = open(display.c_str());
    if (!display_) return;
    const unsigned long w = create(display_, root(display_), 10, 10, 64, 48, 0, 0, 0);
    store(display_, w, name.c_str());
    map(display_, w);
    sync(display_, 0);
  }
  ~NamedWindow() {
    if (display_) close_(display_);
    if (lib_) dlclose(lib_);
  }
  bool shown() const { return display_ != nullptr; }

 private:
  void* lib_ = nullptr;
  void* display_ = nullptr;
  int (*close_)(void*) = nullptr;
};

bool have_x_tools() {
  return access("/usr/bin/Xvfb", X_OK) == 0 && access("/usr/bin/import", X_OK) == 0 &&
         access("/usr/bin/xwininfo", X_OK) == 0;
}

}  // namespace

TEST(XvfbHarness, ServersStartedTogetherKeepToDisplaysOfTheirOwn) {
  if (!have_x_tools()) GTEST_SKIP() << "Xvfb, import or xwininfo missing";
  constexpr int N = 4;
  std::unique_ptr<XvfbServer> servers[N];
  bool started[N] = {};
  for (auto& s : servers) s = std::make_unique<XvfbServer>();
  {
    // Started at once from threads that end before the servers are used: a
    // server must not go down with the thread that started it.
    std::vector<std::thread> starters;
    for (int i = 0; i < N; ++i) starters.emplace_back([&, i] { started[i] = servers[i]->start("320x240x24"); });
    for (auto& t : starters) t.join();
  }
  std::set<int> numbers;
  for (int i = 0; i < N; ++i) {
    ASSERT_TRUE(started[i]) << "server " << i << " did not start";
    EXPECT_TRUE(servers[i]->alive()) << servers[i]->display();
    numbers.insert(servers[i]->number());
    EXPECT_TRUE(lock_is_held(servers[i]->number())) << "no test may take " << servers[i]->display();
  }
  EXPECT_EQ(numbers.size(), size_t(N));

  std::vector<std::unique_ptr<NamedWindow>> windows;
  for (int i = 0; i < N; ++i) {
    windows.push_back(std::make_unique<NamedWindow>(servers[i]->display(), "harness-window-" + std::to_string(i)));
    ASSERT_TRUE(windows.back()->shown()) << "no window on " << servers[i]->display();
  }
  for (int i = 0; i < N; ++i) {
    const std::string tree = servers[i]->run("xwininfo -root -tree");
    for (int j = 0; j < N; ++j)
      EXPECT_EQ(tree.find("harness-window-" + std::to_string(j)) != std::string::npos, i == j)
          << "window " << j << " on " << servers[i]->display() << ":\n"
          << tree;
  }
  windows.clear();
  const int first = servers[0]->number();
  const pid_t pid = servers[0]->pid();
  const unsigned long long start = start_of(pid);
  const std::string dir = servers[0]->dir();
  servers[0].reset();
  EXPECT_TRUE(gone(pid, start));
  EXPECT_FALSE(lock_is_held(first)) << "the display is free again once its server ends";
  EXPECT_FALSE(std::filesystem::exists(xvfb_display_lock(first))) << "its lock file goes with it";
  EXPECT_FALSE(std::filesystem::exists(dir)) << "its folder goes with it";
}

TEST(XvfbHarness, ProgramsATestStartedEndWithItsServer) {
  if (!have_x_tools()) GTEST_SKIP() << "Xvfb, import or xwininfo missing";
  pid_t program = 0, grandchild = 0, stray = 0;
  unsigned long long program_start = 0, grandchild_start = 0, stray_start = 0;
  {
    XvfbServer server;
    ASSERT_TRUE(server.start());
    // A program that starts another and goes on, as a show restarting itself does.
    xvfb_exec e;
    e.program = "/bin/sh";
    e.argv = {"sh", "-c", "sleep 600 & echo $! > started; exec sleep 600"};
    e.dir = server.dir();
    program = server.spawn(e);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(wait_until([&] { return std::ifstream(server.dir() + "/started").peek() != EOF; }));
    std::ifstream(server.dir() + "/started") >> grandchild;
    ASSERT_GT(grandchild, 0);
    program_start = start_of(program);
    grandchild_start = start_of(grandchild);
    char link[64] = {};
    ASSERT_GT(readlink(("/proc/" + std::to_string(program) + "/fd/1").c_str(), link, sizeof link - 1), 0);
    EXPECT_STREQ(link, "/dev/null") << "a program must not hold the test runner's output";
    EXPECT_EQ(getpgid(program), program) << "it leads a group of its own";
    // A program the test started by itself and forgot.
    const char* words[] = {"sleep", "600", nullptr};
    ASSERT_EQ(posix_spawn(&stray, "/bin/sleep", nullptr, nullptr, const_cast<char**>(words), environ), 0);
    stray_start = start_of(stray);
    ASSERT_NE(program_start * grandchild_start * stray_start, 0u);
  }
  EXPECT_TRUE(wait_until([&] {
    return gone(program, program_start) && gone(grandchild, grandchild_start) && gone(stray, stray_start);
  })) << "left running: " << !gone(program, program_start) << !gone(grandchild, grandchild_start)
      << !gone(stray, stray_start);
}

// A program a test started that started another and ended (as the setup
// screen does when it hands over to the show) leaves an orphan; it and a
// program the test started itself and forgot end with the test.
TEST(XvfbHarness, TheEndOfATestEndsTheOrphansOfItsProgramsToo) {
  const std::string dir = temp_folder_make("vexaline-orphan-");
  ASSERT_FALSE(dir.empty());
  xvfb_exec e;
  e.program = "/bin/sh";
  e.argv = {"sh", "-c", "sleep 600 & echo $! > " + dir + "/orphan"};
  const pid_t parent = xvfb_spawn(e);
  ASSERT_GT(parent, 0);
  EXPECT_EQ(xvfb_wait_child(parent, 20000), 0);
  pid_t orphan = 0;
  std::ifstream(dir + "/orphan") >> orphan;
  ASSERT_GT(orphan, 0);
  const unsigned long long orphan_start = start_of(orphan);
  pid_t stray = 0;
  const char* words[] = {"sleep", "600", nullptr};
  ASSERT_EQ(posix_spawn(&stray, "/bin/sleep", nullptr, nullptr, const_cast<char**>(words), environ), 0);
  const unsigned long long stray_start = start_of(stray);
  ASSERT_NE(orphan_start * stray_start, 0u);
  test_children_end();
  EXPECT_TRUE(gone(orphan, orphan_start)) << "the orphan outlived its test";
  EXPECT_TRUE(gone(stray, stray_start)) << "the forgotten program outlived its test";
  std::filesystem::remove_all(dir);
}

TEST(XvfbHarness, ATestKilledByAWatchdogTakesItsServerAndProgramsWithIt) {
  if (!have_x_tools()) GTEST_SKIP() << "Xvfb, import or xwininfo missing";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t test = fork();
  ASSERT_GE(test, 0);
  // What the killed test reports: its server and program, with their start
  // times (taken while they surely run), and its display.
  struct started {
    pid_t server = 0, program = 0;
    unsigned long long server_start = 0, program_start = 0;
    int display = 0;
    char dir[512] = {};
  } r;
  if (test == 0) {
    // The killed test: a server and a program, then SIGKILL with no clean-up.
    close(fds[0]);
    XvfbServer server;
    if (server.start()) {
      xvfb_exec e;
      e.program = "/bin/sleep";
      e.argv = {"sleep", "600"};
      r.server = server.pid();
      r.program = server.spawn(e);
      r.server_start = start_of(r.server);
      r.program_start = start_of(r.program);
      r.display = server.number();
      snprintf(r.dir, sizeof r.dir, "%s", server.dir().c_str());
    }
    if (write(fds[1], &r, sizeof r) != sizeof r) _exit(1);
    raise(SIGKILL);
  }
  close(fds[1]);
  const ssize_t got = read(fds[0], &r, sizeof r);
  close(fds[0]);
  waitpid(test, nullptr, 0);
  ASSERT_EQ(got, ssize_t(sizeof r));
  ASSERT_GT(r.server_start, 0u) << "the server did not start";
  ASSERT_GT(r.program_start, 0u) << "the program did not start";
  EXPECT_TRUE(wait_until([&] { return gone(r.server, r.server_start) && gone(r.program, r.program_start); }))
      << "the server or the program outlived its test";
  EXPECT_TRUE(wait_until([&] { return !lock_is_held(r.display); })) << "its display stays taken";
  // A killed test cleans nothing up: what it left is removed here, the lock
  // file the way a server removes its own (taken, still ours, then gone).
  const int fd = open(xvfb_display_lock(r.display).c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0 && xvfb_detail::still_named(fd, xvfb_display_lock(r.display)))
      unlink(xvfb_display_lock(r.display).c_str());
    close(fd);
  }
  std::error_code ec;
  if (r.dir[0]) std::filesystem::remove_all(r.dir, ec);
}

class XvfbHarnessShow : public show_window::ShowWindow {};

// A show that ends before its window appears fails the test at once, with its
// exit code, instead of being polled for minutes.
TEST_F(XvfbHarnessShow, AProgramEndingBeforeItsWindowFailsTheWaitAtOnce) {
  // Another copy holds the single-instance lock: the program leaves with 0.
  const int lock = open((server_.dir() + "/vexaline.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
  show_window::shown s;
  EXPECT_NONFATAL_FAILURE(
      s = show_window::run_show(server_, {}, show_window::script("black", {}), [](const xvfb_shot&) { return true; }),
      "the program ended (code 0) before its window showed");
  EXPECT_FALSE(s.ran);
  close(lock);
}
