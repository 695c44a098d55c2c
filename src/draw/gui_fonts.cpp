// Printers, measurer and single-glyph drawers of the compiled-in GUI fonts.
// Every call formats into a buffer of its own: the splash prints from its
// loader thread while the engine thread starts.
#include "draw/gui_fonts.h"

#include <cstdarg>
#include <cstdio>

#include "draw/pixels.h"
#include "picture/picture.h"

uint32_t font_colour = 0x00FFFFFF;

namespace {

constexpr int TEXT_BUFFER = 256;  // at most 255 characters

struct glyph_ref {
  const uint8_t* rows;  // null: nothing to draw
  int width;            // advance
  int columns;          // columns drawn
  int height;
  int bytes_per_row;
};

glyph_ref glyph_lookup(uint8_t font, uint8_t code) {
  glyph_ref g{nullptr, 0, 0, 0, 1};
  if (font >= GUI_FONT_COUNT) return g;
  const gui_font& f = gui_fonts[font];
  g.height = f.height;
  g.bytes_per_row = f.bytes_per_row;
  const bool in_range = code >= f.first && code <= f.last;
  if (!f.proportional) g.width = f.fixed_width;
  if (!in_range) return g;
  const int index = code - f.first;
  if (f.proportional) {
    const int at = f.width_offset + index;
    g.width = at < GUI_FONT_DATA ? f.data[at] : 0;
  }
  const int stride = f.height * f.bytes_per_row;
  if ((index + 1) * stride > GUI_FONT_DATA) return g;
  g.rows = f.data + index * stride;
  g.columns = g.width < 8 * f.bytes_per_row ? g.width : 8 * f.bytes_per_row;
  return g;
}

inline bool ink(const glyph_ref& g, int col, int row) {
  return g.rows[row * g.bytes_per_row + (col >> 3)] & (0x80 >> (col & 7));
}

// Calls put(col, row) for every set bit of the glyph.
template <typename Put>
void glyph_each(const glyph_ref& g, Put put) {
  if (!g.rows) return;
  for (int row = 0; row < g.height; row++)
    for (int col = 0; col < g.columns; col++)
      if (ink(g, col, row)) put(col, row);
}

void picture_put(picture* pic, int x, int y, uint32_t colour) {
  if (pic->type == 1) pic->pixels[static_cast<size_t>(y) * pic->width + x] = static_cast<uint8_t>(colour);
  else if (pic->type == 2) reinterpret_cast<uint32_t*>(pic->pixels)[static_cast<size_t>(y) * pic->width + x] = colour;
}

// One glyph into a picture when its whole cell fits.
void picture_glyph(picture* pic, uint32_t colour, int x, int y, const glyph_ref& g) {
  if (!pic || !pic->pixels || !g.rows) return;
  if (x < 0 || y < 0 || x + g.width > pic->width || y + g.height > pic->height) return;
  glyph_each(g, [&](int c, int r) { picture_put(pic, x + c, y + r, colour); });
}

// Walks the text: draw(pen x, pen y, glyph) for every code but a newline.
template <typename Draw>
void text_walk(const char* text, int x, int y, uint8_t font, Draw draw) {
  const int height = font < GUI_FONT_COUNT ? gui_fonts[font].height : 0;
  int pen_x = x, pen_y = y;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if (*p == '\n') {
      pen_x = x;
      pen_y += height;
      continue;
    }
    const glyph_ref g = glyph_lookup(font, *p);
    // The pen is taken modulo 65536 as an unsigned value: a negative pen
    // lies far off any target and its glyph is not drawn.
    draw(static_cast<uint16_t>(pen_x), static_cast<uint16_t>(pen_y), g);
    pen_x += g.width;
  }
}

}  // namespace

int font_glyph_advance(uint8_t font, uint8_t code) { return glyph_lookup(font, code).width; }

void font_printf(picture* pic, uint32_t colour, int x, int y, uint8_t font, const char* fmt, ...) {
  char text[TEXT_BUFFER];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (!pic) return;
  text_walk(text, x, y, font, [&](int px, int py, const glyph_ref& g) { picture_glyph(pic, colour, px, py, g); });
}

void font_draw_glyph_b(uint32_t* frame, int x, int y, uint8_t font, const char* fmt, ...) {
  char text[TEXT_BUFFER];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  if (!frame) return;
  const uint32_t colour = font_colour;
  text_walk(text, x, y, font, [&](int px, int py, const glyph_ref& g) {
    glyph_each(g, [&](int c, int r) { put_pixel(frame, px + c, py + r, colour); });
  });
}

void font_text_size(int* width, int* height, uint8_t font, const char* fmt, ...) {
  char text[TEXT_BUFFER];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  int widest = 0, line = 0, lines = 1;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
    if (*p == '\n') {
      if (line > widest) widest = line;
      line = 0;
      lines++;
      continue;
    }
    line += glyph_lookup(font, *p).width;
  }
  if (line > widest) widest = line;
  if (width) *width = widest;
  if (height) *height = lines * (font < GUI_FONT_COUNT ? gui_fonts[font].height : 0);
}

void font_draw_glyph(uint32_t* frame, uint16_t x, uint16_t y, uint8_t font, uint8_t code, uint32_t colour) {
  if (!frame) return;
  glyph_each(glyph_lookup(font, code), [&](int c, int r) {
    const int px = x + 2 * c, py = y + 2 * r;
    put_pixel(frame, px, py, colour);
    put_pixel(frame, px + 1, py, colour);
    put_pixel(frame, px, py + 1, colour);
    put_pixel(frame, px + 1, py + 1, colour);
  });
}

void font_draw_glyph_a(uint32_t* frame, uint16_t x, uint16_t y, uint8_t font, uint8_t code, uint32_t colour) {
  if (!frame) return;
  glyph_each(glyph_lookup(font, code), [&](int c, int r) { put_pixel(frame, x + c, y + r, colour); });
}

void font_draw_glyph_c(picture* pic, uint32_t colour, uint16_t x, uint16_t y, uint8_t code, uint8_t font) {
  picture_glyph(pic, colour, x, y, glyph_lookup(font, code));
}
