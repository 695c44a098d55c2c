// What LUMA BLUR and EMBOSS BLUR cost at the least at their heaviest, beside
// the kernels themselves and a memcpy of one frame, at 1920x1080 on the
// picture the frame-share table runs them on (a gradient with a few levels
// of noise). Each output byte is the sum of eight samples of the frame's
// eighths at a radius its own pixel (or byte, or slopes) chooses: eight
// loads a pixel, or twenty-four where each colour byte has its own radius.
// The stripped forms do only that: the loads at the kernels' radii, summed
// and stored, with no clipping branches, no radius rules and no eighths
// made (they read a frame of eighths made once). Beside them the same loads
// at one radius for the whole frame (the same amount of work, in an order
// the caches follow), to show what the radii's noise costs.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "frame_memcpy.h"
#include "posteffects/kernels/kernels.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr size_t N = size_t(W) * H;

struct floor_world {
  std::vector<uint32_t> picture = std::vector<uint32_t>(N + W), frame = std::vector<uint32_t>(N + W),
                        spare = std::vector<uint32_t>(N + W), eighths = std::vector<uint32_t>(N),
                        out = std::vector<uint32_t>(N);
  // One colour byte's eighths a plane (blue, green, red).
  std::vector<uint8_t> planes = std::vector<uint8_t>(3 * N);
  // The radius of each pixel (whole-pixel) or of each colour byte.
  std::vector<uint8_t> luma_radius = std::vector<uint8_t>(N), byte_radius = std::vector<uint8_t>(3 * N),
                       emboss_radius = std::vector<uint8_t>(3 * N);
  uint32_t* frame_ptr = nullptr;
  floor_world() {
    log_set_stderr(false);
    frame_width = W, frame_height = H;
    uint32_t seed = 12345;
    for (size_t i = 0; i < N; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t x = uint32_t(i % W), y = uint32_t(i / W);
      const uint32_t r = (x * 255 / W + (seed >> 28)) & 255, g = (y * 255 / H + (seed >> 24 & 15)) & 255,
                     b = ((x + y) * 255 / (W + H) + (seed >> 20 & 15)) & 255;
      picture[i] = 0xFF000000u | r << 16 | g << 8 | b;
    }
    int luma[768], bytes[256];
    luma_level_table(luma, 768, 0, 255);
    luma_level_table(bytes, 256, 1, 255);
    for (size_t i = 0; i < N; ++i) {
      const uint32_t p = picture[i];
      eighths[i] = p >> 3 & 0x1F1F1Fu;
      luma_radius[i] = uint8_t(luma[(p & 255) + (p >> 8 & 255) + (p >> 16 & 255)]);
      for (int c = 0; c < 3; c++) {
        planes[c * N + i] = uint8_t(p >> (8 * c + 3) & 31);
        byte_radius[c * N + i] = uint8_t(bytes[p >> (8 * c) & 255]);
      }
    }
    // EMBOSS BLUR's radii at level 255: half of each slope, summed.
    auto half = [](int d) { return (d >= 0 ? d : -d - 1) / 2; };
    for (int y = 1; y < H - 1; y++)
      for (int x = 1; x < W - 1; x++)
        for (int c = 0; c < 3; c++) {
          const size_t i = size_t(y) * W + x;
          auto at = [&](size_t k) { return int(picture[k] >> (8 * c) & 255); };
          emboss_radius[c * N + i] = uint8_t(half(at(i - 1) - at(i + 1)) + half(at(i - W) - at(i + W)));
        }
  }
  void reset() {
    slot_spare_frame[0] = spare.data();
    frame_ptr = frame.data();
    memcpy(frame.data(), picture.data(), N * 4);
  }
};

floor_world& world() {
  static floor_world w;
  return w;
}

// The eight samples at radius r around pixel i = (x, y) of a plane of T,
// each step that would leave the frame taken as 0, without a branch.
template <class T>
inline uint32_t ring_at(const T* e, size_t i, int x, int y, int r) {
  const ptrdiff_t l = x >= r ? r : 0, rt = x + r < W ? r : 0, u = y >= r ? ptrdiff_t(r) * W : 0,
                  d = y + r < H ? ptrdiff_t(r) * W : 0;
  const T* c = e + i;
  return ((uint32_t(c[-l]) + c[rt]) + (uint32_t(c[-u]) + c[-u - l])) +
         ((uint32_t(c[-u + rt]) + c[d]) + (uint32_t(c[d - l]) + c[d + rt]));
}

// One kernel pass a timed step over a fresh copy of the picture, the copy
// itself left out of the time.
template <class Pass>
void time_pass(benchmark::State& state, Pass pass) {
  auto& w = world();
  for (auto _ : state) {
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
    pass(w);
    benchmark::ClobberMemory();
  }
}

void memcpy_one_frame(benchmark::State& state) { memcpy_frames(state, 1, N * 4); }

void luma_blur_kernel(benchmark::State& state) {
  time_pass(state, [](floor_world& w) { luma_blur_pass(&w.frame_ptr, 0, 0, 255); });
}

// Eight loads a pixel at each pixel's own radius (range(0) 0) or at one
// radius for every pixel (range(0) the radius).
void luma_blur_samples_only(benchmark::State& state) {
  auto& w = world();
  const int fixed = int(state.range(0));
  for (auto _ : state) {
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const size_t i = size_t(y) * W + x;
        const int r = fixed ? fixed : w.luma_radius[i];
        w.out[i] = ring_at(w.eighths.data(), i, x, y, r) & 0xFFFFFFu;
      }
    benchmark::ClobberMemory();
  }
}

void luma_blur_rgb_kernel(benchmark::State& state) {
  time_pass(state, [](floor_world& w) { luma_blur_pass_b(&w.frame_ptr, 0, 1, 255); });
}

void emboss_blur_255_kernel(benchmark::State& state) {
  time_pass(state, [](floor_world& w) { emboss_blur_kernel(&w.frame_ptr, 0, 255); });
}

// Twenty-four loads a pixel, eight from each colour byte's plane at that
// byte's radius: LUMA BLUR's colour-byte form (range(0) 0), EMBOSS BLUR's
// (range(0) 1), or one radius for every byte (range(0) the radius, from 2).
void byte_rings_samples_only(benchmark::State& state) {
  auto& w = world();
  const int which = int(state.range(0));
  const uint8_t* radius = which == 0 ? w.byte_radius.data() : w.emboss_radius.data();
  for (auto _ : state) {
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const size_t i = size_t(y) * W + x;
        uint32_t v = 0;
        for (int c = 0; c < 3; c++) {
          const int r = which >= 2 ? which : radius[c * N + i];
          v |= ring_at(w.planes.data() + c * N, i, x, y, r) << (8 * c);
        }
        w.out[i] = v;
      }
    benchmark::ClobberMemory();
  }
}

BENCHMARK(memcpy_one_frame)->Unit(benchmark::kMillisecond);
BENCHMARK(luma_blur_kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(luma_blur_samples_only)->Arg(0)->Arg(128)->Unit(benchmark::kMillisecond);
BENCHMARK(luma_blur_rgb_kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(emboss_blur_255_kernel)->Unit(benchmark::kMillisecond);
BENCHMARK(byte_rings_samples_only)->Arg(0)->Arg(1)->Arg(5)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
