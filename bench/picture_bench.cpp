// Speed of the picture layer's per-frame work at 1920 x 1080: scalers, the
// alpha blit, the histogram and TrueType text.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "picture/alpha_blits.h"
#include "picture/colour_tables.h"
#include "picture/image_stats.h"
#include "picture/resample.h"
#include "picture/scaling.h"
#include "picture/truetype_text.h"
#include "picture_bench_setup.h"

namespace {

constexpr int W = 1920, H = 1080;

void setup() { picture_bench_setup(); }

// Enlarges 1280 x 720 by 1.5 in both directions. Items are output pixels, so the rate shown is
// destination pixels per second.
void BM_scale_bilinear(benchmark::State& state) {
  setup();
  auto src = noise_frame(1280, 720);
  std::vector<uint32_t> dst(static_cast<size_t>(W) * H);
  for (auto _ : state) {
    scale_bilinear(dst.data(), W, H, src.data(), 1280, 720, 0, 0);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_scale_bilinear);

// Each output pixel stands for a 2 x 2 block of the source. The rate counts the 960 x 540 =
// 518,400 outputs, though four times as many pixels go in.
void BM_image_scale_box_half(benchmark::State& state) {
  setup();
  auto src = noise_frame(W, H);
  std::vector<uint32_t> dst(static_cast<size_t>(W / 2) * (H / 2));
  for (auto _ : state) {
    image_scale_box(dst.data(), W / 2, H / 2, src.data(), W, H, 0);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * (W / 2) * (H / 2));
}
BENCHMARK(BM_image_scale_box_half);

// Source and destination have the same size, so this shows what the scaler costs when there is
// nothing to shrink or enlarge.
void BM_scale_box_rgb(benchmark::State& state) {
  setup();
  auto src = noise_frame(W, H);
  std::vector<uint32_t> dst(static_cast<size_t>(W) * H);
  for (auto _ : state) {
    scale_box_rgb(dst.data(), W, H, src.data(), W, H);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetItemsProcessed(state.iterations() * W * H);
}
BENCHMARK(BM_scale_box_rgb);

// The frame is not restored between iterations, so each blit works on the result of the one
// before. The two Args below register one run per mode, 0 and 1.
void BM_blit_alpha_lut_full_frame(benchmark::State& state) {
  setup();
  auto frame = noise_frame(W, H);
  picture pic{};
  picture_alloc32(&pic, W, H);
  auto noise = noise_frame(W, H);
  memcpy(pic.pixels, noise.data(), static_cast<size_t>(W) * H * 4);
  const uint8_t mode = static_cast<uint8_t>(state.range(0));
  for (auto _ : state) {
    blit_alpha_lut(frame.data(), 0, 0, -1, -1, &pic, 0, 0, mode, 0, 200);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations() * W * H);
  picture_free(&pic);
}
BENCHMARK(BM_blit_alpha_lut_full_frame)->Arg(0)->Arg(1);

void BM_histogram_rgb(benchmark::State& state) {
  setup();
  auto frame = noise_frame(W, H);
  // Room for 256 counters for each of three channels. histogram_levels then works on the same
  // array, so the pair is timed as one job.
  std::vector<int32_t> hist(768);
  for (auto _ : state) {
    histogram_rgb(hist.data(), frame.data());
    histogram_levels(hist.data(), 33);
    benchmark::DoNotOptimize(hist.data());
  }
}
BENCHMARK(BM_histogram_rgb);

void BM_ft_render_text_100_chars_size_48(benchmark::State& state) {
  setup();
  // The font is read from dat/ below a temporary working folder.
  static std::filesystem::path folder = [] {
    std::filesystem::path f = std::filesystem::temp_directory_path() / "vexaline-bench-fonts";
    std::filesystem::create_directories(f / "dat" / "fonts");
    // Catches a failed copy without throwing. A missing system font then shows up as a non-zero
    // result from ft_render_text, which skips the benchmark.
    std::error_code ec;
    std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", f / "dat" / "fonts" / "sans.ttf",
                               std::filesystem::copy_options::overwrite_existing, ec);
    // Changes the working folder of the whole process, and it is not changed back: a benchmark
    // that runs later and uses relative paths starts from here. The static makes this happen once,
    // although the function may be called several times.
    std::filesystem::current_path(f);
    ft_init();
    return f;
  }();
  const char* text =
      "The quick brown fox jumps over the lazy dog while the mixer fades "
      "three layers into one: 0123456789!";
  for (auto _ : state) {
    // A new picture for each iteration, so allocating and freeing it is part of the measured time.
    picture pic{};
    if (ft_render_text(text, 0, 100, "fonts\\sans.ttf", 48, 1.0f, 1.2f, &pic, 4, 4, 0) != 0) {
      state.SkipWithError("font not available");
      break;
    }
    benchmark::DoNotOptimize(pic.pixels);
    picture_free(&pic);
  }
}
BENCHMARK(BM_ft_render_text_100_chars_size_48);

}  // namespace
