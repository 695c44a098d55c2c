// Live control of a chain (command 3): right-Ctrl keys switch effects and
// step their types, the pointer steers ZOOM2X, the slot's MIDI knobs move
// levels and one named MIDI control drives the COUNTOUR step.
#include <cstring>

#include "posteffects/pfx_hooks.h"
#include "core/crand.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "core/gui_shared.h"
#include "posteffects/posteffects.h"

namespace {

// Applies one input event directly to the record of a chain. pfx_input finds the record, gathers
// the modifier keys and branches on the kind of event. A key press goes to the key functions that
// its modifiers select, the pointer sets the ZOOM2X centre, and MIDI knob movements go through
// knob. The small helpers do the switching, wrapping and clamping that those functions share. Key
// and MIDI events then raise pfx_gui_dirty, while pointer moves do not.
void toggle(uint8_t& flag) { flag = flag ? 0 : 1; }

// Off: on with type t; on with type t: off; on with another type: type t.
void select_type(uint8_t& on, uint8_t& type, uint8_t t) {
  if (!on) {
    on = 1;
    type = t;
  } else if (type == t) {
    on = 0;
  } else {
    type = t;
  }
}

// n steps of a counter that wraps round count entries; nothing when there
// are none.
void step_index(int32_t& index, int32_t step, int32_t count) {
  // The font and offset map counts are run-time values and may be 0, which would make the modulo
  // below divide by zero.
  if (count <= 0) return;
  // The sum is 64-bit so that it cannot overflow. The remainder keeps the sign of the sum: index
  // 0, step -1, count 5 gives -1, which becomes 4.
  int64_t v = (static_cast<int64_t>(index) + step) % count;
  if (v < 0) v += count;
  index = static_cast<int32_t>(v);
}

// Steps an int copy, since step_index needs an int32_t reference. The result is below count, so it
// fits the byte for counts up to 256.
void step_byte(uint8_t& value, int32_t step, int32_t count) {
  int32_t v = value;
  step_index(v, step, count);
  value = static_cast<uint8_t>(v);
}

// Movement past an end is dropped: 250 plus 16 in 0..255 stores 255, and the next turn back starts
// from there.
void add_clamped(int32_t& value, int32_t delta, int32_t lo, int32_t hi) {
  value = clamp_int(value + delta, lo, hi);
}

void keys_right_ctrl(pfx_params* r, int slot, uint8_t key) {
  switch (key) {
    case '0':
      // Keys 0 and J share one switch with two modes, 0 for lens and 1 for twirl. Coming from the
      // other mode switches on; repeating the same key toggles. The test must come before the mode
      // is overwritten.
      if (r->lens_twirl_mode == 1)
        r->lens_twirl = 1;
      else
        toggle(r->lens_twirl);
      r->lens_twirl_mode = 0;
      break;
    case 'J':
      if (r->lens_twirl_mode == 1)
        toggle(r->lens_twirl);
      else
        r->lens_twirl = 1;
      r->lens_twirl_mode = 1;
      break;
    case '1': case '2': case '3': case '4': case '5':
      // Works only while dither is on; key 3 gives type 2.
      if (r->dither) r->dither_type = static_cast<uint8_t>(key - '1');
      break;
    case '6': r->blur_size = 1; break;
    case '7': r->blur_size = 3; break;
    case '8': r->blur_size = 5; break;
    case '9': step_byte(r->font_face, 1, pfx_font_count); break;
    // A, D and T exclude one another: each toggles its own effect and clears the other two, even
    // when it switches its own off.
    case 'A':
      toggle(r->posterize);
      r->trashhold = 0;
      r->dither = 0;
      break;
    case 'D':
      toggle(r->dither);
      r->posterize = 0;
      r->trashhold = 0;
      break;
    case 'T':
      toggle(r->trashhold);
      r->posterize = 0;
      r->dither = 0;
      break;
    case 'B': toggle(r->blur); break;
    case 'C': toggle(r->vectorize); break;
    case 'F': toggle(r->font); break;
    case 'G': toggle(r->gray); break;
    case 'P': toggle(r->mosaic); break;
    case 'Z': toggle(r->zoom); break;
    case 'H': toggle(r->flip_hor); break;
    case 'V': toggle(r->flip_ver); break;
    case 'N': toggle(r->mirror_hor); break;
    case 'M': toggle(r->mirror_ver); break;
    case 'K': toggle(r->mirror_hor_cross); break;
    case 'L': toggle(r->mirror_ver_cross); break;
    case 'X':
      toggle(r->zoom2x);
      // The copy must follow the switch, as the twin of the zoom2x row does in the key table.
      r->zoom2x_copy = r->zoom2x;
      break;
    case 'E': r->shift_x = 0; break;
    case 'R': r->shift_y = 0; break;
    case 'Q': r->pos_x = 0; break;
    case 'W': r->pos_y = 0; break;
    case 'S':
      // One key serves both ways: a held screenshot is let go, otherwise a new one is requested.
      if (r->screenshot_held)
        r->screenshot_held = 0;
      else
        r->screenshot_take = 1;
      break;
    case 'I':
      // The reset comes first, so that the record receives the edit block as the reset left it.
      // When the record is that block the copy is skipped, because memcpy must not be given
      // overlapping ranges.
      pfx_chain_reset(slot);
      if (r != &pfx_edit_block) memcpy(r, &pfx_edit_block, sizeof *r);
      break;
    default:
      break;
  }
}

void keys_right_ctrl_shift(pfx_params* r, uint8_t key) {
  switch (key) {
    case '1': step_byte(r->vertical3d_type, -1, 5); break;
    case '2': step_byte(r->vertical3d_type, 1, 5); break;
    case '3': toggle(r->vertical3d); break;
    case '4': select_type(r->sphere3d, r->sphere3d_type, 0); break;
    case '5': select_type(r->sphere3d, r->sphere3d_type, 1); break;
    // Fills in the even sizes 2, 4 and 6; the same keys without Shift give 1, 3 and 5.
    case '6': r->blur_size = 2; break;
    case '7': r->blur_size = 4; break;
    case '8': r->blur_size = 6; break;
    case 'B': select_type(r->emboss, r->emboss_type, 0); break;
    case 'N': select_type(r->emboss, r->emboss_type, 1); break;
    case 'M': select_type(r->emboss, r->emboss_type, 2); break;
    case 'J': select_type(r->difference, r->difference_type, 0); break;
    case 'K': select_type(r->difference, r->difference_type, 1); break;
    case 'L': select_type(r->difference, r->difference_type, 2); break;
    // The 10 is the number of words in FADER_WORDS, and the two must change together.
    case 'D': step_byte(r->feedback_fader, 1, 10); break;
    case 'E':
      // This type stops at 0 and 3 instead of wrapping round.
      if (r->luma_blur_type < 3) ++r->luma_blur_type;
      break;
    case 'W':
      if (r->luma_blur_type > 0) --r->luma_blur_type;
      break;
    case 'F': toggle(r->feedback); break;
    case 'G': toggle(r->gausian); break;
    case 'H': toggle(r->hue); break;
    case 'O': case 'T': toggle(r->offset); break;
    case 'P': step_byte(r->mosaic_type, 1, 3); break;
    case 'Q': toggle(r->luma_blur); break;
    case 'R': toggle(r->pixelate_interpol); break;
    case 'S': toggle(r->saturation); break;
    case 'V': toggle(r->emboss_blur); break;
    case 'U': step_index(r->offset_map, 1, pfx_offset_map_count); break;
    case 'Y': step_index(r->offset_map, -1, pfx_offset_map_count); break;
    case 'X':
      // Each flag has its own random draw, so a press may change none of them or all four.
      if (crand() & 1) toggle(r->flip_hor);
      if (crand() & 1) toggle(r->flip_ver);
      if (crand() & 1) toggle(r->mirror_hor_cross);
      if (crand() & 1) toggle(r->mirror_ver_cross);
      break;
    default:
      break;
  }
}

void keys_right_ctrl_alt(pfx_params* r, uint8_t key) {
  switch (key) {
    case '0': toggle(r->anaglyph); break;
    case '3': toggle(r->plane3d); break;
    case '8': toggle(r->kaleido); break;
    case '9': toggle(r->kaleido_type); break;
    case 'A': toggle(r->gamma); break;
    case 'C': toggle(r->copper); break;
    case 'B': toggle(r->copper_shade); break;
    case 'G': toggle(r->gapper); break;
    case 'F': toggle(r->gapper_xfd); break;
    case 'H': toggle(r->histodistort); break;
    case 'L': toggle(r->luma_pixel); break;
    case 'M': toggle(r->merge); break;
    case 'O': toggle(r->countour); break;
    case 'J':
      if (r->luma_pixel_type > 0) --r->luma_pixel_type;
      break;
    case 'K':
      if (r->luma_pixel_type < 3) ++r->luma_pixel_type;
      break;
    case 'N': step_byte(r->merge_fader, 1, 10); break;
    case 'P': step_byte(r->countour_type, 1, 6); break;
    case 'Q': toggle(r->stretch); break;
    case 'X': toggle(r->tile); break;
    case 'U': toggle(r->modulo); break;
    case 'W': step_byte(r->stretch_type, 1, 4); break;
    case 'V': step_byte(r->copper_type, 1, 7); break;
    case 'R': toggle(r->rotate_90); break;
    case 'T': toggle(r->rotate_90_dir); break;
    case 'Y': toggle(r->rotate_90_fit); break;
    case 'S':
      r->fader_snap = 1;
      if (gui_shown)
        for (int32_t& v : gui_cached_values) v = -1;
      break;
    default:
      break;
  }
}

// rc, lc, la and ra tell the sides apart; c and a are set for either side, so !c also rules out rc
// and lc.
struct mods {
  bool rc, lc, c, a, la, ra, s;
};

// Moves the level that knob k controls under the held modifiers. The first matching branch wins,
// so the order of the tests matters, and the final else takes the remaining combinations.
void knob(pfx_params* r, int k, int32_t d, const mods& m) {
  int32_t d4 = m.lc ? d * 4 : d;  // "x4 with left Ctrl"
  switch (k) {
    case 7:
      if (m.rc && m.s && !m.a) add_clamped(r->countour_step, d, 16, 255);
      else if (m.la && !m.s && !m.c) add_clamped(r->high_color_b, 16 * d, 0, 255);
      else if (m.la && m.s && !m.c) add_clamped(r->low_color_b, 16 * d, 0, 255);
      else if (!m.la && m.s && !m.c && !m.a) add_clamped(r->sphere3d_size, d4, 0, 255);
      else if (m.rc && !m.s && !m.a) add_clamped(r->blue_level, 4 * d, 0, 255);
      else add_clamped(r->zoom_size, d, 0, 320);
      break;
    case 6:
      if (m.rc && m.s && !m.a) add_clamped(r->luma_pixel_size, 2 * d, 0, 127);
      else if (m.la && !m.s && !m.c) add_clamped(r->high_color_g, 16 * d, 0, 255);
      else if (m.la && m.s && !m.c) add_clamped(r->low_color_g, 16 * d, 0, 255);
      else if (!m.la && m.rc && !m.s && !m.a) add_clamped(r->green_level, 4 * d, 0, 255);
      else if (!m.la && m.s && !m.c && !m.a) add_clamped(r->vertical3d_size, d4, 0, 255);
      else r->mosaic_size = r->mosaic_size + d4 < 0 ? 0 : r->mosaic_size + d4;
      break;
    case 5:
      // Vertical moves are negated: a turn of +3 lowers shift_y by 3, and pos_y by 12 with left
      // Ctrl.
      if (m.rc && m.s && !m.a) add_clamped(r->pixelate_interpol_size, 2 * d, 0, 255);
      else if (m.s && !m.c && !m.a) add_clamped(r->shift_y, -d4, -64, 64);
      else if (m.la && !m.s && !m.c) add_clamped(r->high_color_r, 16 * d, 0, 255);
      else if (m.la && m.s && !m.c) add_clamped(r->low_color_r, 16 * d, 0, 255);
      else if (!m.rc) r->pos_y -= d4;
      else add_clamped(r->red_level, 4 * d, 0, 255);
      break;
    case 4:
      if (m.rc && m.s && !m.a) add_clamped(r->luma_blur_size, d, 0, 127);
      else if (m.rc && !m.s) add_clamped(r->saturation_level, 2 * d, 0, 127);
      else if (m.s) add_clamped(r->shift_x, d4, -64, 64);
      else if (m.ra) add_clamped(r->gausian_size, d, 0, 239);
      else r->pos_x += d4;
      break;
    case 3:
      if (m.rc && m.s && !m.a) {
        add_clamped(r->emboss_blur_size, d, 0, 255);
      } else if (m.rc) {
        // Hue is a circle of 384 steps: 380 with d = 2 wraps to 4, and 2 with d = -1 gives -2,
        // stored as 382.
        int32_t v = (r->hue_level + 4 * d) % 384;
        r->hue_level = v < 0 ? v + 384 : v;
      } else if (m.s) {
        // These are separate tests, so each effect that is on moves its own level.
        if (r->trashhold) add_clamped(r->trashhold_level, d4, 0, 255);
        if (r->posterize) add_clamped(r->posterize_level, d4, 2, 255);
        if (r->dither) add_clamped(r->dither_level, d4, 0, 128);
      } else {
        add_clamped(r->feedback_level, 2 * d, 0, 255);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void pfx_input(source_ctx* ctx) {
  auto* r = static_cast<pfx_params*>(ctx->slot_buffer);
  // The context's input record takes precedence over its event; with neither, or with no chain
  // record, nothing happens.
  const input_record* in = ctx->input ? ctx->input : static_cast<const input_record*>(ctx->event);
  if (!r || !in) return;
  int slot = ctx->slot;
  mods m{in->right_ctrl != 0, in->left_ctrl != 0, in->ctrl != 0 || in->left_ctrl || in->right_ctrl,
         in->alt != 0 || in->left_alt || in->right_alt, in->left_alt != 0, in->right_alt != 0, in->shift != 0};

  if (in->kind == INPUT_KEY_DOWN) {
    uint8_t key = in->key;
    if (m.rc && !m.s && !m.a) keys_right_ctrl(r, slot, key);
    if (m.rc && m.s && !m.a) keys_right_ctrl_shift(r, key);
    if (m.rc && m.a && !m.s) {
      // Without Shift these act in addition to the Alt keys below, so O also toggles countour and
      // F also toggles gapper_xfd.
      if (key == 'O') step_index(r->offset_map, 1, pfx_offset_map_count);
      if (key == 'F') step_byte(r->feedback_fader, 1, 10);
    }
    if (m.rc && m.a) keys_right_ctrl_alt(r, key);
    if (key == ' ') {
      if (m.lc) toggle(r->nega);
      if (m.rc) {
        toggle(r->strobo);
        // Keeps strobo_rising equal to the switch, as the key table's twin does.
        r->strobo_rising = r->strobo;
      }
    }
    pfx_gui_dirty = 1;
  } else if (in->kind == INPUT_POINTER) {
    if (r->zoom2x && r->zoom2x_mouse) {
      // Held to valid pixel columns: on a frame 640 wide, x = 700 becomes 639.
      r->zoom2x_pos_x = clamp_int(in->x, 0, frame_width - 1);
      r->zoom2x_pos_y = clamp_int(in->y, 0, frame_height - 1);
    }
  } else if (in->kind == INPUT_MIDI) {
    // The knob arrays hold eight entries per slot, so slot 2, knob 7 is entry 23. The check keeps
    // the index within the chains' entries.
    if (slot >= 0 && slot < PFX_CHAIN_COUNT) {
      for (int k = 7; k >= 3; --k)
        if (in->midi_knob_changed[slot * 8 + k]) knob(r, k, in->midi_knob_delta[slot * 8 + k], m);
    }
    // A null hook gives -1, the same answer as a control that did not fire. Running after the
    // knobs, this value overrides a knob 7 change to countour_step.
    const int32_t outline = pfx_hooks.midi_value ? pfx_hooks.midi_value("midi_posteffects_outline") : -1;
    if (outline >= 0) r->countour_step = outline;
    pfx_gui_dirty = 1;
  }
}
