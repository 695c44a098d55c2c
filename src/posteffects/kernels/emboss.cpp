// EMBOSS: the slope between each pixel's neighbours picks a brightness from
// the chain's light map (the light picture through a level's curve, moved by
// an offset), which is then blended into, added to or taken from the frame.
#include <immintrin.h>

#include <cstring>

#include "core/cpu_ident.h"
#include "core/data_files.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/simd_lanes.h"
#include "picture/colour_tables.h"
#include "picture/picture.h"
#include "posteffects/kernels/kernels.h"

picture emboss_light_picture = {};

namespace {

constexpr char LIGHT_FILE[] = "vexaline\\posteffects\\emboss_light.tga";
bool light_usable = false;

}  // namespace

const uint8_t emboss_curve_dark[256] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   1,   2,   1,   1,   1,   1,   1,   1,   1,   2,   3,   2,   3,
    3,   3,   2,   4,   4,   4,   3,   4,   5,   5,   5,   6,   6,   7,   8,   7,   7,   8,   8,   9,   10,  9,
    11,  11,  11,  12,  14,  13,  14,  15,  16,  16,  18,  18,  20,  21,  21,  23,  25,  26,  26,  26,  28,  27,
    30,  29,  31,  31,  32,  32,  34,  33,  36,  36,  37,  38,  39,  39,  40,  41,  43,  44,  45,  46,  48,  49,
    50,  51,  53,  54,  55,  56,  58,  59,  60,  61,  64,  65,  66,  67,  70,  71,  73,  73,  76,  77,  79,  80,
    82,  85,  86,  87,  89,  91,  93,  94,  96,  97,  99,  102, 104, 105, 106, 109, 110, 113, 114, 116, 119, 120,
    121, 125, 126, 128, 130, 132, 133, 135, 136, 139, 142, 144, 145, 148, 150, 152, 153, 154, 156, 158, 160, 162,
    164, 167, 169, 171, 171, 173, 176, 178, 179, 182, 183, 186, 188, 190, 192, 194, 196, 198, 198, 200, 202, 204,
    205, 208, 210, 210, 212, 214, 216, 218, 218, 220, 222, 224, 226, 226, 228, 231, 231, 232, 235, 236, 237, 238,
    241, 240, 242, 242, 245, 246, 247, 249, 249, 251, 250, 253, 253, 255};

const uint8_t emboss_curve_bright[256] = {
    0,   2,   2,   5,   5,   8,   7,   10,  10,  12,  15,  15,  18,  18,  21,  23,  23,  26,  28,  29,  29,  31,
    32,  32,  34,  37,  38,  40,  40,  41,  44,  45,  46,  46,  48,  49,  52,  53,  55,  57,  57,  59,  60,  63,
    64,  65,  67,  68,  71,  73,  74,  76,  77,  79,  81,  83,  85,  87,  88,  89,  91,  93,  95,  96,  98,  100,
    101, 103, 105, 106, 110, 111, 114, 116, 116, 119, 120, 122, 123, 127, 128, 130, 132, 133, 135, 138, 139, 141,
    143, 144, 146, 148, 150, 152, 153, 154, 157, 159, 161, 162, 164, 166, 168, 170, 170, 174, 174, 175, 178, 178,
    182, 182, 183, 185, 187, 189, 190, 192, 193, 195, 195, 197, 200, 200, 202, 203, 204, 206, 206, 208, 210, 211,
    212, 213, 214, 215, 215, 217, 219, 220, 220, 221, 223, 223, 225, 226, 226, 227, 228, 228, 229, 230, 231, 231,
    232, 234, 234, 234, 235, 235, 236, 237, 237, 238, 239, 239, 240, 241, 241, 241, 242, 243, 243, 244, 243, 244,
    245, 245, 246, 245, 246, 247, 247, 246, 247, 248, 248, 247, 249, 249, 249, 249, 249, 250, 250, 250, 250, 249,
    251, 251, 250, 251, 251, 251, 252, 252, 252, 252, 252, 252, 252, 253, 253, 253, 252, 253, 252, 253, 253, 253,
    253, 253, 254, 254, 254, 254, 253, 254, 253, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 254, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

bool emboss_light_adopt(picture* pic) {
  picture_free(&emboss_light_picture);
  light_usable = false;
  if (!pic) return false;
  emboss_light_picture = *pic;
  *pic = {};
  const picture& p = emboss_light_picture;
  if (p.type != 1 || p.width != 256 || p.height != 256 || !p.pixels) {
    log_line("EMBOSS: %s is not an 8-bit 256x256 picture (type %d, %dx%d); EMBOSS is off", LIGHT_FILE, p.type,
             p.width, p.height);
    return false;
  }
  light_usable = true;
  return true;
}

void emboss_light_load() {
  picture pic = {};
  if (data_read_picture(LIGHT_FILE, &pic, -1, -1) != 0) {  // the reader has logged it
    picture_free(&pic);
    emboss_light_adopt(nullptr);
    return;
  }
  emboss_light_adopt(&pic);
}


void emboss_curve(uint8_t* curve, int level) {
  const int l = level & 255;
  for (int i = 0; i < 256; i++) {
    const int v = l < 64 ? i + (emboss_curve_dark[i] - i) * (63 - l) / 63 : i + (emboss_curve_bright[i] - i) * (l - 64) / 63;
    curve[i] = uint8_t(v);
  }
}

void emboss_light_table(uint8_t* map, int x, int y, int level) {
  if (!map || !light_usable) return;
  // The window stays inside the 512 x 512 map whatever the offset.
  x = x < -128 ? -128 : x > 128 ? 128 : x;
  y = y < -128 ? -128 : y > 128 ? 128 : y;
  uint8_t curve[256];
  emboss_curve(curve, level);
  const uint8_t* pic = emboss_light_picture.pixels;
  for (int r = 0; r < 256; r++) {
    uint8_t* out = map + size_t(128 + y + r) * 512 + (128 + x);
    for (int c = 0; c < 256; c++) out[c] = curve[pic[r * 256 + c]];
  }
}

namespace {

// The light values of eight pixels a step where the machine has 256-bit
// lanes. A channel's eight indices are formed in 32-bit lanes from its byte
// masked in place, (u - d) << 9 and l - r each taken from the masked
// difference by one shift, and the map bytes come in one gather of 32-bit
// reads (the highest index is 510 * 512 + 510, so the three bytes read past
// it are still the map's), of which the low byte is kept. Masks and shifts
// rather than byte shuffles: the shuffles share two ports with the gathers.
// Starts at pixel x (at least 1); returns the first pixel not written.
__attribute__((target("avx2"))) int light_row_wide(uint32_t* above, const uint32_t* row, const uint32_t* below,
                                                   uint32_t* out, int w, const uint8_t* map,
                                                   const uint32_t* above_light, uint8_t type, int weight, int x) {
  const __m256i byte0 = _mm256_set1_epi32(0xFF), byte1 = _mm256_set1_epi32(0xFF00),
                outer = _mm256_set1_epi32(0x00FF00FF), join = _mm256_set1_epi32(1 | 512 << 16),
                even = _mm256_set1_epi16(0xFF), odd = _mm256_set1_epi16(-256);
  // The blend b + floor((s - b) * weight / 256) as (b * (256 - weight) + s * weight) >> 8, even and odd
  // bytes each in 16-bit lanes (at most 255 * 256, so no lane overflows).
  const __m256i keep = _mm256_set1_epi16(int16_t(256 - weight)), give = _mm256_set1_epi16(int16_t(weight));
  const int* base = reinterpret_cast<const int*>(map);
  for (; x + 8 <= w - 1; x += 8) {
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x - 1));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x + 1));
    const __m256i u = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + x));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(below + x));
    // u - d + 255 as u + (255 - d), and 255 - d is d's byte inverted:
    // every difference comes biased and never below 0. Blue and red go
    // together in 16-bit halves, each channel's pair (l - r low, u - d high)
    // joined by a multiply-add; green in place.
    const __m256i ud = _mm256_add_epi16(_mm256_and_si256(u, outer), _mm256_andnot_si256(d, outer));
    const __m256i lr = _mm256_add_epi16(_mm256_and_si256(l, outer), _mm256_andnot_si256(r, outer));
    const __m256i i0 = _mm256_madd_epi16(_mm256_blend_epi16(lr, _mm256_slli_epi32(ud, 16), 0xAA), join);
    const __m256i i2 = _mm256_madd_epi16(_mm256_blend_epi16(_mm256_srli_epi32(lr, 16), ud, 0xAA), join);
    const __m256i ud1 = _mm256_add_epi32(_mm256_and_si256(u, byte1), _mm256_andnot_si256(d, byte1));
    const __m256i lr1 = _mm256_add_epi32(_mm256_and_si256(l, byte1), _mm256_andnot_si256(r, byte1));
    const __m256i i1 = _mm256_add_epi32(_mm256_slli_epi32(ud1, 1), _mm256_srli_epi32(lr1, 8));
    const __m256i g0 = _mm256_i32gather_epi32(base, i0, 1);
    const __m256i g1 = _mm256_i32gather_epi32(base, i1, 1);
    const __m256i g2 = _mm256_i32gather_epi32(base, i2, 1);
    const __m256i v = _mm256_or_si256(_mm256_or_si256(_mm256_and_si256(g0, byte0),
                                                      _mm256_slli_epi32(_mm256_and_si256(g1, byte0), 8)),
                                      _mm256_slli_epi32(_mm256_and_si256(g2, byte0), 16));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), v);
    // Nothing reads these pixels of the row above any more: combine them.
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above_light + x));
    __m256i b;
    if (type == 1) {
      b = _mm256_adds_epu8(u, s);
    } else if (type == 2) {
      b = _mm256_subs_epu8(u, s);
    } else {
      const __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_and_si256(u, even), keep),
                                          _mm256_mullo_epi16(_mm256_and_si256(s, even), give));
      const __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_srli_epi16(u, 8), keep),
                                          _mm256_mullo_epi16(_mm256_srli_epi16(s, 8), give));
      b = _mm256_or_si256(_mm256_srli_epi16(lo, 8), _mm256_and_si256(hi, odd));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(above + x), b);
  }
  return x;
}


// The same sixteen pixels a step where the machine has 64-byte lanes: half
// the steps for the index and blend arithmetic, which costs as much as the
// gathers; three-way merges in one logic instruction. Returns the first
// pixel not written, for the eight-pixel form to go on from.
// (The compiler's 512-bit shifts, gathers and and-not start from a register
// left undefined on purpose, which its flow analysis reports as unset.)
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
__attribute__((target("avx512f,avx512bw,avx512vl,avx2"))) int light_row_wide64(
    uint32_t* above, const uint32_t* row, const uint32_t* below, uint32_t* out, int w, const uint8_t* map,
    const uint32_t* above_light, uint8_t type, int weight) {
  const __m512i byte0 = _mm512_set1_epi32(0xFF), byte1 = _mm512_set1_epi32(0xFF00),
                outer = _mm512_set1_epi32(0x00FF00FF), join = _mm512_set1_epi32(1 | 512 << 16),
                even = _mm512_set1_epi16(0xFF), odd = _mm512_set1_epi16(-256);
  const __m512i keep = _mm512_set1_epi16(int16_t(256 - weight)), give = _mm512_set1_epi16(int16_t(weight));
  constexpr __mmask32 high_halves = 0xAAAAAAAAu;
  // Logic-instruction tables: a | b | c, and a | (b & c).
  constexpr int ANY = 0xFE, A_OR_B_AND_C = 0xF8;
  int x = 1;
  for (; x + 16 <= w - 1; x += 16) {
    const __m512i l = _mm512_loadu_si512(row + x - 1), r = _mm512_loadu_si512(row + x + 1);
    const __m512i u = _mm512_loadu_si512(above + x), d = _mm512_loadu_si512(below + x);
    const __m512i ud = _mm512_add_epi16(_mm512_and_si512(u, outer), _mm512_andnot_si512(d, outer));
    const __m512i lr = _mm512_add_epi16(_mm512_and_si512(l, outer), _mm512_andnot_si512(r, outer));
    const __m512i i0 = _mm512_madd_epi16(_mm512_mask_blend_epi16(high_halves, lr, _mm512_slli_epi32(ud, 16)), join);
    const __m512i i2 = _mm512_madd_epi16(_mm512_mask_blend_epi16(high_halves, _mm512_srli_epi32(lr, 16), ud), join);
    const __m512i ud1 = _mm512_add_epi32(_mm512_and_si512(u, byte1), _mm512_andnot_si512(d, byte1));
    const __m512i lr1 = _mm512_add_epi32(_mm512_and_si512(l, byte1), _mm512_andnot_si512(r, byte1));
    const __m512i i1 = _mm512_add_epi32(_mm512_slli_epi32(ud1, 1), _mm512_srli_epi32(lr1, 8));
    const __m512i g0 = _mm512_i32gather_epi32(i0, map, 1);
    const __m512i g1 = _mm512_i32gather_epi32(i1, map, 1);
    const __m512i g2 = _mm512_i32gather_epi32(i2, map, 1);
    _mm512_storeu_si512(out + x, _mm512_ternarylogic_epi32(_mm512_and_si512(g0, byte0),
                                                           _mm512_slli_epi32(_mm512_and_si512(g1, byte0), 8),
                                                           _mm512_slli_epi32(_mm512_and_si512(g2, byte0), 16), ANY));
    const __m512i s = _mm512_loadu_si512(above_light + x);
    __m512i b;
    if (type == 1) {
      b = _mm512_adds_epu8(u, s);
    } else if (type == 2) {
      b = _mm512_subs_epu8(u, s);
    } else {
      const __m512i lo = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_and_si512(u, even), keep),
                                          _mm512_mullo_epi16(_mm512_and_si512(s, even), give));
      const __m512i hi = _mm512_add_epi16(_mm512_mullo_epi16(_mm512_srli_epi16(u, 8), keep),
                                          _mm512_mullo_epi16(_mm512_srli_epi16(s, 8), give));
      b = _mm512_ternarylogic_epi32(_mm512_srli_epi16(lo, 8), hi, odd, A_OR_B_AND_C);
    }
    _mm512_storeu_si512(above + x, b);
  }
  return x;
}
#pragma GCC diagnostic pop

// Light values of one interior row from x on: B, G and R from the map, A and
// the two end pixels 0. Indices (255 + u - d) * 512 + 255 + l - r for four
// pixels at a time, formed in 16-bit lanes and joined by a multiply-add.
void light_row(const uint32_t* above, const uint32_t* row, const uint32_t* below, uint32_t* out, int w,
               const uint8_t* map, int x) {
  const __m128i z = _mm_setzero_si128(), bias = _mm_set1_epi16(255), join = _mm_set1_epi32(1 | 512 << 16);
  alignas(16) int32_t idx[16];
  out[0] = 0;
  for (; x + 4 <= w - 1; x += 4) {
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x + 1));
    const __m128i u = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(below + x));
    for (int half = 0; half < 2; half++) {
      auto widen = [&](__m128i v) { return half ? _mm_unpackhi_epi8(v, z) : _mm_unpacklo_epi8(v, z); };
      const __m128i lr = _mm_add_epi16(_mm_sub_epi16(widen(l), widen(r)), bias);
      const __m128i ud = _mm_add_epi16(_mm_sub_epi16(widen(u), widen(d)), bias);
      _mm_store_si128(reinterpret_cast<__m128i*>(idx + half * 8), _mm_madd_epi16(_mm_unpacklo_epi16(lr, ud), join));
      _mm_store_si128(reinterpret_cast<__m128i*>(idx + half * 8 + 4), _mm_madd_epi16(_mm_unpackhi_epi16(lr, ud), join));
    }
    for (int k = 0; k < 4; k++)
      out[x + k] = uint32_t(map[idx[4 * k]]) | uint32_t(map[idx[4 * k + 1]]) << 8 | uint32_t(map[idx[4 * k + 2]]) << 16;
  }
  for (; x < w - 1; x++) {
    uint32_t v = 0;
    for (int c = 0; c < 24; c += 8) {
      const int l = row[x - 1] >> c & 255, r = row[x + 1] >> c & 255, u = above[x] >> c & 255, d = below[x] >> c & 255;
      v |= uint32_t(map[(255 + u - d) * 512 + 255 + l - r]) << c;
    }
    out[x] = v;
  }
  if (w > 1) out[w - 1] = 0;
}

// b + floor((s - b) * f / 256), saturated add or saturated subtract, over n
// pixels of one row.
void combine_row(uint32_t* b, const uint32_t* s, int n, uint8_t type, int f) {
  const __m128i wf = _mm_set1_epi16(int16_t(f));
  auto op = [&](__m128i x, __m128i y) {
    if (type == 1) return _mm_adds_epu8(x, y);
    if (type == 2) return _mm_subs_epu8(x, y);
    return simd::per_byte(x, y, [&](__m128i p, __m128i q) { return simd::lane_step(p, q, wf); });
  };
  int x = 0;
  for (; x + 4 <= n; x += 4) simd::store16(b + x, op(simd::load16(b + x), simd::load16(s + x)));
  for (; x < n; x++) b[x] = uint32_t(_mm_cvtsi128_si32(op(_mm_cvtsi32_si128(int(b[x])), _mm_cvtsi32_si128(int(s[x])))));
}

}  // namespace

void emboss_kernel(uint32_t** frame, uint8_t slot, const uint8_t* map, uint8_t type, int level) {
  if (!frame || !*frame || !map || !light_usable || slot >= SLOT_COUNT || !slot_spare_frame[slot]) return;
  if (type > 2) return;
  const int w = frame_width, h = frame_height;
  uint32_t* f = *frame;
  uint32_t* s = slot_spare_frame[slot];
  if (s == f) return;
  level = level < 0 ? 0 : level > 127 ? 127 : level;
  const int weight = level * 255 / 127;
  // The light values row by row, each row combined while it is still warm;
  // a pixel is combined only once the row below has read it.
  std::memset(s, 0, size_t(w) * 4);
  const int lanes = cpu_lane_bytes();
  for (int y = 1; y < h - 1; y++) {
    uint32_t* above = f + size_t(y - 1) * w;
    const uint32_t* above_light = s + size_t(y - 1) * w;
    // The wide form combines the row above as far as it goes.
    int x = 1;
    if (lanes >= 64) x = light_row_wide64(above, above + w, above + 2 * w, s + size_t(y) * w, w, map, above_light, type,
                                          weight);
    if (lanes >= 32) x = light_row_wide(above, above + w, above + 2 * w, s + size_t(y) * w, w, map, above_light, type,
                                        weight, x);
    light_row(above, above + w, above + 2 * w, s + size_t(y) * w, w, map, x);
    combine_row(above, above_light, 1, type, weight);
    combine_row(above + x, above_light + x, w - x, type, weight);
  }
  if (h > 1) {
    std::memset(s + size_t(h - 1) * w, 0, size_t(w) * 4);
    combine_row(f + size_t(h - 2) * w, s + size_t(h - 2) * w, w, type, weight);
  }
  combine_row(f + size_t(h - 1) * w, s + size_t(h - 1) * w, w, type, weight);
  frame_border_mirror(f, 1);
}

void emboss_grey_640(uint32_t* frame, uint8_t slot, const uint8_t* map, uint8_t through_coltab) {
  const int w = frame_width, h = frame_height;
  if (w != 640 || h != 480 || !frame || !map || !light_usable || slot >= SLOT_COUNT || !slot_spare_frame[slot]) return;
  if (through_coltab && !coltab) return;
  uint8_t* plane = reinterpret_cast<uint8_t*>(slot_spare_frame[slot]);
  if (reinterpret_cast<uint32_t*>(plane) == frame) return;
  std::memset(plane, 0, size_t(w) * h);
  for (int y = 1; y < h - 1; y++)
    for (int x = 1; x < w - 1; x++) {
      const uint32_t* p = frame + size_t(y) * w + x;
      const int l = p[-1] & 255, r = p[1] & 255, u = p[-w] & 255, d = p[w] & 255;
      plane[size_t(y) * w + x] = map[(255 + u - d) * 512 + 255 + l - r];
    }
  for (size_t i = 0; i < size_t(w) * h; i++) {
    const uint32_t g = plane[i];
    if (!through_coltab) {
      frame[i] = g * 0x010101u;
      continue;
    }
    // The light weighs each colour byte (coltab row g / 2 weighs by g / 254).
    const uint8_t* row = coltab + (g >> 1) * 256;
    const uint32_t v = frame[i];
    frame[i] = (v & 0xFF000000u) | uint32_t(row[v >> 16 & 255]) << 16 | uint32_t(row[v >> 8 & 255]) << 8 | row[v & 255];
  }
}
