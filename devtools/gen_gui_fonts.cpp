// Build-time program for the GUI's own bitmap fonts and its pattern sheet.
//
//   gen_gui_fonts <folder>            writes vexaline/gui/guidev6.fnt (the cell
//                                     screen's 8x8 font) and
//                                     vexaline/gui/patterns.tga into the folder
//   gen_gui_fonts --cpp <file>        writes the C++ source of the six
//                                     compiled-in GUI fonts and the cell
//                                     screen's font (src/draw/gui_fonts_data.cpp)
//   gen_gui_fonts --show <font> <lo> <hi>   prints glyphs as text, for checking
//
// The small 6-pixel fonts are drawn by hand below. The larger fonts rasterise
// the printable characters of DejaVu Sans Mono (free-licensed, installed with
// the system's fonts) with FreeType in monochrome, and draw the box, block,
// shade and arrow characters of the PC character set geometrically, so every
// line joins its neighbour cell exactly.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cell_glyphs.h"

namespace {

const char* const MONO = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
const char* const MONO_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono-Bold.ttf";

// ------------------------------------------------------------ glyph canvas

struct canvas {
  int w = 0, h = 0;
  std::vector<uint8_t> px;  // 1 ink
  canvas(int w_, int h_) : w(w_), h(h_), px(w_ * h_, 0) {}
  void set(int x, int y) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[y * w + x] = 1;
  }
  bool get(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && px[y * w + x]; }
  void fill(int x0, int y0, int x1, int y1) {
    for (int y = y0; y <= y1; y++)
      for (int x = x0; x <= x1; x++) set(x, y);
  }
};

// ------------------------------------------------------------ hand-drawn 6-pixel glyphs

// Rows separated by '/', '#' is ink. Letters stand in the top five rows;
// descenders use the sixth. Widths follow the proportional font's table
// (advance minus the blank column).
struct small_glyph {
  int code;
  const char* rows;
};

const small_glyph small_glyphs[] = {
    {1, "...../..#../.#.#./#...#"},
    {2, "...../#...#/.#.#./..#.."},
    {3, "..#../.#.#./#.#.#/.#.#./#...#"},
    {4, "#...#/.#.#./#.#.#/.#.#./..#.."},
    {7, "."},
    {' ', "..."},
    {'!', "#/#/#/./#"},
    {'"', "#.#/#.#"},
    {'#', ".#.#./#####/.#.#./#####/.#.#."},
    {'$', ".####/#.#../.###./..#.#/####."},
    {'%', "##..#/##.#./..#../.#.##/#..##"},
    {'&', ".##../#..#./.##.#/#..#./.##.#"},
    {'\'', "#/#"},
    {'(', ".#/#./#./#./.#"},
    {')', "#./.#/.#/.#/#."},
    {'*', "#.#.#/.###./#####/.###./#.#.#"},
    {'+', "..#../..#../#####/..#../..#.."},
    {',', "../../../.#/.#/#."},
    {'-', "..../..../####"},
    {'.', "./././././#"},
    {'/', "....#/...#./..#../.#.../#...."},
    {'0', ".##./#..#/#..#/#..#/.##."},
    {'1', ".#./##./.#./.#./###"},
    {'2', "###./...#/.##./#.../####"},
    {'3', "###./...#/.##./...#/###."},
    {'4', "#.#/#.#/###/..#/..#"},
    {'5', "####/#.../###./...#/###."},
    {'6', ".##./#.../###./#..#/.##."},
    {'7', "####/...#/..#./.#../.#.."},
    {'8', ".##./#..#/.##./#..#/.##."},
    {'9', ".##./#..#/.###/...#/.##."},
    {':', "./#/./#/."},
    {';', "../.#/../.#/#."},
    {'<', "..#/.#./#../.#./..#"},
    {'=', "..../####/..../####"},
    {'>', "#../.#./..#/.#./#.."},
    {'?', "##./..#/.#./.../.#."},
    {'@', ".###./#...#/#.###/#.#../.###."},
    {'A', ".##./#..#/####/#..#/#..#"},
    {'B', "###./#..#/###./#..#/###."},
    {'C', ".###/#.../#.../#.../.###"},
    {'D', "###./#..#/#..#/#..#/###."},
    {'E', "####/#.../###./#.../####"},
    {'F', "####/#.../###./#.../#..."},
    {'G', ".###/#.../#.##/#..#/.###"},
    {'H', "#..#/#..#/####/#..#/#..#"},
    {'I', "###/.#./.#./.#./###"},
    {'J', "...#/...#/...#/#..#/.##."},
    {'K', "#..#/#.#./##../#.#./#..#"},
    {'L', "#.../#.../#.../#.../####"},
    {'M', "#...#/##.##/#.#.#/#...#/#...#"},
    {'N', "#..#/##.#/#.##/#..#/#..#"},
    {'O', ".##./#..#/#..#/#..#/.##."},
    {'P', "###./#..#/###./#.../#..."},
    {'Q', ".##./#..#/#..#/#.#./.#.#"},
    {'R', "###./#..#/###./#.#./#..#"},
    {'S', ".###/#.../.##./...#/###."},
    {'T', "#####/..#../..#../..#../..#.."},
    {'U', "#..#/#..#/#..#/#..#/.##."},
    {'V', "#..#/#..#/#..#/.##./.##."},
    {'W', "#...#/#...#/#.#.#/##.##/#...#"},
    {'X', "#..#/#..#/.##./#..#/#..#"},
    {'Y', "#...#/.#.#./..#../..#../..#.."},
    {'Z', "####/...#/.##./#.../####"},
    {'[', "##/#./#./#./##"},
    {'\\', "#..../.#.../..#../...#./....#"},
    {']', "##/.#/.#/.#/##"},
    {'^', "..#../.#.#./#...#"},
    {'_', "....../....../....../....../....../######"},
    {'`', "#../.#."},
    {'a', "..../.###/#..#/#..#/.###"},
    {'b', "#.../###./#..#/#..#/###."},
    {'c', "..../.###/#.../#.../.###"},
    {'d', "...#/.###/#..#/#..#/.###"},
    {'e', "..../.##./####/#.../.###"},
    {'f', ".##/#../###/#../#.."},
    {'g', "..../.###/#..#/.###/...#/.##."},
    {'h', "#.../###./#..#/#..#/#..#"},
    {'i', "#/./#/#/#"},
    {'j', "..#/.../..#/..#/..#/##."},
    {'k', "#../#.#/##./#.#/#.#"},
    {'l', "#/#/#/#/#"},
    {'m', "...../####./#.#.#/#.#.#/#.#.#"},
    {'n', "..../###./#..#/#..#/#..#"},
    {'o', "..../.##./#..#/#..#/.##."},
    {'p', "..../###./#..#/###./#.../#..."},
    {'q', "..../.###/#..#/.###/...#/...#"},
    {'r', "..../#.##/##../#.../#..."},
    {'s', "..../.###/##../..##/###."},
    {'t', ".#./###/.#./.#./..#"},
    {'u', "..../#..#/#..#/#..#/.###"},
    {'v', "..../#..#/#..#/.##./.##."},
    {'w', "...../#...#/#.#.#/#.#.#/.#.#."},
    {'x', "..../#..#/.##./.##./#..#"},
    {'y', "..../#..#/#..#/.###/...#/.##."},
    {'z', "..../####/..#./.#../####"},
    {'{', ".#/.#/#./.#/.#"},
    {'|', "#/#/#/#/#/#"},
    {'}', "#./#./.#/#./#."},
    {'~', "..../.#.#/#.#."},
    {127, "#####/#####/#####/#####/#####"},
};

// Advances of the proportional font, codes 32..127.
const uint8_t font0_widths[96] = {
    4, 2, 4, 6, 6, 6, 6, 2, 3, 3, 6, 6, 3, 5, 2, 6,  //
    5, 4, 5, 5, 4, 5, 5, 5, 5, 5, 2, 3, 4, 5, 4, 4,  //
    6, 5, 5, 5, 5, 5, 5, 5, 5, 4, 5, 5, 5, 6, 5, 5,  //
    5, 5, 5, 5, 6, 5, 5, 6, 5, 6, 5, 3, 6, 3, 6, 7,  //
    4, 5, 5, 5, 5, 5, 4, 5, 5, 2, 4, 4, 2, 6, 5, 5,  //
    5, 5, 5, 5, 4, 5, 5, 6, 5, 5, 5, 3, 2, 3, 5, 6,
};

const small_glyph* small_find(int code) {
  for (const small_glyph& g : small_glyphs)
    if (g.code == code) return &g;
  return nullptr;
}

// Paints a hand glyph at (ox, 0), at most max_w columns.
int small_paint(canvas& c, const small_glyph& g, int ox, int max_w) {
  int x = 0, y = 0, widest = 0;
  for (const char* p = g.rows; *p; p++) {
    if (*p == '/') {
      y++;
      x = 0;
      continue;
    }
    if (*p == '#' && x < max_w) c.set(ox + x, y);
    x++;
    if (x > widest) widest = x;
  }
  return widest;
}

int small_width(const small_glyph& g) {
  canvas scratch(16, 8);
  return small_paint(scratch, g, 0, 16);
}

// ------------------------------------------------------------ the PC character set

// Unicode of each code of the PC text mode's character set.
const uint16_t cp437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640,
    0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193,
    0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, 0x20,   0x21,   0x22,   0x23,   0x24,   0x25,   0x26,
    0x27,   0x28,   0x29,   0x2A,   0x2B,   0x2C,   0x2D,   0x2E,   0x2F,   0x30,   0x31,   0x32,   0x33,
    0x34,   0x35,   0x36,   0x37,   0x38,   0x39,   0x3A,   0x3B,   0x3C,   0x3D,   0x3E,   0x3F,   0x40,
    0x41,   0x42,   0x43,   0x44,   0x45,   0x46,   0x47,   0x48,   0x49,   0x4A,   0x4B,   0x4C,   0x4D,
    0x4E,   0x4F,   0x50,   0x51,   0x52,   0x53,   0x54,   0x55,   0x56,   0x57,   0x58,   0x59,   0x5A,
    0x5B,   0x5C,   0x5D,   0x5E,   0x5F,   0x60,   0x61,   0x62,   0x63,   0x64,   0x65,   0x66,   0x67,
    0x68,   0x69,   0x6A,   0x6B,   0x6C,   0x6D,   0x6E,   0x6F,   0x70,   0x71,   0x72,   0x73,   0x74,
    0x75,   0x76,   0x77,   0x78,   0x79,   0x7A,   0x7B,   0x7C,   0x7D,   0x7E,   0x2302, 0x00C7, 0x00FC,
    0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4,
    0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF,
    0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C,
    0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584,
    0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398,
    0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7,
    0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Box lines of codes 179..218: up, right, down, left; 0 none, 1 single, 2 double.
const uint8_t box_lines[40][4] = {
    {1, 0, 1, 0}, {1, 0, 1, 1}, {1, 0, 1, 2}, {2, 0, 2, 1}, {0, 0, 2, 1}, {0, 0, 1, 2}, {2, 0, 2, 2},
    {2, 0, 2, 0}, {0, 0, 2, 2}, {2, 0, 0, 2}, {2, 0, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 1}, {1, 1, 0, 0},
    {1, 1, 0, 1}, {0, 1, 1, 1}, {1, 1, 1, 0}, {0, 1, 0, 1}, {1, 1, 1, 1}, {1, 2, 1, 0}, {2, 1, 2, 0},
    {2, 2, 0, 0}, {0, 2, 2, 0}, {2, 2, 0, 2}, {0, 2, 2, 2}, {2, 2, 2, 0}, {0, 2, 0, 2}, {2, 2, 2, 2},
    {1, 2, 0, 2}, {2, 1, 0, 1}, {0, 2, 1, 2}, {0, 1, 2, 1}, {2, 1, 0, 0}, {1, 2, 0, 0}, {0, 2, 1, 0},
    {0, 1, 2, 0}, {2, 1, 2, 1}, {1, 2, 1, 2}, {1, 0, 0, 1}, {0, 1, 1, 0},
};

// Draws a box-drawing character. Every stroke runs from its cell edge to
// where it meets the crossing lines: single lines through the centre, double
// lines one pixel either side of it, turning into each other at corners.
void draw_box(canvas& c, const uint8_t lines[4]) {
  const int cx = (c.w - 1) / 2, cy = (c.h - 1) / 2;
  // Neighbours of each direction on the side of offset -1 and +1.
  static const int side_neg[4] = {3, 0, 3, 0}, side_pos[4] = {1, 2, 1, 2};
  for (int d = 0; d < 4; d++) {
    const int w = lines[d];
    if (!w) continue;
    const int opposite = lines[(d + 2) % 4];
    const bool vertical = d == 0 || d == 2;
    const int perp_a = vertical ? lines[1] : lines[0], perp_b = vertical ? lines[3] : lines[2];
    const int reach = d == 0 ? cy : d == 2 ? c.h - 1 - cy : d == 3 ? cx : c.w - 1 - cx;
    const int offsets[2] = {-1, 1};
    for (int k = 0; k < (w == 2 ? 2 : 1); k++) {
      const int o = w == 2 ? offsets[k] : 0;
      int t_end = 0;
      if (w == 1) {
        if (perp_a == 2 || perp_b == 2) t_end = (perp_a && perp_b) ? 1 : -1;
      } else {
        const int side = lines[o < 0 ? side_neg[d] : side_pos[d]];
        const int other = lines[o < 0 ? side_pos[d] : side_neg[d]];
        if (side == 2) t_end = 1;
        else if (!opposite && other == 2) t_end = -1;
      }
      for (int t = t_end; t <= reach; t++) {
        if (d == 0) c.set(cx + o, cy - t);
        if (d == 2) c.set(cx + o, cy + t);
        if (d == 3) c.set(cx - t, cy + o);
        if (d == 1) c.set(cx + t, cy + o);
      }
    }
  }
}

bool draw_geometric(canvas& c, int code) {
  const int w = c.w, h = c.h;
  if (code >= 179 && code <= 218) {
    draw_box(c, box_lines[code - 179]);
    return true;
  }
  switch (code) {
    case 176:  // light shade
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          if ((x % 4 == 0 && y % 2 == 0) || (x % 4 == 2 && y % 2 == 1)) c.set(x, y);
      return true;
    case 177:
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          if ((x + y) % 2 == 0) c.set(x, y);
      return true;
    case 178:
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
          if (!((x % 4 == 0 && y % 2 == 0) || (x % 4 == 2 && y % 2 == 1))) c.set(x, y);
      return true;
    case 219: c.fill(0, 0, w - 1, h - 1); return true;
    case 220: c.fill(0, h / 2, w - 1, h - 1); return true;
    case 221: c.fill(0, 0, w / 2 - 1, h - 1); return true;
    case 222: c.fill(w / 2, 0, w - 1, h - 1); return true;
    case 223: c.fill(0, 0, w - 1, h / 2 - 1); return true;
    case 254: c.fill(w / 4, h / 4 + 1, w - 1 - w / 4, h - 2 - h / 4); return true;
    case 16:  // right-pointing triangle
    case 17: {
      const int mid = h / 2, half = std::min(w - 2, h / 2 - 1);
      for (int dy = -half; dy <= half; dy++) {
        const int len = half - std::abs(dy);
        for (int i = 0; i <= len; i++) c.set(code == 16 ? 1 + i : w - 2 - i, mid + dy);
      }
      return true;
    }
    case 24:  // arrows up, down, right, left
    case 25:
    case 26:
    case 27: {
      const bool vertical = code < 26;
      const int len = vertical ? h : w, across = vertical ? w : h;
      const int mid = (across - 1) / 2;
      const int head = std::max(2, std::min(mid, len / 3));
      for (int i = 1; i < len - 1; i++) {
        const int along = (code == 24 || code == 27) ? i : len - 1 - i;
        vertical ? c.set(mid, along) : c.set(along, mid);
      }
      for (int k = 1; k <= head; k++) {
        const int along = (code == 24 || code == 27) ? 1 + k : len - 2 - k;
        if (vertical) {
          c.set(mid - k, along);
          c.set(mid + k, along);
        } else {
          c.set(along, mid - k);
          c.set(along, mid + k);
        }
      }
      return true;
    }
    case 30:
    case 31: {
      const int rows = std::min(h - 2, w / 2 + 1);
      const int top = (h - rows) / 2;
      for (int r = 0; r < rows; r++) {
        const int half = code == 30 ? r : rows - 1 - r;
        c.fill(w / 2 - half, top + r, w / 2 + half - (w % 2 == 0 ? 1 : 0), top + r);
      }
      return true;
    }
    default: return false;
  }
}

// ------------------------------------------------------------ FreeType rasteriser

struct rasteriser {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  int baseline = 0;
  bool ok = false;
  rasteriser(const char* path, int pixel_size, int base) : baseline(base) {
    if (FT_Init_FreeType(&lib)) return;
    if (FT_New_Face(lib, path, 0, &face)) return;
    if (FT_Set_Pixel_Sizes(face, 0, pixel_size)) return;
    ok = true;
  }
  ~rasteriser() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
  // Draws the character centred in the cell on the baseline; false when the
  // font has no glyph for it.
  bool draw(canvas& c, uint32_t unicode) {
    if (!ok) return false;
    const FT_UInt index = FT_Get_Char_Index(face, unicode);
    if (!index) return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME)) return false;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    int left = (c.w - static_cast<int>(bm.width)) / 2;
    if (bm.width <= static_cast<unsigned>(c.w)) {
      // Keep the pen's own placement when it fits, else centre the ink.
      const int pen = g->bitmap_left + (c.w - static_cast<int>(g->advance.x >> 6)) / 2;
      if (pen >= 0 && pen + static_cast<int>(bm.width) <= c.w) left = pen;
    }
    int top = baseline - g->bitmap_top;
    if (top < 0) top = 0;
    if (top + static_cast<int>(bm.rows) > c.h) top = std::max(0, c.h - static_cast<int>(bm.rows));
    for (unsigned y = 0; y < bm.rows; y++)
      for (unsigned x = 0; x < bm.width; x++) {
        const uint8_t byte = bm.buffer[y * bm.pitch + (x >> 3)];
        if (byte & (0x80 >> (x & 7))) c.set(left + static_cast<int>(x), top + static_cast<int>(y));
      }
    return true;
  }
};

// ------------------------------------------------------------ font records

struct font_out {
  uint8_t fixed_width, height, bytes_per_row, proportional, first, last;
  uint16_t width_offset;
  std::vector<uint8_t> data = std::vector<uint8_t>(8448, 0);
};

void store_glyph(font_out& f, int index, const canvas& c) {
  const int stride = f.height * f.bytes_per_row;
  for (int y = 0; y < f.height; y++)
    for (int x = 0; x < c.w && x < 8 * f.bytes_per_row; x++)
      if (c.get(x, y)) f.data[index * stride + y * f.bytes_per_row + (x >> 3)] |= 0x80 >> (x & 7);
}

font_out make_font0() {
  font_out f{6, 6, 1, 1, 0, 127, 768};
  for (int code = 0; code < 128; code++) {
    int width = 0;
    if (code >= 32) width = font0_widths[code - 32];
    else if (code >= 1 && code <= 4) width = 6;
    else if (code == 7) width = 1;
    f.data[768 + code] = static_cast<uint8_t>(width);
    const small_glyph* g = small_find(code);
    if (!g || width == 0) continue;
    canvas c(8, 6);
    small_paint(c, *g, 0, width > 1 ? width - 1 : 0);
    store_glyph(f, code, c);
  }
  return f;
}

font_out make_font1() {
  font_out f{6, 6, 1, 0, 32, 127, 0};
  for (int code = 32; code < 128; code++) {
    const small_glyph* g = small_find(code);
    if (!g) continue;
    canvas c(8, 6);
    const int w = std::min(small_width(*g), 5);
    small_paint(c, *g, (5 - w) / 2, 5);
    store_glyph(f, code - 32, c);
  }
  return f;
}

// A PC character set of 256 glyphs in a cell of 8 x h.
font_out make_pc_font(int h, int pixel_size, int baseline, const std::vector<int>& blank) {
  font_out f{8, static_cast<uint8_t>(h), 1, 0, 0, 255, 0};
  rasteriser r(MONO, pixel_size, baseline);
  for (int code = 0; code < 256; code++) {
    bool is_blank = code == 0 || code == 32 || code == 255;
    for (int b : blank) is_blank = is_blank || b == code;
    if (is_blank) continue;
    canvas c(8, h);
    const small_glyph* hand = (h == 8 && code >= 33 && code < 127) ? small_find(code) : nullptr;
    if (hand) {
      // At 8x8 the outline rasteriser blurs strokes: the hand glyphs read
      // better, one row down from the top and centred in seven columns.
      canvas g(8, 7);
      const int w = std::min(small_width(*hand), 6);
      small_paint(g, *hand, (7 - w) / 2, 6);
      for (int y = 0; y < 7; y++)
        for (int x = 0; x < 8; x++)
          if (g.get(x, y)) c.set(x, y + 1);
    } else if (!draw_geometric(c, code)) {
      r.draw(c, cp437[code]);
    }
    store_glyph(f, code, c);
  }
  return f;
}

font_out make_font3() {
  font_out f{16, 16, 2, 0, 32, 127, 0};
  rasteriser r(MONO_BOLD, 17, 13);
  for (int code = 33; code < 128; code++) {
    canvas c(16, 16);
    if (code == 127) c.fill(2, 2, 13, 13);
    else r.draw(c, static_cast<uint32_t>(code));
    // Embolden once more: the 16-pixel font reads as bold.
    canvas b = c;
    for (int y = 0; y < 16; y++)
      for (int x = 1; x < 16; x++)
        if (c.get(x - 1, y)) b.set(x, y);
    store_glyph(f, code - 32, b);
  }
  return f;
}

std::vector<int> font5_blanks() {
  std::vector<int> v;
  for (int c = 128; c <= 143; c++) v.push_back(c);
  for (int c = 147; c <= 151; c++) v.push_back(c);
  for (int c : {153, 154, 156, 171, 173, 225}) v.push_back(c);
  for (int c = 160; c <= 168; c++) v.push_back(c);
  return v;
}

std::vector<font_out> make_fonts() {
  std::vector<font_out> fonts;
  fonts.push_back(make_font0());
  fonts.push_back(make_font1());
  fonts.push_back(make_pc_font(8, 9, 7, {}));
  fonts.push_back(make_font3());
  fonts.push_back(make_pc_font(16, 15, 12, {}));
  fonts.push_back(make_pc_font(14, 14, 11, font5_blanks()));
  return fonts;
}

// The cell screen's font: the hand-drawn letters of the 8x8 font at their
// codes, the digit glyphs at 1..10 (zero also at 0) and the signs of the
// markup by their role (cell_glyphs.h). Every other code stays blank: a code
// no label uses has nothing to show.
std::vector<uint8_t> make_cell_font() {
  std::vector<uint8_t> out(2048, 0);
  auto put = [&](int code, const canvas& c) {
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++)
        if (c.get(x, y)) out[code * 8 + y] |= static_cast<uint8_t>(0x80 >> x);
  };
  for (int code = 33; code < 127; code++) {
    const small_glyph* hand = small_find(code);
    if (!hand) continue;
    // One row down from the top and centred in seven columns, as the 8x8
    // font draws them.
    canvas g(8, 8);
    const int w = std::min(small_width(*hand), 6);
    canvas rows(8, 7);
    small_paint(rows, *hand, (7 - w) / 2, 6);
    for (int y = 0; y < 7; y++)
      for (int x = 0; x < 8; x++)
        if (rows.get(x, y)) g.set(x, y + 1);
    put(code, g);
  }
  auto copy_glyph = [&](int to, int from) { memcpy(&out[to * 8], &out[from * 8], 8); };
  for (int d = 1; d <= 9; d++) copy_glyph(d, '0' + d);
  copy_glyph(10, '0');
  copy_glyph(0, '0');
  for (const cell_glyph_role& sign : cell_glyph_roles) {
    uint8_t* g = &out[sign.code * 8];
    memset(g, 0, 8);
    int x = 0, y = 0;
    for (const char* p = sign.rows; *p && y < 8; p++) {
      if (*p == '/') {
        y++;
        x = 0;
        continue;
      }
      if (*p == '#' && x < 8) g[y] |= static_cast<uint8_t>(0x80 >> x);
      x++;
    }
  }
  return out;
}

// ------------------------------------------------------------ pattern sheet

struct rgb {
  uint8_t r, g, b;
};

// Tile colours: 1..2 spare slot tints, 3..5 and 9 the chain colours, 6..8 the
// other slots, 10 the empty-cell grey, 11..15 the configuration pages, 16 the
// presets frame, 17 a light grey.
const rgb tile_colours[18] = {
    {0, 0, 0},       {255, 160, 0},   {160, 224, 255}, {192, 0, 0},   {0, 128, 0},     {0, 0, 192},
    {255, 208, 64},  {96, 208, 255},  {255, 96, 208},  {192, 192, 192}, {72, 72, 72},  {0xFF, 0xF1, 0x53},
    {0xFF, 0xCE, 0x8F}, {0xBE, 0xEB, 0xFF}, {0xB2, 0xFB, 0xFF}, {0xFF, 0xA5, 0x85}, {192, 0, 255},
    {208, 208, 208},
};

std::vector<uint32_t> make_patterns() {
  std::vector<uint32_t> sheet(512 * 16, 0);
  for (int t = 1; t < 18; t++) {
    const rgb c = tile_colours[t];
    for (int y = 0; y < 16; y++)
      for (int x = 0; x < 16; x++) {
        // Diagonal bands of the full colour and a darker half.
        const bool bright = ((x + y) / 4) % 2 == 0;
        uint32_t r = c.r, g = c.g, b = c.b;
        if (!bright) {
          r = r * 5 / 8;
          g = g * 5 / 8;
          b = b * 5 / 8;
        }
        uint32_t px = 0xFF000000u | (r << 16) | (g << 8) | b;
        if ((px & 0xFFFFFF) == 0) px |= 0x010101;
        sheet[y * 512 + 16 * t + x] = px;
      }
  }
  return sheet;
}

// ------------------------------------------------------------ writers

bool write_bytes(const std::filesystem::path& path, const void* data, size_t n) {
  std::filesystem::create_directories(path.parent_path());
  FILE* f = fopen(path.string().c_str(), "wb");
  if (!f) return false;
  const bool ok = fwrite(data, 1, n, f) == n;
  return fclose(f) == 0 && ok;
}

bool write_tga32(const std::filesystem::path& path, const std::vector<uint32_t>& px, int w, int h) {
  std::vector<uint8_t> out(18, 0);
  out[2] = 2;
  out[12] = static_cast<uint8_t>(w);
  out[13] = static_cast<uint8_t>(w >> 8);
  out[14] = static_cast<uint8_t>(h);
  out[15] = static_cast<uint8_t>(h >> 8);
  out[16] = 32;
  out[17] = 8;  // bottom-up rows, 8 alpha bits
  for (int y = h - 1; y >= 0; y--)
    for (int x = 0; x < w; x++) {
      const uint32_t p = px[y * w + x];
      out.push_back(static_cast<uint8_t>(p));
      out.push_back(static_cast<uint8_t>(p >> 8));
      out.push_back(static_cast<uint8_t>(p >> 16));
      out.push_back(static_cast<uint8_t>(p >> 24));
    }
  return write_bytes(path, out.data(), out.size());
}

bool write_cpp(const char* path) {
  const std::vector<font_out> fonts = make_fonts();
  std::string s;
  s += "// Generated by devtools/gen_gui_fonts.cpp (gen_gui_fonts --cpp); do not edit.\n";
  s += "#include \"draw/gui_fonts.h\"\n\n";
  s += "const gui_font gui_fonts[GUI_FONT_COUNT] = {\n";
  char line[128];
  for (const font_out& f : fonts) {
    // The last non-zero byte bounds the initialiser; the rest is zero.
    size_t used = f.data.size();
    while (used > 0 && f.data[used - 1] == 0) used--;
    snprintf(line, sizeof line, "    {%u, %u, %u, %u, %u, %u, %u, {\n", f.fixed_width, f.height, f.bytes_per_row,
             f.proportional, f.first, f.last, f.width_offset);
    s += line;
    for (size_t i = 0; i < used; i += 16) {
      s += "        ";
      for (size_t k = i; k < i + 16 && k < used; k++) {
        snprintf(line, sizeof line, "0x%02x,", f.data[k]);
        s += line;
      }
      s += "\n";
    }
    s += "    }},\n";
  }
  s += "};\n\n";
  // The cell screen's font, for a run whose data holds none.
  const std::vector<uint8_t> cell = make_cell_font();
  s += "const uint8_t gui_cell_font[GUI_CELL_FONT_BYTES] = {\n";
  for (size_t i = 0; i < cell.size(); i += 16) {
    s += "    ";
    for (size_t k = i; k < i + 16; k++) {
      snprintf(line, sizeof line, "0x%02x,", cell[k]);
      s += line;
    }
    s += "\n";
  }
  s += "};\n";
  return write_bytes(path, s.data(), s.size());
}

void show(int font, int lo, int hi) {
  const std::vector<font_out> fonts = make_fonts();
  if (font == 6) {
    const std::vector<uint8_t> cell = make_cell_font();
    for (int code = lo; code <= hi && code < 256; code++) {
      printf("code %d\n", code);
      for (int y = 0; y < 8; y++) {
        for (int x = 0; x < 8; x++) putchar(cell[code * 8 + y] & (0x80 >> x) ? '#' : '.');
        putchar('\n');
      }
    }
    return;
  }
  const font_out& f = fonts[font];
  for (int code = lo; code <= hi; code++) {
    const int i = code - f.first;
    if (i < 0 || code > f.last) continue;
    const int stride = f.height * f.bytes_per_row;
    const int w = f.proportional ? f.data[f.width_offset + i] : f.fixed_width;
    printf("code %d width %d\n", code, w);
    for (int y = 0; y < f.height; y++) {
      for (int x = 0; x < 8 * f.bytes_per_row; x++)
        putchar(f.data[i * stride + y * f.bytes_per_row + (x >> 3)] & (0x80 >> (x & 7)) ? '#' : '.');
      putchar('\n');
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--cpp") == 0) return write_cpp(argv[2]) ? 0 : 1;
  if (argc == 5 && strcmp(argv[1], "--show") == 0) {
    show(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    return 0;
  }
  if (argc != 2) {
    fprintf(stderr, "usage: gen_gui_fonts <output folder> | --cpp <file> | --show <font> <lo> <hi>\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  const std::vector<uint8_t> cell = make_cell_font();
  if (!write_bytes(out / "vexaline" / "gui" / "guidev6.fnt", cell.data(), cell.size())) return 1;
  if (!write_tga32(out / "vexaline" / "gui" / "patterns.tga", make_patterns(), 512, 16)) return 1;
  return 0;
}
