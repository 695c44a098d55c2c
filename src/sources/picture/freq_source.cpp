// The spectrum source's commands, its brightness lines and its keys, pointer
// and knobs.
#include "sources/picture/freq_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "draw/pixels.h"

spectrum_params spectrum_static;
float spectrum_rows[SPECTRUM_SLOTS][SPECTRUM_ENTRIES];

// Zeroes the block first, so the fields not named here, among them the mesh switches, start off.
void spectrum_defaults(spectrum_params* p) {
  *p = {};
  p->mode = 0;
  p->centre_x = 320;
  p->centre_y = 240;
  p->clear = 0;
  p->noise_floor = 0.0f;
  p->outline_alpha = 16;
  p->shift_speed = 0;
  p->shift_offset = 0;
  p->bar_style = 1;
  p->bar_random = 0;
  p->bar_angle = 0.0f;
  p->bar_reverse = 0;
  p->bar_scale = 500;
  p->line_bits = 1;
  p->line_blue = p->line_green = p->line_red = 1;
  p->mesh_amplitude = 3.0f;
}

// The angle moves 0.0005 radians per elapsed unit, 0.01 for 20 units, but the offset moves by
// shift_speed once per call whatever elapsed is.
void spectrum_tick(spectrum_params* p, uint8_t elapsed) {
  for (int i = 0; i < elapsed; i++)
    p->bar_angle = static_cast<float>(p->bar_angle + (p->bar_reverse ? -0.025 / 50 : 0.025 / 50));
  // The remainder keeps the sign of the dividend, so a negative one is lifted back into 0..1023:
  // 1020 + 10 gives 6, and 2 - 5 gives 1021.
  int64_t o = (static_cast<int64_t>(p->shift_offset) + p->shift_speed) % SPECTRUM_ENTRIES;
  if (o < 0) o += SPECTRUM_ENTRIES;
  p->shift_offset = static_cast<int32_t>(o);
}

void spectrum_row_fill(const spectrum_params* p, float* row) {
  const float* fft = fft_values();
  int64_t off = p->shift_offset % SPECTRUM_ENTRIES;
  if (off < 0) off += SPECTRUM_ENTRIES;
  for (int i = 0; i < SPECTRUM_ENTRIES; i++) {
    float v = fft[(i + off) % SPECTRUM_ENTRIES];
    // A floor of exactly 0 passes entries through unchanged, negative ones included; another floor
    // is subtracted and the result held at 0 or above.
    row[i] = p->noise_floor == 0.0f ? v : std::max(0.0f, v - p->noise_floor);
  }
}

uint8_t spectrum_brightness(float entry) {
  // An entry of 0.01 gives 0.1 * 2000 = 200; from about 0.0163 upwards the brightness stays at
  // 255.
  double b = sqrt(static_cast<double>(entry)) * 2000.0;
  // The root of a negative entry is no brightness at all.
  if (!(b == b) || b < 0.0) return 0;
  if (b > 255.0) return 255;
  return static_cast<uint8_t>(static_cast<int32_t>(b));
}

namespace {

// Writes the brightness of the walk's entries along count pixels from start,
// stride apart, the walk mirrored about index c.
void brightness_walk(const spectrum_params* p, const float* row, uint32_t* start, int32_t stride, int32_t count,
                     int32_t c) {
  // Only the chosen channels are written. The others and the top byte keep what the frame held, so
  // with clear off colours can mix across renders.
  uint32_t mask = 0;
  if (p->line_blue) mask |= 0x0000FFu;
  if (p->line_green) mask |= 0x00FF00u;
  if (p->line_red) mask |= 0xFF0000u;
  int64_t idx = c;
  bool descending = true;
  for (int32_t k = 0; k < count; k++) {
    if (descending) {
      // Steps before reading: from c = 240 the first pixel shows entry 239 and the 240th shows
      // entry 0. The next index, -1, turns the walk and shows entry 0 again, after which it climbs
      // from 0.
      idx--;
      if (idx < 0) descending = false;
    } else {
      idx++;
    }
    // Stays 0 for an index past 1023, which a centre far off to the right or below can produce.
    uint8_t b = 0;
    if (idx < 0)
      b = spectrum_brightness(row[0]);
    else if (idx <= 1023)
      b = spectrum_brightness(row[idx]);
    uint32_t v = b * 0x010101u;
    uint32_t* px = start + static_cast<int64_t>(k) * stride;
    *px = (*px & ~mask) | (v & mask);
  }
}

}  // namespace

void spectrum_draw_lines(const spectrum_params* p, const float* row, uint32_t* frame) {
  if (p->clear) gfx_clear_frame(frame);
  const int32_t w = frame_width, h = frame_height;
  // The centre comes unchecked from the pointer; a column outside the frame would put the writes
  // into neighbouring rows or beyond the buffer.
  if ((p->line_bits & 1) && p->centre_x >= 0 && p->centre_x < w)
    brightness_walk(p, row, frame + p->centre_x, w, h, p->centre_y);
  if ((p->line_bits & 2) && p->centre_y >= 0 && p->centre_y < h)
    brightness_walk(p, row, frame + static_cast<int64_t>(p->centre_y) * w, 1, w, p->centre_x);
}

// ------------------------------------------------------------ input

namespace {

void toggle(uint8_t& b) { b ^= 1; }

// With clear on, the key picks a single style. Without it styles are added or removed: 1 and then
// bit 4 gives 5, and bit 4 again gives 1.
void style_bit(spectrum_params* p, uint8_t bit) {
  if (p->clear)
    p->bar_style = bit;
  else
    p->bar_style ^= bit;
}

void mode_key(spectrum_params* p, uint8_t key) {
  switch (p->mode) {
    case 0: {
      static const char keys[] = "QWASERT";
      // The position in the string is the bit number: E is at 4 and gives 16. Key 0 is kept out
      // because strchr would match the terminator at 7 and give 128.
      if (const char* at = key ? strchr(keys, key) : nullptr) {
        style_bit(p, static_cast<uint8_t>(1u << (at - keys)));
      } else if (key == 'P') {
        p->bar_random = 1;
      } else if (key == 'C') {
        // C also reaches common_key, so in this mode one press resets the style and toggles clear
        // as well.
        p->bar_style = 1;
        p->bar_random = 0;
      } else if (key == ' ') {
        toggle(p->bar_reverse);
      }
      break;
    }
    case 1:
      switch (key) {
        case 'J': toggle(p->line_blue); break;
        case 'K': toggle(p->line_green); break;
        case 'L': toggle(p->line_red); break;
        case 'Q': p->line_bits ^= 1; break;
        case 'W': p->line_bits ^= 2; break;
        default: break;
      }
      break;
    case 4:
      switch (key) {
        case 'H': toggle(p->mesh_near_follow); break;
        case 'M': toggle(p->mesh_abs_height); break;
        case 'O': toggle(p->mesh_geosphere); break;
        case 'S': toggle(p->mesh_invert); break;
        case 'R': toggle(p->mesh_rotate_z); break;
        case 'X': toggle(p->mesh_rotate_x); break;
        case 'P': toggle(p->mesh_pyramid); break;
        case 'T': toggle(p->mesh_twist); break;
        default: break;
      }
      break;
    default: break;
  }
}

void common_key(spectrum_params* p, uint8_t key) {
  // Keys 1 to 7 give modes 0 to 6; render draws for 0, 1 and 4, and the others leave the frame as
  // it is.
  if (key >= '1' && key <= '7') {
    p->mode = static_cast<uint8_t>(key - '1');
  } else if (key == 'C') {
    toggle(p->clear);
  } else if (key == 'V') {
    p->shift_speed = 0;
    p->shift_offset = 0;
  }
}

void knobs(spectrum_params* p, const input_record* e, int slot) {
  if (slot < 0 || slot >= SPECTRUM_SLOTS) return;
  for (int k = 0; k < 3; k++) {
    // Each slot listens to the first three knobs of its own group of eight: slot 2 reads 16, 17
    // and 18.
    const int i = slot * 8 + k;
    if (!e->midi_knob_changed[i]) continue;
    const int32_t d = e->midi_knob_delta[i];
    if (e->right_ctrl) {
      // The floor has no bounds; turned below zero it raises entries instead of lowering them.
      if (k == 0) p->noise_floor = static_cast<float>(p->noise_floor + d * 0.000001);
      if (k == 1) p->outline_alpha = std::clamp(p->outline_alpha + d, 1, 127);
      if (k == 2) {
        // No bounds but the field's own: the tick keeps the offset in range.
        int64_t s = static_cast<int64_t>(p->shift_speed) + d;
        p->shift_speed = static_cast<int32_t>(std::clamp<int64_t>(s, INT32_MIN, INT32_MAX));
      }
      continue;
    }
    if (k != 0) continue;
    if (p->mode == 0) {
      // A delta of 3 moves the scale from 500 to 650, or to 1100 with the left control key held.
      p->bar_scale = std::clamp(p->bar_scale + d * (e->left_ctrl ? 200 : 50), 0, 4000);
    } else if (p->mode == 4) {
      double a = p->mesh_amplitude + d * (e->left_ctrl ? 1.0 : 0.5);
      p->mesh_amplitude = static_cast<float>(std::clamp(a, 0.1, 1000.0));
    }
  }
}

}  // namespace

void spectrum_input(spectrum_params* p, source_ctx* ctx) {
  const input_record* e = ctx->input ? ctx->input : &input_event;
  switch (e->kind) {
    case INPUT_KEY_DOWN:
      if (e->ctrl) break;
      mode_key(p, e->key);
      common_key(p, e->key);
      break;
    case INPUT_POINTER:
      p->centre_x = e->x;
      p->centre_y = e->y;
      break;
    case INPUT_MIDI:
      knobs(p, e, ctx->slot);
      break;
    default: break;
  }
}

// ------------------------------------------------------------ dispatch

namespace {

spectrum_params* slot_params(source_ctx* ctx) { return static_cast<spectrum_params*>(ctx->slot_buffer); }

void render(source_ctx* ctx) {
  // The rows and drawn meshes are sized for SPECTRUM_SLOTS, so a higher slot must not get past
  // here.
  if (ctx->slot >= SPECTRUM_SLOTS) return;
  spectrum_params* p = slot_params(ctx);
  uint32_t* frame = *ctx->frame;
  float* row = spectrum_rows[ctx->slot];
  spectrum_row_fill(p, row);
  switch (p->mode) {
    case 0: spectrum_draw_bars(p, row, frame); break;
    case 1: spectrum_draw_lines(p, row, frame); break;
    case 4: spectrum_draw_mesh(p, row, ctx->slot, frame); break;
    default: break;
  }
}

// Defaults go to the static block, while tick, input and render work on the slot's own buffer.
// Start-up has to run before mode 4 has meshes to draw.
const source_module spectrum_module = {
    .block = &spectrum_static, .block_size = sizeof(spectrum_params), .needs = MODULE_NEEDS_SLOT | MODULE_NEEDS_FRAME,
    .startup = [](source_ctx*) { spectrum_meshes_load(); },
    .defaults = [](source_ctx*) { spectrum_defaults(&spectrum_static); },
    .tick = [](source_ctx* ctx) { spectrum_tick(slot_params(ctx), ctx->elapsed); },
    .input = [](source_ctx* ctx) { spectrum_input(slot_params(ctx), ctx); },
    .render = render,
};

}  // namespace

void spectrum_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(spectrum_module, command, ctx); }
