// One present of a 1920x1080 frame through each way the platform offers,
// beside a memcpy of the same frame. The video driver and renderer are the
// ones the environment picks: run it under a virtual X server (DISPLAY set;
// SDL_RENDER_DRIVER=software for the software renderer there) and under
// SDL_VIDEODRIVER=offscreen to compare them; BENCH_LOG=1 prints the log,
// whose present line names the path and renderer taken.
//   ShowPicture: the hand-over's show, a finished buffer copied into the
//     window surface (software renderer) or the streaming texture, then shown.
//   PresentInPlace: the streaming texture locked and written once by the
//     copy itself (on the presenting thread, or banded on the render workers
//     while the presenting thread holds the lock), then shown.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "engine/render_workers.h"
#include "frame_memcpy.h"
#include "platform/platform.h"

namespace {

constexpr int32_t W = 1920, H = 1080;

struct present_window {
  uint32_t window = 0;
  std::vector<uint32_t> frame;
  present_window() {
    log_set_stderr(getenv("BENCH_LOG") != nullptr);
    frame.assign(static_cast<size_t>(W) * H, 0xFF204060);
    if (platform_init(PLATFORM_VIDEO) != 0) return;
    platform_window_desc d{};
    d.title = "present bench";
    d.width = W;
    d.height = H;
    d.kind = WINDOW_OUTPUT;
    d.visible = 1;
    window = platform_window_create(&d);
    render_workers_start(4);
    std::fprintf(stderr, "video driver %s\n", platform_video_driver());
  }
  ~present_window() {
    render_workers_end();
    if (window) platform_window_destroy(window);
  }
};

present_window& the_window() {
  static present_window w;
  return w;
}

void BM_Memcpy1080p(benchmark::State& state) { memcpy_frames(state, 1, size_t(W) * H * 4); }
BENCHMARK(BM_Memcpy1080p)->UseRealTime();

void BM_ShowPicture(benchmark::State& state) {
  present_window& p = the_window();
  if (!p.window) return state.SkipWithError("no window");
  for (auto _ : state) {
    p.frame[0]++;
    if (platform_window_show_picture(p.window, reinterpret_cast<const uint8_t*>(p.frame.data()), W, H, W * 4) != 0)
      return state.SkipWithError("show failed");
    platform_pump_events();
  }
}
BENCHMARK(BM_ShowPicture)->UseRealTime();

struct in_place {
  const uint32_t* from;
  uint8_t* to;
  int32_t pitch;
};

void copy_rows_band(int band, int bands, void* user) {
  const auto* c = static_cast<const in_place*>(user);
  const int32_t y0 = H * band / bands, y1 = H * (band + 1) / bands;
  for (int32_t y = y0; y < y1; y++)
    memcpy(c->to + static_cast<size_t>(y) * c->pitch, c->from + static_cast<size_t>(y) * W, size_t(W) * 4);
}

void draw_single(uint8_t* pixels, int32_t pitch, void* user) {
  in_place c{static_cast<const uint32_t*>(user), pixels, pitch};
  copy_rows_band(0, 1, &c);
}

void draw_banded(uint8_t* pixels, int32_t pitch, void* user) {
  in_place c{static_cast<const uint32_t*>(user), pixels, pitch};
  render_workers_bands(copy_rows_band, &c);
}

// Arg 0: the copy on the presenting thread; 1: banded on the render workers.
void BM_PresentInPlace(benchmark::State& state) {
  present_window& p = the_window();
  if (!p.window) return state.SkipWithError("no window");
  for (auto _ : state) {
    p.frame[0]++;
    if (platform_window_present(p.window, W, H, state.range(0) ? draw_banded : draw_single, p.frame.data()) != 0)
      return state.SkipWithError("present failed");
    platform_pump_events();
  }
}
BENCHMARK(BM_PresentInPlace)->Arg(0)->Arg(1)->UseRealTime();

// The hand-over's engine side: the output copy banded on the render workers
// into a plain buffer, for the sum with ShowPicture.
void BM_BandedCopyToBuffer(benchmark::State& state) {
  present_window& p = the_window();
  std::vector<uint32_t> to(static_cast<size_t>(W) * H);
  for (auto _ : state) {
    in_place c{p.frame.data(), reinterpret_cast<uint8_t*>(to.data()), W * 4};
    render_workers_bands(copy_rows_band, &c);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_BandedCopyToBuffer)->UseRealTime();

}  // namespace
