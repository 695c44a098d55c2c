// The map mix modes: map switches whole pixels by a grey map, mapalfa blends
// along a ramp over the map's grey values, mapalfarot along a triangle. The
// map is the served fader's fader map or, with fader_map_3rd, source 3's grey.
#include <immintrin.h>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "faders/fader_maps.h"
#include "faders/layer_buffers.h"
#include "faders/luma_ops.h"
#include "faders/mode_handlers.h"

namespace {

enum class map_kind { hard, ramp, triangle };

// One lookup per mix index, rebuilt at every render call.
uint8_t map_lookups[3][256];

void build_lookup(uint8_t* lookup, map_kind kind, int32_t v, int32_t rotation) {
  for (int m = 0; m < 256; m++) {
    const int32_t d = (m - rotation) & 255;
    if (kind == map_kind::hard) {
      lookup[m] = d >= 255 - v ? 1 : 0;
      continue;
    }
    const int32_t t = kind == map_kind::ramp ? d : d <= 127 ? 2 * d : 2 * (255 - d);
    int32_t w = v < 128 ? t + 2 * v - 255 : t + 2 * v - 256;
    lookup[m] = static_cast<uint8_t>(w < 0 ? 0 : w > 255 ? 255 : w);
  }
}

// The 64-byte form of the hard map over pixels from..to (whole steps of 64):
// the switch and outline tests give bit masks, sixteen bits a store. Only
// the pixels that change are stored (B's, else the outline colour), so A is
// never read. With edges off no neighbour is read. Returns the first pixel
// it left.
__attribute__((target("avx512f,avx512bw,avx512vl"))) int64_t hard_switch_widest(
    uint32_t* a, const uint32_t* b, const uint8_t* plane, int64_t from, int64_t to, int64_t w, bool edges,
    uint8_t rotation, uint8_t threshold, uint32_t colour) {
  const __m512i rot = _mm512_set1_epi8(static_cast<char>(rotation)), thr = _mm512_set1_epi8(static_cast<char>(threshold));
  const __m512i fill = _mm512_set1_epi32(static_cast<int32_t>(colour));
#define ON64(q) _mm512_cmpge_epu8_mask(_mm512_sub_epi8(_mm512_loadu_si512(plane + (q)), rot), thr)
  int64_t i = from;
  for (; i + 64 <= to; i += 64) {
    const __mmask64 take = ON64(i);
    const __mmask64 edge = edges ? ON64(i - 1) | ON64(i + 1) | ON64(i - w) | ON64(i + w) : 0;
    for (int k = 0; k < 4; k++) {
      const __mmask16 t = static_cast<__mmask16>(take >> 16 * k), e = static_cast<__mmask16>(edge >> 16 * k);
      uint32_t* p = a + i + 16 * k;
      _mm512_mask_storeu_epi32(p, t | e, _mm512_mask_loadu_epi32(fill, t, b + i + 16 * k));
    }
  }
#undef ON64
  return i;
}

// The hard map in one pass: a pixel whose map value d = (m - rotation) & 255
// reaches 255 - v takes B's pixel; with the outline on, a pixel of the inner
// run (second pixel of row 1 to the one before the last of row h - 2, in
// memory order) with such a neighbour that does not switch itself takes the
// outline colour. Sixteen pixels at a time inside the run.
void hard_switch(uint32_t* a, const uint32_t* b, const uint8_t* plane, int32_t v, int32_t rotation, bool outline,
                 uint32_t colour) {
  const int64_t w = frame_width, n = w * frame_height;
  const bool run_on = outline && frame_height >= 3 && w >= 1;
  const int64_t run_start = run_on ? w + 1 : n, run_end = run_on ? w * (frame_height - 1) - 1 : n;
  const uint8_t threshold = static_cast<uint8_t>(255 - v);
  auto on = [&](int64_t q) { return static_cast<uint8_t>(plane[q] - rotation) >= threshold; };
  auto pixel = [&](int64_t i) {
    if (on(i))
      a[i] = b[i];
    else if (i >= run_start && i < run_end && (on(i - 1) || on(i + 1) || on(i - w) || on(i + w)))
      a[i] = colour;
  };
  const __m128i rot = _mm_set1_epi8(static_cast<char>(rotation)), thr = _mm_set1_epi8(static_cast<char>(threshold));
  const __m128i fill = _mm_set1_epi32(static_cast<int32_t>(colour));
  // 0xFF in each byte whose map value switches.
  auto on16 = [&](int64_t q) {
    const __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(plane + q)), rot);
    return _mm_cmpeq_epi8(_mm_max_epu8(d, thr), d);
  };
  // Four pixels of a from the byte masks of switched (take B) and outlined.
  auto store4 = [&](int64_t i, __m128i take, __m128i edge) {
    const __m128i av = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    __m128i out = _mm_or_si128(_mm_and_si128(edge, fill), _mm_andnot_si128(edge, av));
    out = _mm_or_si128(_mm_and_si128(take, bv), _mm_andnot_si128(take, out));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + i), out);
  };
  auto store16 = [&](int64_t i, __m128i take, __m128i edge) {
    const __m128i t_lo = _mm_unpacklo_epi8(take, take), t_hi = _mm_unpackhi_epi8(take, take);
    const __m128i e_lo = _mm_unpacklo_epi8(edge, edge), e_hi = _mm_unpackhi_epi8(edge, edge);
    store4(i, _mm_unpacklo_epi16(t_lo, t_lo), _mm_unpacklo_epi16(e_lo, e_lo));
    store4(i + 4, _mm_unpackhi_epi16(t_lo, t_lo), _mm_unpackhi_epi16(e_lo, e_lo));
    store4(i + 8, _mm_unpacklo_epi16(t_hi, t_hi), _mm_unpacklo_epi16(e_hi, e_hi));
    store4(i + 12, _mm_unpackhi_epi16(t_hi, t_hi), _mm_unpackhi_epi16(e_hi, e_hi));
  };
  const __m128i none = _mm_setzero_si128();
  const bool widest = cpu_lane_bytes() >= 64;
  auto wide = [&](int64_t from, int64_t to, bool edges) {
    return widest ? hard_switch_widest(a, b, plane, from, to, w, edges, static_cast<uint8_t>(rotation), threshold,
                                       colour)
                  : from;
  };
  int64_t i = 0;
  // Before the run: the switch alone.
  i = wide(i, run_start, false);
  for (; i + 16 <= run_start; i += 16) store16(i, on16(i), none);
  for (; i < run_start && i < n; i++) pixel(i);
  // The run: its neighbours lie inside the frame.
  if (i < run_end) i = wide(i, run_end, true);
  for (; i + 16 <= run_end; i += 16) {
    const __m128i edge = _mm_or_si128(_mm_or_si128(on16(i - 1), on16(i + 1)), _mm_or_si128(on16(i - w), on16(i + w)));
    store16(i, on16(i), edge);
  }
  for (; i < run_end; i++) pixel(i);
  // After the run: the switch alone.
  i = wide(i, n, false);
  for (; i + 16 <= n; i += 16) store16(i, on16(i), none);
  for (; i < n; i++) pixel(i);
}

// The map plane after the inputs are fetched; null when there is none.
const uint8_t* map_plane(map_kind kind) {
  if (!mixer_state.fader_map_3rd) return fader_map_plane(mixer_state.fader_map);
  uint8_t* grey = reinterpret_cast<uint8_t*>(slot_spare_frame[0]);
  // map reads source 3 as the previous frame left it; the soft modes fetch
  // this frame's source 3 through the mixer, which renders it at most once.
  const uint32_t* source = kind == map_kind::hard ? layer_buffers[6]
                           : fader_hooks.source3 ? fader_hooks.source3()
                                                 : nullptr;
  if (!grey || !source) return nullptr;
  mmx_to_grey8(grey, source);
  return grey;
}

void map_mode(uint8_t message, mix_ctx* ctx, map_kind kind) {
  if (message == MIX_DEFAULT) ctx->param[0] = 0;
  if (message != MIX_RENDER) return;
  const int32_t v = ctx->value < 0 ? 0 : ctx->value > 255 ? 255 : ctx->value;
  uint8_t* lookup = map_lookups[ctx->mix_index > 2 ? 2 : ctx->mix_index];
  build_lookup(lookup, kind, v, mixer_state.fader_opt[0].rotate_offset & 255);
  if (mix_ends(v)) return;
  uint32_t *a, *b;
  if (!mix_inputs(&a, &b)) return;
  const uint8_t* plane = map_plane(kind);
  if (!plane) return;
  if (kind != map_kind::hard) {
    mmx_blend_map_lut(a, b, plane, lookup);
    return;
  }
  hard_switch(a, b, plane, v, mixer_state.fader_opt[0].rotate_offset & 255, fader_outline_on(), fader_outline_word());
}

}  // namespace

void mode_map(uint8_t message, mix_ctx* ctx) { map_mode(message, ctx, map_kind::hard); }
void mode_mapalfa(uint8_t message, mix_ctx* ctx) { map_mode(message, ctx, map_kind::ramp); }
void mode_mapalfarot(uint8_t message, mix_ctx* ctx) { map_mode(message, ctx, map_kind::triangle); }
