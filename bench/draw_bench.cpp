// Whole-frame blends and conversions and the flat and textured fillers at
// 1920x1080, each next to a memcpy of one frame in the same run.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "draw/triangles.h"
#include "picture/colour_tables.h"
#include "picture/picture.h"

// Stand-in until the picture layer's table is linked in; a real definition
// replaces it.
__attribute__((weak)) uint8_t* coltab = nullptr;

namespace {

constexpr int W = 1920, H = 1080;
constexpr size_t FRAME = size_t(W) * (H + 1);

struct bench_frames {
  std::vector<uint32_t> a, b, c;
  std::vector<uint8_t> plane, plane2, weights;
  std::vector<int32_t> offsets;
  std::vector<uint32_t> ramp;
  std::vector<uint8_t> table;
  bench_frames() : a(FRAME), b(FRAME), c(FRAME), plane(FRAME), plane2(FRAME), weights(256), offsets(FRAME),
                   ramp(2304), table(384 * 256) {
    std::mt19937 gen(1);
    for (size_t i = 0; i < FRAME; i++) a[i] = gen(), b[i] = gen(), c[i] = gen() & 0x3F3F3F3Fu, plane[i] = uint8_t(gen());
    for (int i = 0; i < 256; i++) weights[i] = uint8_t(255 - i);
    for (size_t i = 0; i < size_t(W) * H; i++) offsets[i] = int32_t(4 * ((i * 7) % (size_t(W) * H)));
    for (int i = 0; i < 2304; i++) ramp[i] = uint32_t(std::min(255, std::max(0, i - 768) / 3)) * 0x10001u;
    for (int r = 0; r < 384; r++)
      for (int v = 0; v < 256; v++) table[r * 256 + v] = uint8_t(v * (r & 127) / 127);
    frame_width = W, frame_height = H;
    coltab = table.data();
    log_set_stderr(false);
  }
};

bench_frames& frames() {
  static bench_frames f;
  return f;
}

void run(benchmark::State& state, const std::function<void(bench_frames&)>& op) {
  bench_frames& f = frames();
  for (auto _ : state) {
    op(f);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}

struct entry {
  const char* name;
  std::function<void(bench_frames&)> op;
};

const entry kEntries[] = {
    {"memcpy_frame", [](bench_frames& f) { std::memcpy(f.a.data(), f.b.data(), size_t(W) * H * 4); }},
    {"memcpy_plane", [](bench_frames& f) { std::memcpy(f.plane2.data(), f.plane.data(), size_t(W) * H); }},
    {"mmx_lerp", [](bench_frames& f) { mmx_lerp(f.a.data(), f.b.data(), 100, -1); }},
    {"mmx_lerp_pitch", [](bench_frames& f) { mmx_lerp_pitch(f.a.data(), f.b.data(), 100, 0); }},
    {"mmx_blend_map_lut",
     [](bench_frames& f) { mmx_blend_map_lut(f.a.data(), f.b.data(), f.plane.data(), f.weights.data()); }},
    {"mmx_blend_lut", [](bench_frames& f) { mmx_blend_lut(f.ramp.data(), f.a.data(), f.b.data(), 128, -1); }},
    {"mmx_crossfade", [](bench_frames& f) { mmx_crossfade(f.a.data(), f.b.data(), 90, -1); }},
    {"mmx_crossfade_dif", [](bench_frames& f) { mmx_crossfade_dif(f.a.data(), f.b.data(), 90); }},
    {"mmx_crossfade_add", [](bench_frames& f) { mmx_crossfade_add(f.a.data(), f.b.data(), 90, -1); }},
    {"mmx_multiply_blend", [](bench_frames& f) { mmx_multiply_blend(f.a.data(), f.b.data(), 90); }},
    {"mmx_add_sat", [](bench_frames& f) { mmx_add_sat(f.a.data(), f.c.data()); }},
    {"mmx_sub_sat", [](bench_frames& f) { mmx_sub_sat(f.a.data(), f.c.data()); }},
    {"mmx_sub_sat_into", [](bench_frames& f) { mmx_sub_sat_into(f.a.data(), f.b.data(), f.c.data()); }},
    {"mmx_modulate", [](bench_frames& f) { mmx_modulate(f.a.data(), f.b.data()); }},
    {"mmx_luma_to_alpha", [](bench_frames& f) { mmx_luma_to_alpha(f.a.data()); }},
    {"mmx_greyscale", [](bench_frames& f) { mmx_greyscale(f.a.data()); }},
    {"mmx_to_grey8", [](bench_frames& f) { mmx_to_grey8(f.plane2.data(), f.b.data()); }},
    {"mmx_threshold_luma",
     [](bench_frames& f) { mmx_threshold_luma(f.a.data(), 128, 0x00000000u, 0x00FFFFFFu); }},
    {"mmx_threshold_channels",
     [](bench_frames& f) { mmx_threshold_channels(f.a.data(), 128, 0x00000000u, 0x00FFFFFFu); }},
    {"mmx_negate_level", [](bench_frames& f) { mmx_negate_level(f.a.data(), 100); }},
    {"mmx_tint", [](bench_frames& f) { mmx_tint(f.a.data(), 0x00C0C0C0u); }},
    {"mmx_saturation", [](bench_frames& f) { mmx_saturation(f.a.data(), 80); }},
    {"mmx_add_colour_sat", [](bench_frames& f) { mmx_add_colour_sat(f.a.data(), 0x00010101u, -1); }},
    {"mmx_scale32", [](bench_frames& f) { mmx_scale32(f.a.data(), f.b.data(), 200); }},
    {"mmx_scale8", [](bench_frames& f) { mmx_scale8(f.plane2.data(), f.plane.data(), 200); }},
    {"mmx_copy_offset_map",
     [](bench_frames& f) { mmx_copy_offset_map(f.b.data(), f.a.data(), f.offsets.data()); }},
    {"mmx_displace", [](bench_frames& f) { mmx_displace(f.a.data(), f.b.data(), f.c.data(), 100); }},
    {"deinterlace_keep_even", [](bench_frames& f) { deinterlace_keep_even(f.b.data(), f.a.data(), W, H); }},
    {"deinterlace_keep_odd", [](bench_frames& f) { deinterlace_keep_odd(f.b.data(), f.a.data(), W, H); }},
    {"poly_fill_flat_full_frame",
     [](bench_frames& f) {
       vertex3d v[4] = {};
       v[0].sx = 0, v[0].sy = 0, v[1].sx = W - 1, v[1].sy = 0, v[2].sx = 0, v[2].sy = H - 1, v[3].sx = W - 1,
       v[3].sy = H - 1;
       face3d t1{}, t2{};
       t1.a = &v[0], t1.b = &v[1], t1.c = &v[2], t2.a = &v[1], t2.b = &v[3], t2.c = &v[2];
       const uint8_t rgb[3] = {10, 20, 30};
       poly_fill_flat(f.a.data(), 0, &t1, rgb);
       poly_fill_flat(f.a.data(), 0, &t2, rgb);
     }},
    {"poly_fill_textured_full_frame",
     [](bench_frames& f) {
       picture tex{2, 512, 512, reinterpret_cast<uint8_t*>(f.b.data()), nullptr, nullptr, 0};
       vertex3d v[4] = {};
       const int xs[4] = {0, W, 0, W}, ys[4] = {0, 0, H, H};
       for (int i = 0; i < 4; i++) {
         v[i].sx = xs[i], v[i].sy = ys[i], v[i].tz = 1.0f + 0.5f * float(i & 1);
         v[i].u = float(i & 1), v[i].v = float(i >> 1);
       }
       face3d t1{}, t2{};
       t1.a = &v[0], t1.b = &v[1], t1.c = &v[2], t2.a = &v[1], t2.b = &v[3], t2.c = &v[2];
       t1.texture = t2.texture = &tex;
       poly_fill_textured(f.a.data(), 0, &t1, 0);
       poly_fill_textured(f.a.data(), 0, &t2, 0);
     }},
};

int register_all() {
  for (const entry& e : kEntries)
    benchmark::RegisterBenchmark(e.name, [&e](benchmark::State& s) { run(s, e.op); })->Unit(benchmark::kMicrosecond);
  return 0;
}

const int registered = register_all();

}  // namespace
