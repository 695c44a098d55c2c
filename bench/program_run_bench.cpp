// The built program itself, as a performer starts it: `vexaline win` with the
// built-in show at 1920x1080, in a window on a virtual X server (when Xvfb is
// there) and with SDL's offscreen driver. For each: the time from exec to the
// first frame (stamped on each line of the program's log as it arrives),
// to "inner loop start", the resident peak after some seconds of the show
// (VmHWM), and the graphics libraries it has mapped. Beside them the same
// figures of the in-process bench (default_show_bench, its 1920x1080 run),
// which starts the engine inside the bench and so misses what only the real
// program does: the window system, the GL renderer, the splash, sound and
// the show's own sources and timeline.
//
// PROGRAM_BENCH_SECONDS sets how long the show runs after its first frame
// (10 by default); PROGRAM_BENCH_LOG=1 prints every log line with its time.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/support/proc_file.h"

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

std::string build_folder() {
  char exe[4096] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return "";
  return std::filesystem::path(exe).parent_path().parent_path().string();
}

std::string temp_root() {
  const char* t = getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

double since_ms(clock_type::time_point t0) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t0).count();
}

// A child started with the given words and extra environment, standard error
// into a pipe (returned in *err), standard output to /dev/null. fd 3 is handed
// on when keep_fd >= 0.
pid_t start(const std::vector<std::string>& words, const std::vector<std::string>& env, const std::string& dir,
            int* err, int keep_fd = -1) {
  int fds[2] = {-1, -1};
  if (err && pipe2(fds, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> w = words, e;
  for (char** p = environ; *p; ++p) e.push_back(*p);
  for (const std::string& add : env) {
    const std::string key = add.substr(0, add.find('=') + 1);
    for (auto it = e.begin(); it != e.end();) it = it->rfind(key, 0) == 0 ? e.erase(it) : it + 1;
    e.push_back(add);
  }
  std::vector<char*> argv, envp;
  for (auto& s : w) argv.push_back(s.data());
  argv.push_back(nullptr);
  for (auto& s : e) envp.push_back(s.data());
  envp.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    int in = open("/dev/null", O_RDWR);
    dup2(in, 0);
    dup2(in, 1);
    dup2(err ? fds[1] : in, 2);
    if (keep_fd >= 0) {
      if (keep_fd == 3)
        fcntl(3, F_SETFD, 0);
      else
        dup2(keep_fd, 3);
    }
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (err) {
    close(fds[1]);
    *err = fds[0];
  }
  return pid;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(20000);
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// A virtual X server at 1920x1080 on a free display it picks itself.
struct xvfb {
  pid_t pid = -1;
  std::string display;
  bool start_server() {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pid = start({"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"},
                {}, "", nullptr, fds[1]);
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    const auto t0 = clock_type::now();
    while (number.find('\n') == std::string::npos && since_ms(t0) < 30000 && pid > 0) {
      if (poll(&pfd, 1, 100) <= 0) continue;
      char c[16];
      const ssize_t r = read(fds[0], c, sizeof c);
      if (r <= 0) break;
      number.append(c, static_cast<size_t>(r));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) return false;
    display = ":" + std::to_string(std::atoi(number.c_str()));
    return true;
  }
  ~xvfb() { stop(pid); }
};

struct run_figures {
  bool ok = false;
  double first_frame_ms = -1, loop_start_ms = -1, peak_mb = 0, resident_mb = 0;
  int gl_libraries = 0;
  std::string gl_names;
};

long status_kb(pid_t pid, const char* field) {
  std::istringstream f(proc_file_text("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(f, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + strlen(field));
  return 0;
}

// The graphics libraries among the program's mappings (each named once).
void gl_libraries(pid_t pid, run_figures* f) {
  std::istringstream maps(proc_file_text("/proc/" + std::to_string(pid) + "/maps"));
  std::string line;
  std::vector<std::string> seen;
  while (std::getline(maps, line)) {
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos) continue;
    const std::string name = line.substr(slash + 1);
    const bool gl = name.rfind("libGL", 0) == 0 || name.rfind("libEGL", 0) == 0 || name.rfind("libLLVM", 0) == 0 ||
                    name.rfind("libgallium", 0) == 0 || name.find("_dri.so") != std::string::npos ||
                    name.rfind("libglapi", 0) == 0 || name.rfind("libOpenGL", 0) == 0;
    if (!gl) continue;
    bool known = false;
    for (const std::string& s : seen) known = known || s == name;
    if (!known) seen.push_back(name);
  }
  f->gl_libraries = static_cast<int>(seen.size());
  for (const std::string& s : seen) f->gl_names += (f->gl_names.empty() ? "" : " ") + s;
}

// Runs `vexaline win` once in a fresh folder holding the pack.
run_figures run_program(const std::vector<std::string>& env, const char* label) {
  run_figures f;
  const std::string build = build_folder();
  if (access((build + "/vexaline").c_str(), X_OK) != 0 || access((build + "/vexaline.dat").c_str(), R_OK) != 0)
    return f;
  std::string dir = temp_root() + "/vexaline-programbench-XXXXXX";
  if (!mkdtemp(dir.data())) return f;
  std::filesystem::create_symlink(build + "/vexaline.dat", dir + "/vexaline.dat");
  std::vector<std::string> all = env;
  // Its own instance lock, so a show already running elsewhere does not stop it.
  all.push_back("XDG_RUNTIME_DIR=" + dir);
  const char* seconds_text = getenv("PROGRAM_BENCH_SECONDS");
  const double seconds = seconds_text && std::atof(seconds_text) > 0 ? std::atof(seconds_text) : 10;
  const bool echo = getenv("PROGRAM_BENCH_LOG") != nullptr;
  int err = -1;
  const auto t0 = clock_type::now();
  const pid_t pid = start({build + "/vexaline", "win"}, all, dir, &err);
  if (pid > 0) {
    std::string pending;
    pollfd pfd{err, POLLIN, 0};
    bool open = true;
    while (open && since_ms(t0) < 120000) {
      if (f.first_frame_ms >= 0 && since_ms(t0) > f.first_frame_ms + seconds * 1000) break;
      if (poll(&pfd, 1, 50) <= 0) continue;
      char buf[4096];
      const ssize_t r = read(err, buf, sizeof buf);
      if (r <= 0) {
        open = false;
        break;
      }
      const double at = since_ms(t0);
      pending.append(buf, static_cast<size_t>(r));
      for (size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
        const std::string line = pending.substr(0, nl);
        if (echo) fprintf(stderr, "[%s %8.1f ms] %s\n", label, at, line.c_str());
        if (f.loop_start_ms < 0 && line.find("> VEXALINE < inner loop start") != std::string::npos)
          f.loop_start_ms = at;
        if (f.first_frame_ms < 0 && line.find("> VEXALINE < first frame out") != std::string::npos)
          f.first_frame_ms = at;
      }
    }
    if (waitpid(pid, nullptr, WNOHANG) == 0 && f.first_frame_ms >= 0) {
      f.peak_mb = static_cast<double>(status_kb(pid, "VmHWM:")) / 1024.0;
      f.resident_mb = static_cast<double>(status_kb(pid, "VmRSS:")) / 1024.0;
      gl_libraries(pid, &f);
      f.ok = true;
    }
    stop(pid);
    close(err);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return f;
}

void report(benchmark::State& state, const run_figures& f) {
  state.counters["first_frame_ms"] = f.first_frame_ms;
  state.counters["loop_start_ms"] = f.loop_start_ms;
  state.counters["peak_MB"] = f.peak_mb;
  state.counters["resident_MB"] = f.resident_mb;
  state.counters["gl_libs"] = f.gl_libraries;
  if (!f.gl_names.empty()) state.SetLabel(f.gl_names);
}

void BM_ProgramWindow(benchmark::State& state) {
  run_figures f;
  for (auto _ : state) {
    xvfb server;
    if (!server.start_server()) {
      state.SkipWithError("no Xvfb");
      return;
    }
    f = run_program({"DISPLAY=" + server.display}, "window");
  }
  if (!f.ok) {
    state.SkipWithError("the program showed no frame (are the program and the pack built?)");
    return;
  }
  report(state, f);
}

void BM_ProgramOffscreen(benchmark::State& state) {
  run_figures f;
  for (auto _ : state) f = run_program({"SDL_VIDEODRIVER=offscreen"}, "offscreen");
  if (!f.ok) {
    state.SkipWithError("the program showed no frame (are the program and the pack built?)");
    return;
  }
  report(state, f);
}

// The in-process bench's own figures for the same size, read from its JSON.
double json_number(const std::string& text, size_t from, const char* key) {
  const size_t at = text.find(std::string("\"") + key + "\"", from);
  if (at == std::string::npos) return -1;
  const size_t colon = text.find(':', at);
  return colon == std::string::npos ? -1 : std::atof(text.c_str() + colon + 1);
}

void BM_InProcessBench(benchmark::State& state) {
  double startup = -1, peak = -1;
  for (auto _ : state) {
    const std::string bench = build_folder() + "/bench/default_show_bench";
    if (access(bench.c_str(), X_OK) != 0) {
      state.SkipWithError("no default_show_bench");
      return;
    }
    const std::string out = temp_root() + "/vexaline-programbench-" + std::to_string(getpid()) + ".json";
    const pid_t pid = start({bench, "--benchmark_filter=BM_DefaultShow/w:1920/h:1080/live:0",
                             "--benchmark_out_format=json", "--benchmark_out=" + out},
                            {}, "", nullptr);
    if (pid > 0) waitpid(pid, nullptr, 0);
    std::ifstream f(out);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::remove(out.c_str());
    const size_t run = text.find("\"BM_DefaultShow/w:1920/h:1080/live:0");
    if (run != std::string::npos) {
      startup = json_number(text, run, "startup_ms");
      peak = json_number(text, run, "peak_MB");
    }
  }
  if (peak <= 0) {
    state.SkipWithError("default_show_bench gave no figures");
    return;
  }
  state.counters["first_frame_ms"] = startup;
  state.counters["peak_MB"] = peak;
}

BENCHMARK(BM_ProgramWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ProgramOffscreen)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_InProcessBench)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
