/*
 * Draws text from a picture font and whole pictures turned about a point. For text, the glyph
 * height is measured once per call, then each character's cell is located by scanning the font's
 * top row and its ink pixels are copied with clipping. The rotated picture is reduced to four
 * turned corners and handed to the textured triangle filler as two faces.
 */
#include "draw/picture_fonts.h"

#include <cmath>

#include "core/frames.h"
#include "draw/triangles.h"
#include "render3d/scene3d.h"

namespace {

constexpr uint8_t SEPARATOR = 127;
constexpr uint8_t INK = 255;

// Rows above the first row whose first byte is a separator. A font without
// that row has glyphs as tall as the picture.
int glyph_height(const picture* font) {
  for (int r = 0; r < font->height; r++)
    if (font->pixels[static_cast<int64_t>(r) * font->width] == SEPARATOR) return r;
  return font->height;
}

// Start column and width of the cell of character c, found by counting
// separators in row 0; false when row 0 holds no such cell.
bool find_cell(const picture* font, unsigned c, int* start, int* width) {
  if (c < 32) return false;
  // The space character takes the cell at column 0; 'A' (65) starts just after the 33rd separator.
  unsigned skip = c - 32;
  int col = 0;
  const uint8_t* row = font->pixels;
  while (skip > 0) {
    if (col >= font->width) return false;
    if (row[col++] == SEPARATOR) skip--;
  }
  if (col >= font->width) return false;
  // Two separators side by side make a cell of width 0, which still counts as found: nothing is
  // drawn, but the pen moves on by one pixel.
  int end = col;
  while (end < font->width && row[end] != SEPARATOR) end++;
  *start = col;
  *width = end - col;
  return true;
}

}  // namespace

void picfont_print(uint32_t* frame, const picture* font, int x, int y, const char* text, const uint8_t* colour) {
  if (!font || !font->pixels || font->width < 1 || font->height < 1 || !text) return;
  const uint32_t ink = (static_cast<uint32_t>(colour[0]) << 16) | (static_cast<uint32_t>(colour[1]) << 8) | colour[2];
  const int h = glyph_height(font);
  int px = x, py = y;
  // Read as unsigned bytes, so that codes above 127 stay positive when the cell is counted.
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p; p++) {
    // Each of the two codes moves down a line, so a 13, 10 pair advances two.
    if (*p == 10 || *p == 13) {
      px = x;
      py += h;
      continue;
    }
    int start = 0, w = 0;
    // A character without a cell leaves the pen where it is.
    if (!find_cell(font, *p, &start, &w)) continue;
    for (int l = 0; l < h && w > 0; l++) {
      int fy = py + l;
      if (fy < 0 || fy >= frame_height) continue;
      const uint8_t* glyph = font->pixels + static_cast<int64_t>(l) * font->width + start;
      uint32_t* dst = frame + static_cast<int64_t>(fy) * frame_width;
      for (int m = 0; m < w; m++) {
        int fx = px + m;
        if (glyph[m] == INK && fx >= 0 && fx < frame_width) dst[fx] = ink;
      }
    }
    px += w + 1;
  }
}

void picture_draw_rotated(uint32_t* frame, int slot, int cx, int cy, float scale, float angle, picture* pic) {
  const int hw = pic->width / 2, hh = pic->height / 2;
  const int ax = static_cast<int>(static_cast<float>(-hw) * scale);
  const int ay = static_cast<int>(static_cast<float>(-hh) * scale);
  // Taking the far side as width - hw keeps odd sizes whole: width 5 at scale 1 spans -2 to 3.
  const int bx = static_cast<int>(static_cast<float>(pic->width - hw) * scale);
  const int by = static_cast<int>(static_cast<float>(pic->height - hh) * scale);
  const double s = std::sin(static_cast<double>(angle)), c = std::cos(static_cast<double>(angle));
  // Turns a scaled corner about the origin, then moves it to (cx, cy), truncating to whole pixels.
  auto corner = [&](int px, int py, float u, float v) {
    vertex3d out{};
    out.sx = cx + static_cast<int32_t>(c * px - s * py);
    out.sy = cy + static_cast<int32_t>(s * px + c * py);
    out.tz = 1.0f;
    out.u = u;
    out.v = v;
    return out;
  };
  vertex3d tl = corner(ax, ay, 0.0f, 0.01f), tr = corner(bx, ay, 0.99f, 0.01f);
  vertex3d bl = corner(ax, by, 0.0f, 0.99f), br = corner(bx, by, 0.99f, 0.99f);
  // The faces share the edge tr-bl and point at the local vertices above, so these pointers are
  // valid only until this function returns.
  face3d first{}, second{};
  first.a = &tl, first.b = &tr, first.c = &bl, first.texture = pic;
  second.a = &tr, second.b = &bl, second.c = &br, second.texture = pic;
  poly_fill_textured(frame, slot, &first, 0);
  poly_fill_textured(frame, slot, &second, 0);
}
