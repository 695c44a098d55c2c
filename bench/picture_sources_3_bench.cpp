// The picture distortion and feedback sources at 1920x1080, each render
// beside a memcpy of one frame in the same run (median of the repetitions):
// every source at its defaults, rotozoom's blend modes, picslicer with its
// overlay, picmaze with 255 slides and rings, the shifter with every pass and
// the twister. Pictures are made here and registered as another module's.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <vector>

#include "../tests/support/source_rig.h"
#include "engine/engine_clock.h"
#include "core/memory.h"
#include "frame_memcpy.h"
#include "picture/image_cache.h"
#include "sources/picture/picliner.h"
#include "sources/picture/picmaze.h"
#include "sources/picture/picplasma.h"
#include "sources/picture/picslicer.h"
#include "sources/picture/picwave.h"
#include "sources/picture/rotozoom.h"
#include "sources/picture/shifter.h"
#include "sources/picture/twister.h"

namespace {

// Times eight distortion and feedback sources on slot 0 with pictures and shifter maps made in
// memory. The static world, built on first use, registers the pictures in the image cache, starts
// the modules and then points the shifter's globals at its own maps. Each source benchmark first
// calls slot_block() to load that source's defaults into the shared buffer, adjusts fields, and
// passes the same dispatch function to run(), which advances the clock and renders. The buffer
// holds one source's block at a time, so slot_block() and run() must be called as a pair for the
// same source.
constexpr int W = 1920, H = 1080;
constexpr size_t FRAME = static_cast<size_t>(W) * (H + 1);

// Besides hashed colours the picture gets a varying alpha of 200 + (x & 55), which stays within
// 200 to 255. Since 55 lacks the bit for 8, x = 7 gives 207, x = 8 gives 200 again and x = 63
// gives 255.
picture made(int w, int h, int seed) {
  picture p{};
  picture_alloc32(&p, w, h);
  uint32_t* px = reinterpret_cast<uint32_t*>(p.pixels);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t v = static_cast<uint32_t>(x * 7 + y * 13 + seed * 31) * 2654435761u;
      px[static_cast<size_t>(y) * w + x] = ((v >> 8) & 0xFFFFFFu) | (static_cast<uint32_t>(200 + (x & 55)) << 24);
    }
  return p;
}

struct world {
  // The cache is handed the addresses of these records; a deque doesn't move its elements when
  // more are pushed.
  std::deque<picture> pictures;
  std::vector<uint32_t> frames[3];
  std::vector<uint8_t> buffer;
  world() {
    // Frame size and slot frames are set up before the pictures are added and the modules started.
    source_rig::start(W, H);
    for (auto& f : frames) f.assign(FRAME, 0x00203040u);
    source_rig::slot_frames(0, frames[1].data(), frames[2].data());
    pictures.push_back(made(1920, 1080, 1));
    pictures.push_back(made(2400, 1300, 2));
    pictures.push_back(made(512, 512, 3));
    pictures.push_back(made(1024, 1024, 4));
    const char* names[] = {"frame", "wide", "tile", "texture"};
    for (size_t i = 0; i < pictures.size(); i++) img_cache_add(&pictures[i], names[i], "bench");
    const source_dispatch_fn modules[] = {rotozoom_dispatch, picplasma_dispatch, picslicer_dispatch,
                                          picwave_dispatch,  picliner_dispatch,  picmaze_dispatch,
                                          shifter_dispatch,  twister_dispatch};
    source_rig::start_modules(modules, "bench-sources", true);
    // No data folder here: the shifter's maps are made from swirl fields.
    static std::vector<uint8_t> fx(static_cast<size_t>(W) * H), fy(fx.size()), shift(fx.size());
    // Static like the three byte fields above, because the shifter's globals go on pointing at map
    // and shift after the constructor has returned.
    static std::vector<int32_t> map(fx.size());
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const size_t i = static_cast<size_t>(y) * W + x;
        // Both fields are sawtooth ramps that wrap at 256 with different slopes: at x = 100, y =
        // 10, fx is 530 & 255 = 18 and fy is 370 & 255 = 114.
        fx[i] = static_cast<uint8_t>((x * 5 + y * 3) & 255);
        fy[i] = static_cast<uint8_t>((x * 3 + y * 7) & 255);
        shift[i] = static_cast<uint8_t>(x & 255);
      }
    // The swirl map is computed from fx and fy, so it comes after the loop that fills them. The
    // width and height given to the shifter must match the size of both maps.
    shifter_twirl_build(map.data(), fx.data(), fy.data(), W, H);
    shifter_twirl_map = map.data();
    shifter_shift_map = shift.data();
    shifter_map_width = W;
    shifter_map_height = H;
  }
};

// Built on the first call and kept for the whole program, so the set-up work is done once for all
// the benchmarks here.
world& the_world() {
  static world w;
  return w;
}

// Puts the source's defaults into the slot buffer, then lets `setup` change it.
template <typename P>
P* slot_block(source_dispatch_fn fn) {
  return reinterpret_cast<P*>(source_rig::defaults_block(fn, 0, &the_world().buffer));
}

// Each iteration moves engine_now and elapsed by 17, and the clock starts again at 17 for each
// call. The tick is sent only on request; picmaze and twister ask for it. The local frame pointer
// lives across the iterations, so a render that swaps it with the spare hands the next render the
// other frame.
void run(benchmark::State& state, source_dispatch_fn fn, bool tick = false) {
  world& w = the_world();
  uint32_t* frame = w.frames[0].data();
  int32_t t = 0;
  for (auto _ : state) {
    engine_now = (t += 17);
    source_ctx ctx{};
    ctx.slot = 0;
    ctx.slot_buffer = w.buffer.data();
    ctx.elapsed = 17;
    if (tick) fn(cmd_tick, &ctx);
    ctx.frame = &frame;
    fn(cmd_render, &ctx);
    benchmark::ClobberMemory();
  }
  // A render may hand back the spare frame: put the pool's pointer back.
  slot_spare_frame[0] = w.frames[1].data();
}

void BM_MemcpyOneFrame(benchmark::State& state) { memcpy_frames(state, 1, static_cast<size_t>(W) * H * 4); }

// The argument is the blend mode; the other fields are set alike for each mode so that the runs
// can be compared.
void BM_Rotozoom(benchmark::State& state) {
  rotozoom_params* p = slot_block<rotozoom_params>(rotozoom_dispatch);
  p->blend = static_cast<int32_t>(state.range(0));
  p->alfa = 100;
  p->p2 = 2;
  p->anp1 = 5000;
  run(state, rotozoom_dispatch);
}

// The returned pointer isn't needed, but the call is: without it run() would render with whatever
// block the previous benchmark left in the buffer.
void BM_RotozoomDefaults(benchmark::State& state) {
  slot_block<rotozoom_params>(rotozoom_dispatch);
  run(state, rotozoom_dispatch);
}

void BM_Picplasma(benchmark::State& state) {
  slot_block<picplasma_params>(picplasma_dispatch);
  run(state, picplasma_dispatch);
}

void BM_Picslicer(benchmark::State& state) {
  picslicer_params* p = slot_block<picslicer_params>(picslicer_dispatch);
  p->photo = 1;
  p->overlay = static_cast<uint8_t>(state.range(0));
  run(state, picslicer_dispatch);
}

void BM_Picwave(benchmark::State& state) {
  picwave_params* p = slot_block<picwave_params>(picwave_dispatch);
  p->pic2 = 1;
  run(state, picwave_dispatch);
}

void BM_Picliner(benchmark::State& state) {
  picliner_params* p = slot_block<picliner_params>(picliner_dispatch);
  p->ver = 1;
  run(state, picliner_dispatch);
}

void BM_Picmaze(benchmark::State& state) {
  picmaze_params* p = slot_block<picmaze_params>(picmaze_dispatch);
  p->pic2 = 1;
  // Argument 0 leaves slides and overlay at their defaults; argument 1 gives the heavy case. The
  // second picture is set in both.
  if (state.range(0)) {
    p->slides = 255;
    p->overlay = 1;
  }
  run(state, picmaze_dispatch, true);
}

void BM_Shifter(benchmark::State& state) {
  shifter_params* p = slot_block<shifter_params>(shifter_dispatch);
  // With argument 0 the shifter runs on its defaults; with 1 all its passes are on, among them the
  // two that need the maps built in world().
  if (state.range(0)) {
    p->fade_speed = 120;
    p->shift_x = 3;
    p->shift_y = -2;
    p->twirl = p->shift = p->fire = 1;
  }
  run(state, shifter_dispatch);
}

void BM_Twister(benchmark::State& state) {
  slot_block<twister_params>(twister_dispatch);
  run(state, twister_dispatch, true);
}

// Used after an arrow, and after Arg or DenseRange where a benchmark takes arguments:
// DenseRange(0, 9) yields ten rotozoom runs, each repeated five times with only the aggregates
// shown.
#define PER_RENDER Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_MemcpyOneFrame)->PER_RENDER;
BENCHMARK(BM_RotozoomDefaults)->PER_RENDER;
BENCHMARK(BM_Rotozoom)->DenseRange(0, 9)->PER_RENDER;
BENCHMARK(BM_Picplasma)->PER_RENDER;
BENCHMARK(BM_Picslicer)->Arg(0)->Arg(1)->PER_RENDER;
BENCHMARK(BM_Picwave)->PER_RENDER;
BENCHMARK(BM_Picliner)->PER_RENDER;
BENCHMARK(BM_Picmaze)->Arg(0)->Arg(1)->PER_RENDER;
BENCHMARK(BM_Shifter)->Arg(0)->Arg(1)->PER_RENDER;
BENCHMARK(BM_Twister)->PER_RENDER;

}  // namespace
