// The colour-key mode: B over A except where B shows a picked key colour.
// The key table, the pending pick and the pick mode are shared by all faders.
#include <immintrin.h>

#include <cstdlib>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "core/memory.h"
#include "core/simd_lanes.h"
#include "faders/fader_maps.h"
#include "faders/luma_ops.h"
#include "faders/mode_handlers.h"

using namespace simd;

namespace {

int32_t pick_x = -1, pick_y = -1;
uint8_t pick_mode = 0;

inline uint32_t key_index(uint32_t px) {
  return ((px & 255) >> 2) + ((((px >> 8) & 255) >> 2) << 6) + ((((px >> 16) & 255) >> 2) << 12);
}

void colorkey_input(const mix_ctx* ctx) {
  const input_record* e = ctx->event;
  if (!e) return;
  if (mix_ctrl_key(ctx)) {
    if (e->key == 'C' && colorkey_table) {
      for (int32_t i = 0; i < COLORKEY_ENTRIES; i++) colorkey_table[i] = 0;
    } else if (e->key == 'X') {
      pick_mode = 1;
    } else if (e->key == 'Z') {
      pick_mode = 0;
    }
    return;
  }
  if (pick_mode && e->kind == INPUT_POINTER && e->left) {
    pick_x = e->x;
    pick_y = e->y;
  }
}

// A coarse picture of the keyed colours for the wide forms: a key index k
// falls in bucket (k ^ k >> 8) & 1023, whose bit is set when any keyed
// colour shares the bucket. Picks key a handful of colours, so most runs of
// B hold none of them: such a run is B as it is, with no gather and no read
// of A. A run with a set bucket takes the exact gather. Past a few dozen keyed
// colours nearly every run would hit and the test would only cost, so then
// there is no filter (false).
constexpr int32_t FILTER_WORDS = 32, FILTER_MAX_KEYED = 64;

bool build_filter(const uint32_t* keyed, uint32_t filter[FILTER_WORDS]) {
  for (int32_t j = 0; j < FILTER_WORDS; j++) filter[j] = 0;
  int32_t count = 0;
  for (int32_t j = 0; j < COLORKEY_ENTRIES / 32; j++)
    for (uint32_t w = keyed[j]; w; w &= w - 1) {
      if (++count > FILTER_MAX_KEYED) return false;
      const uint32_t k = static_cast<uint32_t>(j) * 32 + static_cast<uint32_t>(__builtin_ctz(w));
      const uint32_t h = (k ^ k >> 8) & 1023;
      filter[h >> 5] |= 1u << (h & 31);
    }
  return true;
}

// The wide forms of the keyed select: each pixel's key index from B's top
// six bits of every channel, its bit read from the keyed words by a gather;
// A where the bit is set, B elsewhere. They return the first pixel they left.
// The 32-byte form's filter holds the buckets folded to 256 bits (bits 5-7
// of the bucket pick the word), as one register's words can be picked.
template <bool filtered>
__attribute__((target("avx2"))) int64_t keyed_select_wide(uint32_t* a, const uint32_t* b, const uint32_t* keyed,
                                                           const uint32_t* filter, int64_t n) {
  const __m256i top6 = _mm256_set1_epi32(0xFC), mid6 = _mm256_set1_epi32(0xFC00), high6 = _mm256_set1_epi32(0xFC0000);
  const __m256i bit_of = _mm256_set1_epi32(31), one = _mm256_set1_epi32(1);
  __m256i folded = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(filter));
  for (int32_t q = 8; q < FILTER_WORDS; q += 8)
    folded = _mm256_or_si256(folded, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(filter + q)));
  const int* words = reinterpret_cast<const int*>(keyed);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i y = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    const __m256i k = _mm256_or_si256(_mm256_or_si256(_mm256_srli_epi32(_mm256_and_si256(y, top6), 2),
                                                      _mm256_srli_epi32(_mm256_and_si256(y, mid6), 4)),
                                      _mm256_srli_epi32(_mm256_and_si256(y, high6), 6));
    const __m256i h = _mm256_xor_si256(k, _mm256_srli_epi32(k, 8));
    const __m256i hit = _mm256_srlv_epi32(_mm256_permutevar8x32_epi32(folded, _mm256_srli_epi32(h, 5)),
                                          _mm256_and_si256(h, bit_of));
    if (filtered && _mm256_testz_si256(hit, one)) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + i), y);
      continue;
    }
    const __m256i word = _mm256_i32gather_epi32(words, _mm256_srli_epi32(k, 5), 4);
    const __m256i bit = _mm256_and_si256(_mm256_srlv_epi32(word, _mm256_and_si256(k, bit_of)), one);
    const __m256i keep = _mm256_cmpeq_epi32(bit, one);
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + i), _mm256_blendv_epi8(y, x, keep));
  }
  return i;
}

template <bool filtered>
__attribute__((target("avx512f,avx512bw,avx512vl"))) int64_t keyed_select_widest(uint32_t* a, const uint32_t* b,
                                                                                  const uint32_t* keyed,
                                                                                  const uint32_t* filter, int64_t n) {
  const __m512i top6 = _mm512_set1_epi32(0xFC), mid6 = _mm512_set1_epi32(0xFC00), high6 = _mm512_set1_epi32(0xFC0000);
  const __m512i bit_of = _mm512_set1_epi32(31), one = _mm512_set1_epi32(1);
  const __m512i filter_lo = _mm512_loadu_si512(filter), filter_hi = _mm512_loadu_si512(filter + 16);
  int64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m512i y = _mm512_loadu_si512(b + i);
    const __m512i k = _mm512_or_si512(_mm512_or_si512(_mm512_maskz_srli_epi32(0xFFFF, _mm512_and_si512(y, top6), 2),
                                                      _mm512_maskz_srli_epi32(0xFFFF, _mm512_and_si512(y, mid6), 4)),
                                      _mm512_maskz_srli_epi32(0xFFFF, _mm512_and_si512(y, high6), 6));
    const __m512i h = _mm512_xor_si512(k, _mm512_maskz_srli_epi32(0xFFFF, k, 8));
    const __m512i bucket_word = _mm512_permutex2var_epi32(filter_lo, _mm512_maskz_srli_epi32(0xFFFF, h, 5), filter_hi);
    const __m512i hit = _mm512_maskz_srlv_epi32(0xFFFF, bucket_word, _mm512_and_si512(h, bit_of));
    if (filtered && !_mm512_test_epi32_mask(hit, one)) {
      _mm512_storeu_si512(a + i, y);
      continue;
    }
    const __m512i word = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, _mm512_maskz_srli_epi32(0xFFFF, k, 5), keyed, 4);
    const __mmask16 keep = _mm512_test_epi32_mask(_mm512_maskz_srlv_epi32(0xFFFF, word, _mm512_and_si512(k, bit_of)), one);
    _mm512_storeu_si512(a + i, _mm512_mask_blend_epi32(keep, y, _mm512_loadu_si512(a + i)));
  }
  return i;
}

}  // namespace

void mode_colorkey(uint8_t message, mix_ctx* ctx) {
  switch (message) {
    case MIX_DEFAULT:
      ctx->param[0] = 0;
      return;
    case MIX_LEAVE:
      pick_mode = 0;
      return;
    case MIX_INPUT:
      colorkey_input(ctx);
      return;
    default:
      break;
  }
  uint32_t *a, *b;
  if (!mix_inputs(&a, &b)) return;
  uint8_t* table = colorkey_table;
  if (!table) return;  // the set-up could not make the table: A stays
  const int32_t w = frame_width, h = frame_height;
  if (pick_x >= 0 && pick_y >= 0 && pick_x < w && pick_y < h)
    table[key_index(b[static_cast<int64_t>(pick_y) * w + pick_x])] = 1;
  pick_x = pick_y = -1;
  if (fader_outline_on())
    outline_run(a, w, h, fader_outline_word(), [&](int64_t q) { return table[key_index(b[q])] == 0; });
  // The keyed colours as bits: 32 KB that stay in the nearest cache, where
  // the 256 KB of bytes would be read at random.
  uint32_t keyed[COLORKEY_ENTRIES / 32];
  for (int32_t j = 0; j < COLORKEY_ENTRIES / 32; j++) {
    const __m128i z = _mm_setzero_si128();
    const uint32_t lo = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(table + 32 * j), z)));
    const uint32_t hi = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(table + 32 * j + 16), z)));
    keyed[j] = ~(lo | hi << 16);
  }
  auto shown = [&keyed](uint32_t index) { return ((keyed[index >> 5] >> (index & 31)) & 1) - 1; };
  const int64_t n = static_cast<int64_t>(w) * h;
  int64_t i = 0;
  const __m128i top6 = _mm_set1_epi32(0xFC), mid6 = _mm_set1_epi32(0xFC00), high6 = _mm_set1_epi32(0xFC0000);
  const int lanes_wide = n >= 8 ? cpu_lane_bytes() : 16;
  alignas(64) uint32_t filter[FILTER_WORDS];
  const bool filtered = lanes_wide >= 32 && build_filter(keyed, filter);
  if (lanes_wide >= 64)
    i = filtered ? keyed_select_widest<true>(a, b, keyed, filter, n)
                 : keyed_select_widest<false>(a, b, keyed, filter, n);
  else if (lanes_wide >= 32)
    i = filtered ? keyed_select_wide<true>(a, b, keyed, filter, n) : keyed_select_wide<false>(a, b, keyed, filter, n);
  alignas(16) uint32_t index[4];
  for (; i + 4 <= n; i += 4) {
    const __m128i y = load16(b + i);
    const __m128i k = _mm_or_si128(_mm_or_si128(_mm_srli_epi32(_mm_and_si128(y, top6), 2),
                                                _mm_srli_epi32(_mm_and_si128(y, mid6), 4)),
                                   _mm_srli_epi32(_mm_and_si128(y, high6), 6));
    _mm_store_si128(reinterpret_cast<__m128i*>(index), k);
    const __m128i take = _mm_setr_epi32(static_cast<int32_t>(shown(index[0])), static_cast<int32_t>(shown(index[1])),
                                        static_cast<int32_t>(shown(index[2])), static_cast<int32_t>(shown(index[3])));
    store16(a + i, _mm_or_si128(_mm_and_si128(take, y), _mm_andnot_si128(take, load16(a + i))));
  }
  for (; i < n; i++) {
    const uint32_t take = shown(key_index(b[i]));
    a[i] = (b[i] & take) | (a[i] & ~take);
  }
}
