// Copies that move a frame, or one byte lane of a row, sideways or up and
// down: the output shift, SHIFT, HISTO DIST, the shifter and the about
// screen all use them. Stateless; any thread may call them on its frames.
#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

int wrap(int v, int n) {
  int r = v % n;
  return r < 0 ? r + n : r;
}

// dst[k] = src[k] for k = 0 .. count - 1 of one byte lane (pixels 4 bytes
// apart), the other three bytes of each destination pixel kept: four pixels
// a step through a lane mask.
void lane_copy(const uint8_t* src, uint8_t* dst, int count, int lane_offset) {
  int k = 0;
  // Whole pixels are loaded and stored from the pixel each lane pointer sits
  // in; lanes of different bytes (no caller mixes them) go one by one.
  if (int(reinterpret_cast<uintptr_t>(src) & 3) == lane_offset) {
    const __m128i mask = _mm_set1_epi32(int(0xFFu << (8 * lane_offset)));
    const uint8_t* s = src - lane_offset;
    uint8_t* d = dst - lane_offset;
    for (; k + 4 <= count; k += 4) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + size_t(k) * 4));
      __m128i* o = reinterpret_cast<__m128i*>(d + size_t(k) * 4);
      _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(a, mask), _mm_andnot_si128(mask, _mm_loadu_si128(o))));
    }
  }
  for (; k < count; k++) dst[size_t(k) * 4] = src[size_t(k) * 4];
}

void lane_zero(uint8_t* dst, int count) {
  for (int k = 0; k < count; k++) dst[size_t(k) * 4] = 0;
}

// Which byte of its pixel a lane pointer addresses, from the frame's pixel
// alignment (frames start on whole pixels).
int lane_of(const uint8_t* p) { return int(reinterpret_cast<uintptr_t>(p) & 3); }

// One row of rows_rotate_channels in runs where no channel's source wraps:
// the row splits at each channel's wrap point (w - n), and within a run each
// channel reads from one fixed offset, so every step is whole loads and byte
// blends, sixteen pixels (64-byte lanes) or eight (32-byte lanes) at a time.
// The wide form ends each run with masked loads and stores; the narrower
// returns to `one` for the run's last pixels.
struct rotate_runs {
  int count;
  int from[4], to[4];
  int offset[4][3];
};

// The runs of a row of width w whose channels move by n[c] (0 <= n < w).
rotate_runs runs_of(int w, const int n[3]) {
  rotate_runs r{};
  int cuts[5] = {0, w - n[0], w - n[1], w - n[2], w};
  std::sort(cuts, cuts + 5);
  for (int k = 0; k < 4; k++) {
    if (cuts[k] == cuts[k + 1]) continue;
    r.from[r.count] = cuts[k], r.to[r.count] = cuts[k + 1];
    for (int c = 0; c < 3; c++) r.offset[r.count][c] = cuts[k] >= w - n[c] ? n[c] - w : n[c];
    r.count++;
  }
  return r;
}

// Sixteen pixels (those in m) of a rotated row: each colour byte from its
// own source.
__attribute__((target("avx512f,avx512bw"))) inline void rotate_step16(const uint32_t* s0, const uint32_t* s1,
                                                                     const uint32_t* s2, uint32_t* d, __mmask16 m) {
  constexpr __mmask64 lane[3] = {0x1111111111111111ull, 0x2222222222222222ull, 0x4444444444444444ull};
  __m512i v = _mm512_maskz_loadu_epi32(m, d);
  v = _mm512_mask_blend_epi8(lane[0], v, _mm512_maskz_loadu_epi32(m, s0));
  v = _mm512_mask_blend_epi8(lane[1], v, _mm512_maskz_loadu_epi32(m, s1));
  v = _mm512_mask_blend_epi8(lane[2], v, _mm512_maskz_loadu_epi32(m, s2));
  _mm512_mask_storeu_epi32(d, m, v);
}

// Sixteen whole pixels of a rotated row by bitwise selects on plain loads:
// merged byte-masked loads, which the blends above become, cost more here.
// The fourth byte is kept by the store's byte mask rather than by reading
// d and blending, which measured much faster.
__attribute__((target("avx512f,avx512bw"))) inline void rotate_whole16(const uint32_t* s0, const uint32_t* s1,
                                                                      const uint32_t* s2, uint32_t* d) {
  const __m512i m0 = _mm512_set1_epi32(0xFF), m1 = _mm512_set1_epi32(0xFF00);
  __m512i v = _mm512_ternarylogic_epi32(m0, _mm512_loadu_si512(s0), _mm512_loadu_si512(s2), 0xCA);
  v = _mm512_ternarylogic_epi32(m1, _mm512_loadu_si512(s1), v, 0xCA);
  _mm512_mask_storeu_epi8(d, 0x7777777777777777ull, v);
}

// Each run's reads jump about the row, so the hardware does not follow them
// ahead: a step also asks for the line at its own place in the next row of
// both frames (ahead_s, ahead_d; the row itself on the last row).
__attribute__((target("avx512f,avx512bw"))) void rotate_row16(const uint32_t* s, uint32_t* d, const rotate_runs& runs,
                                                              const uint32_t* ahead_s, const uint32_t* ahead_d) {
  for (int r = 0; r < runs.count; r++) {
    const uint32_t* s0 = s + runs.offset[r][0];
    const uint32_t* s1 = s + runs.offset[r][1];
    const uint32_t* s2 = s + runs.offset[r][2];
    int x = runs.from[r];
    const int end = runs.to[r];
    for (; x + 16 <= end; x += 16) {
      _mm_prefetch(reinterpret_cast<const char*>(ahead_s + x), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(ahead_d + x), _MM_HINT_T0);
      rotate_whole16(s0 + x, s1 + x, s2 + x, d + x);
    }
    // The run's last part step reads and writes only the pixels of the run.
    if (x < end) rotate_step16(s0 + x, s1 + x, s2 + x, d + x, __mmask16((1u << (end - x)) - 1));
  }
}

template <typename One>
__attribute__((target("avx2"))) void rotate_row8(const uint32_t* s, uint32_t* d, const rotate_runs& runs, One one) {
  const __m256i lane0 = _mm256_set1_epi32(0xFF), lane1 = _mm256_set1_epi32(0xFF00), lane2 = _mm256_set1_epi32(0xFF0000);
  for (int r = 0; r < runs.count; r++) {
    const uint32_t* s0 = s + runs.offset[r][0];
    const uint32_t* s1 = s + runs.offset[r][1];
    const uint32_t* s2 = s + runs.offset[r][2];
    int x = runs.from[r];
    const int end = runs.to[r];
    for (; x + 8 <= end; x += 8) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
      v = _mm256_blendv_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s0 + x)), lane0);
      v = _mm256_blendv_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s1 + x)), lane1);
      v = _mm256_blendv_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s2 + x)), lane2);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), v);
    }
    for (; x < end; x++) one(x);
  }
}

}  // namespace

void frame_copy_shifted(uint32_t* dst, const uint32_t* src, int x, int y) {
  const int w = frame_width, h = frame_height;
  if (!dst || !src || dst == src || w < 1 || h < 1) return;
  x = wrap(x, w);  // x = W shows the frame unmoved, as x = 0 does
  y = wrap(y, h);
  const size_t keep = size_t(w - x) * 4, turn = size_t(x) * 4;
  for (int r = 0, s = y; r < h; r++, s = s + 1 == h ? 0 : s + 1) {
    const uint32_t* from = src + size_t(s) * w;
    uint32_t* to = dst + size_t(r) * w;
    std::memcpy(to + x, from, keep);
    if (x) std::memcpy(to, from + (w - x), turn);
  }
}

void row_rotate_copy(const uint8_t* src_lane, uint8_t* dst_lane, int n) {
  const int w = frame_width;
  if (w < 1) return;
  n = wrap(n, w);
  lane_copy(src_lane + size_t(n) * 4, dst_lane, w - n, lane_of(dst_lane));
  lane_copy(src_lane, dst_lane + size_t(w - n) * 4, n, lane_of(dst_lane));
}

void row_channel_shift(const uint8_t* src_lane, uint8_t* dst_lane, int n) {
  const int w = frame_width;
  if (w < 1) return;
  n = wrap(n, w);  // in -W <= n < 2W this is the single correction
  if (w - n > n) {
    lane_copy(src_lane + size_t(n) * 4, dst_lane, w - n, lane_of(dst_lane));
    lane_zero(dst_lane + size_t(w - n) * 4, n);
  } else {
    lane_zero(dst_lane, w - n);
    lane_copy(src_lane, dst_lane + size_t(w - n) * 4, n, lane_of(dst_lane));
  }
}

void rows_rotate_channels(const uint32_t* src, uint32_t* dst, const int32_t* shifts) {
  const int w = frame_width, h = frame_height;
  if (!src || !dst || src == dst || !shifts || w < 1 || h < 1) return;
  const __m128i lane[3] = {_mm_set1_epi32(0xFF), _mm_set1_epi32(0xFF00), _mm_set1_epi32(0xFF0000)};
  const __m128i fourth = _mm_set1_epi32(int(0xFF000000u));
  const int lanes = cpu_lane_bytes();
  for (int y = 0; y < h; y++) {
    const uint32_t* s = src + size_t(y) * w;
    uint32_t* d = dst + size_t(y) * w;
    int n[3];
    for (int c = 0; c < 3; c++) n[c] = wrap(shifts[3 * y + c], w);
    auto one = [&](int x) {
      uint32_t v = d[x] & 0xFF000000u;
      for (int c = 0; c < 3; c++) {
        const int from = x + n[c] < w ? x + n[c] : x + n[c] - w;
        v |= s[from] & (0xFFu << (8 * c));
      }
      d[x] = v;
    };
    if (lanes >= 64) {
      const bool last = y + 1 == h;
      rotate_row16(s, d, runs_of(w, n), last ? s : s + w, last ? d : d + w);
      continue;
    }
    if (lanes >= 32) {
      rotate_row8(s, d, runs_of(w, n), one);
      continue;
    }
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x)), fourth);
      bool whole = true;
      for (int c = 0; c < 3 && whole; c++) {
        // Four pixels on one side of the wrap come in one load.
        const int from = x + n[c] < w ? x + n[c] : x + n[c] - w;
        if (from + 4 > w) {
          whole = false;
          break;
        }
        v = _mm_or_si128(v, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from)), lane[c]));
      }
      if (whole) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), v);
      } else {
        for (int k = 0; k < 4; k++) one(x + k);
      }
    }
    for (; x < w; x++) one(x);
  }
}
