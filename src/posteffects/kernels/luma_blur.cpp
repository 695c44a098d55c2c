// LUMA BLUR and EMBOSS BLUR: each byte the sum of eight ring samples, each a
// eighth of its byte, at a radius the pixel's brightness, its byte or the
// local gradient chooses. Steps that would leave the frame fall back to 0.
#include <emmintrin.h>

#include <algorithm>
#include <vector>

#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

namespace {

constexpr uint32_t COLOUR = 0x00FFFFFFu;

// (p >> 3) & 0x1F1F1F keeps each byte's own top five bits; eight such bytes
// sum to at most 248, so the bytes never carry into each other.
inline uint32_t eighths(uint32_t p) { return (p >> 3) & 0x1F1F1Fu; }

// Pixels i0..i1-1 of the frame of eighths, made ahead so each ring sample is
// a single load.
void eighths_rows(const uint32_t* s, uint32_t* e, size_t i0, size_t i1) {
  const __m128i five = _mm_set1_epi32(0x1F1F1F);
  size_t i = i0;
  for (; i + 4 <= i1; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(e + i), _mm_and_si128(_mm_srli_epi32(p, 3), five));
  }
  for (; i < i1; i++) e[i] = eighths(s[i]);
}

// The frame's eighths in the calling thread's scratch (render workers never
// share it), room made for n pixels.
uint32_t* eighths_scratch(size_t n) {
  thread_local std::vector<uint32_t> scratch;
  if (scratch.size() < n) scratch.resize(n);
  return scratch.data();
}

const uint32_t* eighths_of(const uint32_t* s, size_t n) {
  uint32_t* e = eighths_scratch(n);
  eighths_rows(s, e, 0, n);
  return e;
}

// Each sample as it is (a frame of eighths) or its eighths taken on the way
// (the frame itself).
template <bool Direct>
inline uint32_t sample(uint32_t p) { return Direct ? eighths(p) : p; }

// The eight samples at radius r around c, every step inside the frame.
template <bool Direct = false>
inline uint32_t ring_inside(const uint32_t* c, int r, int w) {
  const ptrdiff_t d = ptrdiff_t(r), v = ptrdiff_t(r) * w;
  auto e = sample<Direct>;
  return e(c[-d]) + e(c[d]) + e(c[-v]) + e(c[-v - d]) + e(c[-v + d]) + e(c[v]) + e(c[v - d]) + e(c[v + d]);
}

// The eight samples at radius r around pixel (x, y), summed; a step that
// would leave the frame stays at 0.
template <bool Direct = false>
inline uint32_t ring_clipped(const uint32_t* f, int w, int h, int x, int y, int r) {
  const uint32_t* c = f + size_t(y) * w + x;
  if (x >= r && x + r < w && y >= r && y + r < h) return ring_inside<Direct>(c, r, w);
  const int left = x - r >= 0 ? r : 0, right = x + r < w ? r : 0;
  const ptrdiff_t up = y - r >= 0 ? ptrdiff_t(r) * w : 0, down = y + r < h ? ptrdiff_t(r) * w : 0;
  auto e = sample<Direct>;
  return e(c[-left]) + e(c[right]) + e(c[-up]) + e(c[-up - left]) + e(c[-up + right]) + e(c[down]) +
         e(c[down - left]) + e(c[down + right]);
}

// Sweeps every pixel of the frame: pixel(x, y, ring) gets the ring function
// that fits (x, y) when the largest radius is R: the pixels at least R from
// every edge take the unclipped one without a check.
template <class Pixel>
void sweep(const uint32_t* e, int w, int h, int R, Pixel pixel) {
  for (int y = 0; y < h; y++) {
    const uint32_t* row = e + size_t(y) * w;
    auto clipped = [&](int x) { return [=](int r) { return ring_clipped(e, w, h, x, y, r); }; };
    const bool rows_inside = y >= R && y + R < h;
    const int a = rows_inside ? std::min(R, w) : w;
    const int b = rows_inside ? std::max(w - R, a) : w;
    int x = 0;
    for (; x < a; x++) pixel(x, y, clipped(x));
    for (; x < b; x++) pixel(x, y, [c = row + x, w](int r) { return ring_inside(c, r, w); });
    for (; x < w; x++) pixel(x, y, clipped(x));
  }
}

// The ring of radius 0 around pixel p: eight samples of p itself, each
// byte's top five bits times eight, i.e. the byte with its low bits cleared.
inline uint32_t ring_zero(uint32_t p) { return p & 0x00F8F8F8u; }

// Three colour bytes from their own radii, one ring when the radii agree.
template <class Ring>
inline uint32_t three_rings(uint32_t p, int rb, int rg, int rr, Ring ring) {
  if (rb == rg && rg == rr) return rb == 0 ? ring_zero(p) : ring(rb) & COLOUR;
  return (ring(rb) & 0xFFu) | (ring(rg) & 0xFF00u) | (ring(rr) & 0xFF0000u);
}

// One radius per pixel (from the sum of its colour bytes) or per colour byte
// (from that byte); the fourth byte of the spare frame stays.
template <bool PerByte>
void luma_blur(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  if (mode > 1 || !spare_pass_ready(frame, slot)) return;
  constexpr int N = PerByte ? 256 : 768;
  int rad[N];
  luma_level_table(rad, N, mode, level);
  const int R = std::max(rad[0], rad[N - 1]);
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  const uint32_t* e = eighths_of(s, size_t(w) * h);
  sweep(e, w, h, R, [&](int x, int y, auto ring) {
    const uint32_t p = s[size_t(y) * w + x];
    uint32_t& o = t[size_t(y) * w + x];
    uint32_t v;
    if constexpr (PerByte)
      v = three_rings(p, rad[p & 255], rad[p >> 8 & 255], rad[p >> 16 & 255], ring);
    else if (const int r = rad[(p & 255) + (p >> 8 & 255) + (p >> 16 & 255)])
      v = ring(r) & COLOUR;
    else
      v = ring_zero(p);
    o = (o & 0xFF000000u) | v;
  });
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}

// One interior row's pixels x = 1..W-2: the radii, four lanes a pixel (per
// colour byte, level x |slope| / 255 halved for the left-right and the
// up-down slope, summed; a slope d < 0 counts as -d - 1). A pixel whose three
// radii are 0 is written at once (see ring_zero); the others are listed in
// `rings` for the ring pass. Returns how many were listed.
int emboss_row(const uint32_t* above, const uint32_t* row, const uint32_t* below, uint32_t* out, int w, int level,
               const int* half, uint16_t* radii, int* rings) {
  const __m128i lv = _mm_set1_epi16(int16_t(level));
  const __m128i by255 = _mm_set1_epi16(int16_t(0x8081));  // floor(v / 255) = (v * 0x8081) >> 23
  const __m128i z = _mm_setzero_si128(), top = _mm_set1_epi32(0x00F8F8F8), alpha = _mm_set1_epi32(int(0xFF000000u));
  auto part = [&](__m128i a, __m128i b) {
    const __m128i d = _mm_sub_epi16(a, b);
    const __m128i m = _mm_xor_si128(d, _mm_srai_epi16(d, 15));
    return _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(m, lv), by255), 8);
  };
  auto two = [&](const uint32_t* p) { return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), z); };
  auto four = [](const uint32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  // A slope's part is 0 while level x |slope| < 510: d <= most for d >= 0
  // and -d <= most + 1 for d < 0, which saturating byte differences test
  // for four pixels at once (255 when every slope qualifies).
  const int most = level ? 509 / level : 255;
  const __m128i rise = _mm_set1_epi8(char(most < 255 ? most : 255)),
                fall = _mm_set1_epi8(char(most < 254 ? most + 1 : 255)), colour = _mm_set1_epi32(0x00FFFFFF);
  int count = 0, x = 1;
  for (; x + 4 <= w - 1; x += 4) {
    const __m128i l = four(row + x - 1), r = four(row + x + 1), u = four(above + x), d = four(below + x);
    const __m128i steep = _mm_or_si128(
        _mm_or_si128(_mm_subs_epu8(_mm_subs_epu8(l, r), rise), _mm_subs_epu8(_mm_subs_epu8(r, l), fall)),
        _mm_or_si128(_mm_subs_epu8(_mm_subs_epu8(u, d), rise), _mm_subs_epu8(_mm_subs_epu8(d, u), fall)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(steep, colour), z)) == 0xFFFF) {
      // Four flat pixels: no radii, no rings.
      __m128i* o = reinterpret_cast<__m128i*>(out + x);
      _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), alpha), _mm_and_si128(four(row + x), top)));
      continue;
    }
    const __m128i lo = _mm_add_epi16(part(_mm_unpacklo_epi8(l, z), _mm_unpacklo_epi8(r, z)),
                                     part(_mm_unpacklo_epi8(u, z), _mm_unpacklo_epi8(d, z)));
    const __m128i hi = _mm_add_epi16(part(_mm_unpackhi_epi8(l, z), _mm_unpackhi_epi8(r, z)),
                                     part(_mm_unpackhi_epi8(u, z), _mm_unpackhi_epi8(d, z)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(radii + 4 * x), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(radii + 4 * x + 8), hi);
    __m128i* o = reinterpret_cast<__m128i*>(out + x);
    _mm_storeu_si128(o, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(o), alpha), _mm_and_si128(four(row + x), top)));
    // One bit a lane, four a pixel: the pixel is flat when its three colour bits are set.
    const int zero = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpeq_epi16(lo, z), _mm_cmpeq_epi16(hi, z))) & 0x7777;
    if (zero != 0x7777)
      for (int k = 0; k < 4; k++)
        if ((zero >> (4 * k) & 7) != 7) rings[count++] = x + k;
  }
  for (; x + 2 <= w - 1; x += 2) {
    const __m128i r = _mm_add_epi16(part(two(row + x - 1), two(row + x + 1)), part(two(above + x), two(below + x)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(radii + 4 * x), r);
    __m128i* o = reinterpret_cast<__m128i*>(out + x);
    const __m128i p = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + x));
    _mm_storel_epi64(o, _mm_or_si128(_mm_and_si128(_mm_loadl_epi64(o), alpha), _mm_and_si128(p, top)));
    const int zero = _mm_movemask_epi8(_mm_cmpeq_epi16(r, z)) & 0x3F3F;
    if (zero != 0x3F3F) {
      if ((zero & 0x003F) != 0x003F) rings[count++] = x;
      if ((zero & 0x3F00) != 0x3F00) rings[count++] = x + 1;
    }
  }
  for (; x < w - 1; x++) {
    bool flat = true;
    for (int k = 0; k < 3; k++) {
      const int c = 8 * k;
      const int l = row[x - 1] >> c & 255, r = row[x + 1] >> c & 255, u = above[x] >> c & 255, d = below[x] >> c & 255;
      radii[4 * x + k] = uint16_t(half[l - r + 255] + half[u - d + 255]);
      flat &= radii[4 * x + k] == 0;
    }
    out[x] = (out[x] & 0xFF000000u) | ring_zero(row[x]);
    if (!flat) rings[count++] = x;
  }
  return count;
}

}  // namespace

void luma_blur_pass(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  luma_blur<false>(frame, slot, mode, level);
}

void luma_blur_pass_b(uint32_t** frame, uint8_t slot, uint8_t mode, uint8_t level) {
  luma_blur<true>(frame, slot, mode, level);
}

void emboss_blur_kernel(uint32_t** frame, uint8_t slot, uint8_t level) {
  if (!spare_pass_ready(frame, slot)) return;
  const int w = frame_width, h = frame_height;
  int half[511];  // index d + 255
  for (int d = -255; d <= 255; d++) half[d + 255] = (d >= 0 ? level * d / 255 : level * (-d - 1) / 255) / 2;
  const int R = 2 * std::max(half[0], half[510]);
  const uint32_t* s = *frame;
  uint32_t* t = slot_spare_frame[slot];
  if (w < 3 || h < 3) {  // no interior pixel
    swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
    return;
  }
  // The eighths are made a row at a time, just before the first row whose
  // rings reach them; a row with few rings samples the frame itself.
  uint32_t* e = eighths_scratch(size_t(w) * h);
  int made = 0;  // the row after the last row of e made so far
  thread_local std::vector<uint16_t> radii;
  thread_local std::vector<int> rings;
  radii.resize(size_t(w) * 4);
  rings.resize(size_t(w));
  for (int y = 1; y < h - 1; y++) {
    const uint32_t* row = s + size_t(y) * w;
    uint32_t* out = t + size_t(y) * w;
    const int count = emboss_row(row - w, row, row + w, out, w, level, half, radii.data(), rings.data());
    auto ring_all = [&](auto ring) {
      for (int i = 0; i < count; i++) {
        const int x = rings[size_t(i)];
        const uint16_t* r = radii.data() + 4 * x;
        out[x] = (out[x] & 0xFF000000u) | three_rings(row[x], r[0], r[1], r[2], [&](int k) { return ring(x, k); });
      }
    };
    if (count * 8 < w) {
      ring_all([&](int x, int k) { return ring_clipped<true>(s, w, h, x, y, k); });
      continue;
    }
    // Rows y - R .. y + R: those below `made` are there already.
    const int from = std::max(made, y - R), need = std::min(h, y + R + 1);
    if (from < need) eighths_rows(s, e, size_t(from) * w, size_t(need) * w), made = need;
    const bool rows_inside = y >= R && y + R < h;
    ring_all([&](int x, int k) {
      return rows_inside && x >= R && x + R < w ? ring_inside(e + size_t(y) * w + x, k, w)
                                                : ring_clipped(e, w, h, x, y, k);
    });
  }
  swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
}
