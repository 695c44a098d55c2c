// A virtual X server for tests that need a real window system: started on a
// display number no other test holds, screenshots taken from it, and stopped
// (with every process a test started) however the test ends.
//
// What went wrong before, and what holds it off now:
// - Programs under test load for a long while before their window appears on a
//   loaded machine (a sanitizer build, other builds at a higher priority).
//   Every short-lived client a test sends to ask for the window (xwininfo) was
//   the server's last client, so the server reset after each one and compiled
//   its keymap again (an xkbcomp run per poll), slowing everything further:
//   the server runs with -noreset.
// - Display numbers: each server gets a number of its own in a range no desktop
//   uses, held by a lock file of ours (flock) for the server's life and removed
//   with the server, still locked; a test that opened the file just before
//   and takes the lock after it finds its file gone and tries the next number.
//   (A server
//   told to report its number on a descriptor writes no /tmp/.X<n>-lock; its
//   abstract socket alone keeps others off, and a number taken outside our
//   locks makes it end at once, so the next number is tried.) A number a dead
//   server leaves free is not handed straight to the next test (each test
//   starts its search at its own place), so a late client of a finished test
//   does not meet a new one.
// - Programs a test starts run in a process group of their own, with standard
//   output away from the test runner's pipe, and die with the test process
//   (even when a watchdog kills it): start them with `XvfbServer::spawn`.
//   Whatever else the test process left running is ended with the server.
#pragma once
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/command_output.h"
#include "support/proc_file.h"
#include "support/temp_folder.h"

extern char** environ;

struct xvfb_rgb {
  int r, g, b;
};

struct xvfb_shot {
  int width = 0, height = 0;
  std::string rgb;  // width * height * 3 bytes
  xvfb_rgb at(int x, int y) const {
    if (x >= width || y >= height || rgb.size() < size_t(width) * height * 3) return {-1, -1, -1};
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (size_t(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
  }
};

// The environment block for a program a test starts: the given variables plus
// the sanitizer settings of this run, so a sanitizer build of the program
// keeps the same suppressions and preloads. `env` must outlive the block.
inline std::vector<char*> child_environment(std::vector<std::string>& env) {
  for (const char* keep : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LD_PRELOAD"})
    if (const char* v = getenv(keep)) env.push_back(std::string(keep) + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  return envp;
}

// The parent of a process (zombies too); -1 when there is no such process.
// A process's state letter, parent and start time (clock ticks after boot),
// from /proc; false when there is no such process.
inline bool xvfb_proc_stat(pid_t pid, char* state, pid_t* parent, unsigned long long* start) {
  const std::string s = proc_file_text("/proc/" + std::to_string(pid) + "/stat");
  const size_t close = s.rfind(')');
  if (close == std::string::npos) return false;
  int p = 0;
  // Fields after the name: state ppid ... starttime is the 20th of them.
  if (sscanf(s.c_str() + close + 1,
             " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d %llu", state, &p,
             start) != 3)
    return false;
  *parent = p;
  return true;
}

inline pid_t xvfb_parent_of(pid_t pid) {
  char state = 0;
  pid_t parent = -1;
  unsigned long long start = 0;
  return xvfb_proc_stat(pid, &state, &parent, &start) ? parent : -1;
}

// Signals a child and, when it leads a process group of its own (as the
// programs `XvfbServer::spawn` starts do), everything it started. Process
// numbers come round again within minutes on a busy machine, so a number that
// is no longer this process's child is left alone; once the child is gone,
// only its group (what it started, which keeps the number from being reused)
// is signalled.
inline void xvfb_signal_child(pid_t pid, int sig) {
  if (pid <= 0) return;
  const pid_t parent = xvfb_parent_of(pid);
  if (parent == getpid()) {
    if (getpgid(pid) == pid) kill(-pid, sig);
    kill(pid, sig);
  } else if (parent < 0) {
    kill(-pid, sig);
  }
}

// Waits for a child at most timeout_ms; kills it (and its group) when it has
// not ended. Returns its exit code, or -1 when it had to be killed or did not
// exit.
inline int xvfb_wait_child(pid_t pid, int timeout_ms) {
  int status = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (r < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  xvfb_signal_child(pid, SIGTERM);
  for (int i = 0; i < 100; i++) {
    if (waitpid(pid, &status, WNOHANG) == pid) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  xvfb_signal_child(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return -1;
}

// What to start: the program, its words (argv[0] first), its environment and
// where it runs; standard output and error go to the named files (created),
// standard input is /dev/null. `keep_fd` (when >= 0) is handed on as fd 3.
struct xvfb_exec {
  std::string program;
  std::vector<std::string> argv;
  std::vector<std::string> env;  // empty: this process's environment
  std::string dir, out = "/dev/null", err = "/dev/null";
  int keep_fd = -1;
};

namespace xvfb_detail {

// Starts `e` in a process group of its own that is sent SIGKILL when this
// test process dies. Linux ties that signal to the thread that forked, so
// every start goes through one thread that lives as long as the process:
// a server started from a short-lived thread stays up after it.
inline pid_t fork_exec(const xvfb_exec& e) {
  std::vector<std::string> words = e.argv, env = e.env;
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (env.empty()) {
    envp.assign(environ, environ + [] {
      size_t n = 0;
      while (environ[n]) ++n;
      return n;
    }());
    envp.push_back(nullptr);
  } else {
    envp = child_environment(env);
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) return pid;
  // The child: system calls only until exec.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  setpgid(0, 0);
  if (e.keep_fd >= 0) {
    if (e.keep_fd == 3)
      fcntl(3, F_SETFD, 0);
    else if (dup2(e.keep_fd, 3) < 0)
      _exit(127);
  }
  int in = open("/dev/null", O_RDONLY);
  int out = open(e.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  int err = open(e.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
  if (!e.dir.empty() && chdir(e.dir.c_str()) != 0) _exit(127);
  execve(e.program.c_str(), argv.data(), envp.data());
  _exit(127);
}

struct spawner {
  pid_t owner = 0;
  std::mutex m;
  std::condition_variable cv;
  std::deque<std::packaged_task<pid_t()>> queue;
};

// Kept for the whole run (never freed, so never destroyed under a waiting
// thread); a forked test process starts a spawner of its own.
inline spawner* the_spawner() {
  static std::mutex guard;
  static spawner* s = nullptr;
  std::lock_guard<std::mutex> l(guard);
  if (!s || s->owner != getpid()) {
    spawner* fresh = new spawner;
    fresh->owner = getpid();
    std::thread([fresh] {
      for (;;) {
        std::packaged_task<pid_t()> task;
        {
          std::unique_lock<std::mutex> l(fresh->m);
          fresh->cv.wait(l, [fresh] { return !fresh->queue.empty(); });
          task = std::move(fresh->queue.front());
          fresh->queue.pop_front();
        }
        task();
      }
    }).detach();
    s = fresh;
  }
  return s;
}

// The pids this process's servers started and will end themselves.
inline std::mutex& owned_mutex() {
  static std::mutex m;
  return m;
}
inline std::set<pid_t>& owned() {
  static auto* s = new std::set<pid_t>;
  return *s;
}

// Start time (clock ticks since boot) and parent of a process; false when gone.
inline bool process_stat(pid_t pid, unsigned long long* start, pid_t* ppid) {
  char state = 0;
  pid_t parent = 0;
  unsigned long long t = 0;
  if (!xvfb_proc_stat(pid, &state, &parent, &t) || state == 'Z') return false;
  if (start) *start = t;
  if (ppid) *ppid = parent;
  return true;
}

inline unsigned long long own_clock_ticks() {
  double up = 0;
  sscanf(proc_file_text("/proc/uptime").c_str(), "%lf", &up);
  return static_cast<unsigned long long>(up * sysconf(_SC_CLK_TCK));
}

// True when `path` still names the file open on `fd`: a lock file removed
// (and perhaps made again) since it was opened holds nothing.
inline bool still_named(int fd, const std::string& path) {
  struct stat held {}, named {};
  return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Ends the given children (their groups too): SIGTERM, a short grace, SIGKILL.
inline void end_children(const std::vector<pid_t>& pids) {
  for (pid_t p : pids) xvfb_signal_child(p, SIGTERM);
  for (pid_t p : pids) {
    int status = 0;
    for (int i = 0; i < 150 && waitpid(p, &status, WNOHANG) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    xvfb_signal_child(p, SIGKILL);
    if (xvfb_parent_of(p) == getpid()) waitpid(p, &status, 0);
  }
}

// Every program this process started since the last xvfb_end_started.
inline std::mutex& started_mutex() {
  static std::mutex m;
  return m;
}
inline std::vector<pid_t>& started() {
  static auto* v = new std::vector<pid_t>;
  return *v;
}

}  // namespace xvfb_detail

// Starts a program the way `XvfbServer::spawn` does, for tests without a
// server; the caller ends it (xvfb_wait_child), and the end of the test
// does at the latest (xvfb_end_started).
inline pid_t xvfb_spawn(const xvfb_exec& e) {
  auto* s = xvfb_detail::the_spawner();
  std::packaged_task<pid_t()> task([e] { return xvfb_detail::fork_exec(e); });
  auto result = task.get_future();
  {
    std::lock_guard<std::mutex> l(s->m);
    s->queue.push_back(std::move(task));
  }
  s->cv.notify_one();
  const pid_t pid = result.get();
  if (pid > 0) {
    std::lock_guard<std::mutex> l(xvfb_detail::started_mutex());
    xvfb_detail::started().push_back(pid);
  }
  return pid;
}

// Ends every program started through xvfb_spawn (servers too) that still
// runs, with what it started in its process group (a copy of the program
// it started again, say): called as each test ends, however it ended (a
// failed assertion or an exception included), so nothing a test started
// outlives it. A program already waited for is left alone: its number may
// be another's by now (what it left running is this process's to end, see
// tests/support/test_run.cpp).
inline void xvfb_end_started() {
  std::vector<pid_t> pids, mine;
  {
    std::lock_guard<std::mutex> l(xvfb_detail::started_mutex());
    pids.swap(xvfb_detail::started());
  }
  for (pid_t p : pids)
    if (xvfb_parent_of(p) == getpid()) mine.push_back(p);
  xvfb_detail::end_children(mine);
}

// The display numbers this harness hands out, and the lock files that keep
// one number to one server among all test processes.
constexpr int XVFB_FIRST_DISPLAY = 100, XVFB_DISPLAYS = 400;
inline std::string xvfb_display_lock(int n) { return "/tmp/vexaline-xvfb-" + std::to_string(n) + ".lock"; }

class XvfbServer {
 public:
  // False when the server is missing or does not come up.
  bool start(const char* screen = "640x480x24") {
    if (access("/usr/bin/Xvfb", X_OK) != 0 || access("/usr/bin/import", X_OK) != 0) return false;
    if (server_ > 0) return true;
    started_ = xvfb_detail::own_clock_ticks();
    std::string tmpl = temp_folder() + "/vexaline-xvfb-XXXXXX";
    if (!mkdtemp(tmpl.data())) return false;
    dir_ = tmpl;
    static std::atomic<int> turn{0};
    const int first = static_cast<int>((getpid() * 37 + turn++ * 101) % XVFB_DISPLAYS);
    for (int i = 0; i < XVFB_DISPLAYS; ++i) {
      const int n = XVFB_FIRST_DISPLAY + (first + i) % XVFB_DISPLAYS;
      // A server started the usual way has it.
      if (access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
      const int lock = open(xvfb_display_lock(n).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (lock < 0) continue;
      if (flock(lock, LOCK_EX | LOCK_NB) != 0 || !xvfb_detail::still_named(lock, xvfb_display_lock(n))) {
        close(lock);
        continue;
      }
      if (launch(n, screen)) {
        lock_ = lock;
        return true;
      }
      unlink(xvfb_display_lock(n).c_str());
      close(lock);
      if (++failures_ >= 5) break;
    }
    return false;
  }
  ~XvfbServer() {
    // The programs this server's test started: those it started through
    // spawn, then any other child of this process begun since the server
    // (other servers' own programs excepted).
    std::vector<pid_t> mine = children_, strays;
    {
      std::lock_guard<std::mutex> l(xvfb_detail::owned_mutex());
      for (pid_t p : children_) xvfb_detail::owned().erase(p);
    }
    if (server_ > 0) strays = strays_since_start();
    xvfb_detail::end_children(mine);
    xvfb_detail::end_children(strays);
    if (server_ > 0) {
      xvfb_detail::end_children({server_});
      std::lock_guard<std::mutex> l(xvfb_detail::owned_mutex());
      xvfb_detail::owned().erase(server_);
    }
    if (lock_ >= 0) {
      // Removed while still held: whoever opened it meanwhile sees it gone.
      unlink(xvfb_display_lock(display_).c_str());
      close(lock_);
    }
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  const std::string& display() const { return name_; }
  int number() const { return display_; }
  pid_t pid() const { return server_; }
  // A fresh folder of this test, removed with the server.
  const std::string& dir() const { return dir_; }
  // False once the server has ended.
  bool alive() const { return server_ > 0 && xvfb_detail::process_stat(server_, nullptr, nullptr); }

  // Starts a program for this test (see xvfb_exec): ended with its group when
  // the server is, and by the system when the test process dies.
  pid_t spawn(const xvfb_exec& e) {
    const pid_t pid = xvfb_spawn(e);
    if (pid > 0) {
      children_.push_back(pid);
      std::lock_guard<std::mutex> l(xvfb_detail::owned_mutex());
      xvfb_detail::owned().insert(pid);
    }
    return pid;
  }

  // The whole screen as the window system shows it.
  xvfb_shot screenshot(const std::string& name) const {
    xvfb_shot shot;
    const std::string file = dir_ + "/" + name + ".ppm";
    const std::string cmd =
        "timeout -k 5 120 import -display " + name_ + " -window root -depth 8 ppm:" + file + " </dev/null";
    if (std::system(cmd.c_str()) != 0) return shot;
    std::ifstream f(file, std::ios::binary);
    std::string magic;
    int max = 0;
    f >> magic >> shot.width >> shot.height >> max;
    f.get();
    shot.rgb.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    if (magic != "P6") shot = {};
    return shot;
  }

  // Output of a command (an X tool and its words) run against this display
  // (stderr dropped); a tool that hangs is stopped after two minutes.
  std::string run(const std::string& cmd) const {
    return command_output("DISPLAY=" + name_ + " timeout -k 5 120 " + cmd + " 2>/dev/null </dev/null");
  }

 private:
  // Starts the server on display n; true once it says it is ready.
  bool launch(int n, const char* screen) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    xvfb_exec e;
    e.program = "/usr/bin/Xvfb";
    e.argv = {"Xvfb", ":" + std::to_string(n), "-displayfd", "3",  "-screen", "0",
              screen, "-nolisten",             "tcp",        "-noreset"};
    e.keep_fd = fds[1];
    const pid_t pid = xvfb_spawn(e);
    close(fds[1]);
    if (pid <= 0) {
      close(fds[0]);
      return false;
    }
    // The server writes its number once it accepts clients; it ends at once
    // when the number is taken after all.
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
      if (waitpid(pid, nullptr, WNOHANG) == pid) break;
      if (poll(&pfd, 1, 100) <= 0) continue;
      char c[16];
      ssize_t r = read(fds[0], c, sizeof c);
      if (r <= 0) break;
      number.append(c, static_cast<size_t>(r));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos || std::atoi(number.c_str()) != n) {
      xvfb_detail::end_children({pid});
      return false;
    }
    server_ = pid;
    display_ = n;
    name_ = ":" + std::to_string(n);
    std::lock_guard<std::mutex> l(xvfb_detail::owned_mutex());
    xvfb_detail::owned().insert(pid);
    return true;
  }

  // Children of this process begun since the server started that no server
  // owns: programs a test started itself and did not end.
  std::vector<pid_t> strays_since_start() const {
    std::vector<pid_t> out;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
      const std::string name = entry.path().filename().string();
      if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
      const pid_t pid = std::stoi(name);
      unsigned long long start = 0;
      pid_t parent = 0;
      if (!xvfb_detail::process_stat(pid, &start, &parent) || parent != getpid() || start < started_) continue;
      std::lock_guard<std::mutex> l(xvfb_detail::owned_mutex());
      if (!xvfb_detail::owned().count(pid)) out.push_back(pid);
    }
    return out;
  }

  int display_ = 0, lock_ = -1, failures_ = 0;
  pid_t server_ = 0;
  unsigned long long started_ = 0;
  std::vector<pid_t> children_;
  std::string name_, dir_;
};
