// Checks shared by the picture decoder fuzz targets: a decoded picture holds
// every byte its size claims; a refused one holds none.
#pragma once
#include <cstdint>
#include <cstdlib>

#include "core/log.h"
#include "picture/picture.h"

namespace picture_fuzz {

inline volatile uint32_t sink;

inline void quiet_log() {
  // The log keeps every entry for the run; fuzzing makes millions of them.
  static bool quiet = (log_set_stderr(false), log_stopped = 1, true);
  (void)quiet;
}

// Reads every pixel (and palette) byte of a decoded picture, or traps when a
// refused decode left pixels behind; then releases the record's blocks.
inline void check_and_free(picture* pic, bool decoded) {
  if (decoded) {
    const int64_t bytes = static_cast<int64_t>(pic->width) * pic->height * (pic->type == 2 ? 4 : 1);
    uint32_t sum = 0;
    for (int64_t k = 0; k < bytes; k++) sum += pic->pixels[k];
    if (pic->palette_rgb) sum += pic->palette_rgb[767] + pic->palette_planes[767];
    sink = sum;
  } else if (pic->pixels) {
    __builtin_trap();
  }
  free(pic->pixels);
  free(pic->palette_planes);
  free(pic->palette_rgb);
  *pic = picture{};
}

}  // namespace picture_fuzz
