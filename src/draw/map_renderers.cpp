/*
 * Fills the work frame or a 256 x 256 buffer by table lookup: the two maps fix which texel a pixel
 * takes, and the two offsets slide the texture under them, so the picture moves without rebuilding
 * the maps.
 */
#include "draw/map_renderers.h"

#include "core/frames.h"

namespace {

inline uint32_t texel(const uint8_t* column_map, const uint8_t* row_map, const uint32_t* texture, int64_t i,
                      uint32_t a, uint32_t b) {
  // Map byte 200 with offset 100 gives 300 % 255 = 45. The result never reaches 255, so the last
  // column and row of the texture are not read.
  uint32_t u = (column_map[i] + a) % 255, v = (row_map[i] + b) % 255;
  return texture[v * 256 + u];
}

}  // namespace

void map2_render(const uint8_t* column_map, const uint8_t* row_map, const uint32_t* texture, uint8_t column_offset,
                 uint8_t row_offset) {
  uint32_t* out = frame_work;
  int64_t n = int64_t(frame_width) * frame_height;
  for (int64_t i = 0; i < n; i++) out[i] = texel(column_map, row_map, texture, i, column_offset, row_offset);
}

void map2_render256(uint32_t* dest, const uint8_t* column_map, const uint8_t* row_map, const uint32_t* texture,
                    uint8_t column_offset, uint8_t row_offset) {
  for (int64_t i = 0; i < 256 * 256; i++) dest[i] = texel(column_map, row_map, texture, i, column_offset, row_offset);
}

void map2_render_keyed(const uint8_t* column_map, const uint8_t* row_map, const uint32_t* texture,
                       uint8_t column_offset, uint8_t row_offset) {
  uint32_t* out = frame_work;
  int64_t n = int64_t(frame_width) * frame_height;
  for (int64_t i = 0; i < n; i++) {
    uint32_t t = texel(column_map, row_map, texture, i, column_offset, row_offset);
    // The whole word is tested, so a black texel with a nonzero fourth byte is still written.
    if (t) out[i] = t;
  }
}
