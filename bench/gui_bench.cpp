// The GUI's drawing costs, each beside a memcpy of the same bytes in the same
// run: the cell screen at 1920x1080 (full repaint and unchanged), picture
// blits of 640x480 (32-bit and grey) and frame text in characters per ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "draw/gui_fonts.h"
#include "gui/gui_state.h"
#include "picture/picture.h"

namespace {

constexpr int W = 1920, H = 1080;

// Sets up the global gui_state once, with pixels as its surface. That pointer stays in gui_state,
// so pixels must not be resized.
struct gui_surface_fixture {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(W * H);
  gui_surface_fixture() {
    log_set_stderr(false);
    gui_state.surface_width = W;
    gui_state.surface_height = H;
    gui_setup(1);
    gui_state.surface = pixels.data();
    // The pitch is in bytes, not pixels: 1920 * 4 = 7680.
    gui_state.pitch = W * 4;
    // The row count comes from cell_screen, so this runs after gui_setup. The two hex digits cycle
    // through 00 to 0f: row 17 starts with #01#.
    for (int y = 0; y < cell_screen.rows; y++)
      cells_printf(0, y, "#%02x#The quick brown fox jumps over the lazy dog 0123456789 ~201~~205~~187~ row %d", y % 16, y);
  }
};

gui_surface_fixture& fixture() {
  static gui_surface_fixture f;
  return f;
}

void BM_MemcpyScreen(benchmark::State& state) {
  std::vector<uint32_t> a(W * H, 1), b(W * H);
  for (auto _ : state) {
    memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyScreen);

void BM_CellsRenderFull(benchmark::State& state) {
  gui_surface_fixture& f = fixture();
  for (auto _ : state) {
    // Marks the whole grid again on each pass; otherwise passes after the first would measure the
    // unchanged case.
    cells_invalidate(0, 0, cell_screen.cols, cell_screen.rows);
    cells_render(f.pixels.data(), W * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CellsRenderFull);

void BM_CellsRenderUnchanged(benchmark::State& state) {
  gui_surface_fixture& f = fixture();
  // Untimed renders use up changes left by the fixture or an earlier benchmark, so that the loop
  // meets an unchanged screen.
  cells_render(f.pixels.data(), W * 4);
  cells_render(f.pixels.data(), W * 4);
  for (auto _ : state) {
    cells_render(f.pixels.data(), W * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CellsRenderUnchanged);

void BM_Memcpy640x480(benchmark::State& state) {
  std::vector<uint32_t> a(640 * 480, 1), b(640 * 480);
  for (auto _ : state) {
    memcpy(b.data(), a.data(), a.size() * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Memcpy640x480);

void BM_GuiBlit640x480(benchmark::State& state) {
  // Called only for its effect on gui_state, since gui_blit is given no destination.
  fixture();
  picture p{};
  picture_alloc32(&p, 640, 480);
  for (auto _ : state) {
    gui_blit(0, 0, -1, -1, &p, 0, 0);
    benchmark::ClobberMemory();
  }
  picture_free(&p);
}
BENCHMARK(BM_GuiBlit640x480);

void BM_GuiBlitGrey640x480(benchmark::State& state) {
  fixture();
  picture p{};
  picture_alloc8(&p, 640, 480);
  // The cast wraps at 256, giving a repeating ramp: index 255 holds 255, index 256 holds 0 and
  // index 640 holds 128.
  for (int i = 0; i < 640 * 480; i++) p.pixels[i] = static_cast<uint8_t>(i);
  for (auto _ : state) {
    gui_blit_grey(0, 0, -1, -1, &p, 0, 0);
    benchmark::ClobberMemory();
  }
  picture_free(&p);
}
BENCHMARK(BM_GuiBlitGrey640x480);

void BM_FontDrawGlyphB(benchmark::State& state) {
  // The frame size is global, so it is saved here and put back after the loop for whatever runs
  // next.
  const int32_t saved_w = frame_width, saved_h = frame_height;
  frame_width = W;
  frame_height = H;
  std::vector<uint32_t> frame(W * H);
  const char* text = "The quick brown fox jumps over the lazy dog 0123456789";
  const int64_t n = static_cast<int64_t>(strlen(text));
  for (auto _ : state) {
    font_draw_glyph_b(frame.data(), 10, 10, 1, "%s", text);
    benchmark::ClobberMemory();
  }
  // kIsRate divides by elapsed seconds, so dividing by 1000 first gives characters per
  // millisecond. The text has 54 characters: 1000000 passes in 2 seconds give 54000 / 2 = 27000.
  state.counters["chars_per_ms"] = benchmark::Counter(static_cast<double>(n * state.iterations()) / 1000.0,
                                                      benchmark::Counter::kIsRate);
  frame_width = saved_w;
  frame_height = saved_h;
}
BENCHMARK(BM_FontDrawGlyphB);

}  // namespace
