// The default show headless at 1920x1080 in fixed 40 ms steps (fps25 without
// pacing), as the program runs it with its own pack: median frame time and
// the mean of each stage of a frame beside a memcpy of one frame, start-up
// time and peak resident memory. Run it under `taskset -c 0,1` for the two
// core figure. Needs the built pack in the build folder.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/engine_clock.h"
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

void BM_DefaultShow1080(benchmark::State& state) {
  char exe[4096] = {};
  if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) {
    state.SkipWithError("no program path");
    return;
  }
  std::filesystem::path pack = std::filesystem::path(exe).parent_path().parent_path() / "vexaline.dat";
  char tmpl[] = "/tmp/vexaline-showbench-XXXXXX";
  if (!std::filesystem::exists(pack) || !mkdtemp(tmpl)) {
    state.SkipWithError("no built pack");
    return;
  }
  std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(tmpl);
  std::filesystem::create_symlink(pack, "vexaline.dat");
  std::ofstream("vexaline.ini") << "fps25\nfps_nolimit\nnosound\nnoloader\nsource_genetron\nsource_genetron_overcontrol\n";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("XDG_RUNTIME_DIR", tmpl, 1);
  log_set_stderr(false);
  sources_table[source_row_find("genetron")].dispatch = timer_dispatch;

  std::vector<uint32_t> a(1920 * 1081), b(1920 * 1081, 0x00102030u);
  auto m0 = clock_type::now();
  for (int i = 0; i < 50; ++i) {
    memcpy(a.data(), b.data(), 1920 * 1080 * 4);
    benchmark::ClobberMemory();
  }
  double memcpy_ms = std::chrono::duration<double, std::milli>(clock_type::now() - m0).count() / 50;

  for (auto _ : state) {
    const char* argv[] = {"vexaline", "win", nullptr};
    started = clock_type::now();
    program_main(2, const_cast<char**>(argv));
  }
  std::filesystem::current_path(old);
  std::filesystem::remove_all(tmpl);
  if (frame_ms.empty()) {
    state.SkipWithError("the show ran no frame");
    return;
  }
  std::vector<double> sorted = frame_ms;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  double frames = frame_stages.frames > 0 ? frame_stages.frames : 1;
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  state.counters["median_ms"] = sorted[sorted.size() / 2];
  state.counters["memcpy_ms"] = memcpy_ms;
  state.counters["render_ms"] = frame_stages.render / frames;
  state.counters["tick_ms"] = frame_stages.tick / frames;
  state.counters["present_ms"] = frame_stages.present / frames;
  state.counters["events_ms"] = frame_stages.events / frames;
  state.counters["startup_ms"] = startup_ms;
  state.counters["peak_MB"] = static_cast<double>(use.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_DefaultShow1080)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
