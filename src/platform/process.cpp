// The process and its files: the single-instance lock, the program's own
// path, starting programs, the end signals and the processor count.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <thread>
#include <vector>

#include "core/log.h"
#include "platform/platform_private.h"

extern char** environ;

namespace {
int instance_fd = -1;

// A process forked from this one without an exec (the window system's
// message box runs in one) never keeps the single-instance lock: a box left
// on screen would otherwise hold it after the program ended, and every later
// start would leave at once.
//
// The box's own process also ends with the program, and a stop signal
// closes it. It writes its pid to a page it shares with the program, read by
// the signal handler; the handler raises `stopped` first and the box's
// process looks at it after writing its pid, so one of the two always sees
// the other.
struct box_page {
  std::atomic<pid_t> pid;
  std::atomic<int> stopped;
};
box_page* box = nullptr;
// Set on the thread that shows a box, for the length of the box.
std::atomic<bool> box_forking{false};
pthread_t box_thread;
pid_t own_pid = 0;

void forked_child() {
  if (instance_fd >= 0) close(instance_fd);
  instance_fd = -1;
  // Only the box's fork: any other (a library's helper about to start a
  // program) keeps the usual life of a child.
  if (!box || !box_forking.load() || !pthread_equal(pthread_self(), box_thread)) return;
  box_forking = false;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The program may have ended before the line above took effect.
  if (getppid() != own_pid) _exit(1);
  box->pid = getpid();
  if (box->stopped.load()) _exit(1);
}

void fork_watch_install() {
  static const bool installed = [] {
    own_pid = getpid();
    void* page = mmap(nullptr, sizeof(box_page), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page != MAP_FAILED) box = new (page) box_page{};
    pthread_atfork(nullptr, nullptr, forked_child);
    return true;
  }();
  (void)installed;
}

// Called from the signal handler: closes a box that is up and keeps any
// later one from showing.
void box_close_on_stop() {
  if (!box) return;
  box->stopped = 1;
  const pid_t pid = box->pid.load();
  if (pid > 0) kill(pid, SIGKILL);
}
}  // namespace

namespace platform_detail {

bool box_begin() {
  fork_watch_install();
  if (box && box->stopped.load()) return false;
  box_thread = pthread_self();
  box_forking = true;
  return true;
}

void box_end() {
  box_forking = false;
  // The window system has collected the box's process by now.
  if (box) box->pid = 0;
}

}  // namespace platform_detail

bool platform_instance_lock() {
  fork_watch_install();
  if (instance_fd >= 0) return true;
  const char* dir = getenv("XDG_RUNTIME_DIR");
  char path[1024];
  if (dir && *dir) {
    snprintf(path, sizeof path, "%s/vexaline.lock", dir);
  } else {
    snprintf(path, sizeof path, "/tmp/vexaline-%u.lock", static_cast<unsigned>(getuid()));
  }
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // Without a lock file the single-instance rule cannot hold; run anyway.
    log_line("WARNING (instance) >> no lock file %s", path);
    return true;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  instance_fd = fd;
  return true;
}

void platform_instance_unlock() {
  if (instance_fd >= 0) {
    flock(instance_fd, LOCK_UN);
    close(instance_fd);
    instance_fd = -1;
  }
}

int platform_program_path(char* out, size_t cap) {
  if (cap == 0) return -1;
  ssize_t n = readlink("/proc/self/exe", out, cap - 1);
  if (n <= 0) {
    out[0] = 0;
    return -1;
  }
  out[n] = 0;
  return 0;
}

int platform_open_url(const char* url) {
  if (!url) return -1;
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(url), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return -1;
  // The opener hands the address on and ends; its exit is collected so no
  // zombie stays behind (it is not waited for here).
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
  return 0;
}

int platform_restart(const char* const* words, int count) {
  char path[2048];
  if (platform_program_path(path, sizeof path) != 0) return -1;
  std::vector<char*> argv;
  argv.push_back(path);
  for (int i = 0; i < count; i++) argv.push_back(const_cast<char*>(words[i]));
  argv.push_back(nullptr);
  // The new copy must be able to take the single-instance lock.
  platform_instance_unlock();
  pid_t pid = 0;
  int r = posix_spawn(&pid, path, nullptr, nullptr, argv.data(), environ);
  return r == 0 ? 0 : -1;
}

namespace {
std::atomic<void (*)()> terminate_fn{nullptr};
void on_terminate_signal(int sig) {
  // A forked copy (a box's process) is not the program: it ends as by default.
  if (own_pid != 0 && getpid() != own_pid) {
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  box_close_on_stop();
  if (auto fn = terminate_fn.load()) fn();
}

// SIGHUP (the terminal closed) stops the show as SIGTERM does, so a
// recording under way still gets its index. A SIGHUP the launcher left
// ignored (nohup) means "keep going" and stays ignored; SIGINT is caught
// whatever the launcher left it as, since a shell's background job comes with
// it ignored and a deliberate Ctrl+C or kill -INT still means stop.
sigset_t stop_set() {
  sigset_t stops;
  sigemptyset(&stops);
  sigaddset(&stops, SIGINT);
  sigaddset(&stops, SIGTERM);
  sigaddset(&stops, SIGHUP);
  return stops;
}

// Whether SIGHUP came ignored, read once before the program first sets it.
bool hangup_inherited_ignored() {
  static const bool ignored = [] {
    struct sigaction old{};
    return sigaction(SIGHUP, nullptr, &old) == 0 && !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
  }();
  return ignored;
}
}  // namespace

void platform_hold_stop_signals() {
  const sigset_t stops = stop_set();
  sigprocmask(SIG_BLOCK, &stops, nullptr);
}

void platform_on_terminate(void (*fn)()) {
  fork_watch_install();
  // A new handler starts a new run: boxes show again.
  if (fn && box) box->stopped = 0;
  terminate_fn = fn;
  struct sigaction sa{};
  sa.sa_handler = fn ? on_terminate_signal : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  // An ignored SIGHUP stays ignored, before and after a run; one held
  // meanwhile is dropped when it is let through below.
  if (!hangup_inherited_ignored()) sigaction(SIGHUP, &sa, nullptr);
  // A stop held since the process began comes now, to the handler; the
  // threads started from here on, and the programs started from them, take
  // the signals as usual.
  if (fn) {
    const sigset_t stops = stop_set();
    pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
  }
}

void platform_file_size_signal_ignore() { signal(SIGXFSZ, SIG_IGN); }

void platform_exit_now(int code) { _exit(code); }

int platform_cpu_count() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}
