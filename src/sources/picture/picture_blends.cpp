/*
 * Mixes a stretch of one pixel buffer into another by choosing one of nine blend routines from the
 * mode number; any other mode leaves dst unchanged.
 */
#include "sources/picture/picture_blends.h"

#include <algorithm>

#include "core/frames.h"
#include "draw/frame_blends.h"
#include "faders/level_tables.h"
#include "faders/luma_ops.h"

bool picture_blend_by_band(int32_t mode) { return mode >= 0 && mode <= 9 && mode != 7; }

void picture_blend_band(int32_t mode, int slot, uint32_t* dst, uint32_t* src, int32_t level, int64_t first,
                        int64_t count, int computed) {
  const int32_t n = static_cast<int32_t>(count);
  switch (mode) {
    case 0: mmx_lerp(dst, src, level, n); break;
    case 1: mmx_blend_lut(level_mul_of(slot), dst, src, level, n); break;
    case 2: luma_lut_blend_n(slot, dst, src, level, n, computed); break;
    case 3: {
      // The whole-frame multiply steps (width / 2) x height pairs from the
      // frame's start: on odd widths it stops short of the frame's end.
      const int64_t end = int64_t(frame_width / 2) * frame_height * 2;
      // At width 641 and height 2, end is 320 * 2 * 2 = 1280 of 1282 pixels. A band that crosses
      // end is cut there and one past it is skipped, so the bands cover what the whole-frame pass
      // covers.
      if (first < end) mmx_multiply_blend_count(dst, src, level, static_cast<int32_t>(std::min(count, end - first)));
      break;
    }
    case 4: mmx_crossfade(dst, src, level, n); break;
    case 5: mmx_crossfade_add(dst, src, level, n); break;
    case 6: mmx_crossfade_dif_count(dst, src, level, n); break;
    case 8: luma_over_copy_n(dst, src, level, n); break;
    // The level runs the other way here: 255 is passed on as 0.
    case 9: luma_under_copy_n(dst, src, 255 - level, n); break;
    default: break;
  }
}
