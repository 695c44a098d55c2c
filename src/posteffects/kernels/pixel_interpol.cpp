// PIX. INTERPOL: blocks flattened to their mean per colour channel where the
// channel is even enough, otherwise cut into quarters, down to blocks under
// 3 pixels wide. Each channel is cut on its own, in place.
#include <emmintrin.h>

#include "core/frames.h"
#include "posteffects/kernels/kernels.h"

namespace {

// One block of pixels for the channels in mask (bit c for byte c): each is
// scanned in the same pass, then flattened, left, or cut into quarters on its
// own; the channels cut go down together since their quarters coincide.
void block_channels(uint32_t* block, int w, int h, int level, unsigned mask) {
  if (!block || w < 1 || h < 1 || !mask) return;  // a block of no columns or rows stays
  const size_t pitch = size_t(frame_width);
  const __m128i z = _mm_setzero_si128();
  __m128i lo = _mm_set1_epi8(-1), hi = z, sb = z, sg = z, sr = z;
  int mn[3] = {255, 255, 255}, mx[3] = {0, 0, 0};
  uint32_t sum[3] = {0, 0, 0};
  for (int y = 0; y < h; y++) {
    const uint32_t* p = block + y * pitch;
    int x = 0;
    for (; x + 4 <= w; x += 4) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x));
      lo = _mm_min_epu8(lo, v);
      hi = _mm_max_epu8(hi, v);
      sb = _mm_add_epi64(sb, _mm_sad_epu8(_mm_and_si128(v, _mm_set1_epi32(0xFF)), z));
      sg = _mm_add_epi64(sg, _mm_sad_epu8(_mm_and_si128(v, _mm_set1_epi32(0xFF00)), z));
      sr = _mm_add_epi64(sr, _mm_sad_epu8(_mm_and_si128(v, _mm_set1_epi32(0xFF0000)), z));
    }
    for (; x < w; x++)
      for (int c = 0; c < 3; c++) {
        const int v = int(p[x] >> (8 * c) & 255);
        mn[c] = v < mn[c] ? v : mn[c];
        mx[c] = v > mx[c] ? v : mx[c];
        sum[c] += uint32_t(v);
      }
  }
  lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 8));
  lo = _mm_min_epu8(lo, _mm_srli_si128(lo, 4));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 8));
  hi = _mm_max_epu8(hi, _mm_srli_si128(hi, 4));
  const uint32_t lo4 = uint32_t(_mm_cvtsi128_si32(lo)), hi4 = uint32_t(_mm_cvtsi128_si32(hi));
  auto total = [](__m128i v) { return uint32_t(_mm_cvtsi128_si32(v)) + uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(v, 8))); };
  sum[0] += total(sb), sum[1] += total(sg), sum[2] += total(sr);
  unsigned split = 0;
  uint32_t flat_mask = 0, flat_value = 0;
  for (int c = 0; c < 3; c++) {
    if (!(mask >> c & 1)) continue;
    const int least = w >= 4 ? (int(lo4 >> (8 * c) & 255) < mn[c] ? int(lo4 >> (8 * c) & 255) : mn[c]) : mn[c];
    const int most = w >= 4 ? (int(hi4 >> (8 * c) & 255) > mx[c] ? int(hi4 >> (8 * c) & 255) : mx[c]) : mx[c];
    const int range = most - least;
    if (range > level && w >= 3) {
      split |= 1u << c;
    } else if (!(w == 2 && range > 64)) {
      flat_mask |= 0xFFu << (8 * c);
      flat_value |= (sum[c] / uint32_t(w * h)) << (8 * c);
    }
  }
  if (flat_mask)
    for (int y = 0; y < h; y++) {
      uint32_t* p = block + y * pitch;
      for (int x = 0; x < w; x++) p[x] = (p[x] & ~flat_mask) | flat_value;
    }
  if (split) {
    const int qw = w / 2, qh = h / 2;
    block_channels(block, qw, qh, level, split);
    block_channels(block + qw, qw, qh, level, split);
    block_channels(block + qh * pitch, qw, qh, level, split);
    block_channels(block + qh * pitch + qw, qw, qh, level, split);
  }
}

}  // namespace

void pixelate_block(uint8_t* block, int w, int h, int level) {
  if (!block) return;
  // The channel is the byte the address selects within its pixel.
  const int c = int(reinterpret_cast<uintptr_t>(block) & 3);
  if (c > 2) return;
  block_channels(reinterpret_cast<uint32_t*>(block - c), w, h, level, 1u << c);
}

void pixelate_interpol(uint32_t* frame, uint8_t level) {
  const int w = frame_width, h = frame_height, n = w / 4, m = h / 4;
  if (!frame || n < 1 || m < 1) return;
  // The top grid: n x m blocks, those past the frame's right or bottom edge
  // (sizes not a multiple of 4) cut to the frame. The top rule equals the
  // block rule: quarters of W / 8 x H / 8 are n / 2 x m / 2.
  for (int by = 0; by < h; by += m)
    for (int bx = 0; bx < w; bx += n) {
      const int bw = bx + n <= w ? n : w - bx, bh = by + m <= h ? m : h - by;
      block_channels(frame + size_t(by) * w + bx, bw, bh, level, 7);
    }
}

void pixel_pair_average(void) {
  uint32_t* f = frame_work;
  const int w = frame_width, h = frame_height;
  if (!f) return;
  auto halves = [](uint32_t a, uint32_t b) {
    return (a & 0xFF000000u) | (((a >> 1) & 0x7F7F7Fu) + ((b >> 1) & 0x7F7F7Fu));
  };
  for (int y = 0; y + 1 < h; y += 2) {
    uint32_t* row = f + size_t(y) * w;
    for (int x = 1; x + 2 < w; x += 2) row[x] = halves(row[x], row[x - 1]);
  }
  for (int y = 1; y + 1 < h; y += 2) {
    uint32_t* row = f + size_t(y) * w;
    const uint32_t* above = row - w;
    const uint32_t* below = row + w;
    for (int x = 0; x < w; x++) row[x] = (row[x] & 0xFF000000u) | (halves(above[x], below[x]) & 0xFFFFFFu);
  }
}
