// DIFFERENCE: what brightened since the chain's previous frame, kept in its
// history frame. The colour form works on all four bytes, the grey form on
// the blue byte through two tables.
#include <emmintrin.h>

#include "core/frames.h"
#include "core/memory.h"
#include "picture/colour_tables.h"
#include "posteffects/kernels/kernels.h"

uint8_t* difference_table = nullptr;

void difference_table_init() {
  if (!difference_table && !alloc_zeroed(&difference_table, 65536)) return;
  for (int a = 0; a < 256; a++)
    for (int b = 0; b < 256; b++) difference_table[a * 256 + b] = uint8_t(a > b ? a - b : 0);
}

namespace {

template <int MODE>
inline __m128i difference_step(__m128i c, __m128i p) {
  const __m128i d = _mm_subs_epu8(c, p);
  if (MODE == 0) return d;
  if (MODE == 1) return _mm_adds_epu8(c, d);
  return _mm_subs_epu8(c, d);
}

template <int MODE>
void difference_run(uint32_t* history, uint32_t* frame, int64_t n) {
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(frame + i));
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(history + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(frame + i), difference_step<MODE>(c, p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(history + i), c);
  }
  // The last pixels of the run one by one, so no pixel's history goes stale.
  for (; i < n; i++) {
    const __m128i c = _mm_cvtsi32_si128(int(frame[i]));
    const __m128i p = _mm_cvtsi32_si128(int(history[i]));
    history[i] = frame[i];
    frame[i] = uint32_t(_mm_cvtsi128_si32(difference_step<MODE>(c, p)));
  }
}

}  // namespace

void difference_kernel(uint32_t* history, uint8_t mode, uint32_t* frame) {
  if (!history || !frame) return;
  const int64_t n = int64_t(frame_width) * frame_height;
  if (mode == 0) difference_run<0>(history, frame, n);
  if (mode == 1) difference_run<1>(history, frame, n);
  if (mode == 2) difference_run<2>(history, frame, n);
}

void difference_kernel_b(uint32_t* history, uint8_t mode, uint32_t* frame) {
  if (!history || !frame || !coltab || mode > 2) return;
  const int64_t n = int64_t(frame_width) * frame_height;
  for (int64_t i = 0; i < n; i++) {
    const uint32_t c = frame[i] & 255, p = history[i] & 255;
    const uint32_t d = difference_table ? difference_table[c * 256 + p] : (c > p ? c - p : 0);
    uint32_t g = d;
    if (mode == 1) g = coltab[(128 + d / 2) * 256 + c];
    if (mode == 2) g = coltab[(127 - d / 2) * 256 + c];
    history[i] = frame[i];
    frame[i] = g * 0x010101u;
  }
}
