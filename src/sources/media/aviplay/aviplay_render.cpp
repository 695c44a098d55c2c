// The clip player's render: fetch the slot's frame under the clip lock,
// deinterlace, place it in the layer, feed the panel's preview, let the
// painter repaint it, fade after a clip change and blend during slow play.
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "draw/pixels.h"
#include "gui/gui_state.h"
#include "picture/resample.h"
#include "picture/scaling.h"
#include "sources/media/aviplay/aviplay.h"
#include "sources/media/aviplay/avi_file.h"
#include "sources/media/aviplay/aviplay_clips.h"
#include "sources/media/aviplay/gpf_paint.h"
#include "sources/media/vector_video.h"

namespace {

// Rows of the picture (bottom-up) for layer row y of a picture of h rows
// placed with its top at layer row top.
inline const uint32_t* picture_row(const uint32_t* pic, int32_t w, int32_t h, int32_t r) {
  return pic + static_cast<int64_t>(h - 1 - r) * w;
}

void clear_rows(uint32_t* layer, int32_t W, int32_t from, int32_t to) {
  if (to > from) memset(layer + static_cast<int64_t>(from) * W, 0, static_cast<size_t>(to - from) * W * 4);
}

// Unscaled, centred; what does not fit is cut equally at both ends. Only
// the bands the picture leaves are cleared, each pixel written once.
void place_unscaled(uint32_t* layer, const uint32_t* pic, int32_t w, int32_t h, int32_t W, int32_t H) {
  const int32_t dx = (W - w) / 2, dy = (H - h) / 2;
  const int32_t x0 = dx < 0 ? -dx : 0, cols = (w < W ? w : W);
  const int32_t left = dx > 0 ? dx : 0, right = W - left - cols;
  for (int32_t y = 0; y < H; ++y) {
    uint32_t* row = layer + static_cast<int64_t>(y) * W;
    const int32_t r = y - dy;
    if (r < 0 || r >= h) {
      memset(row, 0, static_cast<size_t>(W) * 4);
      continue;
    }
    if (left > 0) memset(row, 0, static_cast<size_t>(left) * 4);
    memcpy(row + left, picture_row(pic, w, h, r) + x0, static_cast<size_t>(cols) * 4);
    if (right > 0) memset(row + left + cols, 0, static_cast<size_t>(right) * 4);
  }
}

// Each picture pixel a 2 x 2 block; centred vertically, cut or with cleared bands.
void place_doubled(uint32_t* layer, const uint32_t* pic, int32_t w, int32_t h, int32_t W, int32_t H) {
  const int32_t half = H / 2;
  int32_t first = 0, top = 0, rows = h;  // top: layer row of the first picture row
  if (h < half) {
    top = half - h;
    clear_rows(layer, W, 0, top);
    clear_rows(layer, W, top + 2 * h, H);
  } else if (h > half) {
    first = (h - half) - (h - half) / 2;  // the bottom loses the smaller half
    rows = half;
    clear_rows(layer, W, 2 * half, H);
  } else {
    clear_rows(layer, W, 2 * half, H);
  }
  for (int32_t i = 0; i < rows; ++i) {
    const uint32_t* s = picture_row(pic, w, h, first + i);
    uint32_t* d = layer + static_cast<int64_t>(top + 2 * i) * W;
    for (int32_t x = 0; x < w; ++x) d[2 * x] = d[2 * x + 1] = s[x];
    if (2 * w < W) memset(d + 2 * w, 0, static_cast<size_t>(W - 2 * w) * 4);
    memcpy(d + W, d, static_cast<size_t>(W) * 4);
  }
}

}  // namespace

void aviplay_place(uint32_t* layer, const uint32_t* pic, const avi_clip* c) {
  const int32_t W = frame_width, H = frame_height, w = c->width, h = c->height;
  if (w < 1 || h < 1) return;
  if (c->scale_map) {
    mmx_copy_offset_map(pic, layer, c->scale_map);
  } else if (c->nostretch) {
    place_unscaled(layer, pic, w, h, W, H);
  } else if (w == W / 2 && w == 320 && h == 240 && H == 480) {
    scale2x_320x240_flipped(layer, pic);
  } else if (w == W / 2) {
    place_doubled(layer, pic, w, h, W, H);
  } else if (w == W) {
    place_unscaled(layer, pic, w, h, W, H);
  }
}

void aviplay_render(source_ctx* ctx) {
  if (!ctx->frame || !*ctx->frame) return;
  aviplay_params* p = aviplay_block(ctx);
  uint32_t* layer = *ctx->frame;
  const int slot = ctx->slot;
  const int32_t W = frame_width, H = frame_height;
  const size_t frame_bytes = static_cast<size_t>(W) * H * 4;
  if (p->clip < 0 || p->clip >= clip_count) {
    gfx_clear_frame(layer);
    return;
  }
  avi_clip* c = &clips[p->clip];
  const int32_t k = c->deinterlace ? 2 : 1;
  int32_t f = p->frame;
  if (p->rand_frame) f = f - crand() % 32 - 16;
  const int32_t lo = p->range_start * k, hi = p->range_end * k;
  if (f > hi) f = hi;
  if (f < lo) f = lo;
  if (p->mouse_pos) {
    const int32_t px = ctx->input ? ctx->input->x : input_event.x;
    f = W > 1 ? lo + static_cast<int32_t>(static_cast<int64_t>(hi - lo) * px / (W - 1)) : lo;
  }
  // Slots on one clip may render at once: the last writer wins.
  std::atomic_ref<int32_t>(c->shown_frame).store(f, std::memory_order_relaxed);
  const int32_t g = (c->deinterlace ? (f >> 1) : f) + p->first_frame;
  {
    // Held to the end of placement: the map and the field buffer are shared
    // by every slot on the clip and rebuilt under this lock.
    std::lock_guard<std::mutex> hold(clip_lock);
    const uint32_t* pixels = g >= 0 && p->reader.is_open
                                 ? avi_frame_fetch(&p->reader, g)
                                 : nullptr;
    if (pixels) p->reader.last_index = g;
    p->pixels = const_cast<uint32_t*>(pixels);
    if (!pixels) return;
    // A clip that cannot be split into fields shows as it is.
    const bool fields = c->deinterlace && c->field_buffer && c->width % 2 == 0 && c->height >= 4;
    const uint32_t* picture_pixels = pixels;
    if (fields) {
      if ((f & 1) == c->even_field)
        deinterlace_keep_odd(pixels, c->field_buffer, c->width, c->height);
      else
        deinterlace_keep_even(pixels, c->field_buffer, c->width, c->height);
      picture_pixels = c->field_buffer;
    }
    aviplay_place(layer, picture_pixels, c);
  }
  if (gui_shown && slot == gui_slot && slot >= 0 && slot < AVI_PREVIEWS && aviplay_previews[slot].pixels) {
    frame_sample80x60(reinterpret_cast<uint32_t*>(aviplay_previews[slot].pixels), layer);
    aviplay_preview_valid[slot] = 1;
  }
  uint32_t* spare = slot < SLOT_COUNT ? slot_spare_frame[slot] : nullptr;
  uint32_t* spare2 = slot < SLOT_COUNT ? slot_spare_frame2[slot] : nullptr;
  if (p->gpf) {
    uint32_t* source = slot_spare_frame3(slot);
    if (source) {
      if (spare2) image_scale_bilinear(spare2, VEC_GRID_W, VEC_GRID_H, layer, W, H, W);
      memcpy(source, layer, frame_bytes);
      memset(layer, 0, frame_bytes);
      vec_record_select(slot);
      if (p->vec_record) vec_record_current()->grid = spare2;
      gpf_paint(layer, slot, source, 400, 75, 4, 255, 1, 8, 16, 0, 360, 360, 10, 0, 0,
                p->vec_record ? vec_record_hook : nullptr);
      if (p->vec_record) vec_frame_end_write();
    }
  }
  if (!spare || !spare2) return;
  if (p->crossfade && p->crossfade_start != -1) {
    if (p->last_frame == -1) memcpy(spare, spare2, frame_bytes);
    const int32_t d = engine_now - p->crossfade_start;
    if (d >= 0 && d < p->crossfade_ms) {
      int32_t level = 255 - static_cast<int32_t>(255LL * d / p->crossfade_ms);
      level = level < 0 ? 0 : (level > 255 ? 255 : level);
      mmx_lerp(layer, spare, level, -1);
    } else {
      p->crossfade_start = -1;
      p->last_frame = -1;
    }
  }
  if (p->crossfade_start != -1 && p->crossfade) {
    memcpy(spare2, layer, frame_bytes);
    p->last_position = p->position;
    return;
  }
  if (p->last_frame != -1 && p->last_frame != p->frame) {
    swap_buffer_ptrs(&slot_spare_frame[slot], &slot_spare_frame2[slot]);
    spare = slot_spare_frame[slot];
    spare2 = slot_spare_frame2[slot];
  }
  if (p->last_frame != -1 && std::fabs(p->position - p->last_position) < 1.0f) {
    const float frac = p->position - std::trunc(p->position);
    int32_t t = static_cast<int32_t>(frac * 255.0f);
    if (p->direction == 1) t = 255 - t;
    t = t < 0 ? 0 : (t > 255 ? 255 : t);
    mmx_lerp(layer, spare, 255 - t, -1);
  } else if (p->last_frame == -1) {
    memcpy(spare, layer, frame_bytes);
  }
  p->last_frame = p->frame;
  memcpy(spare2, layer, frame_bytes);
  p->last_position = p->position;
}
