/*
 * Precomputes where each output pixel fetches its source, so that the trigonometry and divisions
 * are done once and not on every frame. The zoom and displacement tables follow the global frame
 * size and hold byte offsets, while the twirl and lens tables take their size as arguments and
 * hold pixel indexes, so the two kinds are not interchangeable. The zoom, twirl and lens builders
 * write into tables that must be allocated beforehand. Two functions differ: one zooms a frame
 * directly, the other ranks font glyphs by brightness.
 */
#include "draw/offset_warps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/memory.h"

int32_t* pfx_zoom_maps[PFX_MAP_COUNT];
int32_t* pfx_twirl_maps[PFX_MAP_COUNT];
int32_t* pfx_lens_maps[PFX_MAP_COUNT];
pfx_mosaic_font pfx_mosaic_fonts[PFX_MOSAIC_FONT_MAX];
picture pfx_offset_pictures[PFX_OFFSET_PAIR_MAX][2];

namespace {

// Returns null for a bad index as well as for an unallocated table, so the builders need a single
// test for both.
int32_t* map_at(int32_t** maps, int32_t index) {
  return index >= 0 && index < PFX_MAP_COUNT ? maps[index] : nullptr;
}

}  // namespace

void zoom_map_build(int32_t index, int32_t margin) {
  int32_t* map = map_at(pfx_zoom_maps, index);
  int64_t w = frame_width, h = frame_height, a = margin;
  if (!map || w <= 0 || h <= 0) return;
  // Steps are 16.16 source pixels per output pixel. At 640 x 480 with margin 64, cs is 512 * 65536
  // / 640 = 52428 and the top margin scales to 48 rows, so output pixel (0, 0) stores 4 * (48 *
  // 640 + 64) = 123136.
  int64_t cs = ((w - 2 * a) * 65536) / w;
  int64_t rs = ((h - (2 * a * h) / w) * 65536) / h;
  int64_t row0 = ((a * h) / w) * 65536;
  for (int64_t y = 0; y < h; y++) {
    int64_t row = (row0 + y * rs) >> 16;
    for (int64_t x = 0; x < w; x++) map[y * w + x] = int32_t(4 * (row * w + ((a * 65536 + x * cs) >> 16)));
  }
}

void zoom_rect_to_frame(uint32_t** frame, int32_t slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (slot < 0 || slot >= SLOT_COUNT || !frame || !*frame || !slot_spare_frame[slot]) return;
  int64_t w = frame_width, h = frame_height;
  if (w <= 0 || h <= 0) return;
  const uint32_t* src = *frame;
  uint32_t* out = slot_spare_frame[slot];
  // The extra 65536 counts the far row and column as part of the rectangle: x0 = 0, x1 = 639 on a
  // 640 wide frame gives a step of exactly 65536, a one-to-one copy.
  int64_t rs = (int64_t(y1) * 65536 - int64_t(y0) * 65536 + 65536) / h;
  int64_t cs = (int64_t(x1) * 65536 - int64_t(x0) * 65536 + 65536) / w;
  for (int64_t y = 0; y < h; y++) {
    // Source rows and columns stay inside the frame whatever rectangle is given.
    int64_t sy = std::clamp<int64_t>((int64_t(y0) * 65536 + y * rs) >> 16, 0, h - 1);
    for (int64_t x = 0; x < w; x++) {
      int64_t sx = std::clamp<int64_t>((int64_t(x0) * 65536 + x * cs) >> 16, 0, w - 1);
      out[y * w + x] = src[sy * w + sx];
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

void twirl_map_build(int32_t index, int32_t w, int32_t h, float strength, int32_t y0, int32_t y1) {
  int32_t* map = map_at(pfx_twirl_maps, index);
  if (!map || w <= 0 || h <= 0) return;
  y0 = std::max(y0, 0);
  // An entry depends only on its own position and the arguments, so separate row ranges can be
  // built in any order.
  y1 = y1 < 0 ? h : std::min(y1, h);
  int32_t cx = w / 2, cy = h / 2;
  double radius = cx, s = 4.0 * double(strength);
  int64_t centre = int64_t(cy) * w + cx;
  for (int32_t y = y0; y < y1; y++) {
    for (int32_t x = 0; x < w; x++) {
      int32_t dx = cx - x, dy = cy - y;
      double d = std::sqrt(double(float(dx) * float(dx) + float(dy * dy)));
      int64_t own = int64_t(y) * w + x;
      // Beyond the circle of radius w / 2 a pixel maps to itself.
      if (d > radius || radius <= 0.0) {
        map[own] = int32_t(own);
        continue;
      }
      // t falls from 1 at the centre to 0 at the rim, and squaring it lets the twist fade out
      // smoothly there. With strength 0.5, s is 2 and a pixel halfway out turns by 2 * 0.25 = 0.5
      // radians.
      double t = 1.0 - d / radius;
      double angle = -(s * t * t);
      double sn = std::sin(angle), cs = std::cos(angle);
      int64_t row = int64_t(dx * sn + dy * cs);
      int64_t col = int64_t(dx * cs - dy * sn);
      // (dx, dy) points from the pixel to the centre, so the turned vector is subtracted from the
      // centre; at angle 0 this gives back own. Nothing is clamped: the index stays inside because
      // the vector is no longer than cx, which relies on the map being square.
      map[own] = int32_t(centre - (row * w + col));
    }
  }
}

void lens_map_build(int32_t index, int32_t w, int32_t h, float strength, int32_t y0, int32_t y1) {
  int32_t* map = map_at(pfx_lens_maps, index);
  if (!map || w <= 0 || h <= 0) return;
  y0 = std::max(y0, 0);
  y1 = y1 < 0 ? h : std::min(y1, h);
  int32_t cx = w / 2, cy = h / 2;
  float first = 0.25f * float(w) * float(w);
  // Roughly the distance from the centre to a corner: 181 for a 256 x 256 map.
  int32_t d_full = int32_t(std::sqrt(double(first + float((h * (h / 2)) / 2))));
  double k = 4.0 * double(strength);
  int64_t q = int64_t(cx) * cx + int64_t((w / 2) / 2) * ((w / 2) / 2);
  for (int32_t y = y0; y < y1; y++) {
    for (int32_t x = 0; x < w; x++) {
      int32_t e = cx - x, u = cy - y;
      int32_t f = int32_t(std::sqrt(double(float(e) * float(e) + float(u * u))));
      int64_t own = int64_t(y) * w + x;
      if (f > cx || d_full <= 0) {
        map[own] = int32_t(own);
        continue;
      }
      // Slightly negative near the rim of very small maps (w = h = 2 gives 1 - 2 at the corner),
      // hence the max before the square root.
      double under = double(q - int64_t(u) * u - int64_t(e) * e);
      // A larger denominator pulls the source towards the centre, which magnifies. For a 256 x 256
      // map with strength 0.25, the pixel at x = 64 on the middle row has f = 64 and denom = 128 *
      // 117 / 181 + 129 = 211.7, so g is 0.60 and it reads column 128 - 38 = 90.
      double denom = std::sqrt(std::max(under, 0.0)) * k * double(d_full - f) / double(d_full) + (1.0 + cx);
      // A negative strength can bring the denominator to or through zero: it
      // is held at 1 there, and the source point is kept inside the map.
      if (!(denom >= 1.0)) denom = 1.0;
      double g = double(cx) / denom;
      int64_t sx = std::clamp<int64_t>(cx - int64_t(e * g), 0, w - 1);
      int64_t sy = std::clamp<int64_t>(cy - int64_t(u * g), 0, h - 1);
      map[own] = int32_t(sy * w + sx);
    }
  }
}

// Inverts the glyphs' mean byte values into a table from brightness to glyph: means are collected
// in t, gaps take the glyph below them, then the range least..most is stretched over 0..255.
void font_brightness_table(int32_t font_index, int32_t glyph_count, int32_t glyph_width, int32_t glyph_height) {
  if (font_index < 0 || font_index >= PFX_MOSAIC_FONT_MAX) return;
  pfx_mosaic_font& font = pfx_mosaic_fonts[font_index];
  font.glyph_width = glyph_width;
  font.glyph_height = glyph_height;
  int64_t bytes = int64_t(glyph_width >> 3) * glyph_height;
  // Glyphs narrower than 8 pixels (or without rows) have no bytes to average.
  if (bytes <= 0 || !font.glyphs) {
    std::memset(font.brightness, 0, sizeof font.brightness);
    return;
  }
  uint8_t t[256] = {};
  int32_t most = 0, least = 255;
  for (int32_t k = 0; k < glyph_count; k++) {
    const uint8_t* g = font.glyphs + k * bytes;
    int64_t sum = 0;
    // The mean is over packed byte values, not set bits: 0x80 weighs 128 and 0x01 weighs 1.
    for (int64_t i = 0; i < bytes; i++) sum += g[i];
    int32_t a = int32_t(sum / bytes);
    // The first glyph with a given mean keeps the entry. Zero also marks an empty entry, so a
    // later glyph of the same mean replaces glyph 0.
    if (t[a] == 0) t[a] = uint8_t(k);
    most = std::max(most, a);
    // Blank glyphs are left out of the minimum, so the stretch below starts at the dimmest glyph
    // that has ink.
    if (a < least && a != 0) least = a;
  }
  // A font without a bright glyph draws with glyph 0 only.
  if (most == 0) {
    std::memset(font.brightness, 0, sizeof font.brightness);
    return;
  }
  {
    uint8_t last = 0;
    for (int32_t i = 0; i < most; i++) {
      if (t[i])
        last = t[i];
      else
        t[i] = last;
    }
  }
  // With least 20 and most 200, brightness 128 looks up t[20 + 90] = t[110]; 0 and 255 land on
  // t[20] and t[200].
  for (int32_t i = 0; i < 256; i++) font.brightness[i] = t[least + (i * (most - least)) / 255];
}

void offset_map_build(int32_t pair, int32_t* out, int32_t amount, uint8_t smooth, int32_t y0, int32_t y1) {
  if (pair < 0 || pair >= PFX_OFFSET_PAIR_MAX || !out) return;
  const picture& px = pfx_offset_pictures[pair][0];
  const picture& py = pfx_offset_pictures[pair][1];
  int64_t w = frame_width, h = frame_height, b = amount;
  // The pictures may be larger than the frame; their top left part is used, with rows stepped by
  // each picture's own width.
  if (!px.pixels || !py.pixels || px.width < w || px.height < h || py.width < w || py.height < h) return;
  // Map value (or sum of 17) to target column or row, looked up instead of
  // divided for every pixel.
  std::vector<int32_t> col_of_sum(4336), row_of_sum(4336), col_of(256), row_of(256);
  // 4335 is 17 * 255, the largest sum of taps. At width 640 a flat area of value 128 sums to 2176
  // and gives column 320, the same as the unsmoothed lookup of 128.
  for (int64_t s = 0; s <= 4335; s++) col_of_sum[s] = int32_t(s * (w - 1) / 4335), row_of_sum[s] = int32_t(s * (h - 1) / 4335);
  for (int64_t v = 0; v < 256; v++) col_of[v] = int32_t(v * (w - 1) / 255), row_of[v] = int32_t(v * (h - 1) / 255);
  // The 17 taps: five across the pixel's row, three across each row next to
  // it, three every second pixel two rows away.
  auto taps = [](const uint8_t* const* r, int64_t x) {
    return int32_t(r[2][x - 2]) + r[2][x - 1] + r[2][x] + r[2][x + 1] + r[2][x + 2] + r[1][x - 1] + r[1][x] +
           r[1][x + 1] + r[3][x - 1] + r[3][x] + r[3][x + 1] + r[0][x - 2] + r[0][x] + r[0][x + 2] + r[4][x - 2] +
           r[4][x] + r[4][x + 2];
  };
  const int64_t last = y1 < 0 || y1 > h ? h : y1;
  for (int64_t y = std::max<int64_t>(y0, 0); y < last; y++) {
    // The taps reach two pixels each way, so the outer two rows and columns use the pixel's own
    // map value even when smoothing.
    const bool inner_row = smooth && y >= 2 && y <= h - 3;
    const uint8_t* rx[5] = {};
    const uint8_t* ry[5] = {};
    for (int k = 0; k < 5; k++) {
      const int64_t yy = std::clamp<int64_t>(y + k - 2, 0, h - 1);
      rx[k] = px.pixels + yy * px.width;
      ry[k] = py.pixels + yy * py.width;
    }
    // Rows are placed by their absolute y, so a partial build still takes the start of the whole
    // table.
    int32_t* o = out + y * w;
    // Amount 0 leaves each pixel at its own place. With amount 128, x = 100 and a target column of
    // 300, the stored column is 100 + 128 * 200 / 255 = 200.
    for (int64_t x = 0; x < w; x++) {
      int64_t mx, my;
      if (inner_row && x >= 2 && x <= w - 3) {
        mx = col_of_sum[size_t(taps(rx, x))];
        my = row_of_sum[size_t(taps(ry, x))];
      } else {
        mx = col_of[rx[2][x]];
        my = row_of[ry[2][x]];
      }
      // At full strength the target itself; otherwise the level's share of
      // the way there.
      if (b == 255)
        o[x] = int32_t(4 * (mx + w * my));
      else
        o[x] = int32_t(4 * ((x + b * (mx - x) / 255) + w * (y + (b * my - b * y) / 255)));
    }
  }
}
