// The process and its files: the single-instance lock, the program's own
// path, starting programs, the end signals and the processor count.
#include "platform/platform.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "core/log.h"

extern char** environ;

namespace {
int instance_fd = -1;
}

bool platform_instance_lock() {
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
void on_terminate_signal(int) {
  if (auto fn = terminate_fn.load()) fn();
}
}  // namespace

void platform_on_terminate(void (*fn)()) {
  terminate_fn = fn;
  struct sigaction sa{};
  sa.sa_handler = fn ? on_terminate_signal : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
}

void platform_exit_now(int code) { _exit(code); }

int platform_cpu_count() {
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}
