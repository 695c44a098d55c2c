// Lines, outlines, boxes, picture blits, pattern fills and the picture cross
// on the GUI surface. Layouts may be larger than their surface, so every
// primitive clips; inside the surface the pixels follow the rules exactly.
#include "gui/gui_draw.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/data_files.h"
#include "core/gui_surface_state.h"
#include "core/log.h"
#include "gui/cells.h"
#include "gui/gui_state.h"
#include "picture/picture.h"

// Packs three-byte colours into 0x00RRGGBB words and writes them straight into the GUI surface
// that gui_state describes, so surface, pitch and sizes must be set before a call. Lines and
// outlines go pixel by pixel through a tested plot. Picture blits first have blit_clip cut the
// request to the clip rectangle and the picture, then copy rows without further tests; lines,
// boxes and pattern fills ignore the clip rectangle. What was drawn is then handed to mark, which
// feeds the dirty list in windowed mode. Text takes another path, into the cell grid.
picture pattern_sheet = {};

namespace {

// The bytes 255, 128, 0 become 0x00FF8000; the top byte stays zero.
inline uint32_t word_of(const uint8_t* c) {
  return (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
}

// The pitch is in bytes and a pixel takes four, so this is the step between rows for uint32_t
// pointers.
inline int row_pixels() { return gui_state.pitch / 4; }

inline bool on_surface(int x, int y) {
  return gui_state.surface && x >= 0 && y >= 0 && x < gui_state.surface_width && y < gui_state.surface_height;
}

inline void plot(int x, int y, uint32_t word) {
  if (on_surface(x, y)) gui_state.surface[static_cast<int64_t>(y) * row_pixels() + x] = word;
}

// Marks a drawn rectangle, cut to the surface (nothing outside it is copied).
void mark(int x, int y, int w, int h) {
  if (!gui_state.windowed) return;
  int x1 = x + w, y1 = y + h;
  if (x < 0) x = 0;
  if (y < 0) y = 0;
  if (x1 > gui_state.surface_width) x1 = gui_state.surface_width;
  if (y1 > gui_state.surface_height) y1 = gui_state.surface_height;
  // A rectangle wholly outside has its far edge before its near one after the cuts, and would give
  // a negative size.
  if (x1 < x || y1 < y) return;
  dirty_rect_add(x, y, x1 - x, y1 - y);
}

// The line walk shared by the plain and the dotted line.
void line_walk(int x0, int y0, int x1, int y1, int step, uint32_t word) {
  if (step < 1) step = 1;
  const int dx = x1 - x0, dy = y1 - y0;
  if (std::abs(dx) > std::abs(dy)) {
    if (x0 > x1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int n = x1 - x0;
    // n is at least 1 here because |dx| is strictly greater than |dy|. Equal lengths, a single
    // point included, go to the other branch, which guards against n being 0.
    const int64_t slope = ((int64_t(y1) << 16) - (int64_t(y0) << 16)) / n;
    int64_t acc = int64_t(y0) << 16;
    for (int i = 0; i <= n; i += step, acc += slope * step) plot(x0 + i, static_cast<int>(acc >> 16), word);
  } else {
    if (y0 > y1) {
      std::swap(x0, x1);
      std::swap(y0, y1);
    }
    const int n = y1 - y0;
    const int64_t slope = n ? ((int64_t(x1) << 16) - (int64_t(x0) << 16)) / n : 0;
    int64_t acc = int64_t(x0) << 16;
    for (int i = 0; i <= n; i += step, acc += slope * step) plot(static_cast<int>(acc >> 16), y0 + i, word);
  }
  // dx and dy date from before the swap, but their absolute values still hold. The swap orders one
  // axis only, so the smaller coordinate is picked for both.
  mark(x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1, std::abs(dx) + 1, std::abs(dy) + 1);
}

// Marks the four edges as separate strips, so the untouched inside is not added to the dirty list.
// Dots restart at the left or top end of each edge.
void rect_walk(int x, int y, int w, int h, int step, uint32_t word) {
  if (w < 1 || h < 1) return;
  if (step < 1) step = 1;
  for (int i = 0; i < w; i += step) plot(x + i, y, word);
  mark(x, y, w, 1);
  for (int i = 0; i < h; i += step) plot(x + w - 1, y + i, word);
  mark(x + w - 1, y, 1, h);
  for (int i = 0; i < w; i += step) plot(x + i, y + h - 1, word);
  mark(x, y + h - 1, w, 1);
  for (int i = 0; i < h; i += step) plot(x, y + i, word);
  mark(x, y, 1, h);
}

// Placement and clipping shared by the picture blits; false: nothing to draw.
struct blit_area {
  int x, y, w, h, sx, sy;
};

bool blit_clip(blit_area& a, const picture* pic) {
  if (!pic) {
    log_line("NULLPIC");
    return false;
  }
  if (!pic->pixels || !gui_state.surface) return false;
  // A size of -1 asks for the full picture size, separately for width and height; it has to be
  // resolved before any edge is computed.
  if (a.w == -1) a.w = pic->width;
  if (a.h == -1) a.h = pic->height;
  // The clip rectangle never reaches past the surface.
  const int cx0 = gui_state.clip_x0 > 0 ? gui_state.clip_x0 : 0;
  const int cy0 = gui_state.clip_y0 > 0 ? gui_state.clip_y0 : 0;
  const int cx1 = gui_state.clip_x1 < gui_state.surface_width - 1 ? gui_state.clip_x1 : gui_state.surface_width - 1;
  const int cy1 = gui_state.clip_y1 < gui_state.surface_height - 1 ? gui_state.clip_y1 : gui_state.surface_height - 1;
  if (a.x + a.w < cx0 || a.x > cx1 || a.y + a.h < cy0 || a.y > cy1) return false;
  if (a.w <= 0 || a.h <= 0) return false;
  // Cutting the left side moves the source along by the same amount: x = -3, w = 10, sx = 0 with
  // the clip edge at 0 becomes x = 0, w = 7, sx = 3.
  if (a.x < cx0) {
    const int d = cx0 - a.x;
    a.sx += d;
    a.w -= d;
    a.x = cx0;
  }
  if (a.y < cy0) {
    const int d = cy0 - a.y;
    a.sy += d;
    a.h -= d;
    a.y = cy0;
  }
  // A negative source offset means the picture starts further in: sx = -2 moves the target two
  // pixels right and narrows it by two. x can only grow here, so the left clip edge still holds;
  // the right edge is tested afterwards for this reason.
  if (a.sx < 0) {
    a.x -= a.sx;
    a.w += a.sx;
    a.sx = 0;
  }
  if (a.sy < 0) {
    a.y -= a.sy;
    a.h += a.sy;
    a.sy = 0;
  }
  if (a.sx + a.w > pic->width) a.w = pic->width - a.sx;
  if (a.sy + a.h > pic->height) a.h = pic->height - a.sy;
  if (a.sx > pic->width || a.sy > pic->height || a.w <= 0 || a.h <= 0) return false;
  // cx1 and cy1 are inclusive: x = 630, w = 20 with cx1 = 639 leaves 10 columns. The last test is
  // needed because the shift above may have pushed the target past that edge.
  if (a.x + a.w - 1 > cx1) a.w = cx1 - a.x + 1;
  if (a.y + a.h - 1 > cy1) a.h = cy1 - a.y + 1;
  return a.w > 0 && a.h > 0;
}

inline uint32_t* surface_row(int y) { return gui_state.surface + static_cast<int64_t>(y) * row_pixels(); }

// Expects an area already cut by blit_clip. Picture rows are packed, width pixels apart, while
// surface rows follow the pitch, hence a copy per row.
void blit32(const blit_area& a, const picture* pic) {
  const uint32_t* src = reinterpret_cast<const uint32_t*>(pic->pixels);
  for (int r = 0; r < a.h; r++)
    memcpy(surface_row(a.y + r) + a.x, src + static_cast<int64_t>(a.sy + r) * pic->width + a.sx, size_t(a.w) * 4);
  mark(a.x, a.y, a.w, a.h);
}

// 8-bit blit through a 256-entry table; skip marks values left untouched.
void blit8(const blit_area& a, const picture* pic, const uint32_t* table, int skip) {
  for (int r = 0; r < a.h; r++) {
    const uint8_t* s = pic->pixels + static_cast<int64_t>(a.sy + r) * pic->width + a.sx;
    uint32_t* d = surface_row(a.y + r) + a.x;
    if (skip < 0) {
      for (int c = 0; c < a.w; c++) d[c] = table[s[c]];
    } else {
      for (int c = 0; c < a.w; c++)
        if (s[c] != skip) d[c] = table[s[c]];
    }
  }
  mark(a.x, a.y, a.w, a.h);
}

// Built on the first call and shared by later ones; a caller that wants to change an entry must
// work on a copy, as gui_blit_recolour does.
const uint32_t* grey_table() {
  static uint32_t table[256];
  static bool built = false;
  if (!built) {
    for (uint32_t v = 0; v < 256; v++) table[v] = (v << 16) | (v << 8) | v;
    built = true;
  }
  return table;
}

bool pic_is(const picture* pic, uint8_t type) { return pic && pic->type == type; }

}  // namespace

void gui_line(int x0, int y0, int x1, int y1, const uint8_t* colour) { line_walk(x0, y0, x1, y1, 1, word_of(colour)); }

void gui_line_dotted(int x0, int y0, int x1, int y1, int step, const uint8_t* colour) {
  line_walk(x0, y0, x1, y1, step, word_of(colour));
}

void gui_rect(int x, int y, int w, int h, const uint8_t* colour) { rect_walk(x, y, w, h, 1, word_of(colour)); }

void gui_rect_dotted(int x, int y, int w, int h, int step, const uint8_t* colour) {
  rect_walk(x, y, w, h, step, word_of(colour));
}

void gui_box(int x, int y, int w, int h, const uint8_t* colour) {
  if (w < 0 || h < 0) return;
  // A box is dropped whole rather than cut, and the far edges must stay below the surface size: on
  // a surface 640 wide, x = 600 takes w = 39 but not w = 40.
  if (x < 0 || y < 0 || x + w >= gui_state.surface_width || y + h >= gui_state.surface_height) return;
  if (gui_state.surface) {
    const uint32_t word = word_of(colour);
    for (int r = 0; r < h; r++) {
      uint32_t* d = surface_row(y + r) + x;
      for (int c = 0; c < w; c++) d[c] = word;
    }
  }
  mark(x, y, w, h);
}

void gui_blit(int x, int y, int w, int h, const picture* pic, int sx, int sy) {
  blit_area a{x, y, w, h, sx, sy};
  // blit_clip must come first: it turns away a null picture before the type is read.
  if (!blit_clip(a, pic) || pic->type != 2) return;
  blit32(a, pic);
}

void gui_blit_b(int x, int y, int w, int h, const picture* pic, int sx, int sy, uint32_t key) {
  blit_area a{x, y, w, h, sx, sy};
  if (!blit_clip(a, pic) || pic->type != 2) return;
  // The key's top byte is forced to FF, so 0x00FF00FF skips pixels equal to 0xFFFF00FF. A pixel of
  // the same colour with another top byte is still copied.
  const uint32_t skip = (key & 0x00FFFFFF) | 0xFF000000u;
  const uint32_t* src = reinterpret_cast<const uint32_t*>(pic->pixels);
  for (int r = 0; r < a.h; r++) {
    const uint32_t* s = src + static_cast<int64_t>(a.sy + r) * pic->width + a.sx;
    uint32_t* d = surface_row(a.y + r) + a.x;
    for (int c = 0; c < a.w; c++)
      if (s[c] != skip) d[c] = s[c];
  }
  mark(a.x, a.y, a.w, a.h);
}

void gui_blit_grey(int x, int y, int w, int h, const picture* pic, int sx, int sy) {
  blit_area a{x, y, w, h, sx, sy};
  if (!blit_clip(a, pic) || pic->type != 1) return;
  // Grey by arithmetic rather than a table, so the widening vectorises.
  for (int r = 0; r < a.h; r++) {
    const uint8_t* s = pic->pixels + static_cast<int64_t>(a.sy + r) * pic->width + a.sx;
    uint32_t* d = surface_row(a.y + r) + a.x;
    int c = 0;
#ifdef __SSE2__
    // 16 values at a time: each byte spread into B, G and R of its pixel.
    const __m128i zero = _mm_setzero_si128();
    for (; c + 16 <= a.w; c += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + c));
      const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
      const __m128i q[4] = {_mm_unpacklo_epi16(lo, zero), _mm_unpackhi_epi16(lo, zero), _mm_unpacklo_epi16(hi, zero),
                            _mm_unpackhi_epi16(hi, zero)};
      // Each lane holds one value in its low byte; the two shifts copy it into the next two bytes,
      // so 0x80 becomes 0x00808080.
      for (int k = 0; k < 4; k++) {
        const __m128i g = _mm_or_si128(_mm_or_si128(q[k], _mm_slli_epi32(q[k], 8)), _mm_slli_epi32(q[k], 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + c + 4 * k), g);
      }
    }
#endif
    // Takes what is left of the row, or all of it without SSE2: at a width of 37 the vector loop
    // does 32 pixels and this one 5.
    for (; c < a.w; c++) d[c] = uint32_t(s[c]) * 0x010101u;
  }
  mark(a.x, a.y, a.w, a.h);
}

void gui_blit_tint(int x, int y, int w, int h, const picture* pic, int sx, int sy, const uint8_t* colour) {
  blit_area a{x, y, w, h, sx, sy};
  if (!blit_clip(a, pic) || pic->type != 1) return;
  uint32_t ramp[256];
  // Scales the colour by the grey value: 0 stays black, 255 gives the full colour, and 128 with a
  // component of 200 gives 25600 / 255 = 100.
  for (uint32_t v = 0; v < 256; v++)
    ramp[v] = ((v * colour[0] / 255) << 16) | ((v * colour[1] / 255) << 8) | (v * colour[2] / 255);
  blit8(a, pic, ramp, -1);
}

void gui_blit_recolour(int x, int y, int w, int h, const picture* pic, int sx, int sy, uint8_t key, uint8_t index,
                       const uint8_t* colour) {
  blit_area a{x, y, w, h, sx, sy};
  if (!blit_clip(a, pic) || pic->type != 1) return;
  uint32_t table[256];
  memcpy(table, grey_table(), sizeof table);
  // When key and index are equal the key wins, as blit8 never looks up a skipped value.
  table[index] = word_of(colour);
  blit8(a, pic, table, key);
}

void gui_blit_grey_key(int x, int y, int w, int h, const picture* pic, int sx, int sy, uint8_t key) {
  blit_area a{x, y, w, h, sx, sy};
  if (!blit_clip(a, pic) || pic->type != 1) return;
  blit8(a, pic, grey_table(), key);
}

void gui_blit_cells(int cx, int cy, const picture* pic) {
  if (!pic) {
    log_line("NULLPIC");
    return;
  }
  // Cells are 8 pixels wide and high: origin 2 plus cell 3 starts at pixel 40. A picture of a type
  // other than 1 or 2 draws nothing.
  const int x = 8 * (gui_state.origin_x + cx), y = 8 * (gui_state.origin_y + cy);
  if (pic_is(pic, 2)) gui_blit(x, y, -1, -1, pic, 0, 0);
  else if (pic_is(pic, 1)) gui_blit_grey(x, y, -1, -1, pic, 0, 0);
}

void gui_pattern_fill(int x, int y, int w, int h, int tile) {
  if (w <= 0 || h <= 0) return;
  const bool sheet = pattern_sheet.pixels && pattern_sheet.type == 2 && pattern_sheet.height >= 16;
  // The tile's last column must exist: with a sheet 512 wide, tile 31 ends at column 511 and tile
  // 32 is refused. Without a usable sheet the tile number is not looked at.
  if (sheet && (tile < 0 || 16 * tile + 15 >= pattern_sheet.width)) return;
  if (gui_state.surface) {
    const int c0 = x < 0 ? -x : 0, r0 = y < 0 ? -y : 0;
    const int c1 = x + w > gui_state.surface_width ? gui_state.surface_width - x : w;
    const int r1 = y + h > gui_state.surface_height ? gui_state.surface_height - y : h;
    const uint32_t* src = reinterpret_cast<const uint32_t*>(pattern_sheet.pixels);
    for (int r = r0; r < r1; r++) {
      uint32_t* d = surface_row(y + r) + x;
      // The pattern is anchored to the surface, not to the rectangle: surface column 20 shows tile
      // column 4. Neighbouring fills therefore join without a seam, and the overlapping corners of
      // gui_pattern_frame agree.
      const uint32_t* s = sheet ? src + static_cast<int64_t>((y + r) & 15) * pattern_sheet.width + 16 * tile : nullptr;
      for (int c = c0; c < c1; c++) {
        const uint32_t p = s ? s[(x + c) & 15] : 0x00808080u;
        // A zero word in the sheet is a hole that leaves the surface as it was.
        if (p) d[c] = p;
      }
    }
  }
  mark(x, y, w, h);
}

void gui_pattern_frame(int x, int y, int w, int h, int tile) {
  if (w < 4 || h < 4) return;
  gui_pattern_fill(x, y, w, 4, tile);
  gui_pattern_fill(x, y + h - 4, w, 4, tile);
  gui_pattern_fill(x, y, 4, h, tile);
  gui_pattern_fill(x + w - 4, y, 4, h, tile);
}

void gui_printf(int cx, int cy, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The text goes into the cell grid and reaches the surface at the next cells_render.
  cells_vprintf(gui_state.origin_x + cx, gui_state.origin_y + cy, fmt, ap);
  va_end(ap);
}

// Writes into the picture itself, so nothing is marked. For n = 16 the arms are column 8 and row
// 8; each is tested separately because the picture may be smaller than n.
void picture8_cross(picture* pic, int n) {
  if (!pic || !pic->pixels || pic->type != 1 || n <= 0) return;
  const int h = n / 2;
  for (int i = 0; i < n; i++) {
    if (i < pic->height && h < pic->width) pic->pixels[static_cast<int64_t>(i) * pic->width + h] = 128;
    if (h < pic->height && i < pic->width) pic->pixels[static_cast<int64_t>(h) * pic->width + i] = 128;
  }
}

void gui_piccell_mark(const picture* pic) {
  for (gui_piccell* n = gui_state.cell_pictures; n; n = n->next)
    if (n->pic == pic) {
      // Good for two passes of gui_piccells_render, which counts it down; the search stops at the
      // first entry holding this picture.
      n->count = 2;
      return;
    }
}

void gui_piccells_render() {
  for (gui_piccell* n = gui_state.cell_pictures; n; n = n->next) {
    if (n->count <= 0) continue;
    // The count is spent even when the picture or the surface turns out to be missing.
    n->count--;
    const picture* p = n->pic;
    if (!p || !p->pixels || !gui_state.surface) continue;
    const int w = 8 * p->width, h = 8 * p->height;
    const uint32_t* src = reinterpret_cast<const uint32_t*>(p->pixels);
    for (int r = 0; r < h; r++)
      for (int c = 0; c < w; c++) {
        const int x = 8 * n->x + c, y = 8 * n->y + r;
        if (on_surface(x, y)) surface_row(y)[x] = src[static_cast<int64_t>(r) * w + c];
      }
  }
}

void gui_patterns_load() {
  if (pattern_sheet.pixels) return;
  // On failure the sheet is emptied, which is what sends gui_pattern_fill to its grey path; a
  // later call then tries to load again.
  if (data_read_picture("vexaline\\gui\\patterns.tga", &pattern_sheet, 0, 0) != 0 || pattern_sheet.type != 2) {
    log_line("no pattern sheet: grey fills");
    picture_free(&pattern_sheet);
    pattern_sheet = {};
  }
}
