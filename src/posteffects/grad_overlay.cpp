// GRAD MAP colours a fader map through a repeating two-colour gradient;
// OVERLAY places a picture of the post-effect picture list. Both draw into
// the slot's spare frame and mix it into the layer through the shared mode
// blend, which FEEDBACK and MERGE use as well.
#include "posteffects/grad_overlay.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/show_shared.h"
#include "posteffects/pfx_resources.h"
#include "core/cpu_ident.h"
#include "core/crand.h"
#include "core/memory.h"
#include "draw/blitters.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "draw/pixels.h"
#include "faders/fader_maps.h"
#include "faders/level_tables.h"
#include "faders/luma_ops.h"
#include "core/generators.h"
#include "picture/alpha_blits.h"
#include "picture/image_cache.h"
#include "posteffects/pfx_call.h"
#include "posteffects/pfx_effects.h"

void pfx_blend_by_mode(int slot, uint32_t** a, const uint32_t* b, int32_t level, int mode, uint32_t** scratch) {
  uint32_t* t = *a;
  switch (mode) {
    case 0:
      mmx_lerp(t, b, level, -1);
      break;
    case 1:
      level_tables_build(slot, 0);
      mmx_blend_lut(level_mul_of(slot), t, b, level, -1);
      break;
    case 2:
      luma_lut_blend(slot, t, b, level);
      break;
    case 3:
      mmx_multiply_blend(t, b, level);
      break;
    case 4:
      mmx_crossfade(t, b, level, -1);
      break;
    case 5:
      mmx_crossfade_add(t, b, level, -1);
      break;
    case 6:
      mmx_crossfade_dif(t, b, level);
      break;
    case 7:
      if (!scratch || !*scratch || *scratch == t || *scratch == b) return;
      if (level < 127) {
        mmx_displace(*scratch, t, b, level);
      } else {
        mmx_displace(*scratch, t, b, 255 - level);
        // At 127 the factor would be -2: the lerp then changes nothing.
        mmx_lerp(*scratch, b, level == 127 ? 0 : 2 * level - 256, -1);
      }
      swap_buffer_ptrs(scratch, a);
      break;
    case 8:
      luma_over_copy(t, b, level);
      break;
    case 9:
      luma_under_copy(t, b, 255 - level);
      break;
    default:
      break;
  }
}

void pfx_mode_blend(int slot, uint32_t** layer, int32_t level, int direction, int mode) {
  if (slot < 0 || slot >= PFX_CHAIN_COUNT || !layer || !*layer || !slot_spare_frame[slot]) return;
  uint32_t** spare = &slot_spare_frame[slot];
  uint32_t** aux = &slot_aux_frame[slot];
  if (direction == 0) {
    pfx_blend_by_mode(slot, layer, *spare, level, mode, aux);
    return;
  }
  if (mode != 2) level = 255 - level;
  pfx_blend_by_mode(slot, spare, *layer, level, mode, aux);
  swap_buffer_ptrs(layer, spare);
}

void grad_table_build(uint32_t* table, grad_colour start, grad_colour end, int32_t n, int32_t p, int wave,
                      int invert) {
  if (n < 1) n = 1;
  if (invert) std::swap(start, end);
  const int32_t half = n / 2;
  int32_t k = p % n;
  if (k < 0) k += n;
  for (int i = 0; i < 256; i++) {
    int32_t f = 0;
    switch (wave) {
      case 0:
        f = k + 1;
        break;
      case 1:
        if (k + 1 < half) {
          f = 2 * k + 2;
        } else {
          f = n + 2 * half - 2 * k - 2;
          if (f < 0) f = 0;
        }
        break;
      case 2: {
        double kk = double(float(k + 1)), nn = double(float(n)), hh = double(float(half));
        f = half + int32_t(std::sin(kk * 6.283185306 / nn) * hh);
        break;
      }
      case 3:
        f = k + 1 < half ? 0 : n;
        break;
      case 4:
        f = crand() % n;
        break;
      default:
        break;
    }
    auto channel = [&](int32_t c0, int32_t c1) { return uint32_t(c0 + (c1 - c0) * f / n) & 255u; };
    table[i] = channel(start.r, end.r) << 16 | channel(start.g, end.g) << 8 | channel(start.b, end.b);
    k = k + 1 == n ? 0 : k + 1;
  }
}

namespace {

// GRAD MAP's cross blend in the same pass as its gradient: spare[j] gets the
// gradient word of map byte j, and the pixel the blend writes is
// (a x (256 - w) + b x w) >> 8 of every byte, a the layer and b the gradient
// (or, with TableFirst, a the gradient and b the layer, written to spare).
// As the whole-pair blend, a last pixel of an odd count is not blended.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512i lerp_lanes(__m512i a, __m512i b, __m512i wa,
                                                                               __m512i wb) {
  return _mm512_srli_epi16(_mm512_add_epi16(_mm512_mullo_epi16(a, wa), _mm512_mullo_epi16(b, wb)), 8);
}

// The gradient table as four planes of one byte each, 64-byte quarters: a
// map byte's word then comes from two-table byte permutes (bits 0..6 pick
// within a half, bit 7 the half) instead of a gather, which this processor
// family runs slowly.
struct grad_planes {
  alignas(64) uint8_t of[4][256];
  explicit grad_planes(const uint32_t* table) {
    for (int k = 0; k < 4; k++)
      for (int i = 0; i < 256; i++) of[k][i] = uint8_t(table[i] >> (8 * k));
  }
};

// The gradient words of 64 map bytes into out[0..3], 16 pixels each in
// order. The map bytes are first reordered so that the in-lane interleaves
// that put the four planes together give the pixels back in order.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline void grad_look64(const uint8_t* map, const __m512i* q,
                                                                                __m512i order, __m512i* out) {
  const __m512i index = _mm512_maskz_permutexvar_epi8(~__mmask64(0), order, _mm512_loadu_si512(map));
  const __mmask64 upper = _mm512_movepi8_mask(index);
  __m512i plane[4];
  // Unrolled so the planes and the table stay in registers rather than on the stack.
#pragma GCC unroll 4
  for (int k = 0; k < 4; k++)
    plane[k] = _mm512_mask_blend_epi8(upper, _mm512_permutex2var_epi8(q[4 * k], index, q[4 * k + 1]),
                                      _mm512_permutex2var_epi8(q[4 * k + 2], index, q[4 * k + 3]));
  const __m512i bg_lo = _mm512_unpacklo_epi8(plane[0], plane[1]), bg_hi = _mm512_unpackhi_epi8(plane[0], plane[1]);
  const __m512i ra_lo = _mm512_unpacklo_epi8(plane[2], plane[3]), ra_hi = _mm512_unpackhi_epi8(plane[2], plane[3]);
  out[0] = _mm512_unpacklo_epi16(bg_lo, ra_lo);
  out[1] = _mm512_unpackhi_epi16(bg_lo, ra_lo);
  out[2] = _mm512_unpacklo_epi16(bg_hi, ra_hi);
  out[3] = _mm512_unpackhi_epi16(bg_hi, ra_hi);
}

// Byte 16 k + 4 m + e of the reordered map is map byte 16 m + 4 k + e.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) inline __m512i grad_order() {
  alignas(64) uint8_t order[64];
  for (int k = 0; k < 4; k++)
    for (int m = 0; m < 4; m++)
      for (int e = 0; e < 4; e++) order[16 * k + 4 * m + e] = uint8_t(16 * m + 4 * k + e);
  return _mm512_load_si512(order);
}

// spare[j] = table[map[j]] 64 pixels a step; returns the first pixel left.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) int64_t grad_lookup_widest(uint32_t* spare, const uint8_t* map,
                                                                                    const uint32_t* table, int64_t n) {
  const grad_planes planes(table);
  __m512i q[16];
  for (int k = 0; k < 16; k++) q[k] = _mm512_load_si512(planes.of[k / 4] + 64 * (k % 4));
  const __m512i order = grad_order();
  int64_t j = 0;
  for (; j + 64 <= n; j += 64) {
    __m512i t[4];
    grad_look64(map + j, q, order, t);
    for (int m = 0; m < 4; m++) _mm512_storeu_si512(spare + j + 16 * m, t[m]);
  }
  return j;
}

// Pixels j..j+15 of the cross blend, t their gradient words.
template <bool TableFirst>
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void grad_cross16(uint32_t* spare, uint32_t* layer,
                                                                           int64_t j, __m512i t, __m512i low,
                                                                           __m512i wa, __m512i wb) {
  const __m512i l = _mm512_loadu_si512(layer + j);
  const __m512i a = TableFirst ? t : l, b = TableFirst ? l : t;
  const __m512i even = lerp_lanes(_mm512_and_si512(a, low), _mm512_and_si512(b, low), wa, wb);
  const __m512i odd =
      lerp_lanes(_mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, a, 8), low),
                 _mm512_and_si512(_mm512_maskz_srli_epi32(0xFFFF, b, 8), low), wa, wb);
  const __m512i out = _mm512_or_si512(even, _mm512_maskz_slli_epi32(0xFFFF, odd, 8));
  if (TableFirst) {
    _mm512_storeu_si512(spare + j, out);
  } else {
    _mm512_storeu_si512(spare + j, t);
    _mm512_storeu_si512(layer + j, out);
  }
}

// The cross blend 64 pixels a step, the words of the map bytes from byte
// permutes (a gather of 16 words costs about four times the whole blend).
// Returns the first pixel left.
template <bool TableFirst>
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) int64_t grad_cross_permuted(
    uint32_t* spare, uint32_t* layer, const uint8_t* map, const uint32_t* table, int64_t pairs, __m512i low, __m512i wa,
    __m512i wb) {
  const grad_planes planes(table);
  __m512i q[16];
#pragma GCC unroll 16
  for (int k = 0; k < 16; k++) q[k] = _mm512_load_si512(planes.of[k / 4] + 64 * (k % 4));
  const __m512i order = grad_order();
  int64_t j = 0;
  for (; j + 64 <= pairs; j += 64) {
    __m512i t[4];
    grad_look64(map + j, q, order, t);
#pragma GCC unroll 4
    for (int m = 0; m < 4; m++) grad_cross16<TableFirst>(spare, layer, j + 16 * m, t[m], low, wa, wb);
  }
  return j;
}

template <bool TableFirst>
__attribute__((target("avx512f,avx512bw,avx512vl"))) void grad_cross_widest(uint32_t* spare, uint32_t* layer,
                                                                             const uint8_t* map,
                                                                             const uint32_t* table, int64_t n,
                                                                             int32_t w) {
  const __m512i low = _mm512_set1_epi32(0x00FF00FF), wb = _mm512_set1_epi16(int16_t(w));
  const __m512i wa = _mm512_set1_epi16(int16_t(256 - w));
  const int64_t pairs = n & ~int64_t(1);
  int64_t j = 0;
  if (cpu_has_byte_permutes()) j = grad_cross_permuted<TableFirst>(spare, layer, map, table, pairs, low, wa, wb);
  for (; j + 16 <= pairs; j += 16) {
    const __m512i index = _mm512_maskz_cvtepu8_epi32(0xFFFF, _mm_loadu_si128(reinterpret_cast<const __m128i*>(map + j)));
    const __m512i t = _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), 0xFFFF, index, table, 4);
    grad_cross16<TableFirst>(spare, layer, j, t, low, wa, wb);
  }
  for (; j < n; j++) {
    const uint32_t t = table[map[j]];
    if (j >= pairs) {
      spare[j] = t;
      break;
    }
    const uint32_t a = TableFirst ? t : layer[j], b = TableFirst ? layer[j] : t;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
      out |= (((a >> shift & 255) * uint32_t(256 - w) + (b >> shift & 255) * uint32_t(w)) >> 8) << shift;
    spare[j] = TableFirst ? out : t;
    if (!TableFirst) layer[j] = out;
  }
}

}  // namespace

void pfx_grad_map_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  pfx_params* r = c.r;
  // A map row that was never loaded leaves the layer as it is.
  const int32_t row = r->grad_map_pic;
  if (row < 0 || row >= fader_map_count || row >= FADER_MAP_MAX) return;
  const picture& map = fader_maps[row].map;
  if (!map.pixels || map.width != frame_width || map.height < frame_height) return;

  int32_t n = c.generator_value(r->grad_interval, r->grad_interval_gen, 1, 256);
  if (n < 1) n = 1;
  int32_t p = c.generator_value(r->grad_interval_pos, r->grad_interval_pos_gen, 0, 255);
  uint32_t table[256];
  grad_table_build(table, {r->grad_low_color_r, r->grad_low_color_g, r->grad_low_color_b},
                   {r->grad_high_color_r, r->grad_high_color_g, r->grad_high_color_b}, n, p, r->grad_interval_type,
                   r->grad_map_inv);
  uint32_t* spare = *c.spare();
  const uint8_t* v = map.pixels;
  const int64_t count = int64_t(frame_width) * frame_height;
  int32_t l = c.value(&r->grad_map_level, r->grad_map_level_gen, 0, 255);
  // The cross blend reads the gradient as it is made, on the widest lanes.
  if (l != 0 && r->grad_map_fader == 0 && cpu_lane_bytes() >= 64) {
    if (r->grad_map_level_dir == 0) {
      grad_cross_widest<false>(spare, *c.frame, v, table, count, std::clamp(l, 0, 256));
    } else {
      grad_cross_widest<true>(spare, *c.frame, v, table, count, std::clamp(255 - l, 0, 256));
      swap_buffer_ptrs(c.frame, c.spare());
    }
    return;
  }
  int64_t j = cpu_lane_bytes() >= 64 && cpu_has_byte_permutes() ? grad_lookup_widest(spare, v, table, count) : 0;
  for (; j < count; j++) spare[j] = table[v[j]];

  if (l == 0) return;
  pfx_mode_blend(c.slot, c.frame, l, r->grad_map_level_dir, r->grad_map_fader);
}

namespace {

int32_t floor_half(int32_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// Clears the frame except the part a w x h picture placed at x, y covers: the
// blit writes every byte there.
void clear_around(uint32_t* frame, int32_t x, int32_t y, int32_t w, int32_t h) {
  const int64_t fw = frame_width, fh = frame_height;
  const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t(x) + w, fw);
  const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t(y) + h, fh);
  if (x0 >= x1 || y0 >= y1) {
    gfx_clear_frame(frame);
    return;
  }
  memset(frame, 0, size_t(y0 * fw) * 4);
  for (int64_t row = y0; row < y1; row++) {
    uint32_t* r = frame + row * fw;
    memset(r, 0, size_t(x0) * 4);
    memset(r + x1, 0, size_t(fw - x1) * 4);
  }
  memset(frame + y1 * fw, 0, size_t((fh - y1) * fw) * 4);
}

}  // namespace

void pfx_overlay_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  pfx_params* r = c.r;
  // 1. The step through the run, from a base of 0 that lives for this call.
  int32_t d = 0;
  const uint8_t sel = r->overlay_pic_len_gen;
  if (sel && r->overlay_pic_len != 0) {
    const int32_t hi = r->overlay_pic_len + 1;
    if (sel == 76 || sel == 77)
      touchpad_param_value(c.slot, &d, sel, 0, hi);
    else
      d = c.generator_value(0, sel, 0, hi, 1);
  }
  // 2. The picture; an empty list or cache leaves the layer as it is.
  if (picture_choice_count < 1) return;
  int64_t index = int64_t(r->overlay_pic) + d;
  if (index >= picture_choice_count) index = picture_choice_count - 1;
  if (index < 0) index = 0;
  const picture* pic = img_cache_get(picture_choice_list[index]);
  if (!pic || !pic->pixels || pic->width < 1 || pic->height < 1 || (pic->type != 1 && pic->type != 2)) return;
  // 3. Position about the centre.
  int32_t x = floor_half(frame_width - pic->width) + r->overlay_pos_x;
  int32_t y = floor_half(frame_height - pic->height) + r->overlay_pos_y;
  generator_offset_wrap(r->overlay_pos_gen, &x, &y, r->generators, -9999, 9999);
  // 4. Level.
  int32_t l = c.value(&r->overlay_level, r->overlay_level_gen, 0, 255);
  if (l == 0) return;
  // 5. Straight over the layer by the picture's alpha.
  if (r->overlay_fader == 10) {
    if (pic->type == 2)
      blit_alpha_lut(*c.frame, x, y, -1, -1, pic, 0, 0, 1, 0, uint8_t(l));
    else
      blit_grey_lut(*c.frame, x, y, -1, -1, pic, 0, 0, l);
    return;
  }
  // 6. On black in the spare frame, then blended.
  clear_around(*c.spare(), x, y, pic->width, pic->height);
  if (pic->type == 2)
    blit_copy(*c.spare(), x, y, -1, -1, pic, 0, 0);
  else
    blit_grey(*c.spare(), x, y, -1, -1, pic, 0, 0);
  pfx_mode_blend(c.slot, c.frame, l, r->overlay_level_dir, r->overlay_fader);
}
