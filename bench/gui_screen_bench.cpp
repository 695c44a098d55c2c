// The engine's GUI screen, each beside a memcpy of the same bytes in the same
// run: the preview scaling of a 1920x1080 frame into 640x360 (beside a copy of
// the frame's bytes), one shrink step at 1920x1080 (beside a copy of one
// surface) and an idle full GUI pass with the screen's windows (target: well
// under 1 ms).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "gui/gui_frame_full.h"
#include "gui/gui_shrink.h"
#include "gui/gui_state.h"
#include "gui/panels/gui_screen.h"
#include "gui/panels/infoview.h"
#include "gui/panels/runtime_setup.h"
#include "gui/panels/structure_view.h"
#include "gui/panels/view_selector.h"

namespace {

constexpr int W = 1920, H = 1080;

struct screen_fixture {
  std::vector<uint32_t> frame = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1));
  std::vector<uint32_t> surface = std::vector<uint32_t>(static_cast<size_t>(W) * H);
  std::vector<uint32_t> copy = std::vector<uint32_t>(static_cast<size_t>(W) * (H + 1));
  screen_fixture() {
    log_set_stderr(false);
    frame_width = W;
    frame_height = H;
    for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint32_t>(i * 2654435761u);
    frame_out = frame.data();
    gui_state.width = gui_state.surface_width = W;
    gui_state.height = gui_state.surface_height = H;
    gui_setup(1);
    gui_state.windowed = 0;
    gui_state.surface = surface.data();
    gui_state.pitch = W * 4;
    gui_frame_full_reset();
    infoview_open();
    runtime_setup_open();
    structure_open();
    view_selector_open();
    infoview_tab = 1;  // the empty panel: an idle pass draws nothing new
    for (int i = 0; i < 4; i++) gui_frame_full(surface.data(), 0, W * 4);
  }
};

screen_fixture& fixture() {
  static screen_fixture f;
  return f;
}

void BM_MemcpyFrame(benchmark::State& state) {
  screen_fixture& f = fixture();
  for (auto _ : state) {
    memcpy(f.copy.data(), f.frame.data(), static_cast<size_t>(W) * H * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

void BM_PreviewScale1920To640(benchmark::State& state) {
  screen_fixture& f = fixture();
  for (auto _ : state) {
    gui_screen_preview_draw(f.surface.data(), W * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PreviewScale1920To640)->Unit(benchmark::kMicrosecond);

void BM_ShrinkStep1920x1080(benchmark::State& state) {
  screen_fixture& f = fixture();
  gui_shrink_step(f.surface.data(), W * 4, 0);
  uint8_t step = 1;
  for (auto _ : state) {
    gui_shrink_step(f.surface.data(), W * 4, step);
    step = static_cast<uint8_t>(step % 62 + 1);  // never 63: the buffers stay
    benchmark::ClobberMemory();
  }
  gui_shrink_step(f.surface.data(), W * 4, 63);
}
BENCHMARK(BM_ShrinkStep1920x1080)->Unit(benchmark::kMicrosecond);

void BM_IdleFullGuiPass(benchmark::State& state) {
  screen_fixture& f = fixture();
  for (auto _ : state) {
    gui_frame_full(f.surface.data(), 0, W * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IdleFullGuiPass)->Unit(benchmark::kMicrosecond);

}  // namespace
