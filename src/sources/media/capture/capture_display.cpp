// The capture source's render: picks a ring entry for the slot, turns it into
// the layer (a 320x240 capture doubled, a 640x480 capture copied, any other
// size through an offset map), frames it (flip, 16:9 letterbox, wide-full
// enlargement) at whatever the render size is, and refreshes the panel
// preview and the "<live-capture>" picture.
#include <algorithm>
#include <cstring>

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/memory.h"
#include "draw/frame_convert.h"
#include "draw/pixels.h"
#include "gui/gui_state.h"
#include "picture/resample.h"
#include "picture/scaling.h"
#include "sources/media/capture/capture.h"

using namespace capture;

namespace {

constexpr int32_t FAST_W = 640, FAST_H = 480, SMALL_W = 320, SMALL_H = 240;

// Class 0: a 320x240 ring frame (stored bottom-up) doubled into 640x480.
void draw_doubled(uint32_t* L, const uint32_t* R, int32_t mode) {
  auto ring_row = [R](int32_t r) { return R + static_cast<int64_t>(SMALL_H - 1 - r) * SMALL_W; };
  if (mode == 1) {
    scale2x_320x240_flipped(L, R);
    return;
  }
  if (mode == 3) {
    for (int32_t q = 0; q < SMALL_H / 2; ++q) {
      const uint32_t* top = ring_row(2 * q);
      const uint32_t* bottom = ring_row(2 * q + 1);
      uint32_t* rows[4];
      for (int i = 0; i < 4; ++i) rows[i] = L + static_cast<int64_t>(4 * q + i) * FAST_W;
      for (int32_t j = 0; j < SMALL_W / 2; ++j) {
        const uint32_t a = top[2 * j], b = top[2 * j + 1], c = bottom[2 * j], d = bottom[2 * j + 1];
        const uint32_t pattern[4][4] = {{a, c, b, d}, {b, d, a, c}, {c, a, d, b}, {d, b, c, a}};
        for (int i = 0; i < 4; ++i) memcpy(rows[i] + 4 * j, pattern[i], 16);
      }
    }
    return;
  }
  for (int32_t r = 0; r < SMALL_H; ++r) {
    const uint32_t* src = ring_row(r);
    uint32_t* even = L + static_cast<int64_t>(2 * r) * FAST_W;
    uint32_t* odd = even + FAST_W;
    for (int32_t j = 0; j < SMALL_W / 2; ++j) {
      const uint32_t a = src[2 * j], b = src[2 * j + 1];
      uint32_t* e = even + 4 * j;
      uint32_t* o = odd + 4 * j;
      if (mode == 2) {
        e[0] = a, e[1] = b, e[2] = b, e[3] = a;
        o[0] = b, o[1] = a, o[2] = a, o[3] = b;
      } else {
        e[0] = e[1] = o[0] = o[1] = a;
        e[2] = e[3] = o[2] = o[3] = b;
      }
    }
  }
}

// Class 2: keep the even rows, then read the layer through the offset map.
void draw_mapped(uint32_t* L, const uint32_t* R) {
  const int64_t w = capture_width;
  const int32_t h = capture_height;
  deinterlace_keep_even(R, scale_temp, capture_width, h);
  // The deinterlacer leaves the rows after its last pair unwritten, and the
  // map reads the last row for the top of the picture: kept rows come from
  // the ring frame, in-between rows repeat the row above.
  const int32_t written = h / 2 >= 2 ? 2 * (h / 2) - 2 : -1;
  for (int32_t r = written + 1; r < h; ++r) {
    const uint32_t* from = (r % 2 == 0) ? R + r * w : scale_temp + (r - 1) * w;
    memcpy(scale_temp + r * w, from, static_cast<size_t>(w) * 4);
  }
  mmx_copy_offset_map(scale_temp, L, index_map);
}

void flip_rows(uint32_t* L, uint32_t* temp, int32_t W, int32_t H) {
  const size_t row = static_cast<size_t>(W) * 4;
  for (int32_t y = 0; y < H / 2; ++y) {
    uint32_t* a = L + static_cast<int64_t>(y) * W;
    uint32_t* b = L + static_cast<int64_t>(H - 1 - y) * W;
    if (temp) {
      memcpy(temp, a, row);
      memcpy(a, b, row);
      memcpy(b, temp, row);
    } else {
      std::swap_ranges(a, a + W, b);
    }
  }
}

}  // namespace

int32_t capture_pick_entry(capture_params* p, int32_t write, int32_t n) {
  if (n < 1) return 0;
  int32_t i = p->random_frame ? crand() % n : write;
  if (p->step_back || p->step_forward) {
    int32_t pos = ((p->step_position % n) + n) % n;
    if (p->step_back) {
      pos -= 1;
      if (pos < 0) pos = n - 1;
    }
    if (p->step_forward) pos = (pos + 1) % n;
    p->step_position = pos;
    i = pos;
  }
  // In 64 bits: a delay from a parameter line may be any 32-bit value.
  const int64_t k = (static_cast<int64_t>(i) - p->frame_delay) % n;
  return static_cast<int32_t>(k < 0 ? k + n : k);
}

void capture_index_map_build(int32_t* map, int32_t cap_w, int32_t cap_h, int32_t frame_w, int32_t frame_h) {
  // A render side of 1 has no span to divide by: it takes the first column
  // or the top row of the picture.
  const int64_t dw = frame_w > 1 ? frame_w - 1 : 1, dh = frame_h > 1 ? frame_h - 1 : 1;
  for (int32_t y = 0; y < frame_h; ++y) {
    const int64_t src_row = frame_h > 1 ? (static_cast<int64_t>(cap_h - 1) * (frame_h - 1 - y)) / dh : cap_h - 1;
    for (int32_t x = 0; x < frame_w; ++x) {
      const int64_t src_col = (static_cast<int64_t>(x) * (cap_w - 1)) / dw;
      map[static_cast<int64_t>(y) * frame_w + x] = static_cast<int32_t>(src_row * cap_w * 4 + src_col * 4);
    }
  }
}

void capture_framing(int slot, uint32_t** frame) {
  const int32_t W = frame_width, H = frame_height;
  uint32_t* spare = slot >= 0 && slot < SLOT_COUNT ? slot_spare_frame[slot] : nullptr;
  if (flip_vert.load()) flip_rows(*frame, slot >= 0 && slot < SLOT_COUNT ? slot_spare_frame2[slot] : nullptr, W, H);
  if (wide_16_9.load() && spare) {
    const int32_t bar = H / 8;
    const size_t row = static_cast<size_t>(W) * 4;
    memset(spare, 0, row * bar);
    memset(spare + static_cast<int64_t>(H - bar) * W, 0, row * bar);
    image_scale_box(spare + static_cast<int64_t>(bar) * W, W, H - 2 * bar, *frame, W, H, W);
    swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
    spare = slot_spare_frame[slot];
  }
  if (wide_full.load() && spare && W >= 2 && H >= 2) {
    const uint32_t* centre = *frame + static_cast<int64_t>(H / 8) * W + W / 8;
    scale_bilinear(spare, W, H, centre, 3 * W / 4, 3 * H / 4, W, W);
    swap_buffer_ptrs(frame, &slot_spare_frame[slot]);
  }
}

void capture_render(int slot, capture_params* p, uint32_t** frame) {
  // Before start-up finished, or on a render size the map was not made for,
  // there is nothing safe to draw.
  if (!capture_ready.load() || frame_width != layer_width || frame_height != layer_height) {
    gfx_clear_frame(*frame);
    return;
  }
  std::lock_guard<std::mutex> hold(capture_lock);
  const int32_t n = capture_buffer_count;
  const int32_t k = capture_pick_entry(p, write_index.load(std::memory_order_relaxed), n);
  const uint32_t* R = capture_ring[k];
  uint32_t* L = *frame;
  if (display_class == 0) {
    draw_doubled(L, R, p->display_mode);
  } else if (display_class == 1) {
    for (int32_t y = 0; y < FAST_H; ++y)
      memcpy(L + static_cast<int64_t>(y) * FAST_W, R + static_cast<int64_t>(FAST_H - 1 - y) * FAST_W, FAST_W * 4);
  } else {
    draw_mapped(L, R);
  }
  capture_framing(slot, frame);
  const uint32_t* shown = *frame;
  if (gui_shown && gui_slot == slot && slot >= 0 && slot < CAPTURE_PREVIEW_SLOTS && capture_thumbs[slot].pixels) {
    frame_sample80x60(reinterpret_cast<uint32_t*>(capture_thumbs[slot].pixels), shown);
    thumb_fresh[slot] = 1;
  }
  if (live_picture_time != engine_now && live_picture.pixels) {
    uint32_t* out = reinterpret_cast<uint32_t*>(live_picture.pixels);
    const int64_t count = static_cast<int64_t>(frame_width) * frame_height;
    for (int64_t i = 0; i < count; ++i) out[i] = shown[i] | 0xFF000000u;
    live_picture_time = engine_now;
  }
}
