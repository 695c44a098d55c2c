// HUE: each channel blended from one channel of the input to the next
// through two complementary weight rows of the colour table.
#include <emmintrin.h>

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
    if (third == 0) i = hue_computed<0>(pixels, n, t);
    if (third == 1) i = hue_computed<1>(pixels, n, t);
    if (third == 2) i = hue_computed<2>(pixels, n, t);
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
