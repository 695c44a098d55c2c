#include "picture/resample.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>

#include "core/simd_lanes.h"

uint8_t bilinear_weights[256][4];

void bilinear_weights_init() {
  // Single-precision products in this order give exactly the integer weights
  // 255 (16-i)(16-j)/256 and so on, truncated.
  for (int fy = 0; fy < 16; fy++) {
    for (int fx = 0; fx < 16; fx++) {
      float rx = 1.0f - static_cast<float>(fx) / 16.0f;
      float ry = 1.0f - static_cast<float>(fy) / 16.0f;
      uint8_t* w = bilinear_weights[fy * 16 + fx];
      w[0] = static_cast<uint8_t>((255.0f * ry) * rx);
      w[1] = static_cast<uint8_t>((15.9375f * ry) * static_cast<float>(fx));
      w[2] = static_cast<uint8_t>(rx * (15.9375f * static_cast<float>(fy)));
      w[3] = static_cast<uint8_t>(static_cast<float>(fx) * (0.99609375f * static_cast<float>(fy)));
    }
  }
}

namespace {

bool sizes_valid(int dw, int dh, int sw, int sh) { return dw > 0 && dh > 0 && sw > 0 && sh > 0; }

// Source positions of a 2x2 box: first and second sample of output index n.
struct box_axis {
  int64_t half;
  int first(int n) const { return static_cast<int>((2 * n * half) >> 16); }
  int second(int n) const { return static_cast<int>((2 * n * half + half) >> 16); }
};

box_axis box_half(int s, int d) { return box_axis{((static_cast<int64_t>(s) << 16) - 65536) / (2 * static_cast<int64_t>(d))}; }

// Byte-wise 2x2 average of `bytes` bytes per pixel (the first `bytes` of
// `pixel_size`), the rest of the destination pixel left as it is.
template <int PixelSize, int Bytes>
void box2x2(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh, int row) {
  if (!sizes_valid(dw, dh, sw, sh)) return;
  int64_t pitch = static_cast<int64_t>(row > 0 ? row : sw) * PixelSize;
  box_axis ax = box_half(sw, dw), ay = box_half(sh, dh);
  for (int j = 0; j < dh; j++) {
    const uint8_t* r0 = src + ay.first(j) * pitch;
    const uint8_t* r1 = src + ay.second(j) * pitch;
    uint8_t* out = dst + static_cast<int64_t>(j) * dw * PixelSize;
    if constexpr (PixelSize == 4) {
      // The four samples' bytes summed in 16-bit lanes (at most 1020); the
      // fourth byte of a three-byte average stays as it was.
      const __m128i z = _mm_setzero_si128();
      const __m128i keep = _mm_set1_epi32(Bytes == 3 ? static_cast<int32_t>(0xFF000000u) : 0);
      uint32_t* o = reinterpret_cast<uint32_t*>(out);
      // The four samples' lanes of one destination pixel: the two columns'
      // sums in the low and high halves, still to be added together.
      auto samples = [&](int i) {
        int c0 = ax.first(i) * PixelSize, c1 = ax.second(i) * PixelSize;
        __m128i a = _mm_unpacklo_epi8(_mm_unpacklo_epi32(simd::load4(r0 + c0), simd::load4(r0 + c1)), z);
        __m128i b = _mm_unpacklo_epi8(_mm_unpacklo_epi32(simd::load4(r1 + c0), simd::load4(r1 + c1)), z);
        return _mm_add_epi16(a, b);
      };
      int i = 0;
      for (; i + 2 <= dw; i += 2) simd::store_halves2<2>(o + i, samples(i), samples(i + 1), keep);
      if (i < dw) simd::store_halves1<2>(o + i, samples(i), keep);
      continue;
    }
    for (int i = 0; i < dw; i++) {
      int c0 = ax.first(i) * PixelSize, c1 = ax.second(i) * PixelSize;
      for (int b = 0; b < Bytes; b++)
        out[i * PixelSize + b] = static_cast<uint8_t>((r0[c0 + b] + r0[c1 + b] + r1[c0 + b] + r1[c1 + b]) >> 2);
    }
  }
}

// 4x4 box: sixteen samples at quarter steps; the alpha byte (when the pixel
// has four bytes and only three are averaged) becomes 255.
template <int PixelSize, int Bytes>
void box4x4(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh, int row) {
  if (!sizes_valid(dw, dh, sw, sh)) return;
  int64_t pitch = static_cast<int64_t>(row > 0 ? row : sw) * PixelSize;
  // Sources narrower than three pixels would give a negative step: repeat them.
  int64_t qx = ((static_cast<int64_t>(sw) << 16) - 3 * 65536) / (4 * static_cast<int64_t>(dw));
  int64_t qy = ((static_cast<int64_t>(sh) << 16) - 3 * 65536) / (4 * static_cast<int64_t>(dh));
  if (qx < 0) qx = 0;
  if (qy < 0) qy = 0;
  for (int j = 0; j < dh; j++) {
    const uint8_t* rows[4];
    for (int k = 0; k < 4; k++) rows[k] = src + ((4 * j * qy + k * qy) >> 16) * pitch;
    uint8_t* out = dst + static_cast<int64_t>(j) * dw * PixelSize;
    for (int i = 0; i < dw; i++) {
      int cols[4];
      for (int k = 0; k < 4; k++) cols[k] = static_cast<int>((4 * i * qx + k * qx) >> 16) * PixelSize;
      for (int b = 0; b < Bytes; b++) {
        int sum = 0;
        for (int ry = 0; ry < 4; ry++)
          for (int cx = 0; cx < 4; cx++) sum += rows[ry][cols[cx] + b];
        out[i * PixelSize + b] = static_cast<uint8_t>(sum >> 4);
      }
      if (PixelSize == 4 && Bytes == 3) out[i * PixelSize + 3] = 255;
    }
  }
}

const uint8_t* bytes_of(const uint32_t* p) { return reinterpret_cast<const uint8_t*>(p); }
uint8_t* bytes_of(uint32_t* p) { return reinterpret_cast<uint8_t*>(p); }

}  // namespace

void image_scale_box(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row) {
  box2x2<4, 3>(bytes_of(dst), dw, dh, bytes_of(src), sw, sh, row);
}

void image_scale_box_rgba(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row) {
  box2x2<4, 4>(bytes_of(dst), dw, dh, bytes_of(src), sw, sh, row);
}

void image_scale_box8(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh, int row) {
  box2x2<1, 1>(dst, dw, dh, src, sw, sh, row);
}

void image_scale_box4x4(uint32_t* dst, int dw, int dh, const uint32_t* src, int sw, int sh, int row) {
  box4x4<4, 3>(bytes_of(dst), dw, dh, bytes_of(src), sw, sh, row);
}

void image_scale_box4x4_8(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh, int row) {
  box4x4<1, 1>(dst, dw, dh, src, sw, sh, row);
}
