// The frame loop without a display at 1920x1080 with four moving test
// sources, in render modes 0, 2 and 4, frame pacing off. Reports frames per
// second and the milliseconds of each stage of a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/core/test_sources.h"
#include "core/records.h"
#include "core/config_store.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "engine/engine_thread.h"
#include "core/frame_pool.h"
#include "core/log.h"
#include "engine/render_workers.h"
#include "core/source_host.h"
#include "engine/module_startup.h"

namespace {

// Sets the engine up from nothing for one render mode, runs whole frames through engine_frame and
// tears it down again, so that the modes can be timed one after another in one process. The stage
// counters are running totals kept by the engine in frame_stages; the benchmark clears them after
// its warm-up and divides them by the frame count at the end.
const char* const rows[] = {"plasma", "copper", "curves", "noise"};

void start_engine(uint8_t mode) {
  log_set_stderr(false);
  ini_clear();
  source_host_reset();
  records_clear();
  engine_clock_reset();
  frames_free();
  frame_width = 1920;
  frame_height = 1080;
  ini_add_line("fps_nolimit");
  ini_add_line(("render_mth=" + std::to_string(mode)).c_str());
  for (const char* name : rows) {
    // The test dispatch goes into the table before sources_init runs; stop_engine clears the
    // pointers of all rows again.
    sources_table[source_row_find(name)].dispatch = stamp_dispatch;
    ini_add_line((std::string("source_") + name).c_str());
  }
  engine_init();
  render_mode = engine_settings.render_mode;
  sources_init();
  posteffects_init();
  // The position in rows is also the slot number: plasma in slot 0, noise in slot 3.
  for (int s = 0; s < 4; ++s) slot_set_source(s, source_row_find(rows[s]));
  stamp_reset();
  stamp_fill = true;
  render_workers_start(render_mode);
}

void stop_engine() {
  // Workers end first, while the sources they may be rendering still exist.
  render_workers_end();
  sources_shutdown();
  for (auto& row : sources_table) row.dispatch = nullptr;
  source_host_reset();
}

void BM_FrameLoop(benchmark::State& state) {
  start_engine(static_cast<uint8_t>(state.range(0)));
  for (int i = 0; i < 3; ++i) engine_frame();
  // Drops the three warm-up frames from the averages.
  frame_stages_reset();
  for (auto _ : state) engine_frame();
  // At least 1, so the divisions below hold even when no frame was counted.
  double frames = frame_stages.frames > 0 ? frame_stages.frames : 1;
  state.counters["fps"] = benchmark::Counter(frame_stages.frames, benchmark::Counter::kIsRate);
  state.counters["events_ms"] = frame_stages.events / frames;
  state.counters["clock_ms"] = frame_stages.clock / frames;
  state.counters["render_ms"] = frame_stages.render / frames;
  state.counters["tick_ms"] = frame_stages.tick / frames;
  state.counters["present_ms"] = frame_stages.present / frames;
  state.counters["pacing_ms"] = frame_stages.pacing / frames;
  stop_engine();
}

}  // namespace

BENCHMARK(BM_FrameLoop)->ArgName("render_mode")->Arg(0)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
