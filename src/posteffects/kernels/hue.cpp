// HUE: each channel blended from one channel of the input to the next
// through two complementary weight rows of the colour table.
#include "core/frames.h"
#include "picture/colour_tables.h"
#include "posteffects/kernels/kernels.h"

void hue_rotate(uint32_t* pixels, uint32_t level, int32_t count) {
  if (!pixels || !coltab || level >= 384) return;
  const int64_t n = count == -1 ? int64_t(frame_width) * frame_height : count;
  const uint32_t third = level / 128, t = level % 128;
  const uint8_t* own = coltab + (127 - t) * 256;
  const uint8_t* next = coltab + t * 256;
  // Shifts of the channel each output channel reads, its own weight first:
  // first third R<-(R,G), G<-(G,B), B<-(B,R); each third turns that one step.
  static const int src_of[3][3][2] = {
      // blue        green       red          (bit shifts of B=0, G=8, R=16)
      {{0, 16}, {8, 0}, {16, 8}},
      {{16, 8}, {0, 16}, {8, 0}},
      {{8, 0}, {16, 8}, {0, 16}},
  };
  const auto& s = src_of[third];
  for (int64_t i = 0; i < n; i++) {
    const uint32_t p = pixels[i];
    const uint32_t b = uint8_t(own[p >> s[0][0] & 255] + next[p >> s[0][1] & 255]);
    const uint32_t g = uint8_t(own[p >> s[1][0] & 255] + next[p >> s[1][1] & 255]);
    const uint32_t r = uint8_t(own[p >> s[2][0] & 255] + next[p >> s[2][1] & 255]);
    pixels[i] = (p & 0xFF000000u) | r << 16 | g << 8 | b;
  }
}
