// Size limits for pictures that come from files or from computed sizes: every
// pixel block goes through alloc_frame_zeroed, which takes a signed 32-bit
// count.
#pragma once
#include <cstdint>

// Largest width or height accepted from a file header.
constexpr int32_t PICTURE_MAX_SIDE = 16384;

// Bytes of a width x height block at bpp bytes per pixel, computed in 64 bits;
// -1 when a side is below 1 or the block would not fit a 32-bit count.
inline int64_t picture_block_bytes(int64_t width, int64_t height, int64_t bpp) {
  // Each factor is bounded before the product is taken, so it cannot wrap.
  if (width < 1 || height < 1 || bpp < 1 || width > INT32_MAX || height > INT32_MAX || bpp > 16) return -1;
  int64_t bytes = width * height * bpp;
  return bytes > INT32_MAX ? -1 : bytes;
}

// True when a picture read from a file may have this size.
inline bool picture_size_acceptable(int64_t width, int64_t height) {
  return width >= 1 && height >= 1 && width <= PICTURE_MAX_SIDE && height <= PICTURE_MAX_SIDE;
}

#include "core/memory.h"

// alloc_frame_zeroed for a width x height block at bpp bytes per pixel (the
// sources read their pictures anywhere, as they draw into frames); a size
// that does not fit is a failed allocation (logged, error_flag set) like any
// other.
template <typename T>
inline int alloc_picture_block(T** out, int64_t width, int64_t height, int64_t bpp) {
  int64_t bytes = picture_block_bytes(width, height, bpp);
  return alloc_frame_zeroed(out, bytes < 0 ? -1 : static_cast<int32_t>(bytes));
}
