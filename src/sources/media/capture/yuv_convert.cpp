// BT.601 studio-range YUV to 32-bit pixels in 16.16 fixed point. The tables
// hold exact products (no rounding term); the vector path computes the same
// products with 32-bit multiplies and clamps through saturating packs, so it
// gives the table's bytes exactly. Only the first three bytes of a pixel are
// written: the fourth stays as it was.
#include <immintrin.h>

#include <cstring>

#include "sources/media/capture/capture.h"

// Zero until yuv_tables_init fills them, so that call has to come before the first YUV frame. The
// vector path multiplies by the K_ constants itself; the scalar loops that finish each row read
// these tables.
int32_t yuv_y_table[256], yuv_v_red[256], yuv_u_blue[256], yuv_u_green[256], yuv_v_green[256];
// Index i stands for the value i - 384, which covers -384..639. The widest channel is blue, from
// -277 (luma 0, u 0) to 534 (luma 255, u 255), so a change of coefficients must keep the sums
// inside that span.
uint8_t yuv_clamp_table[1024];

namespace {

// Factors times 65536: 76309 is about 1.164. The largest sum, 239 * K_Y + 127 * K_UB = 35027378,
// stays far below the int32_t limit.
constexpr int32_t K_Y = 76309, K_VR = 104597, K_UB = 132201, K_UG = 25675, K_VG = 53279;

// Green is subtracted because both chroma terms lower it. The shift rounds down: luma 235 with
// neutral chroma gives 219 * 76309 = 16711671, just under 255 * 65536, hence 254.
inline uint32_t bgr(int32_t y, int32_t ub, int32_t g, int32_t vr) {
  return static_cast<uint32_t>(yuv_clamp((y + ub) >> 16)) | static_cast<uint32_t>(yuv_clamp((y - g) >> 16)) << 8 |
         static_cast<uint32_t>(yuv_clamp((y + vr) >> 16)) << 16;
}
// The top byte of rgb must be 0, or it would be ORed into the byte being kept.
inline void put(uint32_t* d, uint32_t rgb) { *d = (*d & 0xFF000000u) | rgb; }

// The SSE4.1 functions may run only when this is true; on an older CPU they would stop on an
// illegal instruction. The static makes the query happen once.
bool vector_ok() {
  static const bool ok = __builtin_cpu_supports("sse4.1");
  return ok;
}

// ---- vector path: 8 pixels of one row at a time ----
struct chroma4 {
  __m128i ub, g, vr;  // per pair (4 lanes)
};

// The target attribute lets these functions use SSE4.1 while the rest of the file is built for the
// baseline CPU. Each lane of u and v holds one chroma byte widened to 32 bits.
__attribute__((target("sse4.1"))) inline chroma4 chroma_terms(__m128i u, __m128i v) {
  const __m128i c128 = _mm_set1_epi32(128);
  u = _mm_sub_epi32(u, c128);
  v = _mm_sub_epi32(v, c128);
  chroma4 c;
  c.ub = _mm_mullo_epi32(u, _mm_set1_epi32(K_UB));
  c.g = _mm_add_epi32(_mm_mullo_epi32(u, _mm_set1_epi32(K_UG)), _mm_mullo_epi32(v, _mm_set1_epi32(K_VG)));
  c.vr = _mm_mullo_epi32(v, _mm_set1_epi32(K_VR));
  return c;
}

// Eight pixels from eight luma lanes (y0: pixels 0..3, y1: 4..7) whose pairs
// share the four chroma lanes; stored over dst keeping each fourth byte.
__attribute__((target("sse4.1"))) inline void store8(uint32_t* dst, __m128i y0, __m128i y1, const chroma4& c) {
  const __m128i k = _mm_set1_epi32(K_Y), c16 = _mm_set1_epi32(16);
  y0 = _mm_mullo_epi32(_mm_sub_epi32(y0, c16), k);
  y1 = _mm_mullo_epi32(_mm_sub_epi32(y1, c16), k);
  // Unpacking a register with itself doubles its lanes: chromas a b c d become a a b b and c c d
  // d, one copy for each pixel of a pair.
  const __m128i ub0 = _mm_unpacklo_epi32(c.ub, c.ub), ub1 = _mm_unpackhi_epi32(c.ub, c.ub);
  const __m128i g0 = _mm_unpacklo_epi32(c.g, c.g), g1 = _mm_unpackhi_epi32(c.g, c.g);
  const __m128i vr0 = _mm_unpacklo_epi32(c.vr, c.vr), vr1 = _mm_unpackhi_epi32(c.vr, c.vr);
  // After the shift the values lie within -277..534, so the pack to 16 bits loses nothing; the
  // unsigned pack to bytes further down does the clamping to 0..255.
  const __m128i b = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(y0, ub0), 16), _mm_srai_epi32(_mm_add_epi32(y1, ub1), 16));
  const __m128i g = _mm_packs_epi32(_mm_srai_epi32(_mm_sub_epi32(y0, g0), 16), _mm_srai_epi32(_mm_sub_epi32(y1, g1), 16));
  const __m128i r = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(y0, vr0), 16), _mm_srai_epi32(_mm_add_epi32(y1, vr1), 16));
  // Bytes now run b g b g, and r0 holds r 0 r 0. Interleaving the two as 16-bit units gives b g r
  // 0 per pixel, leaving the fourth byte free for the old one.
  const __m128i bg = _mm_unpacklo_epi8(_mm_packus_epi16(b, b), _mm_packus_epi16(g, g));
  const __m128i r0 = _mm_unpacklo_epi8(_mm_packus_epi16(r, r), _mm_setzero_si128());
  const __m128i keep = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  __m128i* d = reinterpret_cast<__m128i*>(dst);
  const __m128i old0 = _mm_and_si128(_mm_loadu_si128(d), keep);
  const __m128i old1 = _mm_and_si128(_mm_loadu_si128(d + 1), keep);
  _mm_storeu_si128(d, _mm_or_si128(_mm_unpacklo_epi16(bg, r0), old0));
  _mm_storeu_si128(d + 1, _mm_or_si128(_mm_unpackhi_epi16(bg, r0), old1));
}

// Returns how many pairs it converted, a multiple of 4, and the caller goes on from there: with 10
// pairs it returns 8 and the scalar loop does pairs 8 and 9.
__attribute__((target("sse4.1"))) int32_t yuv422_row_vector(const uint8_t* s, uint32_t* d, int32_t pairs, uint8_t order) {
  // Byte positions of the lumas and chromas of four groups, zero-extended.
  const __m128i yuy2_y0 = _mm_setr_epi8(0, -1, -1, -1, 2, -1, -1, -1, 4, -1, -1, -1, 6, -1, -1, -1);
  const __m128i yuy2_y1 = _mm_setr_epi8(8, -1, -1, -1, 10, -1, -1, -1, 12, -1, -1, -1, 14, -1, -1, -1);
  const __m128i yuy2_u = _mm_setr_epi8(1, -1, -1, -1, 5, -1, -1, -1, 9, -1, -1, -1, 13, -1, -1, -1);
  const __m128i yuy2_v = _mm_setr_epi8(3, -1, -1, -1, 7, -1, -1, -1, 11, -1, -1, -1, 15, -1, -1, -1);
  const __m128i uyvy_y0 = _mm_setr_epi8(1, -1, -1, -1, 3, -1, -1, -1, 5, -1, -1, -1, 7, -1, -1, -1);
  const __m128i uyvy_y1 = _mm_setr_epi8(9, -1, -1, -1, 11, -1, -1, -1, 13, -1, -1, -1, 15, -1, -1, -1);
  const __m128i uyvy_u = _mm_setr_epi8(0, -1, -1, -1, 4, -1, -1, -1, 8, -1, -1, -1, 12, -1, -1, -1);
  const __m128i uyvy_v = _mm_setr_epi8(2, -1, -1, -1, 6, -1, -1, -1, 10, -1, -1, -1, 14, -1, -1, -1);
  const __m128i my0 = order ? uyvy_y0 : yuy2_y0, my1 = order ? uyvy_y1 : yuy2_y1;
  const __m128i mu = order ? uyvy_u : yuy2_u, mv = order ? uyvy_v : yuy2_v;
  int32_t j = 0;
  // Each load takes 16 bytes, exactly four groups, so this bound also keeps the reads and the
  // 8-pixel stores inside the row.
  for (; j + 4 <= pairs; j += 4) {
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * j));
    const chroma4 c = chroma_terms(_mm_shuffle_epi8(g, mu), _mm_shuffle_epi8(g, mv));
    store8(d + 2 * j, _mm_shuffle_epi8(g, my0), _mm_shuffle_epi8(g, my1), c);
  }
  return j;
}

// Converts two luma rows together, since both use the same chroma row and its terms need computing
// only once. The return value works as in yuv422_row_vector.
__attribute__((target("sse4.1"))) int32_t i420_rows_vector(const uint8_t* ya, const uint8_t* yb, const uint8_t* u,
                                                           const uint8_t* v, uint32_t* da, uint32_t* db, int32_t pairs) {
  int32_t j = 0;
  for (; j + 4 <= pairs; j += 4) {
    int32_t uu, vv;
    // Copies exactly the 4 chroma bytes in use, at any alignment; a 16-byte load could run past
    // the end of the plane.
    memcpy(&uu, u + j, 4);
    memcpy(&vv, v + j, 4);
    const chroma4 c = chroma_terms(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(uu)), _mm_cvtepu8_epi32(_mm_cvtsi32_si128(vv)));
    const __m128i la = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(ya + 2 * j));
    const __m128i lb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(yb + 2 * j));
    store8(da + 2 * j, _mm_cvtepu8_epi32(la), _mm_cvtepu8_epi32(_mm_srli_si128(la, 4)), c);
    store8(db + 2 * j, _mm_cvtepu8_epi32(lb), _mm_cvtepu8_epi32(_mm_srli_si128(lb, 4)), c);
  }
  return j;
}

}  // namespace

void yuv_tables_init() {
  for (int i = 0; i < 256; ++i) {
    yuv_y_table[i] = (i - 16) * K_Y;
    yuv_v_red[i] = (i - 128) * K_VR;
    yuv_u_blue[i] = (i - 128) * K_UB;
    yuv_u_green[i] = (i - 128) * K_UG;
    yuv_v_green[i] = (i - 128) * K_VG;
  }
  for (int i = 0; i < 1024; ++i) {
    int v = i - 384;
    yuv_clamp_table[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
  }
}

// Rows are packed, 4 source bytes per pair with no padding, and come out in the order they are
// read.
void yuv422_to_rgb32(const uint8_t* src, uint32_t* dst, int32_t width, int32_t height, uint8_t order) {
  const int32_t pairs = width / 2;
  // Byte positions inside a 4-byte group: order 0 is Y U Y V, any other value U Y V Y. The shuffle
  // masks of the vector path must agree with them.
  const int iy0 = order ? 1 : 0, iu = order ? 0 : 1, iy1 = order ? 3 : 2, iv = order ? 2 : 3;
  const bool vec = vector_ok();
  for (int32_t r = 0; r < height; ++r) {
    int32_t j = vec ? yuv422_row_vector(src, dst, pairs, order) : 0;
    for (; j < pairs; ++j) {
      const uint8_t* g = src + 4 * j;
      const int32_t ub = yuv_u_blue[g[iu]], vr = yuv_v_red[g[iv]], gg = yuv_u_green[g[iu]] + yuv_v_green[g[iv]];
      put(dst + 2 * j, bgr(yuv_y_table[g[iy0]], ub, gg, vr));
      put(dst + 2 * j + 1, bgr(yuv_y_table[g[iy1]], ub, gg, vr));
    }
    src += 4 * static_cast<int64_t>(pairs);
    dst += 2 * static_cast<int64_t>(pairs);
  }
}

// Expects the planes back to back: luma, then u, then v, the last two at half width and half
// height. The picture is flipped vertically on the way.
void i420_to_rgb32(const uint8_t* src, uint32_t* dst, int32_t width, int32_t height) {
  const int64_t w = width, h = height, cw = width / 2, ch = height / 2;
  const uint8_t* u = src + w * h;
  const uint8_t* v = u + cw * ch;
  const bool vec = vector_ok();
  for (int64_t q = 0; q < ch; ++q) {
    const uint8_t* ya = src + 2 * q * w;
    const uint8_t* yb = ya + w;
    // With a height of 480, source rows 0 and 1 go to rows 479 and 478.
    uint32_t* da = dst + (h - 1 - 2 * q) * w;
    uint32_t* db = dst + (h - 2 - 2 * q) * w;
    const uint8_t* uq = u + q * cw;
    const uint8_t* vq = v + q * cw;
    int32_t j = vec ? i420_rows_vector(ya, yb, uq, vq, da, db, static_cast<int32_t>(cw)) : 0;
    for (; j < cw; ++j) {
      const int32_t ub = yuv_u_blue[uq[j]], vr = yuv_v_red[vq[j]], g = yuv_u_green[uq[j]] + yuv_v_green[vq[j]];
      put(da + 2 * j, bgr(yuv_y_table[ya[2 * j]], ub, g, vr));
      put(db + 2 * j, bgr(yuv_y_table[yb[2 * j]], ub, g, vr));
      put(da + 2 * j + 1, bgr(yuv_y_table[ya[2 * j + 1]], ub, g, vr));
      put(db + 2 * j + 1, bgr(yuv_y_table[yb[2 * j + 1]], ub, g, vr));
    }
  }
}

// Two bytes per pixel, low byte first; bit 15 is ignored. Five-bit values move up by 3 with the
// low bits left 0, so 31 becomes 248 and not 255.
void rgb555_to_rgb32(const uint8_t* src, uint32_t* dst, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t w = src[2 * i] | static_cast<uint32_t>(src[2 * i + 1]) << 8;
    put(dst + i, ((w & 31) << 3) | (((w >> 5) & 31) << 11) | (((w >> 10) & 31) << 19));
  }
}

void bgr24_to_rgb32(const uint8_t* src, uint32_t* dst, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    put(dst + i, src[3 * i] | static_cast<uint32_t>(src[3 * i + 1]) << 8 | static_cast<uint32_t>(src[3 * i + 2]) << 16);
}
