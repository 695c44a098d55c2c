// Random markup and grid sizes for the markup printer, the visible length and
// the digit-glyph pass, and random bytes as the cell font; the surface sits
// between guard words that must stay untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "gui/cells.h"
#include "gui/gui_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    log_set_stderr(false);
    return true;
  }();
  (void)quiet;
  if (size < 4) return 0;
  const int w = data[0] % 240, h = data[1] % 120;
  const int x = static_cast<int8_t>(data[2]), y = static_cast<int8_t>(data[3]) % 20;
  gui_state.redraw_frames = 2;
  gui_state.windowed = 0;
  cells_init(w, h);
  const std::string text(reinterpret_cast<const char*>(data + 4), size - 4);
  cells_print(x, y, text.c_str());
  cells_printf(x, y, "%s", text.c_str());
  (void)markup_visible_length(text.c_str());
  std::vector<char> copy(text.begin(), text.end());
  copy.push_back(0);
  markup_digit_glyphs(copy.data());
  cells_font_set(data, static_cast<int32_t>(size));
  constexpr uint32_t guard = 0xA5A5A5A5u;
  const size_t pixels = static_cast<size_t>(w) * h;
  std::vector<uint32_t> surface(pixels + 64, guard);
  cells_cursor_set(x, y);
  cells_cursor_on();
  cells_render(surface.data() + 32, w * 4);
  for (size_t i = 0; i < 32; i++)
    if (surface[i] != guard || surface[surface.size() - 1 - i] != guard) abort();
  return 0;
}
