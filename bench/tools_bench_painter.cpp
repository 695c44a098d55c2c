// The painter, the GIF capture and the mapping page at 1920x1080, beside a
// memcpy of one frame in the same run (median of the repetitions): a painter
// dab (the ramp, the 512 x 512 recolour and the blit), the painter's kept
// frame (restore and store: two frame copies), one 1920 x 96 GIF capture
// (the band copied and encoded) and 32 textured triangles of the mapping page.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/support/source_rig.h"
#include "engine/engine_clock.h"
#include "core/input_record.h"
#include "frame_memcpy.h"
#include "picture/image_cache.h"
#include "tools/gifmaker/gifmaker.h"
#include "tools/mapping/mapping.h"
#include "tools/painter/painter.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr size_t FRAME = static_cast<size_t>(W) * (H + 1);

struct world {
  std::vector<uint32_t> frames[SLOT_COUNT + 2];
  picture texture{};
  world() {
    source_rig::start(W, H);
    for (auto& f : frames) f.assign(FRAME, 0x00203040u);
    for (int s = 0; s < SLOT_COUNT; s++) slot_spare_frame[s] = frames[s].data();
    for (size_t i = 0; i < FRAME; i++) frames[SLOT_COUNT][i] = static_cast<uint32_t>(i * 2654435761u) >> 8;
    frame_out = frames[SLOT_COUNT].data();
    picture_alloc32(&texture, 256, 256);
    for (int i = 0; i < 256 * 256; i++) reinterpret_cast<uint32_t*>(texture.pixels)[i] = i * 97u;
    img_cache_add(&texture, "bench", "bench");
  }
  uint32_t* target() { return frames[SLOT_COUNT + 1].data(); }
};

world& the_world() {
  static world w;
  return w;
}

// Runs a module's command on slot `slot` with `buffer` as its slot copy.
template <typename P>
void run(source_dispatch_fn fn, uint8_t command, int slot, P* buffer, uint32_t** frame = nullptr) {
  source_ctx ctx{};
  ctx.slot = static_cast<uint8_t>(slot);
  ctx.slot_buffer = buffer;
  ctx.frame = frame;
  input_record in{};
  ctx.input = &in;
  fn(command, &ctx);
}

void BM_MemcpyOneFrame(benchmark::State& state) { memcpy_frames(state, 1, static_cast<size_t>(W) * H * 4); }

painter_params painter_start(world& w) {
  run<painter_params>(painter_dispatch, cmd_startup, 0, nullptr);
  run<painter_params>(painter_dispatch, cmd_defaults, 0, nullptr);
  return painter_block;
}

// keep off: each render is the dab alone.
void BM_PainterDab(benchmark::State& state) {
  world& w = the_world();
  painter_params p = painter_start(w);
  p.keep = 0;
  uint32_t* frame = w.target();
  int step = 0;
  for (auto _ : state) {
    p.cur_x = 400 + (step & 511);
    p.cur_y = 300 + (step & 255);
    ++step;
    run(painter_dispatch, cmd_render, 0, &p, &frame);
    benchmark::ClobberMemory();
  }
}

// keep on and no move: the painting restored and stored, two frame copies.
void BM_PainterKeptFrame(benchmark::State& state) {
  world& w = the_world();
  painter_params p = painter_start(w);
  p.kept = 1;
  uint32_t* frame = w.target();
  for (auto _ : state) {
    run(painter_dispatch, cmd_render, 0, &p, &frame);
    benchmark::ClobberMemory();
  }
}

void BM_GifCapture1920x96(benchmark::State& state) {
  world& w = the_world();
  run<gifmaker_params>(gifmaker_dispatch, cmd_startup, 4, nullptr);
  run<gifmaker_params>(gifmaker_dispatch, cmd_defaults, 4, nullptr);
  gifmaker_params g = gifmaker_block;
  run(gifmaker_dispatch, cmd_tick, 4, &g);
  uint32_t* frame = w.target();
  for (auto _ : state) {
    // A new GIF every 32 frames keeps the recording's memory bounded.
    if (g.gif_frames >= 32) g.gif_frames = 0;
    g.add_frame = 1;
    run(gifmaker_dispatch, cmd_render, 4, &g, &frame);
    benchmark::ClobberMemory();
  }
}

void BM_Mapping32Triangles(benchmark::State& state) {
  world& w = the_world();
  run<mapping_params>(mapping_dispatch, cmd_piclist, 0, nullptr);
  run<mapping_params>(mapping_dispatch, cmd_defaults, 0, nullptr);
  mapping_params m = mapping_block;
  m.count = MAPPING_TRIANGLES;
  for (int k = 1; k <= MAPPING_TRIANGLES; k++) {
    map_triangle& t = m.triangles[k];
    const float cx = static_cast<float>((k % 8) * 240 - 840), cy = static_cast<float>((k / 8) * 240 - 480);
    // Screen offsets (cx - 110, cy - 100), (cx + 110, cy - 100), (cx, cy + 110)
    // from the centre, at three depths.
    t.a.x = (cx - 110) / 256.0f, t.a.y = (cy - 100) / 256.0f, t.a.z = 1.0f;
    t.b.x = (cx + 110) / 256.0f * 1.5f, t.b.y = (cy - 100) / 256.0f * 1.5f, t.b.z = 1.5f;
    t.c.x = cx / 256.0f * 2.0f, t.c.y = (cy + 110) / 256.0f * 2.0f, t.c.z = 2.0f;
  }
  uint32_t* frame = w.target();
  for (auto _ : state) {
    run(mapping_dispatch, cmd_render, 0, &m, &frame);
    benchmark::ClobberMemory();
  }
}

#define PER_RENDER Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
BENCHMARK(BM_MemcpyOneFrame)->PER_RENDER;
BENCHMARK(BM_PainterDab)->PER_RENDER;
BENCHMARK(BM_PainterKeptFrame)->PER_RENDER;
BENCHMARK(BM_GifCapture1920x96)->PER_RENDER;
BENCHMARK(BM_Mapping32Triangles)->PER_RENDER;

}  // namespace
