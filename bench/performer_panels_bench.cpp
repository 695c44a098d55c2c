// The performer panels' idle cost: one pass of windows_update_all with the
// icon bar, slot selection, SOURCE, mixer, presets, timeline and post-effect
// windows shown on a 1920x1080 surface and nothing changed, beside a memcpy
// of the surface's bytes; and pfx_order_sort of a 60-effect chain.
#include <benchmark/benchmark.h>

#include "frame_memcpy.h"

#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "gui/cells.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"
#include "gui/panels/gui_screen.h"
#include "posteffects/posteffects.h"

namespace {

constexpr int W = 1920, H = 1080;

struct panels_fixture {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(W * H);
  panels_fixture() {
    log_set_stderr(false);
    gui_state.surface_width = W;
    gui_state.surface_height = H;
    gui_setup(1);
    gui_state.surface = pixels.data();
    gui_state.pitch = W * 4;
    pfx_reset(&pfx_edit_block);
    performer_panels_open();
    // Past every countdown: what remains is the idle pass.
    for (int i = 0; i < 8; i++) windows_update_all();
  }
};

panels_fixture& fixture() {
  static panels_fixture f;
  return f;
}

void BM_MemcpyGuiSurface(benchmark::State& state) { memcpy_frames(state, 1, static_cast<size_t>(W) * H * 4); }
BENCHMARK(BM_MemcpyGuiSurface);

void BM_PanelsIdleUpdate(benchmark::State& state) {
  fixture();
  for (auto _ : state) {
    windows_update_all();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PanelsIdleUpdate);

void BM_PfxOrderSort60(benchmark::State& state) {
  pfx_params r;
  pfx_reset(&r);
  for (int i = 0; i < PFX_ROW_COUNT; i++) r.pipeline[i].b = (i * 37) % 353;
  for (auto _ : state) {
    for (int i = 0; i < PFX_ROW_COUNT; i++) r.order[i] = PFX_ROW_COUNT - 1 - i;
    pfx_order_sort(&r);
    benchmark::DoNotOptimize(r.order[0]);
  }
}
BENCHMARK(BM_PfxOrderSort60);

}  // namespace

BENCHMARK_MAIN();
