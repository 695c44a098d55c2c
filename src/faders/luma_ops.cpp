// Luma copies, the luma outline and the level-table shade.
#include "faders/luma_ops.h"

#include "core/frames.h"
#include "faders/level_tables.h"
#include "picture/colour_tables.h"

namespace {

inline int32_t luma_sum(uint32_t px) { return (px & 255) + ((px >> 8) & 255) + ((px >> 16) & 255); }

int64_t frame_pixels() { return static_cast<int64_t>(frame_width) * frame_height; }

}  // namespace

void luma_over_copy(uint32_t* dst, const uint32_t* src, int32_t level) {
  const int32_t t = 765 - 3 * level;
  const int64_t n = frame_pixels();
  for (int64_t i = 0; i < n; i++)
    if (luma_sum(src[i]) > t) dst[i] = src[i];
}

void luma_under_copy(uint32_t* dst, const uint32_t* src, int32_t level) {
  const int32_t t = 765 - 3 * level;
  const int64_t n = frame_pixels();
  for (int64_t i = 0; i < n; i++)
    if (luma_sum(src[i]) < t) dst[i] = src[i];
}

void luma_outline(uint32_t* dst, const uint32_t* src, int32_t level, uint32_t colour) {
  const int32_t t = 765 - 3 * level;
  outline_run(dst, frame_width, frame_height, colour, [&](int64_t q) { return luma_sum(src[q]) > t; });
}

void luma_lut_blend(int set, uint32_t* dst, const uint32_t* src, int32_t level) {
  if (!coltab) return;
  const int32_t* rows = level_rows_of(set);
  // 6 x level + the largest sum 765 stays inside the 2304 flat entries.
  const int32_t base = 6 * (level < 0 ? 0 : level > 256 ? 256 : level);
  const int64_t n = frame_pixels();
  for (int64_t i = 0; i < n; i++) {
    const uint32_t d = dst[i];
    const uint8_t* row = coltab + (127 << 8) - rows[base + luma_sum(src[i])];
    dst[i] = (d & 0xFF000000u) | (uint32_t(row[(d >> 16) & 255]) << 16) | (uint32_t(row[(d >> 8) & 255]) << 8) |
             row[d & 255];
  }
}

