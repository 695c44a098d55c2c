// BLUR: every pixel the plain average of a fixed set of its neighbours (the
// pixel itself excluded), tap counts a power of two so the average is a
// shift; and the border mirror that fills what no average reached.
#include <emmintrin.h>

#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

struct tap {
  int8_t dy, dx;
};

// The six neighbourhoods. 5x5 a: the eight neighbours, the four at distance
// two along the axes and the four at (+-1, +-2); 7x7 and 9x9 spread their
// taps over rings further out (9x9 below, as column sums).
constexpr tap TAPS_3A[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
constexpr tap TAPS_3B[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
constexpr tap TAPS_5B[] = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
constexpr tap TAPS_5A[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1},  {1, -1}, {1, 0},  {1, 1},
                           {0, -2},  {0, 2},  {-2, 0}, {2, 0},  {-1, -2}, {1, -2}, {-1, 2}, {1, 2}};
constexpr tap TAPS_7[] = {{0, -3}, {0, 3},  {-3, 0}, {3, 0},  {-3, -3}, {-3, 3}, {3, -3}, {3, 3},
                          {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {-2, -1}, {-2, 1}, {2, -1}, {2, 1}};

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

// The 9x9 neighbourhood again, as column sums: its taps fall in five
// columns sets, one per horizontal offset,
//   dx = +-4: dy in {-4, -2, 0, 2, 4}      (a)
//   dx = +-2: dy in {-4, -1, 0, 1, 4}      (b)
//   dx = +-1: dy in {-1, 0, 1}             (c)
//   dx =   0: dy in {-4, -2, -1, 1, 2, 4}  (d)
// so each pixel of a row is loaded seven times instead of thirty-two, and
// the sums are the same integers added in another order.
void blur9x9_columns(uint32_t** frame, uint8_t slot) {
  if (!frame || !*frame || slot >= SLOT_COUNT || !slot_spare_frame[slot] || *frame == slot_spare_frame[slot]) return;
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  // Per pixel four 16-bit lanes for each of a, b, c and d, in that order.
  thread_local std::vector<uint16_t> scratch;
  const size_t stride = size_t(w + 1) * 4;  // lanes per set, room for a pair's second pixel
  if (scratch.size() < stride * 4) scratch.resize(stride * 4);
  uint16_t* sums = scratch.data();
  uint16_t *sa = sums, *sb = sa + stride, *sc = sb + stride, *sd = sc + stride;
  const __m128i z = _mm_setzero_si128();
  auto store = [](uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); };
  auto store1 = [](uint16_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); };
  auto load = [](const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  auto load1 = [](const uint16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
  for (int y = 4; y < h - 4; y++) {
    const uint32_t* r0 = s + size_t(y) * w;
    const ptrdiff_t W = w;
    // Column sums of every pixel of the row, two pixels (eight lanes) a step.
    auto columns = [&](__m128i (*widen)(const uint32_t*), int x, auto put) {
      const __m128i m4 = widen(r0 + x - 4 * W), m2 = widen(r0 + x - 2 * W), m1 = widen(r0 + x - W);
      const __m128i p0 = widen(r0 + x), p1 = widen(r0 + x + W), p2 = widen(r0 + x + 2 * W), p4 = widen(r0 + x + 4 * W);
      const __m128i q4 = _mm_add_epi16(m4, p4), q2 = _mm_add_epi16(m2, p2), q1 = _mm_add_epi16(m1, p1);
      const __m128i base = _mm_add_epi16(q4, p0);
      put(sa + 4 * x, _mm_add_epi16(base, q2));
      put(sb + 4 * x, _mm_add_epi16(base, q1));
      put(sc + 4 * x, _mm_add_epi16(q1, p0));
      put(sd + 4 * x, _mm_add_epi16(_mm_add_epi16(q4, q2), q1));
    };
    auto widen2 = [](const uint32_t* p) {
      return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    };
    auto widen1 = [](const uint32_t* p) { return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(*p)), _mm_setzero_si128()); };
    int x = 0;
    for (; x + 2 <= w; x += 2) columns(widen2, x, store);
    for (; x < w; x++) columns(widen1, x, store1);
    // The rows of the neighbourhood from the column sums.
    uint32_t* out = t + size_t(y) * w;
    auto row = [&](auto get, int x) {
      const int i = 4 * x;
      return _mm_srli_epi16(
          _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(get(sa + i - 16), get(sa + i + 16)),
                                      _mm_add_epi16(get(sb + i - 8), get(sb + i + 8))),
                        _mm_add_epi16(_mm_add_epi16(get(sc + i - 4), get(sc + i + 4)), get(sd + i))),
          5);
    };
    x = 4;
    for (; x + 2 <= w - 4; x += 2) {
      const __m128i v = row(load, x);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(v, z));
    }
    for (; x < w - 4; x++) out[x] = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(row(load1, x), z)));
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

}  // namespace

void blur3x3_a(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_3A, 1, 2); }
void blur3x3_b(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_3B, 1, 3); }
void blur5x5_b(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_5B, 2, 3); }
void blur5x5_a(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_5A, 2, 4); }
void blur7x7(uint32_t** frame, uint8_t slot) { blur_taps(frame, slot, TAPS_7, 3, 4); }
void blur9x9(uint32_t** frame, uint8_t slot) { blur9x9_columns(frame, slot); }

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
