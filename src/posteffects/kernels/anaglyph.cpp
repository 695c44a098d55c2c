// ANAGLYPH: the frame in grey, each pixel spreading its grey sideways, into
// the blue bytes on its left and the red bytes on its right, over a distance
// that grows with its brightness; later pixels of a row win.
//
// The literal spread writes up to 640 bytes per pixel; here each byte
// takes its last writer directly. A blue byte q is written by the pixels
// x >= q whose left end reaches q, the last of them being the largest such
// x. Every pixel that reaches q or further left (whatever its x) is listed
// at its left end; the largest x listed at or left of q is then the last
// writer when it lies at or right of q, and no pixel writes q otherwise: one
// running maximum, no branch. The row's last pixel stops left of itself. A
// red byte q is written by the pixels x < q whose right end lies past q;
// sweeping q from the left the newest candidate is the largest x, and a stack
// serves.
#include <vector>

#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

struct row_scratch {
  std::vector<int> grey, left, right, line, last, blue;
  void size(int w) {
    grey.resize(size_t(w)), left.resize(size_t(w)), right.resize(size_t(w)), line.resize(size_t(w) + 1);
    last.resize(size_t(w) + 1), blue.resize(size_t(w));
  }
};

}  // namespace

void anaglyph_kernel(uint32_t** frame, uint8_t slot, int level) {
  if (!frame || !*frame || slot >= SLOT_COUNT || !slot_spare_frame[slot] || slot_spare_frame[slot] == *frame) return;
  const int w = frame_width, h = frame_height;
  if (w < 1 || h < 1) return;
  if (level < 0) level = 0;  // a negative level spreads nothing
  const uint32_t* s = *frame;
  int32_t* grey = reinterpret_cast<int32_t*>(slot_spare_frame2[slot]);
  uint32_t* t = slot_spare_frame[slot];
  if (grey == reinterpret_cast<int32_t*>(t) || grey == reinterpret_cast<const int32_t*>(s)) grey = nullptr;
  // The distance of every grey; one of W or more reaches both ends of any
  // row, as W does.
  int reach[256];
  for (int g = 0; g < 256; g++) {
    const int64_t d = int64_t(level) * g / 255;
    reach[g] = d < w ? int(d) : w;
  }
  thread_local row_scratch scratch;
  scratch.size(w);
  // Plain pointers: every use of a thread-local goes through its wrapper.
  int* const gv = scratch.grey.data();
  int* const lo = scratch.left.data();
  int* const hi = scratch.right.data();
  int* const line = scratch.line.data();
  int* const last = scratch.last.data();
  int* const blue = scratch.blue.data();
  for (int y = 0; y < h; y++) {
    const uint32_t* in = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    int32_t* grey_row = grey ? grey + size_t(y) * w : nullptr;
    // The grey plane's row is written as the row is read.
    int32_t* const grey_out = grey_row ? grey_row : gv;
    for (int x = 0; x < w; x++) {
      const uint32_t p = in[x];
      const int g = int(((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)) / 3);
      const int d = reach[g];
      gv[x] = g;
      grey_out[x] = g;
      lo[x] = x - d <= 0 ? 0 : x - d;
      hi[x] = x + d > w - 1 ? w - 1 : x + d;
    }
    auto writes = [&](int x) { return lo[x] != hi[x]; };
    // Pixels that write nothing are listed past the row's end.
    for (int q = 0; q <= w; q++) last[q] = -1;
    for (int x = 0; x < w; x++) last[writes(x) ? lo[x] : w] = x;
    int largest = -1;
    for (int q = 0; q < w - 1; q++) {
      largest = last[q] > largest ? last[q] : largest;
      blue[q] = largest >= q ? gv[largest] : 0;
    }
    blue[w - 1] = 0;
    // Red over x + 1 .. right - 1.
    out[0] = uint32_t(blue[0]);
    int top = 0;
    for (int q = 1; q < w; q++) {
      const int x = q - 1;
      if (writes(x) && hi[x] - 1 >= q) line[top++] = x;
      while (top > 0 && hi[line[top - 1]] - 1 < q) top--;
      out[q] = uint32_t(blue[q]) | (top > 0 ? uint32_t(gv[line[top - 1]]) << 16 : 0u);
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}
