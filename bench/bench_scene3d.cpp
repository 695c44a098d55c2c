// The 3D scene sources at 1920x1080 beside a memcpy of one frame: the logo
// render during the approach, at the swelling and long after, and the logo's
// circle packing. The mask is made here: bars and a ring of opaque black.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "frame_memcpy.h"
#include "core/crand.h"
#include "core/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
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

}  // namespace
