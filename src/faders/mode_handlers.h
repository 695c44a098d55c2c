// What the mix-mode files share: the 26 handlers the table names, and the
// fader settings a mode reads (always fader 1's fields; the composer loads
// the served fader's settings into them around the call).
#pragma once
#include <emmintrin.h>

#include <cstdint>

#include "faders/mix_modes.h"
#include "faders/fader_hooks.h"
#include "core/mixer_state.h"
#include "core/simd_lanes.h"

void mode_cross(uint8_t message, mix_ctx* ctx);
void mode_strobo(uint8_t message, mix_ctx* ctx);
void mode_stripe(uint8_t message, mix_ctx* ctx);
void mode_fatstripe(uint8_t message, mix_ctx* ctx);
void mode_shift1(uint8_t message, mix_ctx* ctx);
void mode_shift2(uint8_t message, mix_ctx* ctx);
void mode_map(uint8_t message, mix_ctx* ctx);
void mode_lumakey(uint8_t message, mix_ctx* ctx);
void mode_lumashade(uint8_t message, mix_ctx* ctx);
void mode_1hstripe(uint8_t message, mix_ctx* ctx);
void mode_1vstripe(uint8_t message, mix_ctx* ctx);
void mode_mapalfa(uint8_t message, mix_ctx* ctx);
void mode_mapalfarot(uint8_t message, mix_ctx* ctx);
void mode_movebox(uint8_t message, mix_ctx* ctx);
void mode_hstripes(uint8_t message, mix_ctx* ctx);
void mode_vstripes(uint8_t message, mix_ctx* ctx);
void mode_flash(uint8_t message, mix_ctx* ctx);
void mode_lumacut(uint8_t message, mix_ctx* ctx);
void mode_lumacutinv(uint8_t message, mix_ctx* ctx);
void mode_add(uint8_t message, mix_ctx* ctx);
void mode_addsatur(uint8_t message, mix_ctx* ctx);
void mode_dif(uint8_t message, mix_ctx* ctx);
void mode_offset(uint8_t message, mix_ctx* ctx);
void mode_colorkey(uint8_t message, mix_ctx* ctx);
void mode_colorize(uint8_t message, mix_ctx* ctx);
void mode_alfa(uint8_t message, mix_ctx* ctx);

// Both inputs at a function that returns no frame (the set-up's default).
void mode_inputs_reset();

// The fader settings as the modes see them.
inline bool fader_outline_on() { return mixer_state.fader_opt[0].outline != 0; }
// 0x00RRGGBB of the served fader's outline colour this frame.
inline uint32_t fader_outline_word() {
  const uint8_t* c = mixer_state.outline_color[0];
  return (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | c[2];
}
inline const uint8_t* fader_outline_rgb() { return mixer_state.outline_color[0]; }

// Render-message shortcuts shared by most modes: at 0 only A is fetched, at
// 255 only B; true when the call is done.
inline bool mix_ends(int32_t value) {
  if (value <= 0) {
    mix_input_a();
    return true;
  }
  if (value >= 255) {
    mix_input_b();
    return true;
  }
  return false;
}

// The two inputs; false (nothing drawn) when either has no frame.
inline bool mix_inputs(uint32_t** a, uint32_t** b) {
  *a = mix_input_a();
  *b = mix_input_b();
  return *a && *b;
}

// Copies text into a parameter field, cut at 29 characters.
void param_copy(char* field, const char* text);
// True for a key event with the left Ctrl key held.
bool mix_ctrl_key(const mix_ctx* ctx);

// The level-table set of the call's mix (4 + mix index, index held to 0..2).
inline int mix_level_set(const mix_ctx* ctx) { return 4 + (ctx->mix_index > 2 ? 2 : ctx->mix_index); }

// The luma modes' parameter forms; LUMA_FORM_NONE draws nothing.
enum luma_form { LUMA_FORM_LUMA, LUMA_FORM_RGB, LUMA_FORM_NONE };
luma_form luma_form_of(const char* param, bool lumacut_word);
// Ctrl+Z and Ctrl+X set "luma" and "rgb"; true when the key was one of them.
bool luma_form_key(mix_ctx* ctx);

// Channel by channel (B, G, R; alpha never): the outline colour's channel
// where a neighbour's channel passes k, or B's channel where it passes k.
void luma_channel_outline_above(uint32_t* a, const uint32_t* b, uint32_t colour, uint32_t k);
void luma_channel_copy_above(uint32_t* a, const uint32_t* b, uint32_t k);
void luma_channel_outline_below(uint32_t* a, const uint32_t* b, uint32_t colour, uint32_t k);
void luma_channel_copy_below(uint32_t* a, const uint32_t* b, uint32_t k);


// floor(c * w / 127) of every byte c of four pixels; w_lo holds the weights
// (0..127) of pixels 0 and 1 in their 16-bit lanes, w_hi those of 2 and 3.
inline __m128i weigh_bytes(__m128i px, __m128i w_lo, __m128i w_hi) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo = simd::div127_lanes(_mm_mullo_epi16(_mm_unpacklo_epi8(px, z), w_lo));
  const __m128i hi = simd::div127_lanes(_mm_mullo_epi16(_mm_unpackhi_epi8(px, z), w_hi));
  return _mm_packus_epi16(lo, hi);
}

// The colour bytes of colours with the alpha bytes of keep.
inline __m128i keep_alpha(__m128i keep, __m128i colours) {
  const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u));
  return _mm_or_si128(_mm_and_si128(keep, alpha), _mm_andnot_si128(alpha, colours));
}
