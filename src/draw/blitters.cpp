/*
 * Combines a rectangle of a picture into a frame, row by row. Each blitter passes its pixel rule
 * as a lambda to blit_rows, which clips once through clip_rect and calls the rule only with spans
 * inside both the frame and the picture, so the rules need no bounds checks. Rules built on
 * per_channel_keep_a preserve the frame's fourth byte; the others overwrite the whole word. The
 * table-based rules read coltab as rows of 256 bytes.
 */
#include "draw/blitters.h"

#include <algorithm>
#include <cstring>

#include "core/frames.h"
#include "core/simd_lanes.h"
#include "picture/colour_tables.h"

namespace {

// Destination x, y, the size, and source sx, sy. The fields are 64-bit so that sums such as x + w
// cannot overflow for extreme 32-bit arguments.
struct blit_rect {
  int64_t x, y, w, h, sx, sy;
};

// The common clipping rule; false when nothing is left to draw.
bool clip_rect(int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx, int32_t sy,
               blit_rect& r) {
  if (!pic || !pic->pixels) return false;
  r = {x, y, w, h, sx, sy};
  // The -1 sizes must be resolved first, because the shifts below change w and h.
  if (r.w == -1) r.w = pic->width;
  if (r.h == -1) r.h = pic->height;
  // A negative source position moves the destination instead, so nothing
  // before the picture's first pixel is read.
  if (r.sx < 0) r.x -= r.sx, r.w += r.sx, r.sx = 0;
  // With sy -5, y 10 and h 20 this leaves sy 0, y 15 and h 15.
  if (r.sy < 0) r.y -= r.sy, r.h += r.sy, r.sy = 0;
  if (r.x + r.w < 0 || r.x >= frame_width || r.y + r.h < 0 || r.y >= frame_height || r.w <= 0 || r.h <= 0)
    return false;
  // Skips the source columns hidden left of the frame: x -3, w 10, sx 2 becomes x 0, w 7, sx 5. x
  // is zeroed last because the other two steps use it.
  if (r.x < 0) r.sx -= r.x, r.w += r.x, r.x = 0;
  if (r.y < 0) r.sy -= r.y, r.h += r.y, r.y = 0;
  // A picture 100 wide read from sx 90 with w 20 leaves w 10. A start at or past the edge makes w
  // zero or negative, which the test below rejects.
  if (r.sx + r.w > pic->width) r.w = pic->width - r.sx;
  if (r.sy + r.h > pic->height) r.h = pic->height - r.sy;
  if (r.sx > pic->width || r.sy > pic->height || r.w <= 0 || r.h <= 0) return false;
  if (r.x + r.w > frame_width) r.w = frame_width - r.x;
  if (r.y + r.h > frame_height) r.h = frame_height - r.y;
  return r.w > 0 && r.h > 0;
}

// Clips, then calls row(destination row, source row, width) for each row;
// Src is uint32_t for 32-bit pictures and uint8_t for 8-bit ones.
template <typename Src, typename Row>
void blit_rows(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
               int32_t sy, Row row) {
  blit_rect r;
  // A null frame, a null picture or one without pixels draws nothing.
  if (!dst || !clip_rect(x, y, w, h, pic, sx, sy, r)) return;
  const Src* src = reinterpret_cast<const Src*>(pic->pixels);
  // Rows are packed without padding: the frame advances by frame_width pixels and the picture by
  // its own width, so dst must be laid out for the current frame size.
  for (int64_t j = 0; j < r.h; j++)
    row(dst + (r.y + j) * frame_width + r.x, src + (r.sy + j) * pic->width + r.sx, r.w);
}

// Rebuilds a pixel from per-channel results, keeping the old fourth byte.
template <typename F>
inline uint32_t per_channel_keep_a(uint32_t d, F f) {
  // f receives the old channel value and its index, 0 blue, 1 green, 2 red, so 8 * index is the
  // matching source shift. It must return 0 to 255, or the result spills into the next channel.
  return (d & 0xFF000000u) | (uint32_t(f(d >> 16 & 255, 2)) << 16) | (uint32_t(f(d >> 8 & 255, 1)) << 8) |
         uint32_t(f(d & 255, 0));
}

// Repeats the grey byte in three channels, 0x7F giving 0x007F7F7F; the fourth byte is 0.
inline uint32_t grey_word(uint32_t v) { return v * 0x010101u; }

}  // namespace

void blit_copy(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx, int32_t sy) {
  // The fourth byte is copied as well, and memmove keeps a row correct if its source and
  // destination overlap.
  blit_rows<uint32_t>(dst, x, y, w, h, pic, sx, sy,
                      [](uint32_t* d, const uint32_t* s, int64_t n) { std::memmove(d, s, size_t(n) * 4); });
}

void blit_add(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx, int32_t sy) {
  blit_rows<uint32_t>(dst, x, y, w, h, pic, sx, sy, [](uint32_t* d, const uint32_t* s, int64_t n) {
    // A saturating byte add with the source's fourth byte masked off keeps
    // the frame's own.
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    int64_t i = 0;
    for (; i + 4 <= n; i += 4)
      simd::store16(d + i, _mm_adds_epu8(simd::load16(d + i), _mm_and_si128(simd::load16(s + i), rgb)));
    // The last one to three pixels get the same saturating sum one at a time, so nothing past the
    // row is touched.
    for (; i < n; i++) {
      uint32_t sp = s[i];
      d[i] = per_channel_keep_a(d[i], [&](uint32_t c, int k) { return std::min(255u, c + (sp >> (8 * k) & 255)); });
    }
  });
}

void blit_add_level(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
                    int32_t sy, int32_t level) {
  // Only the low byte counts, so 256 acts as 0. Level 255 is slightly below full: a source byte of
  // 200 adds 199.
  uint32_t l = uint32_t(level) & 255;
  blit_rows<uint32_t>(dst, x, y, w, h, pic, sx, sy, [&](uint32_t* d, const uint32_t* s, int64_t n) {
    // Each byte times the level fits a 16-bit lane; shifted down it is at
    // most 254, so the pack never clips.
    const __m128i z = _mm_setzero_si128(), lv = _mm_set1_epi16(int16_t(l)), rgb = _mm_set1_epi32(0x00FFFFFF);
    int64_t i = 0;
    for (; i + 4 <= n; i += 4) {
      __m128i sp = simd::load16(s + i);
      __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(sp, z), lv), 8);
      __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(sp, z), lv), 8);
      __m128i add = _mm_and_si128(_mm_packus_epi16(lo, hi), rgb);
      simd::store16(d + i, _mm_adds_epu8(simd::load16(d + i), add));
    }
    for (; i < n; i++) {
      uint32_t sp = s[i];
      d[i] = per_channel_keep_a(
          d[i], [&](uint32_t c, int k) { return std::min(255u, c + (((sp >> (8 * k)) & 255) * l >> 8)); });
    }
  });
}

void blit_coltab(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
                 int32_t sy) {
  blit_rows<uint32_t>(dst, x, y, w, h, pic, sx, sy, [](uint32_t* d, const uint32_t* s, int64_t n) {
    // The source byte picks the table row and the frame byte the column: source 2 over frame 10
    // reads coltab[522].
    for (int64_t i = 0; i < n; i++) {
      uint32_t sp = s[i];
      d[i] = per_channel_keep_a(d[i], [&](uint32_t c, int k) { return coltab[((sp >> (8 * k)) & 255) * 256 + c]; });
    }
  });
}

void blit_add_fold(int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx, int32_t sy) {
  blit_rows<uint32_t>(frame_work, x, y, w, h, pic, sx, sy, [](uint32_t* d, const uint32_t* s, int64_t n) {
    for (int64_t i = 0; i < n; i++) {
      uint32_t sp = s[i];
      d[i] = per_channel_keep_a(d[i], [&](uint32_t c, int k) {
        uint32_t v = c + ((sp >> (8 * k)) & 255);
        // Sums past 255 fold back down instead of saturating: 200 + 100 = 300 gives 211, and the
        // largest sum, 510, gives 1.
        return v <= 255 ? v : 511 - v;
      });
    }
  });
}

void blit_key(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx, int32_t sy,
              uint32_t key) {
  // A source pixel whose fourth byte is not 255 never matches, even when its colour equals the
  // key's, and is copied.
  uint32_t k = key | 0xFF000000u;
  blit_rows<uint32_t>(dst, x, y, w, h, pic, sx, sy, [&](uint32_t* d, const uint32_t* s, int64_t n) {
    for (int64_t i = 0; i < n; i++)
      if (s[i] != k) d[i] = s[i];
  });
}

void blit_grey(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx, int32_t sy) {
  blit_rows<uint8_t>(dst, x, y, w, h, pic, sx, sy, [](uint32_t* d, const uint8_t* s, int64_t n) {
    for (int64_t i = 0; i < n; i++) d[i] = grey_word(s[i]);
  });
}

void blit_grey_key(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
                   int32_t sy, int32_t key) {
  // Only the low byte is compared, so a key of -1 skips grey 255.
  uint8_t k = uint8_t(key);
  blit_rows<uint8_t>(dst, x, y, w, h, pic, sx, sy, [&](uint32_t* d, const uint8_t* s, int64_t n) {
    for (int64_t i = 0; i < n; i++)
      if (s[i] != k) d[i] = grey_word(s[i]);
  });
}

void blit_grey_lut(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
                   int32_t sy, int32_t level) {
  // Full level replaces the frame's pixels outright, fourth byte included, instead of weighting
  // them.
  if (level == 255) {
    blit_grey(dst, x, y, w, h, pic, sx, sy);
    return;
  }
  // Rows level / 2 and 127 - level / 2 must both be weight rows.
  int32_t l = std::clamp(level, 0, 255) / 2;
  // The two row numbers sum to 127: level 100 gives l 50, so the frame uses row 77 and the picture
  // row 50.
  const uint8_t* keep = coltab + (127 - l) * 256;
  const uint8_t* add = coltab + l * 256;
  blit_rows<uint8_t>(dst, x, y, w, h, pic, sx, sy, [&](uint32_t* d, const uint8_t* s, int64_t n) {
    for (int64_t i = 0; i < n; i++) {
      uint32_t v = add[s[i]];
      // The mask keeps each sum within its own channel.
      d[i] = per_channel_keep_a(d[i], [&](uint32_t c, int) { return (keep[c] + v) & 255; });
    }
  });
}

void blit8_add_tinted(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
                      int32_t sy, int32_t level, const uint8_t* rgb) {
  uint32_t l = uint32_t(level) & 255;
  // Channel k (0 B, 1 G, 2 R) takes the colour's blue, green or red.
  uint32_t tint[3] = {255, 255, 255};
  if (rgb) tint[0] = rgb[2], tint[1] = rgb[1], tint[2] = rgb[0];
  bool tinted = rgb != nullptr;
  blit_rows<uint8_t>(dst, x, y, w, h, pic, sx, sy, [&](uint32_t* d, const uint8_t* s, int64_t n) {
    for (int64_t i = 0; i < n; i++) {
      // Level is applied before tint, each step rounding down: grey 200 at level 128 gives 100,
      // and a tint of 128 then gives 50.
      uint32_t u = (s[i] * l) >> 8;
      d[i] = per_channel_keep_a(d[i], [&](uint32_t c, int k) {
        return std::min(255u, c + (tinted ? u * tint[k] / 255 : u));
      });
    }
  });
}

void blit8_colourize(uint32_t* dst, int32_t x, int32_t y, int32_t w, int32_t h, const picture* pic, int32_t sx,
                     int32_t sy, const uint8_t* rgb) {
  uint32_t table[256];
  // The products are worked out once per grey value, not per pixel: grey 200 with a red of 128
  // gives 100. rgb is read before clipping, so it must point to three bytes even when nothing is
  // drawn.
  for (uint32_t i = 0; i < 256; i++) table[i] = (i * rgb[0] / 255) << 16 | (i * rgb[1] / 255) << 8 | (i * rgb[2] / 255);
  blit_rows<uint8_t>(dst, x, y, w, h, pic, sx, sy, [&](uint32_t* d, const uint8_t* s, int64_t n) {
    for (int64_t i = 0; i < n; i++) d[i] = table[s[i]];
  });
}
