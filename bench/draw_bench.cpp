// Whole-frame blends and conversions and the flat and textured fillers at
// 1920x1080. Each runs next to "<name>/memcpy", a memcpy that moves the same
// number of bytes as the operation reads and writes (a copy of n bytes reads
// n and writes n), so the time ratio of the two is read off directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "draw/triangles.h"
#include "draw/warps.h"
#include "picture/alpha_blits.h"
#include "picture/colour_tables.h"
#include "picture/picture.h"

namespace {

// Times each drawing operation on whole 1920x1080 frames and pairs it with a memcpy of matching
// size. A table of named lambdas is registered during static initialisation, one operation and one
// copy per row, and the benchmark library runs them later. The operations share one set of
// buffers, built on first use and not refilled between runs, so what one operation writes is input
// to the next.
constexpr int W = 1920, H = 1080;
// One row more than the visible frame. The loops below that stop at H leave that spare row zero in
// smooth, smooth_alpha and offsets.
constexpr size_t FRAME = size_t(W) * (H + 1);

struct bench_frames {
  std::vector<uint32_t> a, b, c, smooth;  // smooth: a picture-like displacement map
  std::vector<uint32_t> smooth_alpha;      // random colours under an alpha fading with the distance from the centre
  std::vector<uint8_t> plane, plane2, weights;
  std::vector<int32_t> offsets;
  std::vector<uint32_t> ramp;
  std::vector<uint8_t> table;
  bench_frames() : a(FRAME), b(FRAME), c(FRAME), smooth(FRAME), smooth_alpha(FRAME), plane(FRAME), plane2(FRAME), weights(256), offsets(FRAME),
                   ramp(2304), table(384 * 256) {
    // The fixed seed gives the same pixels in every run, so timings of data-dependent operations
    // stay comparable.
    std::mt19937 gen(1);
    // The mask keeps each byte of c at 63 or less, so one saturating add or subtract moves a
    // channel by a small step.
    for (size_t i = 0; i < FRAME; i++) a[i] = gen(), b[i] = gen(), c[i] = gen() & 0x3F3F3F3Fu, plane[i] = uint8_t(gen());
    for (size_t y = 0; y < size_t(H); y++)
      for (size_t x = 0; x < size_t(W); x++)
        smooth[y * W + x] = uint32_t((x / 7) & 255) | uint32_t((y / 5) & 255) << 8 | uint32_t(((x + y) / 9) & 255) << 16;
    for (size_t y = 0; y < size_t(H); y++)
      for (size_t x = 0; x < size_t(W); x++) {
        // Distance from the centre as a share of the half diagonal: 1 at pixel (0,0) and 0 at the
        // centre. It never exceeds 1, so the alpha below cannot go negative before its unsigned
        // conversion; d = 0.5 gives alpha 127.
        const double d = std::hypot(double(x) - W / 2.0, double(y) - H / 2.0) / std::hypot(W / 2.0, H / 2.0);
        // Takes its colours from b, so b must be filled first.
        smooth_alpha[y * W + x] = (b[y * W + x] & 0x00FFFFFFu) | uint32_t(255 * (1 - d)) << 24;
      }
    for (int i = 0; i < 256; i++) weights[i] = uint8_t(255 - i);
    // Multiples of 4, the size of a pixel. 7 shares no factor with W * H, so each pixel is named
    // exactly once: i = 1 gives 28, and i = 296229 wraps round to 12.
    for (size_t i = 0; i < size_t(W) * H; i++) offsets[i] = int32_t(4 * ((i * 7) % (size_t(W) * H)));
    // Zero up to index 768, then one level per three entries, held at 255 from index 1533. The
    // multiplication puts the level in both 16-bit halves: i = 1068 gives 100, stored as
    // 0x00640064.
    for (int i = 0; i < 2304; i++) ramp[i] = uint32_t(std::min(255, std::max(0, i - 768) / 3)) * 0x10001u;
    // Three identical blocks of 128 rows. Within a block row 0 maps everything to 0 and row 127
    // maps each value to itself; row 64 turns 200 into 100.
    for (int r = 0; r < 384; r++)
      for (int v = 0; v < 256; v++) table[r * 256 + v] = uint8_t(v * (r & 127) / 127);
    frame_width = W, frame_height = H;
    // Points into this object's own vector, so table must not be resized and the object must live
    // as long as coltab is used.
    coltab = table.data();
    log_set_stderr(false);
  }
};

bench_frames& frames() {
  // Built on the first call, which run makes before its timed loop, so neither registration nor
  // the measurements pay for the filling.
  static bench_frames f;
  return f;
}

void run(benchmark::State& state, const std::function<void(bench_frames&)>& op) {
  bench_frames& f = frames();
  for (auto _ : state) {
    op(f);
    // Makes the compiler assume memory is observed here, so the operation's stores cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
  // Counts one 32-bit frame per iteration whatever the operation touches, while the memcpy partner
  // counts the bytes it copies. Compare the two by time, not by their byte rates.
  state.SetBytesProcessed(int64_t(state.iterations()) * W * H * 4);
}

struct entry {
  const char* name;
  // An 8-bit plane counts as a quarter: two frames read, one written and a plane read make 3.25.
  double frames_touched;  // bytes read plus written, in frames of W x H x 4
  std::function<void(bench_frames&)> op;
};

const entry kEntries[] = {
    {"mmx_lerp", 3.0, [](bench_frames& f) { mmx_lerp(f.a.data(), f.b.data(), 100, -1); }},
    {"mmx_lerp_pitch", 3.0, [](bench_frames& f) { mmx_lerp_pitch(f.a.data(), f.b.data(), 100, 0); }},
    {"mmx_blend_map_lut", 3.25,
     [](bench_frames& f) { mmx_blend_map_lut(f.a.data(), f.b.data(), f.plane.data(), f.weights.data()); }},
    {"mmx_blend_lut", 3.0, [](bench_frames& f) { mmx_blend_lut(f.ramp.data(), f.a.data(), f.b.data(), 128, -1); }},
    {"mmx_crossfade", 3.0, [](bench_frames& f) { mmx_crossfade(f.a.data(), f.b.data(), 90, -1); }},
    {"mmx_crossfade_dif", 3.0, [](bench_frames& f) { mmx_crossfade_dif(f.a.data(), f.b.data(), 90); }},
    {"mmx_crossfade_add", 3.0, [](bench_frames& f) { mmx_crossfade_add(f.a.data(), f.b.data(), 90, -1); }},
    {"mmx_multiply_blend", 3.0, [](bench_frames& f) { mmx_multiply_blend(f.a.data(), f.b.data(), 90); }},
    {"mmx_add_sat", 3.0, [](bench_frames& f) { mmx_add_sat(f.a.data(), f.c.data()); }},
    {"mmx_sub_sat", 3.0, [](bench_frames& f) { mmx_sub_sat(f.a.data(), f.c.data()); }},
    {"mmx_sub_sat_into", 3.0, [](bench_frames& f) { mmx_sub_sat_into(f.a.data(), f.b.data(), f.c.data()); }},
    {"mmx_modulate", 3.0, [](bench_frames& f) { mmx_modulate(f.a.data(), f.b.data()); }},
    {"mmx_luma_to_alpha", 2.0, [](bench_frames& f) { mmx_luma_to_alpha(f.a.data()); }},
    {"mmx_greyscale", 2.0, [](bench_frames& f) { mmx_greyscale(f.a.data()); }},
    {"mmx_to_grey8", 1.25, [](bench_frames& f) { mmx_to_grey8(f.plane2.data(), f.b.data()); }},
    {"mmx_threshold_luma", 2.0,
     [](bench_frames& f) { mmx_threshold_luma(f.a.data(), 128, 0x00000000u, 0x00FFFFFFu); }},
    {"mmx_threshold_channels", 2.0,
     [](bench_frames& f) { mmx_threshold_channels(f.a.data(), 128, 0x00000000u, 0x00FFFFFFu); }},
    {"mmx_negate_level", 2.0, [](bench_frames& f) { mmx_negate_level(f.a.data(), 100); }},
    {"mmx_tint", 2.0, [](bench_frames& f) { mmx_tint(f.a.data(), 0x00C0C0C0u); }},
    {"mmx_saturation", 2.0, [](bench_frames& f) { mmx_saturation(f.a.data(), 80); }},
    {"mmx_add_colour_sat", 2.0, [](bench_frames& f) { mmx_add_colour_sat(f.a.data(), 0x00010101u, -1); }},
    {"mmx_scale32", 2.0, [](bench_frames& f) { mmx_scale32(f.a.data(), f.b.data(), 200); }},
    {"mmx_scale8", 0.5, [](bench_frames& f) { mmx_scale8(f.plane2.data(), f.plane.data(), 200); }},
    {"mmx_copy_offset_map", 3.0,
     [](bench_frames& f) { mmx_copy_offset_map(f.b.data(), f.a.data(), f.offsets.data()); }},
    {"mmx_displace", 3.0, [](bench_frames& f) { mmx_displace(f.a.data(), f.b.data(), f.smooth.data(), 100); }},
    // The parts of the picture sources' mixes: a rotozoomed picture drawn
    // over the whole frame (a gather of one picture pixel per frame pixel)
    // with the picture's rows down the frame or turned, and a frame-sized
    // picture blended by its own smooth alpha (computed weight rows).
    {"rotozoom_blit_angle_0", 1.0,
     [](bench_frames& f) {
       // Borrows the first 1024 x 768 = 786432 pixels of b, which holds 2075520.
       picture pic{2, 1024, 768, reinterpret_cast<uint8_t*>(f.b.data()), nullptr, nullptr, 0};
       rotozoom_blit(f.a.data(), &pic, 0, 0, 0.0f, 1.0f);
     }},
    {"rotozoom_blit_turned", 1.0,
     [](bench_frames& f) {
       picture pic{2, 1024, 768, reinterpret_cast<uint8_t*>(f.b.data()), nullptr, nullptr, 0};
       rotozoom_blit(f.a.data(), &pic, 0, 0, 1.3f, 1.0f);
     }},
    {"blit_alpha_lut_smooth_alpha", 3.0,
     [](bench_frames& f) {
       picture pic{2, W, H, reinterpret_cast<uint8_t*>(f.smooth_alpha.data()), nullptr, nullptr, 0};
       blit_alpha_lut_known(f.a.data(), 0, 0, -1, -1, &pic, 0, 0, 1, 0, 255, 1);
     }},
    {"deinterlace_keep_even", 1.5, [](bench_frames& f) { deinterlace_keep_even(f.b.data(), f.a.data(), W, H); }},
    {"deinterlace_keep_odd", 1.5, [](bench_frames& f) { deinterlace_keep_odd(f.b.data(), f.a.data(), W, H); }},
    {"poly_fill_flat_full_frame", 1.0,
     [](bench_frames& f) {
       vertex3d v[4] = {};
       v[0].sx = 0, v[0].sy = 0, v[1].sx = W - 1, v[1].sy = 0, v[2].sx = 0, v[2].sy = H - 1, v[3].sx = W - 1,
       v[3].sy = H - 1;
       face3d t1{}, t2{};
       // The two triangles share the diagonal from v[1] to v[2] and have the same winding.
       t1.a = &v[0], t1.b = &v[1], t1.c = &v[2], t2.a = &v[1], t2.b = &v[3], t2.c = &v[2];
       const uint8_t rgb[3] = {10, 20, 30};
       poly_fill_flat(f.a.data(), 0, &t1, rgb);
       poly_fill_flat(f.a.data(), 0, &t2, rgb);
     }},
    {"poly_fill_textured_full_frame", 1.0,
     [](bench_frames& f) {
       picture tex{2, 512, 512, reinterpret_cast<uint8_t*>(f.b.data()), nullptr, nullptr, 0};
       vertex3d v[4] = {};
       const int xs[4] = {0, W, 0, W}, ys[4] = {0, 0, H, H};
       // Bit 0 of i picks the right column and bit 1 the bottom row. Depth is 1.0 on the left and
       // 1.5 on the right, so it varies across each triangle.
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

// Copies half the touched bytes between two buffers of two frames each.
void same_bytes_memcpy(benchmark::State& state, double frames_touched) {
  // Both buffers are written when constructed, before timing starts. They hold two frames, so
  // frames_touched must not exceed 4.
  static std::vector<uint8_t> from(size_t(W) * H * 8, 1), to(size_t(W) * H * 8);
  // For 3.25 this is 8294400 * 3.25 / 2 = 13478400 bytes.
  size_t n = size_t(frames_touched * W * H * 4 / 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), n);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(n));
}

int register_all() {
  for (const entry& e : kEntries) {
    // The lambda keeps a reference to the table row, which is valid when the benchmark runs later
    // because kEntries has static storage.
    benchmark::RegisterBenchmark(e.name, [&e](benchmark::State& s) { run(s, e.op); })->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string(e.name) + "/memcpy").c_str(),
                                 [&e](benchmark::State& s) { same_bytes_memcpy(s, e.frames_touched); })
        ->Unit(benchmark::kMicrosecond);
  }
  return 0;
}

// Must stay below kEntries: dynamic initialisation within a source file follows definition order,
// and register_all walks that table.
const int registered = register_all();

}  // namespace
