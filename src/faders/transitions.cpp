// Scene transitions: the table, the control record and the cross, adds,
// stripe_shift, block_move and motion renders (blow has its own file).
#include "faders/transitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "draw/lines.h"
#include "picture/alpha_blits.h"
#include "picture/colour_tables.h"
#include "picture/picture.h"

const transition transitions_table[TRANSITION_COUNT + 1] = {
    {"cross", nullptr, 1, transition_cross_render, nullptr},
    {"adds", nullptr, 1, transition_adds_render, nullptr},
    {"blow", transition_blow_prepare, 1, transition_blow_render, nullptr},
    {"stripe_shift", transition_stripe_shift_prepare, 1, transition_stripe_shift_render, stripe_shift_param},
    {"block_move", transition_block_move_prepare, 1, transition_block_move_render, nullptr},
    {"motion", transition_motion_prepare, 0, transition_motion_render, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr},
};

scene_fade_record scene_fade_state;
motion_buffer_record motion_buffer;
uint8_t block_move_dirs[BLOCK_COLUMNS * BLOCK_ROWS];
const int8_t block_directions[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};

namespace {

constexpr int TEXT_SIZE = 30;

int64_t pixel_count() { return static_cast<int64_t>(frame_width) * frame_height; }

void copy_frame(uint32_t* dst, const uint32_t* src) {
  if (dst != src) memcpy(dst, src, static_cast<size_t>(pixel_count()) * 4);
}

// elapsed x 255 / duration, 0..255.
int32_t fade_level(int32_t elapsed, int32_t duration) {
  if (duration <= 0) return 255;
  const int64_t k = static_cast<int64_t>(elapsed) * 255 / duration;
  return static_cast<int32_t>(k < 0 ? 0 : k > 255 ? 255 : k);
}

// The from-frame as a 32-bit picture of the frame size.
picture frame_picture(const uint32_t* pixels) {
  picture p{};
  p.type = 2;
  p.width = frame_width;
  p.height = frame_height;
  p.pixels = reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(pixels));
  return p;
}

// Positions far outside the frame are held where the blit's sums cannot wrap.
int32_t hold_position(int64_t v) {
  constexpr int64_t limit = 1 << 29;
  return static_cast<int32_t>(v < -limit ? -limit : v > limit ? limit : v);
}

}  // namespace

int transition_index(const char* name) {
  if (!name) return -1;
  for (int i = 0; transitions_table[i].name; i++)
    if (strcmp(transitions_table[i].name, name) == 0) return i;
  return -1;
}

void scene_fade_idle() { scene_fade_state.state = FADE_IDLE; }

int scene_fade_arm(const char* name, int32_t duration_ms, const char* param_text) {
  const int row = transition_index(name);
  if (row < 0) return 0;
  char text[TEXT_SIZE] = "";
  if (param_text) {
    strncpy(text, param_text, TEXT_SIZE - 1);
    text[TEXT_SIZE - 1] = 0;
  }
  const transition& t = transitions_table[row];
  scene_fade_state.row = static_cast<uint8_t>(row);
  scene_fade_state.duration_ms = duration_ms;
  scene_fade_state.param = t.parse_param ? t.parse_param(text) : text_atoi(text);
  scene_fade_state.state = FADE_ARMED;
  return 1;
}

int32_t stripe_shift_param(const char* text) { return strcmp(text, "ver") == 0 ? 1 : 0; }

void transition_cross_render(uint32_t* dst, const uint32_t* from, const uint32_t* to, int32_t elapsed, int32_t duration,
                             int32_t) {
  copy_frame(dst, from);
  mmx_lerp(dst, to, fade_level(elapsed, duration), -1);
}

void transition_adds_render(uint32_t* dst, const uint32_t* from, const uint32_t* to, int32_t elapsed, int32_t duration,
                            int32_t) {
  copy_frame(dst, from);
  mmx_crossfade_add(dst, to, fade_level(elapsed, duration), -1);
}

void transition_stripe_shift_prepare(uint32_t* from) {
  picture p = frame_picture(from);
  picture_set_alpha(&p, 255);
}

void transition_stripe_shift_render(uint32_t* dst, const uint32_t* from, const uint32_t* to, int32_t elapsed,
                                    int32_t duration, int32_t param) {
  if (duration <= 0) return;
  const bool vertical = param == 1;
  const int64_t span = vertical ? frame_height : frame_width;
  const int64_t amplitude = static_cast<int64_t>(elapsed) * span / duration;
  const int32_t level = 255 - fade_level(elapsed, duration);
  const int64_t step = (static_cast<int64_t>(elapsed) * 100 / duration + 20) * 16;
  // A stripe blits only into its own 16 rows (or columns), so each takes
  // its part of the to-frame just before its blit, while that part is still
  // in the cache, instead of one copy of the whole frame first. When dst is
  // the from-frame the whole copy must come first, as the blits then read
  // what it wrote; when dst is the to-frame there is nothing to copy.
  const int64_t fw = frame_width, fh = frame_height;
  const bool whole_copy_first = dst == from || dst == to;
  if (whole_copy_first) copy_frame(dst, to);
  auto copy_stripe = [&](int64_t at) {
    if (whole_copy_first) return;
    if (vertical) {
      const size_t bytes = static_cast<size_t>(std::min<int64_t>(16, fw - at)) * 4;
      for (int64_t row = 0; row < fh; row++) memcpy(dst + row * fw + at, to + row * fw + at, bytes);
    } else {
      memcpy(dst + at * fw, to + at * fw, static_cast<size_t>(std::min<int64_t>(16, fh - at) * fw) * 4);
    }
  };
  const picture p = frame_picture(from);
  const int weights_computed = coltab_weights_computed() ? 1 : 0;
  const int64_t end = vertical ? frame_width : frame_height;
  int64_t phase = 0;
  for (int64_t at = 0; at < end; at += 16, phase += step) {
    copy_stripe(at);
    int64_t r = (phase + engine_now) % duration;
    if (r < 0) r += duration;
    const double s = std::sin(6.283185306 * static_cast<float>(r) / duration);
    const int32_t offset = hold_position(static_cast<int64_t>(s * static_cast<double>(amplitude)));
    const int32_t a = static_cast<int32_t>(at);
    if (vertical)
      blit_alpha_lut_known(dst, a, offset, 16, frame_height, &p, a, 0, 1, 0, static_cast<uint8_t>(level),
                           weights_computed);
    else
      blit_alpha_lut_known(dst, offset, a, frame_width, 16, &p, 0, a, 1, 0, static_cast<uint8_t>(level),
                           weights_computed);
  }
}

void transition_block_move_prepare(uint32_t* from) {
  for (auto& d : block_move_dirs) d = static_cast<uint8_t>(crand() % 8);
  mmx_tint(from, 0x00E0E0E0u);
  picture p = frame_picture(from);
  picture_set_alpha(&p, 255);
}

void transition_block_move_render(uint32_t* dst, const uint32_t* from, const uint32_t*, int32_t elapsed,
                                  int32_t duration, int32_t param) {
  if (duration <= 0) return;
  const int64_t s = static_cast<int64_t>(elapsed) * param / duration;
  const int32_t bw = frame_width / BLOCK_COLUMNS, bh = frame_height / BLOCK_ROWS;
  const int32_t level = 255 - fade_level(elapsed, duration);
  const picture p = frame_picture(from);
  static const uint8_t black[3] = {0, 0, 0};
  // Asked once for the frame's 1200 blits: comparing the table costs more
  // than one block.
  const int weights_computed = coltab_weights_computed() ? 1 : 0;
  const int64_t fw = frame_width;
  auto blit = [&](int32_t x, int32_t y, int32_t w, int32_t h) {
    blit_alpha_lut_known(dst, x, y, w, h, &p, x, y, 1, 0, static_cast<uint8_t>(level), weights_computed);
  };
  auto lines = [&](int32_t x, int32_t y) {
    gfx_line_aa(dst, x, y - 1, x + bw, y - 1, black, level / 2, 0);
    gfx_line_aa(dst, x - 1, y - 1, x - 1, y + bh + 1, black, level / 2, 0);
  };
  // A block whose lines lie wholly inside the frame, away from its last
  // column and row: the lines then touch only their own pixels and the ones
  // right of and below them, the blit is not clipped.
  auto inside = [&](int32_t x, int32_t y) {
    return bw > 0 && bh > 0 && x >= 1 && y >= 1 && static_cast<int64_t>(x) + bw <= fw - 2 &&
           static_cast<int64_t>(y) + bh + 1 <= frame_height - 2;
  };
  int32_t xs[BLOCK_COLUMNS], ys[BLOCK_COLUMNS];
  uint32_t first_pixels[BLOCK_COLUMNS];
  for (int row = 0; row < BLOCK_ROWS; row++) {
    for (int col = 0; col < BLOCK_COLUMNS; col++) {
      const int8_t* d = block_directions[block_move_dirs[BLOCK_COLUMNS * row + col] & 7];
      xs[col] = hold_position(static_cast<int64_t>(col) * bw + d[0] * s);
      ys[col] = hold_position(static_cast<int64_t>(row) * bh + d[1] * s);
    }
    for (int col = 0; col < BLOCK_COLUMNS;) {
      // Blocks side by side on one row (all of them when param is 0) are
      // blitted as one rectangle: a block's lines reach into the next
      // block's area only at the next block's top-left pixel, which is
      // darkened by the top line before that block is blitted over it. That
      // pixel is kept from before the blit, given back to the line, and then
      // blitted alone.
      int end = col + 1;
      if (inside(xs[col], ys[col]))
        while (end < BLOCK_COLUMNS && ys[end] == ys[col] && xs[end] == xs[end - 1] + bw && inside(xs[end], ys[end]))
          end++;
      const int32_t y = ys[col];
      for (int k = col + 1; k < end; k++) first_pixels[k] = dst[y * fw + xs[k]];
      blit(xs[col], y, (end - col) * bw, bh);
      for (int k = col; k < end; k++) {
        if (k + 1 < end) {
          dst[y * fw + xs[k + 1]] = first_pixels[k + 1];
          lines(xs[k], y);
          blit(xs[k + 1], y, 1, 1);
        } else {
          lines(xs[k], y);
        }
      }
      col = end;
    }
  }
}

void transition_motion_prepare(uint32_t*) { motion_buffer.count = 0; }

void transition_motion_render(uint32_t* dst, const uint32_t*, const uint32_t* to, int32_t elapsed, int32_t duration,
                              int32_t) {
  if (!motion_buffer.frame) return;  // the set-up could not make the frame
  const int32_t half = duration / 2;
  if (elapsed < half) {
    if (motion_buffer.count > 0) return;
    copy_frame(motion_buffer.frame, to);
    motion_buffer.time = elapsed;
    motion_buffer.count = 1;
    copy_frame(dst, to);
    return;
  }
  const int32_t t = elapsed - half;
  if (motion_buffer.count == 0 || motion_buffer.time > t || half <= 0) {
    log_line("full motion buffer");
    return;
  }
  copy_frame(dst, motion_buffer.frame);
  const int64_t k = static_cast<int64_t>(t) * 255 / half;
  mmx_crossfade_add(dst, to, static_cast<int32_t>(k > 255 ? 255 : k), -1);
}
