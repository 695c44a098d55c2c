// The point-mesh source at 1920x1080: one render per scene (each ticked well
// into its programme, scene 4 with all 2048 curves) beside a memcpy of one
// frame, and the start-up with its fast searches beside the brute-force build.
#include <benchmark/benchmark.h>

#include <vector>

#include "frame_memcpy.h"
#include "core/crand.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "sources/3d/tinmesh.h"

namespace {

struct mesh_bench {
  tinmesh_params block{};
  std::vector<uint32_t> frame;
  mesh_bench() {
    log_set_stderr(false);
    frame_width = 1920;
    frame_height = 1080;
    frame.assign(size_t(1920) * 1081, 0);
    csrand(1);
    tinmesh_startup();
  }
  // Puts the scene on slot 0 and ticks it to t.
  void scene(int n, int32_t t) {
    engine_now = 0;
    source_ctx ctx{};
    tinmesh_dispatch(cmd_defaults, &ctx);
    block = tinmesh_static;
    ctx.slot_buffer = &block;
    const char* lines[] = {"scene,0", "scene,1", "scene,2", "scene,3", "scene,4"};
    if (n == 4) {
      ctx.line = "scene,1";
      tinmesh_dispatch(cmd_load, &ctx);
    }
    ctx.line = lines[n];
    tinmesh_dispatch(cmd_load, &ctx);
    for (int32_t now = 0; now <= t; now += 40) {
      engine_now = now;
      ctx.elapsed = 40;
      tinmesh_dispatch(cmd_tick, &ctx);
      if (now % 1000 == 0) tinmesh_render(&block, 0, frame.data());
    }
  }
};

mesh_bench& bench() {
  static mesh_bench b;
  return b;
}

void BM_TinmeshRender(benchmark::State& state) {
  mesh_bench& b = bench();
  const int n = int(state.range(0));
  b.scene(n, n == 1 ? 9000 : 4000);
  for (auto _ : state) {
    tinmesh_render(&b.block, 0, b.frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_TinmeshRender)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

void BM_TinmeshFrameMemcpy(benchmark::State& state) { memcpy_frames(state, 1.0, size_t(1920) * 1081 * 4); }
BENCHMARK(BM_TinmeshFrameMemcpy)->Unit(benchmark::kMillisecond);

void BM_TinmeshStartup(benchmark::State& state) {
  bench();
  tinmesh_brute_force = state.range(0) != 0;
  for (auto _ : state) {
    csrand(1);
    tinmesh_startup();
  }
  tinmesh_brute_force = false;
}
BENCHMARK(BM_TinmeshStartup)->Arg(0)->Arg(1)->ArgNames({"brute"})->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
