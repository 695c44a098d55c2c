// The Lanczos resampler behind libswscale: bit-exact and accurately rounded,
// so its output is the same on every machine. The rectangle is split into
// four planes (G, B, R, A) of the resizer's own, with room after every row,
// so the library's wide loads never reach past the rectangle; the scaled
// planes are then woven back into pixels. The library does not filter each
// byte alone: it takes the colour planes through fixed-point Y, U and V of
// its own and back.
#include "platform/image_resize.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int32_t PAD = 64;  // bytes after every plane row

struct planes {
  uint8_t* block = nullptr;
  size_t bytes = 0;
  int32_t stride = 0;
  uint8_t* plane[4] = {};
  // Room for four planes of w x h bytes; false when it cannot be made.
  bool fit(int32_t w, int32_t h) {
    stride = ((w + PAD + 63) / 64) * 64;
    const size_t one = size_t(stride) * size_t(h) + PAD;
    if (bytes < one * 4) {
      void* p = nullptr;
      if (posix_memalign(&p, 64, one * 4) != 0) return false;
      free(block);
      block = static_cast<uint8_t*>(p);
      bytes = one * 4;
      memset(block, 0, bytes);
    }
    for (int k = 0; k < 4; ++k) plane[k] = block + one * size_t(k);
    return true;
  }
  void release() {
    free(block);
    block = nullptr;
    bytes = 0;
  }
};

// Plane k of the planar format takes pixel byte LANE[k] (G, B, R, A of B, G, R, A).
constexpr int LANE[4] = {1, 0, 2, 3};

__m128i load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
void store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// n pixels B, G, R, A into the planes G, B, R, A; sixteen at a time.
void split_row(const uint8_t* s, uint8_t* const* p, int32_t n) {
  int32_t x = 0;
  for (; x + 16 <= n; x += 16, s += 64) {
    const __m128i a = _mm_unpacklo_epi8(load(s), load(s + 16)), b = _mm_unpackhi_epi8(load(s), load(s + 16));
    const __m128i c = _mm_unpacklo_epi8(load(s + 32), load(s + 48)), d = _mm_unpackhi_epi8(load(s + 32), load(s + 48));
    const __m128i e = _mm_unpacklo_epi8(a, b), f = _mm_unpackhi_epi8(a, b);
    const __m128i g = _mm_unpacklo_epi8(c, d), h = _mm_unpackhi_epi8(c, d);
    const __m128i bg0 = _mm_unpacklo_epi8(e, f), ra0 = _mm_unpackhi_epi8(e, f);  // pixels 0..7
    const __m128i bg1 = _mm_unpacklo_epi8(g, h), ra1 = _mm_unpackhi_epi8(g, h);  // pixels 8..15
    store(p[1] + x, _mm_unpacklo_epi64(bg0, bg1));
    store(p[0] + x, _mm_unpackhi_epi64(bg0, bg1));
    store(p[2] + x, _mm_unpacklo_epi64(ra0, ra1));
    store(p[3] + x, _mm_unpackhi_epi64(ra0, ra1));
  }
  for (; x < n; ++x, s += 4)
    for (int k = 0; k < 4; ++k) p[k][x] = s[LANE[k]];
}

// The planes G, B, R, A back into n pixels B, G, R, A.
void weave_row(const uint8_t* const* p, uint8_t* d, int32_t n) {
  int32_t x = 0;
  for (; x + 16 <= n; x += 16, d += 64) {
    const __m128i b = load(p[1] + x), g = load(p[0] + x), r = load(p[2] + x), a = load(p[3] + x);
    const __m128i bg_lo = _mm_unpacklo_epi8(b, g), bg_hi = _mm_unpackhi_epi8(b, g);
    const __m128i ra_lo = _mm_unpacklo_epi8(r, a), ra_hi = _mm_unpackhi_epi8(r, a);
    store(d, _mm_unpacklo_epi16(bg_lo, ra_lo));
    store(d + 16, _mm_unpackhi_epi16(bg_lo, ra_lo));
    store(d + 32, _mm_unpacklo_epi16(bg_hi, ra_hi));
    store(d + 48, _mm_unpackhi_epi16(bg_hi, ra_hi));
  }
  for (; x < n; ++x, d += 4)
    for (int k = 0; k < 4; ++k) d[LANE[k]] = p[k][x];
}

}  // namespace

struct lanczos_resizer {
  SwsContext* sws = nullptr;
  planes in, out;
};

int lanczos_resize(lanczos_resizer** rp, const uint32_t* src, int32_t src_w, int32_t src_h, int32_t src_stride,
                   uint32_t* dst, int32_t dst_w, int32_t dst_h, int32_t dst_stride) {
  if (!rp || !src || !dst || src_w < 1 || src_h < 1 || dst_w < 1 || dst_h < 1) return -1;
  if (!*rp) {
    *rp = new (std::nothrow) lanczos_resizer;
    if (!*rp) return -1;
  }
  lanczos_resizer* r = *rp;
  double params[2] = {3.0, 0.0};  // three lobes
  r->sws = sws_getCachedContext(r->sws, src_w, src_h, AV_PIX_FMT_GBRAP, dst_w, dst_h, AV_PIX_FMT_GBRAP,
                                SWS_LANCZOS | SWS_BITEXACT | SWS_ACCURATE_RND, nullptr, nullptr, params);
  if (!r->sws || !r->in.fit(src_w, src_h) || !r->out.fit(dst_w, dst_h)) return -1;
  const uint8_t* in = reinterpret_cast<const uint8_t*>(src);
  for (int32_t y = 0; y < src_h; ++y) {
    const uint8_t* s = in + size_t(y) * size_t(src_stride);
    uint8_t* p[4];
    for (int k = 0; k < 4; ++k) p[k] = r->in.plane[k] + size_t(y) * size_t(r->in.stride);
    split_row(s, p, src_w);
  }
  const int in_strides[4] = {r->in.stride, r->in.stride, r->in.stride, r->in.stride};
  const int out_strides[4] = {r->out.stride, r->out.stride, r->out.stride, r->out.stride};
  const uint8_t* const in_planes[4] = {r->in.plane[0], r->in.plane[1], r->in.plane[2], r->in.plane[3]};
  if (sws_scale(r->sws, in_planes, in_strides, 0, src_h, r->out.plane, out_strides) != dst_h) return -1;
  uint8_t* out = reinterpret_cast<uint8_t*>(dst);
  for (int32_t y = 0; y < dst_h; ++y) {
    const uint8_t* p[4];
    for (int k = 0; k < 4; ++k) p[k] = r->out.plane[k] + size_t(y) * size_t(r->out.stride);
    weave_row(p, out + size_t(y) * size_t(dst_stride), dst_w);
  }
  return 0;
}

void lanczos_resizer_free(lanczos_resizer** rp) {
  if (!rp || !*rp) return;
  sws_freeContext((*rp)->sws);
  (*rp)->in.release();
  (*rp)->out.release();
  delete *rp;
  *rp = nullptr;
}
