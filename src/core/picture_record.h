// The picture record (8-bit grey or 32-bit B,G,R,A pixels, top row first):
// a plain record that core's shared records may hold; its operations are in
// picture/picture.h.
#pragma once
#include <cstdint>

struct picture {
  uint8_t type;             // 1 = 8-bit, 2 = 32-bit
  int32_t width;
  int32_t height;
  uint8_t* pixels;          // packed rows, top row first; null = no pixels
  uint8_t* palette_planes;  // 768 bytes: 256 B, 256 G, 256 R (colour-mapped TGA only)
  uint8_t* palette_rgb;     // 768 bytes: 256 x R,G,B (colour-mapped TGA only)
  uint8_t alpha;            // 2 when the fourth bytes came from a 32-bit TGA on disk
};
