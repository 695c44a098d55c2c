/*
 * Keeps the input callbacks and target of a mix, and lets code that reads fader 1's settings run
 * for another fader. A load saves fader 1's values and writes the chosen fader's over them; the
 * restore puts the saved ones back. There is one saved set, so loads do not nest.
 */
#include "faders/mix_call.h"

#include <cstring>

#include "core/frames.h"
#include "core/mixer_state.h"

mix_input_fn mix_input_a = nullptr;
mix_input_fn mix_input_b = nullptr;
uint32_t** mix_target = &frame_work;

namespace {

mixer_state_record& m = mixer_state;

// Fader 1's own values while another fader's are loaded.
struct fader_set {
  int32_t map, map_3rd, outline, outline_fade, outline_fade_dir, rotate, rotate_offset, key_level;
};
fader_set saved_set;
bool set_loaded = false;

}  // namespace

void fader_settings_load(int fader) {
  if (fader < 0 || fader > 2) return;
  fader_options& own = m.fader_opt[0];
  // Only the first load since a restore saves; a second would otherwise store the borrowed values
  // as fader 1's own.
  if (!set_loaded) {
    saved_set = {m.fader_map, m.fader_map_3rd, own.outline, own.outline_fade, own.outline_fade_dir,
                 own.rotate, own.rotate_offset, m.fader_key_level};
    set_loaded = true;
  }
  if (fader == 0) return;
  const fader_options& o = m.fader_opt[fader];
  m.fader_map = fader == 1 ? m.fader2_map : m.fader3_map;
  m.fader_map_3rd = 0;
  own.outline = o.outline;
  own.outline_fade = o.outline_fade;
  own.outline_fade_dir = o.outline_fade_dir;
  own.rotate = o.rotate;
  own.rotate_offset = o.rotate_offset;
  m.fader_key_level = fader == 1 ? m.fader2_key_level : m.fader3_key_level;
  memcpy(m.outline_color[0], m.outline_color[fader], 3);
}

void fader_settings_restore() {
  if (!set_loaded) return;
  fader_options& own = m.fader_opt[0];
  m.fader_map = saved_set.map;
  m.fader_map_3rd = saved_set.map_3rd;
  own.outline = saved_set.outline;
  own.outline_fade = saved_set.outline_fade;
  own.outline_fade_dir = saved_set.outline_fade_dir;
  own.rotate = saved_set.rotate;
  own.rotate_offset = saved_set.rotate_offset;
  m.fader_key_level = saved_set.key_level;
  // Lets the next load save afresh, picking up changes made to fader 1 in between.
  set_loaded = false;
}
