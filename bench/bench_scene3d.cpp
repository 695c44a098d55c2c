// The 3D scene sources at 1920x1080 beside a memcpy of one frame: the logo
// render during the approach, at the swelling and long after, and the logo's
// circle packing; a star-model frame, each figure scene and the start-up that
// builds the seven walk tables. The mask is made here: bars and a ring of
// opaque black; the models are our generator's, written into a private folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../devtools/scene3d_shapes.h"

#include "frame_memcpy.h"
#include "core/crand.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "faders/layer_buffers.h"
#include "sources/3d/extra3d.h"
#include "sources/3d/marlbeck.h"
#include "sources/3d/olvalogo.h"

namespace {

constexpr int W = 1920, H = 1080;

std::vector<uint32_t> logo_mask() {
  std::vector<uint32_t> mask(size_t(W) * H, 0xFFFFFFFFu);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      double u = double(x) / W, v = double(y) / H;
      bool bar = v > 0.35 && v < 0.65 && std::fmod(u * 8.0, 1.0) < 0.55 && u > 0.1 && u < 0.9;
      double d = std::hypot(x - W / 2.0, y - H / 2.0);
      if (bar || (d > 440 && d < 520)) mask[size_t(y) * W + x] = 0xFF000000u;
    }
  return mask;
}

struct logo_bench {
  olvalogo_params block{};
  std::vector<uint32_t> frame;
  logo_bench() {
    log_set_stderr(false);
    gfxlib_init();
    frame_width = W;
    frame_height = H;
    frame.assign(size_t(W) * (H + 1), 0);
    source_ctx ctx{};
    olvalogo_dispatch(cmd_startup, &ctx);  // no mask file: the curves only
    std::vector<uint32_t> mask = logo_mask();
    csrand(13623);
    logo_pack_circles(mask.data(), LOGO_CIRCLE_CAPACITY);
    logo_particles_build();
  }
  void render(int32_t t) {
    source_ctx ctx{};
    ctx.slot = 0;
    ctx.slot_buffer = &block;
    uint32_t* target = frame.data();
    ctx.frame = &target;
    engine_now = t;
    olvalogo_dispatch(cmd_render, &ctx);
  }
  // Puts the scene on slot 0 at time 0 and renders it up to t once a second.
  void play_to(int32_t t) {
    engine_now = 0;
    source_ctx ctx{};
    olvalogo_dispatch(cmd_defaults, &ctx);
    block.start = 0;
    for (int32_t now = 40; now < t; now += 1000) render(now);
  }
};

logo_bench& bench() {
  static logo_bench b;
  return b;
}

void BM_FrameMemcpy(benchmark::State& state) { memcpy_frames(state, 1.0, size_t(W) * H * 4); }
BENCHMARK(BM_FrameMemcpy)->Unit(benchmark::kMillisecond);

void BM_LogoRender(benchmark::State& state) {
  logo_bench& b = bench();
  int32_t t = int32_t(state.range(0));
  b.play_to(t);
  for (auto _ : state) {
    b.render(t);
    benchmark::ClobberMemory();
  }
  state.counters["circles"] = logo_circle_count;
}
BENCHMARK(BM_LogoRender)->Arg(1000)->Arg(5000)->Arg(30000)->Arg(120000)->Unit(benchmark::kMillisecond);

void BM_LogoPacking(benchmark::State& state) {
  logo_bench& b = bench();
  (void)b;
  std::vector<uint32_t> mask = logo_mask();
  for (auto _ : state) {
    csrand(13623);
    logo_pack_circles(mask.data(), LOGO_CIRCLE_CAPACITY);
  }
  logo_particles_build();
  state.counters["circles"] = logo_circle_count;
}
BENCHMARK(BM_LogoPacking)->Unit(benchmark::kMillisecond)->Iterations(3);

// The star and figure scenes with the generator's models on slot 0, with
// slot 0's last output a fixed picture for scenes 1 and 4.
struct figure_bench {
  std::vector<uint32_t> frame, spare, spare2, input;
  std::vector<uint8_t> star_block, figure_block;
  figure_bench() {
    log_set_stderr(false);
    gfxlib_init();
    frame_width = W;
    frame_height = H;
    char folder[] = "/tmp/vexaline-bench-scene3d-XXXXXX";
    if (mkdtemp(folder) && chdir(folder) == 0) {
      scene3d_shapes::write_scene3d_models("dat");
    }
    size_t n = size_t(W) * (H + 1);
    frame.assign(n, 0), spare.assign(n, 0), spare2.assign(n, 0), input.assign(n, 0x00406080u);
    slot_spare_frame[0] = spare.data();
    slot_spare_frame2[0] = spare2.data();
    layer_buffers[4] = input.data();
    source_ctx ctx{};
    marlbeck_dispatch(cmd_startup, &ctx);
    extra3d_dispatch(cmd_startup, &ctx);
    star_block = defaults(marlbeck_dispatch);
    figure_block = defaults(extra3d_dispatch);
  }
  static std::vector<uint8_t> defaults(source_dispatch_fn fn) {
    engine_now = 0;
    source_ctx ctx{};
    fn(cmd_defaults, &ctx);
    const uint8_t* p = static_cast<const uint8_t*>(ctx.param_block);
    return std::vector<uint8_t>(p, p + ctx.param_size);
  }
  void command(source_dispatch_fn fn, std::vector<uint8_t>& block, uint8_t cmd, const char* line = nullptr) {
    source_ctx ctx{};
    ctx.slot = 0;
    ctx.slot_buffer = block.data();
    ctx.elapsed = 40;
    ctx.line = line;
    uint32_t* target = frame.data();
    ctx.frame = &target;
    fn(cmd, &ctx);
  }
};

figure_bench& figures() {
  static figure_bench b;
  return b;
}

void BM_StarFrame(benchmark::State& state) {
  figure_bench& b = figures();
  int32_t t = 0;
  for (auto _ : state) {
    engine_now = t += 40;
    b.command(marlbeck_dispatch, b.star_block, cmd_tick);
    b.command(marlbeck_dispatch, b.star_block, cmd_render);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_StarFrame)->Unit(benchmark::kMillisecond);

// Each scene a few seconds in, where its figures are on screen.
void BM_FigureScene(benchmark::State& state) {
  figure_bench& b = figures();
  b.figure_block = figure_bench::defaults(extra3d_dispatch);
  std::string line = "type," + std::to_string(state.range(0));
  b.command(extra3d_dispatch, b.figure_block, cmd_load, line.c_str());
  int32_t t = 0;
  for (; t < 4000; t += 40) {
    engine_now = t;
    b.command(extra3d_dispatch, b.figure_block, cmd_tick);
  }
  for (auto _ : state) {
    engine_now = t += 40;
    b.command(extra3d_dispatch, b.figure_block, cmd_tick);
    b.command(extra3d_dispatch, b.figure_block, cmd_render);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_FigureScene)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_FigureWalkTables(benchmark::State& state) {
  figures();
  for (auto _ : state) extra3d_setup();
  state.counters["max_faces"] = extra3d_max_faces;
}
BENCHMARK(BM_FigureWalkTables)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
