// FONT's lane forms against the glyphs drawn pixel by pixel: frames of flat
// cells, each of its own colour so the cells beside each other pick
// different glyphs, every cell shape mono and per channel, at sizes with
// part cells at the right and bottom, an odd number of 8-pixel cells, and
// none whole. The glyph set is exactly as long as its glyphs and the table
// reaches its last one, so a read past it shows under the address checker.
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

class FontForms : public KernelTest {};

uint32_t cell_colour(int cx, int cy) {
  const uint32_t b = uint32_t(cx * 53 + cy * 29 + 3) & 255, g = uint32_t(cx * 17 + cy * 71 + 5) & 255,
                 r = uint32_t(cx * 91 + cy * 13 + 250) & 255;
  return r << 16 | g << 8 | b;
}

TEST_F(FontForms, GlyphsDrawnAsTheirBitsSayAtEveryLaneWidth) {
  using font_fn = void (*)(uint32_t*, const uint8_t*, const uint8_t*);
  const struct {
    const char* name;
    font_fn fn;
    int cw, ch;
    bool rgb;
  } kernels[] = {{"8", font_mosaic8, 8, 8, false},          {"8 rgb", font_mosaic8_rgb, 8, 8, true},
                 {"16", font_mosaic16, 16, 16, false},      {"16 rgb", font_mosaic16_rgb, 16, 16, true},
                 {"8x16", font_mosaic8x16, 8, 16, false},   {"8x16 rgb", font_mosaic8x16_rgb, 8, 16, true}};
  std::vector<uint8_t> table(256);
  for (int i = 0; i < 256; i++) table[size_t(i)] = uint8_t(255 - i);
  struct size_case {
    int w, h;
  };
  const size_case sizes[] = {{1, 1}, {2, 1}, {7, 16}, {8, 8}, {16, 16}, {24, 16}, {33, 17}, {40, 40}, {57, 35}};
  for (const auto& k : kernels) {
    const int row_bytes = k.cw / 8, glyph_bytes = row_bytes * k.ch;
    std::vector<uint8_t> glyphs(size_t(256 * glyph_bytes));
    for (size_t i = 0; i < glyphs.size(); i++) glyphs[i] = uint8_t(i * 37 + i / 7 + 11);
    for (const size_case& size : sizes) {
      const int w = size.w, h = size.h;
      set_size(w, h);
      auto& start = make_frame();
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) start.at(x, y) = 0x99000000u | cell_colour(x / k.cw, y / k.ch);
      std::vector<uint32_t> want = start.words;
      for (int y = 0; y < h / k.ch * k.ch; y++)
        for (int x = 0; x < w / k.cw * k.cw; x++) {
          const uint32_t c = cell_colour(x / k.cw, y / k.ch);
          const uint32_t b = c & 255, g = c >> 8 & 255, r = c >> 16;
          auto bit = [&](uint32_t level) {
            const uint8_t* glyph = glyphs.data() + size_t(table[level]) * glyph_bytes;
            const int byte = (y % k.ch) * row_bytes + (x % k.cw) / 8;
            return (glyph[byte] >> (7 - x % 8) & 1) != 0;
          };
          want[size_t(y) * w + x] = k.rgb ? 0x99000000u | (bit(r) ? r << 16 : 0) | (bit(g) ? g << 8 : 0) | (bit(b) ? b : 0)
                                          : (bit((r + g + b) / 3) ? c : 0);
        }
      for (int lanes : {16, 32, 64}) {
        auto& f = make_frame();
        f.words = start.words;
        cpu_limit_lanes(lanes);
        k.fn(f.data(), glyphs.data(), table.data());
        cpu_limit_lanes(0);
        EXPECT_EQ(f.words, want) << k.name << " at " << w << "x" << h << ", " << lanes << "-byte lanes";
      }
    }
  }
  expect_guards();
}

}  // namespace
