// BLUR: every pixel the plain average of a fixed set of its neighbours (the
// pixel itself excluded), tap counts a power of two so the average is a
// shift; and the border mirror that fills what no average reached.
#include <emmintrin.h>

#include <cstring>

#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

struct tap {
  int8_t dy, dx;
};

// The six neighbourhoods. 5x5 a: the eight neighbours, the four at distance
// two along the axes and the four at (+-1, +-2); 7x7 and 9x9 spread their
// taps over rings further out.
constexpr tap TAPS_3A[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
constexpr tap TAPS_3B[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
constexpr tap TAPS_5B[] = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
constexpr tap TAPS_5A[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1},  {1, -1}, {1, 0},  {1, 1},
                           {0, -2},  {0, 2},  {-2, 0}, {2, 0},  {-1, -2}, {1, -2}, {-1, 2}, {1, 2}};
constexpr tap TAPS_7[] = {{0, -3}, {0, 3},  {-3, 0}, {3, 0},  {-3, -3}, {-3, 3}, {3, -3}, {3, 3},
                          {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {-2, -1}, {-2, 1}, {2, -1}, {2, 1}};
constexpr tap TAPS_9[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},  {0, 1},   {1, -1},  {1, 0},   {1, 1},
                          {0, -2},  {0, 2},  {-2, 0}, {2, 0},   {-1, -2}, {1, -2},  {-1, 2},  {1, 2},
                          {0, -4},  {0, 4},  {-4, 0}, {4, 0},   {-4, -4}, {-4, 4},  {4, -4},  {4, 4},
                          {-2, -4}, {-2, 4}, {2, -4}, {2, 4},   {-4, -2}, {-4, 2},  {4, -2},  {4, 2}};

template <size_t N>
void blur_taps(uint32_t** frame, uint8_t slot, const tap (&taps)[N], int radius, int shift) {
  if (!frame || !*frame || slot >= SLOT_COUNT || !slot_spare_frame[slot] || *frame == slot_spare_frame[slot]) return;
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  ptrdiff_t offset[N];
  for (size_t k = 0; k < N; k++) offset[k] = ptrdiff_t(taps[k].dy) * w + taps[k].dx;
  const __m128i z = _mm_setzero_si128(), sh = _mm_cvtsi32_si128(shift);
  for (int y = radius; y < h - radius; y++) {
    const uint32_t* in = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    int x = radius;
    for (; x + 4 <= w - radius; x += 4) {
      __m128i lo = z, hi = z;
      for (size_t k = 0; k < N; k++) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x + offset[k]));
        lo = _mm_add_epi16(lo, _mm_unpacklo_epi8(p, z));
        hi = _mm_add_epi16(hi, _mm_unpackhi_epi8(p, z));
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(_mm_srl_epi16(lo, sh), _mm_srl_epi16(hi, sh)));
    }
    for (; x < w - radius; x++) {
      __m128i sum = z;
      for (size_t k = 0; k < N; k++) sum = _mm_add_epi16(sum, _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(in[x + offset[k]])), z));
      out[x] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_srl_epi16(sum, sh), z)));
    }
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

}  // namespace

void blur3x3_a(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_3A, 1, 2); }
void blur3x3_b(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_3B, 1, 3); }
void blur5x5_b(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_5B, 2, 3); }
void blur5x5_a(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_5A, 2, 4); }
void blur7x7(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_7, 3, 4); }
void blur9x9(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_9, 4, 5); }

void frame_border_mirror(uint32_t* frame, int n) {
  const int w = frame_width, h = frame_height;
  if (!frame) return;
  // A border wider than half the frame would reflect rows from outside it.
  if (n > w / 2) n = w / 2;
  if (n > h / 2) n = h / 2;
  if (n <= 0) return;
  const size_t run = size_t(w - 2 * n) * 4;
  for (int i = 0; i < n; i++) {
    if (run) {
      std::memcpy(frame + size_t(i) * w + n, frame + size_t(2 * n - 1 - i) * w + n, run);
      std::memcpy(frame + size_t(h - 1 - i) * w + n, frame + size_t(h - 2 * n + i) * w + n, run);
    }
  }
  for (int y = 0; y < h; y++) {
    uint32_t* row = frame + size_t(y) * w;
    for (int i = 0; i < n; i++) {
      row[i] = row[2 * n - 1 - i];
      row[w - 1 - i] = row[w - 2 * n + i];
    }
  }
}
