#include "mixer/master_blur.h"

#include <immintrin.h>

#include <cstring>

#include "core/cpu_ident.h"
#include "core/records.h"
#include "core/simd_lanes.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "draw/frame_blends.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"
#include "picture/colour_tables.h"
#include "posteffects/kernels/kernels.h"

uint8_t blur_active = 0;

namespace {

mixer_state_record& m = mixer_state;
char step_name[MIXER_TEXT];
// For each B + G + R sum of a history pixel, the coltab rows that weigh the
// history (row k) and the current frame (row 127 - k) at this call's level.
const uint8_t* history_rows[768];
const uint8_t* current_rows[768];
bool history_missing_logged = false;

int64_t frame_pixels() { return static_cast<int64_t>(frame_width) * frame_height; }

void luma_rows_build(int32_t level) {
  for (int sum = 0; sum < 768; ++sum) {
    int k = (sum / 3) * level / 255;
    history_rows[sum] = coltab + k * 256;
    current_rows[sum] = coltab + (127 - k) * 256;
  }
}

void blur_motion(int32_t level) {
  int32_t f = level >= 127 ? 0 : 255 - 2 * level;
  mmx_lerp(blur_history, frame_work, f, -1);
  // The pair-wise blend leaves an odd frame's last pixel; it trails too.
  int64_t n = frame_pixels();
  if (n & 1) {
    uint8_t* h = reinterpret_cast<uint8_t*>(blur_history + n - 1);
    const uint8_t* w = reinterpret_cast<const uint8_t*>(frame_work + n - 1);
    for (int c = 0; c < 4; ++c) h[c] = static_cast<uint8_t>(h[c] + ((w[c] - h[c]) * f >> 8));
  }
  swap_buffer_ptrs(&frame_work, &blur_history);
}

// floor(c * w / 127) of every byte c of four pixels; w_lo holds the weights
// (0..127) of pixels 0 and 1 in their 16-bit lanes, w_hi those of 2 and 3.
// The product is at most 255 x 127, where a multiply-high gives the exact
// quotient.
inline __m128i weigh127(__m128i px, __m128i w_lo, __m128i w_hi) {
  const __m128i z = _mm_setzero_si128(), magic = _mm_set1_epi16(-32509);
  const __m128i lo = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(px, z), w_lo), magic), 6);
  const __m128i hi = _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(px, z), w_hi), magic), 6);
  return _mm_packus_epi16(lo, hi);
}

// The wider forms work k out in the lanes instead of looking it up: in
// every 16-bit lane of a pixel its B + G + R (at most 765), then
// floor(sum / 3) as a multiply-high by 21846, times the level (at most
// 255 x 127), and floor(that / 255) as a multiply-high by 32897 and a
// shift by 7; each is exact over its whole range (the tests run every sum
// at every level). Weighing and adding are those of weigh127.
__attribute__((target("avx2"))) inline __m256i luma_rows_wide(__m256i px, __m256i level) {
  const __m256i colour = _mm256_set1_epi64x(0x0000FFFFFFFFFFFFll);
  const __m256i c = _mm256_and_si256(px, colour);
  const __m256i s1 = _mm256_add_epi16(c, _mm256_shuffle_epi8(c, _mm256_setr_epi8(2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13, 2, 3, 0, 1, 6, 7, 4, 5, 10, 11, 8, 9, 14, 15, 12, 13)));
  const __m256i sum = _mm256_add_epi16(s1, _mm256_shuffle_epi32(s1, 0xB1));
  const __m256i third = _mm256_mulhi_epu16(sum, _mm256_set1_epi16(21846));
  return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(third, level), _mm256_set1_epi16(int16_t(32897))), 7);
}
__attribute__((target("avx2"))) inline __m256i weigh127_wide(__m256i px, __m256i w) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(px, w), _mm256_set1_epi16(-32509)), 6);
}

// Eight pixels a step with 32-byte lanes (four pixels a register); returns
// the first pixel left.
template <bool saturating>
__attribute__((target("avx2"))) int64_t blur_luma_wide(uint32_t* h, const uint32_t* w, int64_t n, int32_t level) {
  const __m256i lv = _mm256_set1_epi16(int16_t(level)), all127 = _mm256_set1_epi16(127);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i hp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
    const __m256i wp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + i));
    const __m256i h0 = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(hp)), h1 = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(hp, 1));
    const __m256i k0 = luma_rows_wide(h0, lv), k1 = luma_rows_wide(h1, lv);
    const __m256i old_share =
        _mm256_permute4x64_epi64(_mm256_packus_epi16(weigh127_wide(h0, k0), weigh127_wide(h1, k1)), 0xD8);
    __m256i out;
    if (saturating) {
      out = _mm256_adds_epu8(wp, old_share);
    } else {
      const __m256i w0 = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(wp)), w1 = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(wp, 1));
      const __m256i new_share = _mm256_permute4x64_epi64(
          _mm256_packus_epi16(weigh127_wide(w0, _mm256_sub_epi16(all127, k0)), weigh127_wide(w1, _mm256_sub_epi16(all127, k1))),
          0xD8);
      out = _mm256_add_epi8(new_share, old_share);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + i), _mm256_blendv_epi8(out, hp, alpha));
  }
  return i;
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i luma_rows_widest(__m512i px, __m512i level) {
  const __m512i c = _mm512_and_si512(px, _mm512_set1_epi64(0x0000FFFFFFFFFFFFll));
  const __m512i s1 = _mm512_add_epi16(c, _mm512_maskz_rol_epi32(0xFFFF, c, 16));
  const __m512i sum = _mm512_add_epi16(s1, _mm512_maskz_rol_epi64(0xFF, s1, 32));
  const __m512i third = _mm512_mulhi_epu16(sum, _mm512_set1_epi16(21846));
  return _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_mullo_epi16(third, level), _mm512_set1_epi16(int16_t(32897))), 7);
}
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m256i weigh127_widest(__m512i px, __m512i w) {
  return _mm512_maskz_cvtepi16_epi8(__mmask32(~0u),
      _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_mullo_epi16(px, w), _mm512_set1_epi16(-32509)), 6));
}

// Eight pixels a step with 64-byte lanes.
template <bool saturating>
__attribute__((target("avx512f,avx512bw,avx512vl"))) int64_t blur_luma_widest(uint32_t* h, const uint32_t* w, int64_t n,
                                                                               int32_t level) {
  const __m512i lv = _mm512_set1_epi16(int16_t(level)), all127 = _mm512_set1_epi16(127);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    {
      const int64_t at = i;
      const __m256i hp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + at));
      const __m256i wp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(w + at));
      const __m512i hx = _mm512_cvtepu8_epi16(hp);
      const __m512i k = luma_rows_widest(hx, lv);
      const __m256i old_share = weigh127_widest(hx, k);
      const __m256i out = saturating ? _mm256_adds_epu8(wp, old_share)
                                     : _mm256_add_epi8(weigh127_widest(_mm512_cvtepu8_epi16(wp), _mm512_sub_epi16(all127, k)), old_share);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(h + at), _mm256_mask_blend_epi8(0x77777777u, hp, out));
    }
  }
  return i;
}

// The two brightness-led modes: the history's B + G + R picks a coltab row k
// for the history's share; lumasatur adds the current frame saturating,
// luma weighs it by row 127 - k and adds without clamping.
template <bool saturating>
void blur_luma_common(int32_t level) {
  if (!coltab) return;
  luma_rows_build(level);
  uint32_t* h = blur_history;
  const uint32_t* w = frame_work;
  const int64_t n = frame_pixels();
  int64_t i = 0;
  // With the computed weight rows (row k maps c to floor(c * k / 127)) the
  // rows are worked out four pixels at a time instead of read.
  if (coltab_weights_computed()) {
    const int lanes = cpu_lane_bytes();
    if (lanes >= 64)
      i = blur_luma_widest<saturating>(h, w, n, level);
    else if (lanes >= 32)
      i = blur_luma_wide<saturating>(h, w, n, level);
    // Each sum's row k, ready in the four 16-bit lanes of a pixel.
    alignas(16) uint64_t row_lanes[768];
    for (int sum = 0; sum < 768; ++sum)
      row_lanes[sum] = static_cast<uint64_t>((sum / 3) * level / 255) * 0x0001000100010001ull;
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u)), all127 = _mm_set1_epi16(127);
    for (; i + 4 <= n; i += 4) {
      const __m128i hp = simd::load16(h + i), wp = simd::load16(w + i);
      const __m128i sums = simd::channel_sum4(hp);
      const __m128i k_lo = _mm_unpacklo_epi64(simd::load8(row_lanes + _mm_cvtsi128_si32(sums)),
                                              simd::load8(row_lanes + _mm_extract_epi16(sums, 2)));
      const __m128i k_hi = _mm_unpacklo_epi64(simd::load8(row_lanes + _mm_extract_epi16(sums, 4)),
                                              simd::load8(row_lanes + _mm_extract_epi16(sums, 6)));
      const __m128i old_share = weigh127(hp, k_lo, k_hi);
      __m128i out;
      if (saturating)
        out = _mm_adds_epu8(wp, old_share);
      else
        out = _mm_add_epi8(weigh127(wp, _mm_sub_epi16(all127, k_lo), _mm_sub_epi16(all127, k_hi)), old_share);
      simd::store16(h + i, _mm_or_si128(_mm_and_si128(hp, alpha), _mm_andnot_si128(alpha, out)));
    }
  }
  for (; i < n; ++i) {
    const uint32_t hp = h[i], wp = w[i];
    const uint32_t hb = hp & 255, hg = hp >> 8 & 255, hr = hp >> 16 & 255;
    const uint32_t wb = wp & 255, wg = wp >> 8 & 255, wr = wp >> 16 & 255;
    const uint8_t* old_row = history_rows[hb + hg + hr];
    uint32_t b, g, r;
    if (saturating) {
      b = blur_clamp_table[wb + old_row[hb]];
      g = blur_clamp_table[wg + old_row[hg]];
      r = blur_clamp_table[wr + old_row[hr]];
    } else {
      const uint8_t* new_row = current_rows[hb + hg + hr];
      b = (new_row[wb] + old_row[hb]) & 255;
      g = (new_row[wg] + old_row[hg]) & 255;
      r = (new_row[wr] + old_row[hr]) & 255;
    }
    h[i] = (hp & 0xFF000000u) | r << 16 | g << 8 | b;
  }
  swap_buffer_ptrs(&frame_work, &blur_history);
}

void blur_lumasatur(int32_t level) { blur_luma_common<true>(level); }
void blur_luma(int32_t level) { blur_luma_common<false>(level); }
void blur_horizontal(int32_t level) { box_blur_pass1(&frame_work, level, 0); }
void blur_vertical(int32_t level) { box_blur_pass2(&frame_work, level, 0); }
void blur_gausian(int32_t level) { box_blur_pass3(&frame_work, level, 0); }

int32_t clamp127(int64_t v) { return static_cast<int32_t>(v < 0 ? 0 : v > 127 ? 127 : v); }

}  // namespace

const blur_mode blur_modes_table[BLUR_MODE_COUNT + 1] = {
    {blur_motion, "motion", 'Z', 0},         {blur_lumasatur, "lumasatur", 'X', 1},
    {blur_luma, "luma", 'C', 2},             {blur_horizontal, "horizontal", 'V', 3},
    {blur_vertical, "vertical", 'B', 4},     {blur_gausian, "gausian", 'N', 5},
    {nullptr, "", 0, 0},
};

const char* blur_seq_step() {
  if (!m.blur_seq_play) {
    mixer_text_copy(step_name, m.blur_mode_name);
    return step_name;
  }
  int i = static_cast<int>(m.blur_seq_pos);
  if (i < 0 || i >= BLUR_SEQ_ROWS) i = 0;
  mixer_text_copy(step_name, m.blur_seq_rows[i]);
  m.blur_seq_pos += 1.0f;
  if (m.blur_seq_pos >= 8.0f) m.blur_seq_pos -= 8.0f;
  return step_name;
}

void blur_stage(const char* name) {
  int64_t level = m.blur;
  if (m.blur_gen) level += m.master_gen.out_x;
  int32_t l = clamp127(level);
  if (l == 0) {
    blur_active = 0;
    return;
  }
  // Without its history frame (its allocation failed at set-up) the stage
  // stays off rather than blend against nothing.
  if (!blur_history || !frame_work) {
    if (!history_missing_logged) log_line("! master blur off: no history frame");
    history_missing_logged = true;
    blur_active = 0;
    return;
  }
  for (const blur_mode* row = blur_modes_table; row->handler; ++row) {
    if (!name || strcmp(row->name, name) != 0) continue;
    if (!blur_active) memcpy(blur_history, frame_work, static_cast<size_t>(frame_pixels()) * 4);
    row->handler(l);
    break;
  }
  blur_active = 1;
}

void blur_stage_end() {
  if (blur_active && blur_history) swap_buffer_ptrs(&frame_work, &blur_history);
}

void blur_mode_select(const char* name, int record) {
  mixer_text_copy(m.blur_mode_name, name);
  int row = m.blur_seq_write;
  if (row < 0 || row >= BLUR_SEQ_ROWS) row = 0;
  mixer_text_copy(m.blur_seq_rows[row], m.blur_mode_name);
  m.blur_seq_write = (row + 1) % BLUR_SEQ_ROWS;
  if (record) record_event(engine_now, "blur", m.blur_mode_name, 1);
}

void blur_seq_set(int row, const char* name) {
  row = row < 0 ? 0 : row > BLUR_SEQ_ROWS - 1 ? BLUR_SEQ_ROWS - 1 : row;
  mixer_text_copy(m.blur_seq_rows[row], name);
}

int blur_mode_current_index() {
  for (const blur_mode* row = blur_modes_table; row->handler; ++row)
    if (strcmp(row->name, m.blur_mode_name) == 0) return row->index;
  return -1;
}
