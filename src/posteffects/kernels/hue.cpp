// HUE: each channel blended from one channel of the input to the next
// through two complementary weight rows of the colour table.
#include <immintrin.h>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "picture/colour_tables.h"
#include "posteffects/kernels/kernels.h"

namespace {

// floor(c * w / 127) for c 0..255 and w 0..127 as mulhi(2c, weight_word(w)):
// the word is w / 127 rounded up to 15 bits, close enough that the floor
// never moves (checked for every c and w below).
constexpr uint16_t weight_word(uint32_t w) { return uint16_t((32768 * w + 126) / 127); }
constexpr bool weight_words_exact() {
  for (uint32_t w = 0; w < 128; w++)
    for (uint32_t c = 0; c < 256; c++)
      if ((2 * c * weight_word(w)) >> 16 != c * w / 127) return false;
  return true;
}
static_assert(weight_words_exact());

// The channels of four pixels, widened to 16-bit lanes B, G, R, A, turned
// round `Step` steps: step 1 puts red in blue, blue in green, green in red;
// step 2 puts green in blue, red in green, blue in red.
template <int Step>
inline __m128i turn(__m128i v) {
  if constexpr (Step == 1) return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 0, 2)), _MM_SHUFFLE(3, 1, 0, 2));
  if constexpr (Step == 2) return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(3, 0, 2, 1)), _MM_SHUFFLE(3, 0, 2, 1));
  return v;
}

// The weight rows as the shipped table holds them, computed four pixels at a
// time: output channel = own row of the channel turned by `Third` plus next
// row of the channel turned once more. Each sum stays within 255; the fourth
// lanes weigh 0 and the pixel's own fourth byte is put back.
template <int Third>
int64_t hue_computed(uint32_t* pixels, int64_t n, uint32_t t) {
  const int16_t own = int16_t(weight_word(127 - t)), next = int16_t(weight_word(t));
  const __m128i w_own = _mm_setr_epi16(own, own, own, 0, own, own, own, 0);
  const __m128i w_next = _mm_setr_epi16(next, next, next, 0, next, next, next, 0);
  const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u)), z = _mm_setzero_si128();
  auto half = [&](__m128i c) {
    const __m128i c2 = _mm_add_epi16(c, c);
    return _mm_add_epi16(_mm_mulhi_epu16(turn<Third>(c2), w_own), _mm_mulhi_epu16(turn<(Third + 1) % 3>(c2), w_next));
  };
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i* at = reinterpret_cast<__m128i*>(pixels + i);
    const __m128i p = _mm_loadu_si128(at);
    const __m128i sum = _mm_packus_epi16(half(_mm_unpacklo_epi8(p, z)), half(_mm_unpackhi_epi8(p, z)));
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(p, alpha), sum));
  }
  return i;
}

// The same steps on eight pixels (32-byte lanes) and sixteen (64-byte
// lanes): the shuffles, unpacks and packs work within each 16-byte quarter
// just as the four-pixel form does on its one. Each returns the first pixel
// it left for the narrower forms.
template <int Step>
__attribute__((target("avx2"))) inline __m256i turn8(__m256i v) {
  if constexpr (Step == 1)
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 0, 2)), _MM_SHUFFLE(3, 1, 0, 2));
  if constexpr (Step == 2)
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(v, _MM_SHUFFLE(3, 0, 2, 1)), _MM_SHUFFLE(3, 0, 2, 1));
  return v;
}

template <int Third>
__attribute__((target("avx2"))) inline __m256i hue_half8(__m256i c, __m256i w_own, __m256i w_next) {
  const __m256i c2 = _mm256_add_epi16(c, c);
  return _mm256_add_epi16(_mm256_mulhi_epu16(turn8<Third>(c2), w_own),
                          _mm256_mulhi_epu16(turn8<(Third + 1) % 3>(c2), w_next));
}

// Weight words in the B, G, R lanes of each pixel, 0 in the fourth.
inline int64_t weight_lanes(uint32_t w) {
  const uint64_t v = weight_word(w);
  return int64_t(v | v << 16 | v << 32);
}

template <int Third>
__attribute__((target("avx2"))) int64_t hue_computed8(uint32_t* pixels, int64_t n, uint32_t t) {
  const __m256i w_own = _mm256_set1_epi64x(weight_lanes(127 - t)), w_next = _mm256_set1_epi64x(weight_lanes(t));
  const __m256i alpha = _mm256_set1_epi32(int32_t(0xFF000000u)), z = _mm256_setzero_si256();
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* at = reinterpret_cast<__m256i*>(pixels + i);
    const __m256i p = _mm256_loadu_si256(at);
    const __m256i sum = _mm256_packus_epi16(hue_half8<Third>(_mm256_unpacklo_epi8(p, z), w_own, w_next),
                                            hue_half8<Third>(_mm256_unpackhi_epi8(p, z), w_own, w_next));
    _mm256_storeu_si256(at, _mm256_or_si256(_mm256_and_si256(p, alpha), sum));
  }
  return i;
}

template <int Step>
__attribute__((target("avx512f,avx512bw"))) inline __m512i turn16(__m512i v) {
  if constexpr (Step == 1)
    return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(v, _MM_SHUFFLE(3, 1, 0, 2)), _MM_SHUFFLE(3, 1, 0, 2));
  if constexpr (Step == 2)
    return _mm512_shufflehi_epi16(_mm512_shufflelo_epi16(v, _MM_SHUFFLE(3, 0, 2, 1)), _MM_SHUFFLE(3, 0, 2, 1));
  return v;
}

template <int Third>
__attribute__((target("avx512f,avx512bw"))) inline __m512i hue_half16(__m512i c, __m512i w_own, __m512i w_next) {
  const __m512i c2 = _mm512_add_epi16(c, c);
  return _mm512_add_epi16(_mm512_mulhi_epu16(turn16<Third>(c2), w_own),
                          _mm512_mulhi_epu16(turn16<(Third + 1) % 3>(c2), w_next));
}

template <int Third>
__attribute__((target("avx512f,avx512bw"))) int64_t hue_computed16(uint32_t* pixels, int64_t n, uint32_t t) {
  const __m512i w_own = _mm512_set1_epi64(weight_lanes(127 - t)), w_next = _mm512_set1_epi64(weight_lanes(t));
  const __m512i alpha = _mm512_set1_epi32(int32_t(0xFF000000u)), z = _mm512_setzero_si512();
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    void* at = pixels + i;
    const __m512i p = _mm512_loadu_si512(at);
    const __m512i sum = _mm512_packus_epi16(hue_half16<Third>(_mm512_unpacklo_epi8(p, z), w_own, w_next),
                                            hue_half16<Third>(_mm512_unpackhi_epi8(p, z), w_own, w_next));
    _mm512_storeu_si512(at, _mm512_or_si512(_mm512_and_si512(p, alpha), sum));
  }
  return i;
}

// The widest form the processor allows, then the four-pixel one on the rest.
template <int Third>
int64_t hue_lanes(uint32_t* pixels, int64_t n, uint32_t t) {
  const int lanes = cpu_lane_bytes();
  int64_t i = lanes >= 64 ? hue_computed16<Third>(pixels, n, t) : lanes >= 32 ? hue_computed8<Third>(pixels, n, t) : 0;
  return i + hue_computed<Third>(pixels + i, n - i, t);
}

// Adds the bytes of two words each within its byte, as uint8 sums wrap.
inline uint32_t add_bytes(uint32_t a, uint32_t b) {
  return ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
}

}  // namespace

void hue_rotate(uint32_t* pixels, uint32_t level, int32_t count) {
  if (!pixels || !coltab || level >= 384) return;
  const int64_t n = count == -1 ? int64_t(frame_width) * frame_height : count;
  if (n <= 0) return;
  const uint32_t third = level / 128, t = level % 128;
  int64_t i = 0;
  if (coltab_weights_computed()) {
    if (third == 0) i = hue_lanes<0>(pixels, n, t);
    if (third == 1) i = hue_lanes<1>(pixels, n, t);
    if (third == 2) i = hue_lanes<2>(pixels, n, t);
  }
  if (i == n) return;
  // Any other table: one word per channel value holding that channel's own
  // and next weights at the output bytes that read it, so a pixel takes three
  // reads and two byte-wise sums. Output byte o reads its own weight from the
  // channel turned `third` steps and its next weight one step further.
  const uint8_t* own = coltab + (127 - t) * 256;
  const uint8_t* nxt = coltab + t * 256;
  uint32_t words[3][256];  // by input channel: blue, green, red
  for (int c = 0; c < 3; ++c)
    for (int v = 0; v < 256; ++v) words[c][v] = 0;
  for (uint32_t o = 0; o < 3; ++o) {
    // A turn of s steps moves input channel (o + 3 - s) % 3 to output byte o.
    const uint32_t from_own = (o + 3 - third) % 3, from_next = (o + 3 - (third + 1) % 3) % 3;
    for (int v = 0; v < 256; ++v) {
      words[from_own][v] |= uint32_t(own[v]) << (8 * o);
      words[from_next][v] |= uint32_t(nxt[v]) << (8 * o);
    }
  }
  for (; i < n; i++) {
    const uint32_t p = pixels[i];
    const uint32_t s = add_bytes(add_bytes(words[0][p & 255], words[1][p >> 8 & 255]), words[2][p >> 16 & 255]);
    pixels[i] = (p & 0xFF000000u) | s;
  }
}
