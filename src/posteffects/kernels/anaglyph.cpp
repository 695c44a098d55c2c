// ANAGLYPH: the frame in grey, each pixel spreading its grey sideways, into
// the blue bytes on its left and the red bytes on its right, over a distance
// that grows with its brightness; later pixels of a row win.
//
// The literal spread writes up to 640 bytes per pixel; here each row is swept
// once from the right, every byte taking its last writer (the first met
// going backwards), with a "next free position" chain per colour so each
// byte is written once.
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

// Positions of one row not yet written, found leftwards from any position:
// a union-find over indices q + 1, index 0 standing for "none" (-1).
struct free_positions {
  std::vector<int> parent;
  void reset(int w) {
    parent.resize(size_t(w) + 1);
    for (int i = 0; i <= w; i++) parent[size_t(i)] = i;
  }
  // The rightmost free position <= q, or -1.
  int find(int q) {
    int i = q + 1;
    while (parent[size_t(i)] != i) {
      parent[size_t(i)] = parent[size_t(parent[size_t(i)])];
      i = parent[size_t(i)];
    }
    return i - 1;
  }
  void take(int q) { parent[size_t(q) + 1] = q; }
};

}  // namespace

void anaglyph_kernel(uint32_t** frame, uint8_t slot, int level) {
  if (!frame || !*frame || slot >= SLOT_COUNT || !slot_spare_frame[slot] || slot_spare_frame[slot] == *frame) return;
  const int w = frame_width, h = frame_height;
  if (level < 0) level = 0;  // a negative level spreads nothing
  const uint32_t* s = *frame;
  int32_t* grey = reinterpret_cast<int32_t*>(slot_spare_frame2[slot]);
  uint32_t* t = slot_spare_frame[slot];
  if (grey == reinterpret_cast<int32_t*>(t) || grey == reinterpret_cast<const int32_t*>(s)) grey = nullptr;
  if (grey)
    for (int64_t i = 0; i < int64_t(w) * h; i++) grey[i] = int32_t(((s[i] & 255) + (s[i] >> 8 & 255) + (s[i] >> 16 & 255)) / 3);
  std::memset(t, 0, size_t(w) * h * 4);
  thread_local free_positions blue, red;
  for (int y = 0; y < h; y++) {
    const uint32_t* in = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    blue.reset(w);
    red.reset(w);
    for (int x = w - 1; x >= 0; x--) {
      const uint32_t p = in[x];
      const int g = grey ? grey[size_t(y) * w + x] : int(((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)) / 3);
      const int64_t d = int64_t(level) * g / 255;
      const int left = x - d <= 0 ? 0 : int(x - d);
      const int right = x + d > w - 1 ? w - 1 : int(x + d);
      if (left == right) continue;
      // blue over left .. min(x, right - 1), red over x + 1 .. right - 1
      for (int q = blue.find(x < right - 1 ? x : right - 1); q >= left; q = blue.find(q)) {
        out[q] |= uint32_t(g);
        blue.take(q);
      }
      for (int q = red.find(right - 1); q > x; q = red.find(q)) {
        out[q] |= uint32_t(g) << 16;
        red.take(q);
      }
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}
