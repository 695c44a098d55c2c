// The geometric post-effect kernels in their earlier one-pixel-at-a-time
// forms, kept word for word so the tests can hold the fast forms to the
// same bytes. Header-only.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/memory.h"
#include "picture/colour_tables.h"
#include "posteffects/kernels/kernels.h"

// Lifts, tiles and sphere-warps whole frames in plain scalar loops. The vertical3d functions turn
// amount into a lifts table, read the caller's frame, write the slot's spare frame and then swap
// the two pointers, so a return before the swap leaves the caller's frame as it was. line_fill and
// wire hold sweeps that several modes share. tile_kernel blends in place and needs no slot.
// sphere3d_kernel swaps too, but first derives heights along rays and a reach table from them,
// which needs the shared sphere tables to be ready.
extern int32_t sphere_reach_span;  // the sphere kernel's distances per ray

namespace reference_geometry {


// Rows to lift, by byte sum and by single byte. The sum is averaged first: at a = 128, white (sum
// 765) gives 255 * 128 / 255 = 128 rows.
struct lifts {
  int luma[768];
  int colour[256];
  explicit lifts(int a) {
    for (int s = 0; s < 768; s++) luma[s] = (s / 3) * a / 255;
    for (int v = 0; v < 256; v++) colour[v] = v * a / 255;
  }
};

inline int sum3(uint32_t p) { return int((p & 255) + (p >> 8 & 255) + (p >> 16 & 255)); }

// The amount is tested first, so zero ends the pass without calling spare_pass_ready.
inline bool ready(uint32_t** frame, uint8_t slot, uint8_t amount) { return amount && spare_pass_ready(frame, slot); }

// Solid lines: pixel (x, y) covers rows max(y - lift, 0) .. mark - 1 of its
// column, lower pixels first; bytes selects the bytes written (mask).
template <typename Lift>
inline void line_fill(const uint32_t* s, uint32_t* t, uint32_t bytes, Lift lift) {
  const int w = frame_width, h = frame_height;
  // mark[x] is the topmost row already filled in column x, or h while there is none. With lifts of
  // 0 or more, column x is filled from row y down once row y is done, so the target needs no
  // clearing.
  std::vector<int> mark(size_t(w), h);
  for (int y = h - 1; y >= 0; y--) {
    const uint32_t* row = s + size_t(y) * w;
    for (int x = 0; x < w; x++) {
      const uint32_t p = row[x];
      int top = y - lift(p);
      if (top < 0) top = 0;
      int& m = mark[size_t(x)];
      // The pixel is hidden behind a line from below. With white at row 300, lift 255 and black
      // elsewhere, row 301 leaves m at 301, white fills 45 .. 300, and rows 299 .. 45 stop here.
      if (top >= m) continue;
      const uint32_t v = p & bytes;
      for (int r = top; r < m; r++) {
        uint32_t& o = t[size_t(r) * w + x];
        o = (o & ~bytes) | v;
      }
      m = top;
    }
  }
}


inline void vertical3d_mode0(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount)) return;
  const lifts lift(amount);
  line_fill(*frame, slot_spare_frame[slot], 0xFFFFFFFFu, [&](uint32_t p) { return lift.luma[sum3(p)]; });
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

inline void vertical3d_mode1(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount)) return;
  const lifts lift(amount);
  // The three bytes' fills in one sweep, each with a mark of its own.
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  // Channels lift by different amounts, so one mark per column would let a bright byte hide the
  // others.
  std::vector<int> marks(size_t(w) * 3, h);
  for (int y = h - 1; y >= 0; y--) {
    const uint32_t* row = s + size_t(y) * w;
    for (int x = 0; x < w; x++) {
      const uint32_t p = row[x];
      for (int c = 0; c < 3; c++) {
        const uint32_t v = p >> (8 * c) & 255;
        int top = y - lift.colour[v];
        if (top < 0) top = 0;
        int& m = marks[size_t(x) * 3 + size_t(c)];
        if (top >= m) continue;
        // Byte c of the pixel in little-endian order. Byte 3 is not written, so the spare frame's
        // alpha stays, whereas mode 0 copies the source's.
        uint8_t* o = reinterpret_cast<uint8_t*>(t + size_t(top) * w + x) + c;
        for (int r = top; r < m; r++, o += size_t(w) * 4) *o = uint8_t(v);
        m = top;
      }
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}


// Wire dots: every fourth source row, from the top, drops a dot lift + 1 rows
// above itself; later rows overwrite.
template <typename Dot>
inline void wire(uint32_t** frame, uint8_t slot, Dot dot) {
  const int w = frame_width, h = frame_height;
  uint32_t* t = slot_spare_frame[slot];
  // The dots leave gaps, which would otherwise show the spare frame's old picture.
  std::memset(t, 0, size_t(w) * h * 4);
  for (int y = 0; y < h; y += 4) {
    const uint32_t* row = *frame + size_t(y) * w;
    for (int x = 0; x < w; x++) dot(row[x], y, t + x);
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}


inline void vertical3d_mode2(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount)) return;
  const lifts lift(amount);
  const size_t w = size_t(frame_width);
  wire(frame, slot, [&](uint32_t p, int y, uint32_t* column) {
    // The extra 1 moves even a lift of 0 up a row: row 300 with lift 255 lands on 44. Dots above
    // the frame are dropped, not held at row 0 like the solid lines.
    const int top = y - (lift.luma[sum3(p)] + 1);
    if (top >= 0) column[size_t(top) * w] = p;
  });
}

inline void vertical3d_mode3(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount)) return;
  const lifts lift(amount);
  const size_t w = size_t(frame_width);
  wire(frame, slot, [&](uint32_t p, int y, uint32_t* column) {
    for (int c = 0; c < 24; c += 8) {
      const uint32_t v = p >> c & 255;
      const int top = y - (lift.colour[v] + 1);
      if (top >= 0) {
        uint32_t& o = column[size_t(top) * w];
        // Only this channel's byte is replaced, since the other two may hold dots from other
        // source rows.
        o = (o & ~(0xFFu << c)) | v << c;
      }
    }
  });
}

inline void vertical3d_mode4(uint32_t** frame, uint8_t slot, uint8_t amount) {
  if (!ready(frame, slot, amount) || !coltab) return;
  const lifts lift(amount);
  const int w = frame_width, h = frame_height;
  uint32_t* t = slot_spare_frame[slot];
  std::memset(t, 0, size_t(w) * h * 4);
  // Trails blend over what earlier rows left, so the top-down order is part of the result.
  for (int y = 0; y < h; y++) {
    const uint32_t* row = *frame + size_t(y) * w;
    for (int x = 0; x < w; x++) {
      const uint32_t p = row[x];
      // n is at least 1, so the division holds, and j * step stays within 0 .. 127. A lift of 49
      // gives n = 50 and step = 2, ending on rows 27 and 100; from n = 128 step is 0 and the trail
      // does not fade.
      const int n = lift.luma[sum3(p)] + 1, step = 127 / n;
      for (int j = 0; j <= n && y - j >= 0; j++) {
        const uint8_t* fresh = coltab + (127 - j * step) * 256;
        const uint8_t* old = coltab + (j * step) * 256;
        uint32_t& o = t[size_t(y - j) * w + x];
        uint32_t v = 0;
        // The sum wraps at 256 rather than saturating.
        for (int c = 0; c < 24; c += 8) v |= uint32_t(uint8_t(fresh[p >> c & 255] + old[o >> c & 255])) << c;
        o = v;
      }
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

// TILE

constexpr uint32_t TILE_FULL = 255u * 65536u;

// Weights adding up to TILE_FULL keep the sum within 32 bits. The shift divides by 2^24, so even
// full weight darkens slightly: 255 becomes 254.
inline uint32_t tile_mix(uint32_t p, uint32_t q, uint32_t a, uint32_t b) {
  uint32_t out = p & 0xFF000000u;
  for (int k = 0; k < 24; k += 8) out |= ((p >> k & 255) * a + (q >> k & 255) * b) >> 24 << k;
  return out;
}


inline void tile_kernel(uint32_t* frame, int size) {
  const int w = frame_width, h = frame_height;
  if (!frame || size < 1) return;
  const uint32_t step = TILE_FULL / uint32_t(size);
  // Bands wider than the frame are cut to it; within it they may overlap,
  // and the later positions blend the overlap again.
  const int across = size < w ? size : w, down = size < h ? size : h;
  for (int y = h - 1; y >= 0; y--) {
    uint32_t* row = frame + size_t(y) * w;
    for (int i = 0; i < across; i++) {
      const uint32_t a = TILE_FULL - uint32_t(i) * step, b = uint32_t(i) * step;
      uint32_t& left = row[i];
      uint32_t& right = row[w - 1 - i];
      // right from (left, right); keep the alpha of each pixel
      right = (right & 0xFF000000u) | (tile_mix(left, right, a, b) & 0xFFFFFFu);
      // This reads the right pixel just written, so the order matters: at i = 0 a left byte of 100
      // gives 99 on the right, then 98 here.
      left = (left & 0xFF000000u) | (tile_mix(right, left, a, b) & 0xFFFFFFu);
    }
  }
  // Runs on rows already blended sideways, so corners are mixed twice. The weights are mirrored:
  // at j = 0 the top row takes the bottom one.
  for (int j = 0; j < down; j++) {
    const uint32_t a = uint32_t(j) * step, b = TILE_FULL - uint32_t(j) * step;
    uint32_t* top = frame + size_t(j) * w;
    uint32_t* bottom = frame + size_t(h - 1 - j) * w;
    for (int x = 0; x < w; x++) {
      top[x] = (top[x] & 0xFF000000u) | (tile_mix(top[x], bottom[x], a, b) & 0xFFFFFFu);
      bottom[x] = (bottom[x] & 0xFF000000u) | (tile_mix(top[x], bottom[x], b, a) & 0xFFFFFFu);
    }
  }
}

// 3D SPHERE
inline void sphere3d_kernel(uint32_t** frame, uint8_t slot, uint8_t s, uint8_t type) {
  if (s == 0 || slot >= 4 || !frame || !*frame || !sphere_tables_ready()) return;
  if (!sphere_height_buffer[slot]) return;
  if (!slot_spare_frame[slot] || slot_spare_frame[slot] == *frame) return;
  const int w = frame_width, h = frame_height;
  uint8_t bright[768], ramp[512];
  // The s - 1 factor keeps bright below s, so the division by s - l further down cannot hit zero.
  for (int i = 0; i < 768; i++) bright[i] = uint8_t((type == 0 ? i : 767 - i) * (s - 1) / 767);
  for (int j = 0; j < 512; j++) ramp[j] = uint8_t(j * s / 511);
  const uint32_t* in = *frame;
  int32_t* height = sphere_height_buffer[slot];
  for (int i = 0; i < 512; i++) {
    const int32_t* ray = sphere_ray_table + i * 512;
    int32_t* out = height + i * 512;
    for (int j = 0; j < sphere_ray_length[i]; j++) {
      const uint32_t p = in[ray[j]];
      const int l = bright[(p & 255) + (p >> 8 & 255) + (p >> 16 & 255)];
      out[j] = ramp[j] * l / (s - l) + j;
    }
  }
  const int32_t span = sphere_reach_span;
  std::vector<int16_t> reach_rows(size_t(512) * size_t(span));
  int16_t* reach = reach_rows.data();
  for (int i = 0; i < 512; i++) {
    const int32_t* hr = height + i * 512;
    int16_t* out = reach + size_t(i) * span;
    int k = 0;
    for (int32_t d = 0; d < span; d++) {
      // k only moves forward, because a height too small for d is too small for d + 1. Heights 0,
      // 3, 5 give k = 1 for d = 3 and k = 2 for d = 4.
      if (k < d / 2) k = d / 2;
      while (k < 512 && hr[k] < d) k++;
      out[d] = int16_t(k < 512 ? k : -1);
    }
  }
  uint32_t* t = slot_spare_frame[slot];
  for (int64_t q = 0; q < int64_t(w) * h; q++) {
    const int32_t d = sphere_distance_table[q], a = sphere_angle_table[q];
    // Pixels skipped here or below keep what the spare frame held.
    if (d >= span) continue;
    const int k = reach[size_t(a / 512) * span + d];
    if (k < 0) continue;
    // a is already a ray's offset in the table, a multiple of 512 by its use here, so k steps
    // along that ray.
    const int32_t src = sphere_ray_table[a + k];
    if (src >= 0) t[q] = in[src];
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

}  // namespace reference_geometry
