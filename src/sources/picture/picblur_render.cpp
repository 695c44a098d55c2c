/*
 * Builds a slot's frame in stages. picblur_render points a window_source at pixels owned
 * elsewhere, and blend mixes that window into the slot's history frame. Stills come from fitted,
 * zoomed or the entry itself, GIF frames from the slot's spare frame. Scaled copies stay in
 * per-slot arrays between frames and are remade when the entry, the zoom or the rebuild flag calls
 * for it. picblur_take must succeed before an entry's pixels are read. Fire and flash change the
 * history and so carry into later frames, while the colour cut writes only the target.
 */
#include "sources/picture/picblur_render.h"

#include <cmath>
#include <cstring>

#include "core/crand.h"
#include "core/simd_lanes.h"
#include "draw/blitters.h"
#include "draw/frame_blends.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "picture/colour_tables.h"
#include "picture/resample.h"
#include "picture/scaling.h"
#include "sources/picture/picblur_list.h"
#include "sources/picture/picture_source.h"

namespace {

// The window the blend reads: pixels, size, type and its offsets.
struct window_source {
  const uint8_t* pixels;
  int32_t w, h;
  // 1 means one grey byte per pixel; with any other value blend reads 32-bit pixels.
  uint8_t type;
  // A whole frame must fit to the right of and below this point, because blend tests no bounds.
  int32_t ox, oy;
};

void failure_cross(uint32_t* target) {
  static const uint8_t white[3] = {255, 255, 255};
  gfx_clear_frame(target);
  gfx_line_aa(target, 0, 0, 639, 479, white, 128, 0);
  gfx_line_aa(target, 0, 479, 639, 0, white, 128, 0);
}

// rand() % n - n / 2 for the jitter of one axis.
int32_t jitter(int32_t n) { return n ? crand() % n - n / 2 : 0; }

// Jitter goes in first, then the orbit, and the shift comes off both axes after truncation. With
// rot_pos 0 the orbit adds nothing to x and the full rot_size to y. A rand_size of 0 draws no
// random numbers.
void place(const picblur_params* b, int32_t* x, int32_t* y) {
  if (b->rand_size != 0) {
    *x += jitter(b->rand_size);
    *y += jitter(b->rand_size);
  }
  *x = trunc_i32(*x + b->rot_size * std::sin(static_cast<double>(b->rot_pos))) - b->shift_size;
  *y = trunc_i32(*y + b->rot_size * std::cos(static_cast<double>(b->rot_pos))) - b->shift_size;
}

// The scaled copy fits the slot's picture only up to its allocated size.
bool copy_fits(int slot, int64_t w, int64_t h, int bpp) {
  // The allocation counts four bytes per pixel whatever it holds, so a 640 x 480 buffer has room
  // for a grey copy of four times as many pixels.
  const picture& p = picblur_scaled[slot];
  return p.pixels && w * h * bpp <= static_cast<int64_t>(p.width) * p.height * 4;
}

// A still picture smaller than the frame, scaled to the frame width.
bool fitted(picblur_params* b, int slot, const picture& pic, window_source* ws) {
  const int32_t fw = frame_width, fh = frame_height;
  // The height follows the picture's proportions: 320 x 200 in a 640 x 480 frame gives 400 rows.
  // The 64-bit product keeps large pictures from overflowing.
  const int32_t hs = static_cast<int32_t>(static_cast<int64_t>(pic.height) * fw / pic.width);
  // The copy is at least a frame high, so the caller's vertical clamp range never turns negative.
  const int32_t rows = hs > fh ? hs : fh;
  const int bpp = pic.type == 1 ? 1 : 4;
  picture& copy = picblur_scaled[slot];
  const bool remake = b->rebuild || picblur_scaled_file[slot] != b->file_index;
  if (!copy_fits(slot, fw, rows, bpp)) return false;
  if (remake) {
    // A copy lower than the frame is centred between cleared bars: 400 rows in 480 leave 40 above
    // and 40 below. The bars need clearing because the buffer may still hold another picture.
    const int32_t top = hs < fh ? (fh - hs) >> 1 : 0;
    uint8_t* base = copy.pixels;
    if (hs < fh) {
      memset(base, 0, static_cast<size_t>(top) * fw * bpp);
      memset(base + static_cast<size_t>(top + hs) * fw * bpp, 0, static_cast<size_t>(fh - top - hs) * fw * bpp);
    }
    uint8_t* dst = base + static_cast<size_t>(top) * fw * bpp;
    // An extremely wide picture can round down to no rows at all; the two clears have then covered
    // the whole frame and there is nothing to scale.
    if (hs > 0) {
      if (bpp == 1)
        scale_bilinear8(dst, fw, hs, pic.pixels, pic.width, pic.height, 0, 0);
      else if (pic.alpha & 2)
        scale_bilinear_stride(reinterpret_cast<uint32_t*>(dst), fw, hs, reinterpret_cast<const uint32_t*>(pic.pixels),
                              pic.width, pic.height, 0, 0);
      else
        scale_bilinear(reinterpret_cast<uint32_t*>(dst), fw, hs, reinterpret_cast<const uint32_t*>(pic.pixels),
                       pic.width, pic.height, 0, 0);
    }
    picblur_scaled_file[slot] = b->file_index;
    picblur_copy_w[slot] = fw;
    picblur_copy_h[slot] = rows;
  }
  *ws = {copy.pixels, fw, rows, static_cast<uint8_t>(pic.type == 1 ? 1 : 2), 0, 0};
  return true;
}

// A picture larger than the frame at zoom s: a box-scaled 32-bit copy.
bool zoomed(picblur_params* b, int slot, const picture& pic, int32_t s, window_source* ws) {
  int32_t w = 0, h = 0;
  picblur_zoom_size(pic.width, pic.height, s, &w, &h);
  picture& copy = picblur_scaled[slot];
  if (!copy_fits(slot, w, h, 4)) return false;
  // The copy is reused only if zoom, slot and entry all match and the buffer still holds this
  // entry. The last test matters because the buffer belongs to the slot, not to the parameters,
  // and can have been filled for another entry.
  const bool keep = !b->rebuild && s == b->cached_scale && slot == b->cached_slot &&
                    b->file_index == b->cached_file && picblur_scaled_file[slot] == b->file_index;
  if (!keep) {
    uint32_t* dst = reinterpret_cast<uint32_t*>(copy.pixels);
    if (pic.type == 1)
      scale_box_grey8(dst, w, h, pic.pixels, pic.width, pic.height);
    else if (pic.alpha & 2)
      image_scale_box_rgba(dst, w, h, reinterpret_cast<const uint32_t*>(pic.pixels), pic.width, pic.height, 0);
    else
      scale_box_rgb(dst, w, h, reinterpret_cast<const uint32_t*>(pic.pixels), pic.width, pic.height);
    b->cached_scale = s;
    b->cached_slot = static_cast<uint8_t>(slot);
    picblur_scaled_file[slot] = b->file_index;
    picblur_copy_w[slot] = w;
    picblur_copy_h[slot] = h;
  }
  b->cached_file = b->file_index;
  *ws = {copy.pixels, picblur_copy_w[slot], picblur_copy_h[slot], 2, 0, 0};
  return true;
}

// Mixes a frame-sized window into the history in place. More blur keeps more of the old frame: the
// 32-bit factor runs from 254 at blur 0 down to 0 at 127.
void blend(const picblur_params* b, const window_source& ws, uint32_t* history) {
  const int32_t fw = frame_width, fh = frame_height;
  const int32_t blur = b->blur;
  if (ws.type != 1) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(ws.pixels) + static_cast<int64_t>(ws.oy) * ws.w + ws.ox;
    // The last argument is the number of bytes to skip at each row's end, as the source rows are
    // ws.w pixels wide and only a frame's width is read.
    mmx_lerp_pitch(history, src, 254 - 2 * blur, (ws.w - fw) * 4);
    return;
  }
  // Two table rows weigh old against new; without blur_flash their indexes add up to 127, so blur
  // 64 takes row 64 for the history and row 63 for the picture. blur_flash moves the picture one
  // row up.
  const uint8_t* keep = coltab + blur * 256;
  const uint8_t* take = coltab + (127 - blur + b->blur_flash) * 256;
  for (int32_t y = 0; y < fh; ++y) {
    const uint8_t* s = ws.pixels + static_cast<int64_t>(ws.oy + y) * ws.w + ws.ox;
    uint32_t* h = history + static_cast<int64_t>(y) * fw;
    for (int32_t x = 0; x < fw; ++x) {
      const uint32_t old = h[x], v = s[x];
      // The grey value also goes into the fourth byte, unweighted.
      uint32_t out = v << 24;
      for (int c = 0; c < 3; ++c)
        out |= static_cast<uint32_t>(static_cast<uint8_t>(keep[(old >> (8 * c)) & 255] + take[v])) << (8 * c);
      h[x] = out;
    }
  }
}

}  // namespace

// Starts at zoom s and steps up until both sides cover the frame. For a 640 x 480 frame, 1280 x
// 960 at s 128 gives 960 x 720. An 800 x 1200 picture at s 0 would be 320 wide, so the search runs
// on to step 171 and gives 640 x 960. Step 256 is the full size.
void picblur_zoom_size(int32_t w, int32_t h, int32_t s, int32_t* out_w, int32_t* out_h) {
  const int64_t fw = frame_width, fh = frame_height;
  const int64_t w0 = static_cast<int64_t>(w) * fh / h, dx = w - w0, dy = h - fh;
  int64_t ww = w, hh = h;
  for (int64_t k = s < 0 ? 0 : s; k <= 256; ++k) {
    const int64_t cw = w0 + ((k * dx) >> 8), ch = fh + ((k * dy) >> 8);
    if (cw >= fw && ch >= fh) {
      ww = cw;
      hh = ch;
      break;
    }
  }
  *out_w = static_cast<int32_t>(ww > w ? w : ww);
  *out_h = static_cast<int32_t>(hh > h ? h : hh);
}

void picblur_fire(uint32_t* frame) { picblur_fire_rows(frame, 0, frame_height - 3); }

void picblur_fire_rows(uint32_t* frame, int32_t y0, int32_t y1) {
  const int32_t fw = frame_width, fh = frame_height;
  if (fh <= 3 || fw <= 2) return;
  if (y0 < 0) y0 = 0;
  if (y1 > fh - 3) y1 = fh - 3;
  // Each of the four quarters keeps its channels below 64, so the three
  // colour bytes add without carrying into each other; the fourth stays.
  // A pixel reads only itself and the three rows below, which are not yet
  // written: four pixels of a row at a time give the same sums.
  constexpr uint32_t Q = 0x003F3F3Fu;
  const __m128i q = _mm_set1_epi32(int32_t(Q)), a = _mm_set1_epi32(int32_t(0xFF000000u));
  auto quarter = [&](const uint32_t* p) { return _mm_and_si128(_mm_srli_epi32(simd::load16(p), 2), q); };
  for (int32_t y = y0; y < y1; ++y) {
    uint32_t* d = frame + static_cast<int64_t>(y) * fw;
    const uint32_t* r1 = d + fw;
    const uint32_t* r2 = d + 2 * static_cast<int64_t>(fw);
    const uint32_t* r3 = d + 3 * static_cast<int64_t>(fw);
    int32_t x = 1;
    // The diagonal read at r2 + x + 1 covers pixels up to x + 4, so the bound keeps the load
    // inside the row. The first and last columns are left as they are.
    for (; x + 3 <= fw - 2; x += 4) {
      const __m128i sum = _mm_add_epi32(_mm_add_epi32(quarter(r1 + x), quarter(r2 + x - 1)),
                                        _mm_add_epi32(quarter(r2 + x + 1), quarter(r3 + x)));
      simd::store16(d + x, _mm_add_epi32(_mm_and_si128(simd::load16(d + x), a), sum));
    }
    for (; x <= fw - 2; ++x)
      d[x] = (d[x] & 0xFF000000u) + ((r1[x] >> 2) & Q) + ((r2[x - 1] >> 2) & Q) + ((r2[x + 1] >> 2) & Q) +
             ((r3[x] >> 2) & Q);
  }
}

void picblur_colour_cut(const picblur_params* b, const uint32_t* history, uint32_t* target) {
  const int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  // The random cut picks anew on each call, and only from indexes 0 to 3.
  const int32_t i = b->color_cut_rand ? crand() % 4 : b->color_cut;
  const uint32_t m = picblur_cut_masks[i & 7];
  const uint32_t on = (b->blue ? 0xFFu : 0) | (b->green ? 0xFF00u : 0) | (b->red ? 0xFF0000u : 0);
  switch (b->color_cut_type) {
    case 0: {
      // Kind 0 raises the masked low bits and then blanks the channels that are off. With index 7
      // the mask is 0, so channels that are on pass unchanged.
      const uint32_t set = m | m << 8 | m << 16, keep = on | 0xFF000000u;
      const __m128i sv = _mm_set1_epi32(int32_t(set)), kv = _mm_set1_epi32(int32_t(keep));
      int64_t k = 0;
      for (; k + 4 <= n; k += 4)
        simd::store16(target + k, _mm_and_si128(_mm_or_si128(simd::load16(history + k), sv), kv));
      for (; k < n; ++k) target[k] = (history[k] | set) & keep;
      break;
    }
    case 1: {
      // Kind 1 clears the low bits that kind 0 would set: index 0 leaves just the top bit, making
      // a channel 0 or 128. The fourth byte becomes 0 too.
      const uint32_t v = 255 - m, keep = on & (v | v << 8 | v << 16);
      const __m128i kv = _mm_set1_epi32(int32_t(keep));
      int64_t k = 0;
      for (; k + 4 <= n; k += 4) simd::store16(target + k, _mm_and_si128(simd::load16(history + k), kv));
      for (; k < n; ++k) target[k] = history[k] & keep;
      break;
    }
    case 2: {
      // Kind 2 gives pure black or white and ignores the channel switches. Index 0 turns any sum
      // above 1 white, index 7 only sums above 673 of the possible 765.
      const uint32_t t = 96 * static_cast<uint32_t>(i) + 1;
      // B + G + R of four pixels by two byte-sum instructions, compared with
      // the threshold unsigned (any loaded index) by flipping both signs.
      const __m128i rgb = _mm_set1_epi32(0x00FFFFFF), z = _mm_setzero_si128();
      const __m128i flip = _mm_set1_epi32(int32_t(0x80000000u)), tv = _mm_set1_epi32(int32_t(t ^ 0x80000000u));
      int64_t k = 0;
      for (; k + 4 <= n; k += 4) {
        const __m128i c = _mm_and_si128(simd::load16(history + k), rgb);
        // Interleaving with zero gives each pixel its own 64-bit half, so each byte sum covers one
        // pixel; the shuffle then gathers the four sums in pixel order.
        const __m128i s01 = _mm_sad_epu8(_mm_unpacklo_epi32(c, z), z), s23 = _mm_sad_epu8(_mm_unpackhi_epi32(c, z), z);
        const __m128i sums = _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(s01), _mm_castsi128_ps(s23), _MM_SHUFFLE(2, 0, 2, 0)));
        simd::store16(target + k, _mm_cmpgt_epi32(_mm_xor_si128(sums, flip), tv));
      }
      for (; k < n; ++k) {
        const uint32_t h = history[k];
        target[k] = (h & 255) + ((h >> 8) & 255) + ((h >> 16) & 255) > t ? 0xFFFFFFFFu : 0;
      }
      break;
    }
    default: break;
  }
}

void picblur_render(picblur_params* b, int slot, uint32_t* target) {
  const int32_t count = picblur_file_count.load(std::memory_order_acquire);
  if (slot < 0 || slot >= SLOT_COUNT) return;
  // The index can come from saved or copied parameters, so it is brought into the list before
  // anything uses it.
  if (count > 0 && (b->file_index < 0 || b->file_index >= count)) b->file_index = 0;
  if (count > 0 && !picblur_take(b)) {
    failure_cross(target);
    b->rebuild = 0;
    return;
  }
  const int32_t s = b->scale_anim ? b->scale_now : b->scale;
  if (count == 0) {
    gfx_clear_frame(target);
    return;
  }
  const picblur_file& e = picblur_files[b->file_index];
  if (e.browse && !e.picture.pixels) {
    gfx_clear_frame(target);
    return;
  }
  uint32_t* history = slot_keep_frame(slot);
  if (!history) {
    gfx_clear_frame(target);
    return;
  }
  const int32_t fw = frame_width, fh = frame_height;
  window_source ws{};
  if (e.animated) {
    uint32_t* canvas = slot_spare_frame[slot];
    if (!e.frames || e.frame_count < 1 || !canvas) {
      gfx_clear_frame(target);
      return;
    }
    const int32_t f = b->gif_frame >= 0 && b->gif_frame < e.frame_count ? b->gif_frame : 0;
    const picture* p = e.frames[f];
    // pos_x and pos_y place the centre of the GIF: 100 pixels wide at 0.5 in a 640 frame starts at
    // 270. Here the offsets move the picture; for stills they move the window over it, so the same
    // shift looks reversed.
    int32_t x = trunc_i32(-(p->width >> 1) + fw * b->pos_x);
    int32_t y = trunc_i32(-(p->height >> 1) + fh * b->pos_y);
    place(b, &x, &y);
    memset(canvas, 0, static_cast<size_t>(fw) * fh * 4);
    // The blitter wants source coordinates of 0 or more: a frame placed left
    // of or above the canvas starts from its own inner point.
    blit_copy(canvas, x < 0 ? 0 : x, y < 0 ? 0 : y, -1, -1, p, x < 0 ? -x : 0, y < 0 ? -y : 0);
    ws = {reinterpret_cast<const uint8_t*>(canvas), fw, fh, 2, 0, 0};
  } else {
    const picture& pic = e.picture;
    if (!pic.pixels || pic.width < 1 || pic.height < 1) {
      gfx_clear_frame(target);
      return;
    }
    bool ok = true;
    // One short side is enough for fitting to the width. Zooming needs both sides larger than the
    // frame and a zoom other than 255; the rest is shown pixel for pixel from the entry.
    if (pic.width < fw || pic.height < fh)
      ok = fitted(b, slot, pic, &ws);
    else if (s != 255 && pic.width > fw && pic.height > fh)
      ok = zoomed(b, slot, pic, s, &ws);
    else
      ws = {pic.pixels, pic.width, pic.height, static_cast<uint8_t>(pic.type == 1 ? 1 : 2), 0, 0};
    if (!ok) {
      gfx_clear_frame(target);
      return;
    }
    int32_t ox = trunc_i32((ws.w - fw) * b->pos_x), oy = trunc_i32((ws.h - fh) * b->pos_y);
    place(b, &ox, &oy);
    // Clamping comes after jitter, orbit and shift, so none of them can push the window off the
    // picture.
    ws.ox = clamp_i32(ox, 0, ws.w - fw);
    ws.oy = clamp_i32(oy, 0, ws.h - fh);
  }
  picblur_shown_w[slot] = ws.w;
  picblur_shown_h[slot] = ws.h;
  if (!ws.pixels) {
    gfx_clear_frame(target);
    return;
  }
  // Fire runs before the blend so that it smears the older frames and not the picture being added.
  if (b->fire) picblur_fire(history);
  blend(b, ws, history);
  // The inversion is stored in the history, so the next frame blends onto the inverted picture.
  if (b->flash) {
    const int64_t n = static_cast<int64_t>(fw) * fh;
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    int64_t k = 0;
    for (; k + 4 <= n; k += 4) simd::store16(history + k, _mm_xor_si128(simd::load16(history + k), rgb));
    for (; k < n; ++k) history[k] ^= 0x00FFFFFFu;
  }
  picblur_colour_cut(b, history, target);
  // Cleared only once the frame is done: the exits above that merely blank the target leave the
  // request standing for a later frame.
  b->rebuild = 0;
}
