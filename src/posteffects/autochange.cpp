// Combo autochange and crossfade of the four chains.
#include "posteffects/autochange.h"

#include <cstddef>
#include <cstring>

#include "core/crand.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "core/gui_shared.h"
#include "posteffects/pfx_lists.h"
#include "posteffects/posteffects.h"

// Moves the four posteffect chains from combo to combo, at once or by crossfade.
// combo_autochange_tick drives it: with no fade running it shifts the picture position and counts
// ticks until a new step picks a selected combo. combo_change_start then copies that combo in, or
// keeps the present record as the start of a fade, which later ticks blend by the rule tables
// until the target is copied whole. The state here, one entry per chain, carries this from tick to
// tick. autochange_reset has to run first: its last_step of -1 is what makes step 0 count as new.
autochange_state autochange_states[4];

namespace {

bool chain_slot(int slot) { return slot >= 0 && slot < PFX_CHAIN_COUNT; }

// A field of the record by offset and size (bytes or 32-bit integers).
struct fld {
  int16_t off;
  uint8_t size;
};
// The size picks the access in get and set: 1 means a byte, anything else is handled as a 32-bit
// integer, so a field of another width must not go into the tables. The offset has to fit 16 bits.
#define F(m) fld{static_cast<int16_t>(offsetof(pfx_params, m)), static_cast<uint8_t>(sizeof(pfx_params::m))}

int32_t get(const pfx_params& r, fld f) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&r) + f.off;
  if (f.size == 1) return *p;
  int32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Takes 64 bits so that blend results need no cast at the call; the value is cut to the field's
// width, not clamped.
void set(pfx_params& r, fld f, int64_t v) {
  uint8_t* p = reinterpret_cast<uint8_t*>(&r) + f.off;
  if (f.size == 1) {
    *p = static_cast<uint8_t>(v);
  } else {
    int32_t w = static_cast<int32_t>(v);
    memcpy(p, &w, sizeof w);
  }
}

// An effect with a switch and a level. Switched off it counts as standing at `neutral`, so
// switching on becomes a level fade: zoom off to zoom_size 100 passes 50 halfway.
struct gated_rule {
  fld on, level;
  int32_t neutral;
};
// As gated_rule, with a mode that has no values in between. Two different modes are therefore
// joined by taking the level to `neutral` and changing the mode there.
struct mode_rule {
  fld on, level, mode;
  int32_t neutral;
};
// A plain switch without a level. `dir` is its index in the record's delux_dir, which tells how
// the switch differs between the two combos.
struct delux_rule {
  fld on;
  int dir;
};

// Blended straight from start to target, whatever the switches of their effects say.
const fld linear_fields[] = {
    F(high_color_r), F(low_color_r), F(high_color_g), F(low_color_g), F(high_color_b), F(low_color_b),
    F(trashhold_level), F(dither_level), F(zoom2x_pos_x), F(zoom2x_pos_y), F(red_level), F(green_level),
    F(blue_level), F(strobo_delay), F(plane3d_angle_x), F(plane3d_angle_y), F(plane3d_angle_z), F(plane3d_scale),
    F(plane3d_pos_x), F(plane3d_pos_y), F(kaleido_rot), F(kaleido_pos_x), F(kaleido_pos_y),
};

const gated_rule gated_rules[] = {
    {F(zoom), F(zoom_size), 0},
    {F(mosaic), F(mosaic_size), 0},
    {F(hue), F(hue_level), 0},
    {F(posterize), F(posterize_level), 0},
    {F(pixelate_interpol), F(pixelate_interpol_size), 0},
    {F(emboss_blur), F(emboss_blur_size), 0},
    {F(tile), F(tile_size), 0},
    {F(gausian), F(gausian_size), 4},
    {F(saturation), F(saturation_level), 64},
    // GAMMA is neutral at 128; 127 would leave it faintly active when it
    // fades in from off.
    {F(gamma), F(gamma_level), 128},
};

const mode_rule mode_rules[] = {
    {F(offset), F(offset_level), F(offset_map), 0},
    {F(luma_blur), F(luma_blur_size), F(luma_blur_type), 0},
    {F(luma_pixel), F(luma_pixel_size), F(luma_pixel_type), 0},
    {F(vertical3d), F(vertical3d_size), F(vertical3d_type), 0},
    {F(sphere3d), F(sphere3d_size), F(sphere3d_type), 0},
    {F(stretch), F(stretch_level), F(stretch_type), 0},
    {F(copper), F(copper_level), F(copper_type), 0},
    {F(feedback), F(feedback_level), F(feedback_fader), 0},
    {F(merge), F(merge_level), F(merge_fader), 0},
    {F(emboss), F(emboss_level), F(emboss_type), 0},
    {F(vectorize), F(vectorize_level), F(vectorize_type), 200},
    {F(kaleido), F(kaleido_size), F(kaleido_type), 256},
    {F(countour), F(countour_step), F(countour_type), 16},
};

// Switches, types and generator choices that cannot be blended: they jump from the start's value
// to the target's at the middle of the fade.
const fld half_fields[] = {
    F(zoom_size_gen), F(mosaic_size_gen), F(vectorize_level_gen), F(trashhold_level_gen), F(posterize_level_gen),
    F(dither_level_gen), F(red_level_gen), F(green_level_gen), F(blue_level_gen), F(hue_level_gen),
    F(vertical3d_size_gen), F(sphere3d_size_gen), F(luma_pixel_size_gen), F(luma_blur_size_gen),
    F(emboss_blur_size_gen), F(pixelate_interpol_size_gen), F(offset_level_gen), F(gausian_size_gen),
    F(countour_step_gen), F(feedback_level_gen), F(merge_level_gen), F(saturation_level_gen),
    F(histodistort_level_gen), F(tile_size_gen), F(kaleido_size_gen), F(plane3d_angle_gen), F(copper_level_gen),
    F(gamma_level_gen), F(plane3d_angle_control), F(blur), F(blur_size), F(gray), F(nega), F(strobo), F(strobo_xfd),
    F(zoom2x), F(zoom2x_copy), F(mosaic816), F(mosaic816_type), F(font), F(font_face), F(font_mix), F(raster),
    F(raster_type), F(modulo), F(modulo_type), F(trashhold_mix), F(dither_type), F(copper_shade),
};

const delux_rule delux_rules[] = {
    {F(trashhold), DELUX_THRESHOLD},
    {F(dither), DELUX_DITHER},
    {F(difference), DELUX_DIFFERENCE},
    {F(flip_hor), DELUX_FLIP_HOR},
    {F(flip_ver), DELUX_FLIP_VER},
    {F(mirror_hor), DELUX_MIRROR_HOR},
    {F(mirror_ver), DELUX_MIRROR_VER},
    {F(mirror_hor_cross), DELUX_MIRROR_HOR_CROSS},
    {F(mirror_ver_cross), DELUX_MIRROR_VER_CROSS},
};

// Crossfade length in ticks; a length below one unit (the panel can store
// any number) counts as one, so the blend never divides by zero.
int32_t fade_ticks(const autochange_state& s) { return (s.fade_time < 1 ? 1 : s.fade_time) * 10; }

// Brings a position into 0..n-1, negative ones too: -5 with n 640 gives 635. A size below 1 counts
// as 1, which avoids a division by zero and gives 0.
int32_t wrap_into(int64_t v, int32_t n) {
  if (n < 1) n = 1;
  int64_t r = v % n;
  if (r < 0) r += n;
  return static_cast<int32_t>(r);
}

// Distance moved in `ticks`, slowed by the delay: shift 4 with delay 128 over 10 ticks is 4 * 128
// * 10 / 256 = 20. A delay of 256 stands still.
int64_t shift_travel(int32_t shift, int32_t delay, int64_t ticks) {
  return static_cast<int64_t>(shift) * (256 - delay) * ticks / 256;
}

// Multiplies before dividing, so e = 0 gives exactly `from` and e = d exactly `to`. d must not be
// zero; fade_ticks sees to that.
int64_t lerp(int64_t from, int64_t to, int64_t e, int64_t d) { return from + (to - from) * e / d; }

// Writes the blend at the stored progress into r. It reads from the saved start state, not from r,
// and leaves the progress alone, so calling it again at the same progress gives the same record. A
// target combo that is no longer there leaves r as it is.
void fade_step(int slot, pfx_params* r) {
  if (!chain_slot(slot) || !r) return;
  autochange_state& s = autochange_states[slot];
  const pfx_params* to_state = pfx_combo_state(s.target);
  if (!to_state) return;
  const pfx_params& from = s.from_state;
  const pfx_params& to = *to_state;
  int64_t d = fade_ticks(s);
  // d is a multiple of 10, so both halves have the same length and the second one ends exactly on
  // the target value.
  int64_t h = d / 2;
  // The progress can lie past the end, as the tick adds the whole elapsed time after blending.
  int64_t e = s.progress < 0 ? 0 : (s.progress > d ? d : s.progress);
  bool first_half = e < h;

  for (const fld& f : linear_fields) set(*r, f, lerp(get(from, f), get(to, f), e, d));
  for (int row = 0; row < PFX_ROW_COUNT; ++row) {
    r->pipeline[row].a = static_cast<int32_t>(lerp(from.pipeline[row].a, to.pipeline[row].a, e, d));
    r->pipeline[row].b = static_cast<int32_t>(lerp(from.pipeline[row].b, to.pipeline[row].b, e, d));
  }
  r->pos_x = static_cast<int32_t>(lerp(from.pos_x, s.target_x, e, d));
  r->pos_y = static_cast<int32_t>(lerp(from.pos_y, s.target_y, e, d));

  for (const gated_rule& g : gated_rules) {
    int32_t a = get(from, g.on), b = get(to, g.on);
    int64_t la = a ? get(from, g.level) : g.neutral;
    int64_t lb = b ? get(to, g.level) : g.neutral;
    set(*r, g.level, lerp(la, lb, e, d));
    set(*r, g.on, a ? a : b);
  }

  for (const mode_rule& m : mode_rules) {
    int32_t a = get(from, m.on), b = get(to, m.on);
    int64_t la = get(from, m.level), lb = get(to, m.level);
    int32_t m1 = get(from, m.mode), m2 = get(to, m.mode);
    int64_t n = m.neutral;
    // Same mode on both sides: nothing has to be hidden, so the level goes straight across.
    if (a && b && m1 == m2) {
      set(*r, m.level, lerp(la, lb, e, d));
      set(*r, m.on, a);
      set(*r, m.mode, m1);
    } else if (a && b && la != 0 && lb != 0) {
      // Two modes, both visible. With neutral 0, level 80 to 40 and d 100, the level is 40 at e =
      // 25 in the old mode, 0 at e = 50 where the mode changes, and 20 at e = 75 in the new one.
      if (first_half) {
        set(*r, m.level, la + (n - la) * e / (h ? h : 1));
        set(*r, m.mode, m1);
      } else {
        set(*r, m.level, n + (lb - n) * (e - h) / (h ? h : 1));
        set(*r, m.mode, m2);
      }
      set(*r, m.on, a);
    } else {
      // One side is off or has level 0, so a single fade to or from that side will do. The mode
      // comes from the target if it is on with a level other than 0, otherwise from the start, and
      // holds for the whole fade.
      int64_t ga = a ? la : n;
      int64_t gb = b ? lb : n;
      set(*r, m.level, lerp(ga, gb, e, d));
      set(*r, m.on, a ? a : b);
      set(*r, m.mode, b && gb != 0 ? m2 : m1);
    }
  }

  for (const fld& f : half_fields) set(*r, f, first_half ? get(from, f) : get(to, f));
  r->plane3d = from.plane3d || to.plane3d ? 1 : 0;

  for (int i = 0; i < 4; ++i) {
    const generator& gf = from.generators[i];
    const generator& gt = to.generators[i];
    generator& g = r->generators[i];
    // Generator values fall to zero in the first half and rise to the target's in the second: 100
    // to 40 with d 100 gives 50 at e = 25 and 20 at e = 75.
    auto through_zero = [&](int32_t f, int32_t t) -> int32_t {
      if (first_half) return static_cast<int32_t>(f - static_cast<int64_t>(f) * e / (h ? h : 1));
      return static_cast<int32_t>((e - h) * t / (h ? h : 1));
    };
    g.rnd = through_zero(gf.rnd, gt.rnd);
    g.sin = through_zero(gf.sin, gt.sin);
    g.frq = through_zero(gf.frq, gt.frq);
    g.dly = through_zero(gf.dly, gt.dly);
  }

  for (const delux_rule& x : delux_rules) {
    int32_t a = get(from, x.on), b = get(to, x.on);
    bool is_difference = x.dir == DELUX_DIFFERENCE;
    if (!s.delux) {
      set(*r, x.on, first_half ? a : b);
      r->delux_dir[x.dir] = 0;
      if (is_difference) r->difference_type = first_half ? from.difference_type : to.difference_type;
    } else {
      set(*r, x.on, a ? a : b);
      // 1 marks an effect that is leaving, 2 one that is arriving, 0 one that is the same on both
      // sides. The switch is on for 1 and 2 alike; delux_level, set by the tick, carries how far
      // the fade is.
      r->delux_dir[x.dir] = static_cast<uint8_t>(a && !b ? 1 : (!a && b ? 2 : 0));
      if (is_difference) {
        // The type can jump at the middle only if both sides use the effect; otherwise it belongs
        // to the side that has it on.
        if (a && b)
          r->difference_type = first_half ? from.difference_type : to.difference_type;
        else
          r->difference_type = a ? from.difference_type : to.difference_type;
      }
    }
  }

  if (gui_shown && gui_chain >= 0 && gui_chain <= 2 && gui_pfx_tab == 2) gui_values_refresh = 1;
  pfx_gui_dirty = 1;
}

// Has to apply the same test as nth_selected, so that each k below this count finds a slot.
int used_selected_count(const autochange_state& s) {
  int n = 0;
  for (int i = 0; i < COMBO_SLOT_COUNT; ++i)
    if (s.selected[i] && pfx_combo_state(i)) ++n;
  return n;
}

// Combo slot of the k-th used, selected combo (counting from 0), -1 none.
int nth_selected(const autochange_state& s, int k) {
  for (int i = 0; i < COMBO_SLOT_COUNT; ++i) {
    if (!s.selected[i] || !pfx_combo_state(i)) continue;
    if (k-- == 0) return i;
  }
  return -1;
}

// Turns the counter into a step and loads a combo when the step changes. The counter rests during
// a fade, as the tick does not come here then, so fade time is added to the time between changes.
// With a single combo the step stays 0 and it is loaded once.
void autochange_step(int slot, autochange_state& s, int32_t elapsed) {
  s.counter += elapsed;
  int n = used_selected_count(s);
  if (n == 0) return;
  int64_t t = s.time < 1 ? 1 : (s.time > 255 ? 255 : s.time);
  // A step lasts t * 50 ticks. A cycle has n steps, or 2n - 1 in mode 2: with t 1 and n 3 that is
  // 250 ticks and k runs 0, 1, 2, 2, 1.
  int64_t cycle = s.mode == 2 ? t * (100 * n - 50) : t * 50 * n;
  if (s.counter >= cycle) s.counter = 0;
  int32_t step = static_cast<int32_t>(s.counter / (t * 50));
  if (step == s.last_step) return;
  s.last_step = step;
  int k;
  switch (s.mode) {
    case 1: k = n - 1 - step; break;
    case 2: k = step < n ? step : 2 * n - 1 - step; break;
    // A draw may give the combo already loaded; it is then started again like any other.
    case 3: k = crand() % n; break;
    default: k = step; break;
  }
  int index = nth_selected(s, k);
  if (index >= 0) combo_change_start(slot, index);
}

}  // namespace

// Clears the selection and any running fade too, and leaves autochange off.
void autochange_reset(int slot) {
  if (!chain_slot(slot)) return;
  autochange_state& s = autochange_states[slot];
  memset(&s, 0, sizeof s);
  s.time = 1;
  s.last_step = -1;
  s.fade_time = 5;
  s.page = 0;
}

// Used by autochange_step as well as from outside. An unused combo slot changes nothing.
void combo_change_start(int slot, int index) {
  pfx_params* r = pfx_chain(slot);
  if (!r) return;
  const pfx_params* to = pfx_combo_state(index);
  if (!to) return;
  autochange_state& s = autochange_states[slot];
  if (!s.fade) {
    memcpy(r, to, sizeof *r);
    pfx_stamps_clear(r);
  } else {
    // During a running fade r holds the blend reached so far, so a new change goes on from there
    // without a jump.
    s.from_state = *r;
    s.target = index;
    s.fading = 1;
    s.progress = 0;
    s.fade_level = 0;
    int64_t d = fade_ticks(s);
    // The target is aimed at where its own shift would have carried it by the end of the fade, so
    // its movement goes on from there afterwards.
    s.target_x = wrap_into(to->pos_x + shift_travel(to->shift_x, to->shift_delay, d), frame_width);
    s.target_y = wrap_into(to->pos_y + shift_travel(to->shift_y, to->shift_delay, d), frame_height);
  }
  slot_posteffect_save(slot);
  pfx_gui_dirty = 1;
}

// Blends again at the progress of the last tick; a manual level set since then is taken up by the
// next tick.
void combo_autochange_fade(int slot) { fade_step(slot, pfx_chain(slot)); }

void combo_autochange_tick(source_ctx* ctx) {
  auto* r = static_cast<pfx_params*>(ctx->slot_buffer);
  int slot = ctx->slot;
  if (!r) return;
  int32_t e = ctx->elapsed;
  // Records outside the four chains have no autochange state: just their generators run.
  if (!chain_slot(slot)) {
    pfx_generators_step(r, e);
    return;
  }
  autochange_state& s = autochange_states[slot];
  if (!s.fading) {
    r->pos_x = wrap_into(r->pos_x + shift_travel(r->shift_x, r->shift_delay, e), frame_width);
    r->pos_y = wrap_into(r->pos_y + shift_travel(r->shift_y, r->shift_delay, e), frame_height);
    if (s.on) autochange_step(slot, s, e);
    pfx_generators_step(r, e);
    return;
  }
  // No shift is added while fading: the blended position already heads for a target that includes
  // it.
  int32_t d = fade_ticks(s);
  if (s.manual) {
    int32_t level = s.fade_level < 0 ? 0 : (s.fade_level > 255 ? 255 : s.fade_level);
    // Level 128 of a 50-tick fade gives progress 25. What is added to the progress below is
    // overwritten here on the next tick, so a manual fade stays where the level puts it.
    s.progress = static_cast<int32_t>(static_cast<int64_t>(level) * d / 255);
  } else {
    s.fade_level = static_cast<int32_t>(static_cast<int64_t>(s.progress) * 255 / d);
  }
  if (s.delux) r->delux_level = s.fade_level;
  // Blended before the time is added, so the first tick of a timed fade shows the start state.
  fade_step(slot, r);
  s.progress += e;
  if (s.progress >= d && !s.manual) {
    if (const pfx_params* to = pfx_combo_state(s.target)) {
      // The full copy settles what the blend left open: switches held on for a leaving effect and
      // fields that no table names. It also brings the combo's stored position, so the faded one
      // is put back after it.
      memcpy(r, to, sizeof *r);
      pfx_stamps_clear(r);
      r->pos_x = s.target_x;
      r->pos_y = s.target_y;
    }
    s.fading = 0;
    s.fade_level = 0;
    r->delux_level = 0;
    pfx_gui_dirty = 1;
    return;
  }
  pfx_generators_step(r, e);
}

// Returns 1 if the word is known, even when its value is not: an unknown mode name keeps the
// present mode.
int autochange_setting(int slot, const char* word, const char* value) {
  if (!chain_slot(slot) || !word || !value) return 0;
  autochange_state& s = autochange_states[slot];
  if (strcmp(word, "autochange") == 0) {
    s.on = static_cast<uint8_t>(text_on_off(value));
  } else if (strcmp(word, "autochange_time") == 0) {
    s.time = text_to_int_clamped(value, 1, 255);
  } else if (strcmp(word, "autochange_mode") == 0) {
    // The order is the mode number that autochange_step switches on; upward, 0, is its default
    // case.
    static const char* const modes[] = {"upward", "downward", "pingpong", "rand"};
    for (int m = 0; m < 4; ++m)
      if (strcmp(value, modes[m]) == 0) s.mode = m;
  } else if (strcmp(word, "autochange_fade") == 0) {
    s.fade = static_cast<uint8_t>(text_on_off(value));
  } else if (strcmp(word, "autochange_fade_delux") == 0) {
    s.delux = static_cast<uint8_t>(text_on_off(value));
  } else {
    return 0;
  }
  return 1;
}
