// ANAGLYPH: the frame in grey, each pixel spreading its grey sideways, into
// the blue bytes on its left and the red bytes on its right, over a distance
// that grows with its brightness; later pixels of a row win.
//
// The literal spread writes up to 640 bytes per pixel; here each byte
// takes its last writer directly. A blue byte q is written by the pixels
// x >= q whose left end reaches q, the last of them being the largest such
// x: sweeping q from the right, candidates enter in falling x, and one that
// no longer reaches stays out for good, so a queue serves. A red byte q is
// written by the pixels x < q whose right end lies past q; sweeping q from
// the left the newest candidate is the largest x, and a stack serves.
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

struct row_scratch {
  std::vector<int> grey, left, right, line;
  void size(int w) {
    grey.resize(size_t(w)), left.resize(size_t(w)), right.resize(size_t(w)), line.resize(size_t(w) + 1);
  }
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
  thread_local row_scratch scratch;
  scratch.size(w);
  // Plain pointers: every use of a thread-local goes through its wrapper.
  int* const gv = scratch.grey.data();
  int* const lo = scratch.left.data();
  int* const hi = scratch.right.data();
  int* const line = scratch.line.data();
  for (int y = 0; y < h; y++) {
    const uint32_t* in = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    for (int x = 0; x < w; x++) {
      const uint32_t p = in[x];
      const int g = grey ? grey[size_t(y) * w + x] : int(((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)) / 3);
      const int64_t d = int64_t(level) * g / 255;
      gv[x] = g;
      lo[x] = x - d <= 0 ? 0 : int(x - d);
      hi[x] = x + d > w - 1 ? w - 1 : int(x + d);
    }
    auto writes = [&](int x) { return lo[x] != hi[x]; };
    // Blue over left .. min(x, right - 1): x enters at min(x, right - 1).
    int head = 0, tail = 0;
    for (int q = w - 1; q >= 0; q--) {
      if (q == w - 2 && writes(w - 1)) line[tail++] = w - 1;  // the last pixel stops left of itself
      if (q < w - 1 && writes(q)) line[tail++] = q;
      while (head < tail && lo[line[head]] > q) head++;
      if (head < tail) out[q] |= uint32_t(gv[line[head]]);
    }
    // Red over x + 1 .. right - 1.
    int top = 0;
    for (int q = 1; q < w; q++) {
      const int x = q - 1;
      if (writes(x) && hi[x] - 1 >= q) line[top++] = x;
      while (top > 0 && hi[line[top - 1]] - 1 < q) top--;
      if (top > 0) out[q] |= uint32_t(gv[line[top - 1]]) << 16;
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}
