// Any bytes as a FONT effect glyph file, taken with each of the list's size
// words through the font loader: no fault, and every brightness-map entry
// names a glyph the file holds.
#include <cstdint>
#include <cstdlib>

#include "core/log.h"
#include "draw/offset_warps.h"
#include "posteffects/pfx_resources.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    log_set_stderr(false);
    return true;
  }();
  (void)quiet;
  if (size > (1u << 20)) return 0;
  for (const char* word : {"8x8", "16x16", "8x16"}) {
    int32_t w = 0, h = 0;
    if (!pfx_font_size_word(word, &w, &h)) abort();
    const int32_t glyph_bytes = (w / 8) * h;
    const int32_t glyphs = int32_t(size) / glyph_bytes;
    const bool taken = pfx_font_adopt(0, data, int32_t(size), w, h, "fuzz.fnt");
    if (taken != (glyphs > 0)) abort();
    if (!taken) continue;
    const pfx_mosaic_font& f = pfx_mosaic_fonts[0];
    if (f.glyph_width != w || f.glyph_height != h) abort();
    for (int k = 0; k < 256; k++)
      if (f.brightness[k] >= glyphs) abort();
  }
  pfx_resources_free();
  return 0;
}
