// The default show headless at 1920x1080 and 3840x2160, as the program runs
// it with its own pack, without pacing: in fixed 40 ms steps (fps25), where
// every frame waits until the one before it is on the screen, and on the live
// clock, where the engine never waits for the presenter and the presenter
// shows the newest frame it finds (live=1). For each: median,
// p95 and p99 frame time, the mean of each stage of a frame and of the wait
// for the presenter, beside a memcpy of one frame, start-up time and peak
// resident memory. Each size runs in a child process of its own, so each
// starts the program afresh and has its own peak. Run it under
// `taskset -c 0,1` for the two core figure. Needs the built pack in the
// build folder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/engine_clock.h"
#include "engine/displays.h"
#include "engine/engine_thread.h"
#include "core/frames.h"
#include "core/log.h"
#include "engine/program_entry.h"
#include "core/source_host.h"

namespace {

using clock_type = std::chrono::steady_clock;

constexpr int FRAMES = 750;  // 30 s of show time
clock_type::time_point started, last_tick;
double startup_ms = -1;
std::vector<double> frame_ms;

// Times every frame from the overcontrol row and ends the run after FRAMES.
void timer_dispatch(uint8_t command, source_ctx* ctx) {
  if (command == cmd_tick) {
    clock_type::time_point now = clock_type::now();
    if (startup_ms < 0) {
      startup_ms = std::chrono::duration<double, std::milli>(now - started).count();
      frame_stages_reset();
    } else {
      frame_ms.push_back(std::chrono::duration<double, std::milli>(now - last_tick).count());
    }
    last_tick = now;
    if (static_cast<int>(frame_ms.size()) >= FRAMES) quit_state = 2;
  }
  static int32_t block;
  ctx->param_block = &block;
  ctx->param_size = sizeof block;
}

struct show_figures {
  double median, p95, p99, memcpy_ms, render, tick, present, present_wait, show, events, startup, peak_mb;
  int32_t frames, waited, shown;
  bool ok;
};

double percentile(std::vector<double> v, double q) {
  size_t k = static_cast<size_t>(q * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

// Runs the show once in this (child) process.
show_figures run_show(int width, int height, bool live) {
  show_figures f{};
  char exe[4096] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) return f;
  std::filesystem::path pack = std::filesystem::path(exe).parent_path().parent_path() / "vexaline.dat";
  char tmpl[] = "/tmp/vexaline-showbench-XXXXXX";
  if (!std::filesystem::exists(pack) || !mkdtemp(tmpl)) return f;
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(tmpl);
  std::filesystem::create_symlink(pack, "vexaline.dat");
  std::ofstream("vexaline.ini") << (live ? "" : "fps25\n") << "fps_nolimit\nnosound\nnoloader\nsource_genetron\nsource_genetron_overcontrol\n"
                                << "res_x=" << width << "\nres_y=" << height << "\n";
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("XDG_RUNTIME_DIR", tmpl, 1);
  log_set_stderr(getenv("SHOWBENCH_LOG") != nullptr);
  sources_table[source_row_find("genetron")].dispatch = timer_dispatch;

  const size_t bytes = static_cast<size_t>(width) * height * 4;
  std::vector<uint32_t> a(bytes / 4 + width), b(bytes / 4 + width, 0x00102030u);
  auto m0 = clock_type::now();
  for (int i = 0; i < 50; ++i) {
    memcpy(a.data(), b.data(), bytes);
    benchmark::ClobberMemory();
  }
  f.memcpy_ms = std::chrono::duration<double, std::milli>(clock_type::now() - m0).count() / 50;

  const char* argv[] = {"vexaline", "win", nullptr};
  started = clock_type::now();
  program_main(2, const_cast<char**>(argv));
  std::filesystem::current_path(old);
  std::filesystem::remove_all(tmpl);
  if (frame_ms.empty()) return f;
  double frames = frame_stages.frames > 0 ? frame_stages.frames : 1;
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  f.median = percentile(frame_ms, 0.5);
  f.p95 = percentile(frame_ms, 0.95);
  f.p99 = percentile(frame_ms, 0.99);
  f.render = frame_stages.render / frames;
  f.tick = frame_stages.tick / frames;
  f.present = frame_stages.present / frames;
  f.present_wait = frame_stages.present_wait / frames;
  f.events = frame_stages.events / frames;
  int32_t shows = 0;
  double show_total = 0;
  displays_present_shows(&shows, &show_total);
  f.show = shows > 0 ? show_total / shows : 0;
  f.shown = shows;
  f.startup = startup_ms;
  f.peak_mb = static_cast<double>(use.ru_maxrss) / 1024.0;
  f.frames = frame_stages.frames;
  f.waited = frame_stages.present_waits;
  f.ok = true;
  return f;
}

void BM_DefaultShow(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const bool live = state.range(2) != 0;
  show_figures f{};
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      return;
    }
    pid_t child = fork();
    if (child == 0) {
      close(fds[0]);
      show_figures mine = run_show(width, height, live);
      ssize_t n = write(fds[1], &mine, sizeof mine);
      _exit(n == static_cast<ssize_t>(sizeof mine) ? 0 : 1);
    }
    close(fds[1]);
    ssize_t got = child > 0 ? read(fds[0], &f, sizeof f) : -1;
    close(fds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    if (got != static_cast<ssize_t>(sizeof f)) f.ok = false;
  }
  if (!f.ok) {
    state.SkipWithError("the show ran no frame (is the pack built?)");
    return;
  }
  state.counters["median_ms"] = f.median;
  state.counters["p95_ms"] = f.p95;
  state.counters["p99_ms"] = f.p99;
  state.counters["memcpy_ms"] = f.memcpy_ms;
  state.counters["render_ms"] = f.render;
  state.counters["tick_ms"] = f.tick;
  state.counters["present_ms"] = f.present;
  state.counters["present_wait_ms"] = f.present_wait;
  state.counters["waited_frames"] = f.waited;
  state.counters["show_ms"] = f.show;
  state.counters["shown_frames"] = f.shown;
  state.counters["frames"] = f.frames;
  state.counters["events_ms"] = f.events;
  state.counters["startup_ms"] = f.startup;
  state.counters["peak_MB"] = f.peak_mb;
}
BENCHMARK(BM_DefaultShow)
    ->ArgNames({"w", "h", "live"})
    ->Args({1920, 1080, 0})
    ->Args({1920, 1080, 1})
    ->Args({3840, 2160, 0})
    ->Args({3840, 2160, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
