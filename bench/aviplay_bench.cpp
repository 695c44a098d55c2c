// The clip player's render at 1920x1080 beside a memcpy of one frame: the
// doubling placement, the lerp pass of the frame blend and the crossfade, and
// the generative painter with the player's settings on a clip-like frame and
// on noise. (Map placement and decoding are in aviplay_clips_bench.)
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "../bench/frame_memcpy.h"
#include "core/crand.h"
#include "core/frames.h"
#include "core/log.h"
#include "draw/frame_blends.h"
#include "sources/media/aviplay/aviplay.h"
#include "sources/media/aviplay/gpf_paint.h"

namespace {

constexpr int W = 1920, H = 1080;

struct setup {
  std::vector<uint32_t> layer = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1));
  std::vector<uint32_t> other = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1), 0x00102030u);
  std::vector<uint32_t> half = std::vector<uint32_t>(static_cast<size_t>(W / 2) * (H / 2));
  std::vector<uint32_t> noise = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1));
  std::vector<uint32_t> scene = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1));
  setup() {
    log_set_stderr(false);
    frame_width = W;
    frame_height = H;
    for (size_t i = 0; i < half.size(); ++i) half[i] = static_cast<uint32_t>(i * 2654435761u);
    csrand(7);
    for (uint32_t& p : noise) p = 0xFF000000u | ((crand() << 9) ^ crand());
    // A clip-like picture: broad soft areas with edges, as a film frame has.
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x)
        scene[static_cast<size_t>(y) * W + x] =
            0xFF000000u | (((x / 240) * 30) << 16) | (((y / 135) * 28) << 8) | ((x + y) / 16 % 64);
  }
};

setup& data() {
  static setup d;
  return d;
}

void BM_MemcpyOneFrame(benchmark::State& state) { memcpy_frames(state, 1.0, static_cast<size_t>(W) * H * 4); }
BENCHMARK(BM_MemcpyOneFrame);

void BM_PlaceDoubled(benchmark::State& state) {
  setup& d = data();
  avi_clip c = {};
  c.width = W / 2;
  c.height = H / 2;
  for (auto _ : state) {
    aviplay_place(d.layer.data(), d.half.data(), &c);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlaceDoubled);

// The blend and the crossfade are each one lerp pass over the layer.
void BM_BlendStep(benchmark::State& state) {
  setup& d = data();
  int level = 0;
  for (auto _ : state) {
    mmx_lerp(d.layer.data(), d.other.data(), level = (level + 37) & 255, -1);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BlendStep);

void paint(benchmark::State& state, const std::vector<uint32_t>& source) {
  setup& d = data();
  csrand(3);
  for (auto _ : state) {
    memset(d.layer.data(), 0, static_cast<size_t>(W) * H * 4);
    gpf_paint(d.layer.data(), 0, source.data(), 400, 75, 4, 255, 1, 8, 16, 0, 360, 360, 10, 0, 0, nullptr);
    benchmark::ClobberMemory();
  }
}
void BM_PainterOnClipFrame(benchmark::State& state) { paint(state, data().scene); }
BENCHMARK(BM_PainterOnClipFrame)->Unit(benchmark::kMillisecond);
void BM_PainterOnNoise(benchmark::State& state) { paint(state, data().noise); }
BENCHMARK(BM_PainterOnNoise)->Unit(benchmark::kMillisecond);

}  // namespace
