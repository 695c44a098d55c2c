/*
 * Turns the MIDI message being handled into changes of the mixer state. A fixed table ties each
 * control name to a kind and to the address or action it drives, and midi_mixer_apply walks that
 * table in order, passing on the entries that fire. The kind decides how the 0..127 value is
 * scaled, or whether the message merely flips, negates or triggers something. The two query
 * functions can be swapped, which also switches off the quick row test made before each entry. The
 * mix-view pointer edits at the end take a separate path and use neither table nor queries.
 */
#include "control/midi_mixer.h"

#include "control/midi_control.h"
#include "control/snapshot.h"
#include "control/timeline.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/input_record.h"
#include "faders/fader_maps.h"
#include "faders/mix_modes.h"
#include "core/gui_shared.h"
#include "core/mixer_state.h"
#include "mixer/monoscope.h"

int32_t master_volume = 0;

namespace {

mixer_state_record& m = mixer_state;
// Neither pointer is ever null: midi_mixer_queries_set puts the map's own query in place of a
// null, so apply calls them unchecked.
midi_enabled_fn control_enabled = midi_control_enabled;
midi_value_fn control_value = midi_control_value;

// TOGGLE, NEGATE and TRIGGER react to the message alone; the other kinds need its value. A new
// kind of the first sort must also join the test at the top of apply, or it ends in the default
// case and does nothing.
enum control_kind : uint8_t {
  VALUE,    // target = v
  DOUBLED,  // target = 2 v, 127 gives 255
  INDEX,    // a fader-map index 0..count-1
  TOGGLE,   // flipped at every message
  NEGATE,   // negated at every message
  ROW,      // v into the random part while Ctrl is held, else into the amount
  PERCENT,  // v x 100 / 127
  TRIGGER,  // the action runs at every message
};

// The kind alone tells apply which pointer to follow, with no null check, so each entry must fill
// the one its kind uses.
struct midi_mixer_control {
  const char* name;
  control_kind kind;
  int32_t* target;
  int32_t* ctrl_target;  // ROW only
  void (*action)();      // TRIGGER only
};

// Only raises the request; no picture is written while the message is handled. The flash is raised
// only when the GUI is on the display.
void snap_screen() {
  screen_snapshot_request = 1;
  if (engine_settings.gui_on_display) gui_state.snapshot_flash = 1;
}

void snap_state() {
  state_snapshot_request = 1;
  if (engine_settings.gui_on_display) gui_state.state_snapshot_flash = 1;
}

// Starts when idle, otherwise asks for the stop: state 2 makes recording_step close the file and
// return the state to 0. Pressing again before that step leaves it at 2.
void save_avi() {
  if (record_mode == 0) {
    record_mode = 1;
    record_frame_count = 0;
  } else {
    record_mode = 2;
  }
}

void monoscope_toggle() { monoscope_on = monoscope_on ? 0 : 1; }

// The prefix must be a string literal, since the names are joined at compile time. f picks the
// fader_opt entry, counted from 0, so "fader2" goes with 1; the map, key level and outline colours
// are separate fields and are passed in.
#define FADER_BLOCK(prefix, map, key_level, f, r, g, b)                                                 \
  {"midi_mixer_" prefix "_fmap", INDEX, &map, nullptr, nullptr},                                          \
  {"midi_mixer_" prefix "_key_level", VALUE, &key_level, nullptr, nullptr},                               \
  {"midi_mixer_" prefix "_outline", TOGGLE, &m.fader_opt[f].outline, nullptr, nullptr},                   \
  {"midi_mixer_" prefix "_outline_r", DOUBLED, &r, nullptr, nullptr},                                     \
  {"midi_mixer_" prefix "_outline_g", DOUBLED, &g, nullptr, nullptr},                                     \
  {"midi_mixer_" prefix "_outline_b", DOUBLED, &b, nullptr, nullptr},                                     \
  {"midi_mixer_" prefix "_rotate", TOGGLE, &m.fader_opt[f].rotate, nullptr, nullptr},                     \
  {"midi_mixer_" prefix "_rotate_add", VALUE, &m.fader_opt[f].rotate_add, nullptr, nullptr},              \
  {"midi_mixer_" prefix "_rotate_dir", NEGATE, &m.fader_opt[f].rotate_dir, nullptr, nullptr},             \
  {"midi_mixer_" prefix "_seq", TOGGLE, &m.fader_opt[f].seq_play, nullptr, nullptr},                      \
  {"midi_mixer_" prefix "_seq_delay", VALUE, &m.fader_opt[f].seq_delay, nullptr, nullptr}

#define GEN_BLOCK(prefix, gen)                                         \
  {"midi_mixer_" prefix "_gen_rnd", VALUE, &gen.rnd, nullptr, nullptr}, \
  {"midi_mixer_" prefix "_gen_sin", VALUE, &gen.sin, nullptr, nullptr}, \
  {"midi_mixer_" prefix "_gen_frq", VALUE, &gen.frq, nullptr, nullptr}, \
  {"midi_mixer_" prefix "_gen_dly", VALUE, &gen.dly, nullptr, nullptr}

// The entries must add up to MIDI_MIXER_CONTROLS: 15 single ones, 3 x 11 from FADER_BLOCK, 4 x 4
// from GEN_BLOCK and 8 more make 72. Too many will not compile; too few leave entries with a null
// name and a null target.
const midi_mixer_control controls[MIDI_MIXER_CONTROLS] = {
    {"midi_mixer_xfade", DOUBLED, &m.cross_fade, nullptr, nullptr},
    {"midi_mixer_blur", VALUE, &m.blur, nullptr, nullptr},
    {"midi_mixer_tdistort", VALUE, &m.time_distort, nullptr, nullptr},
    {"midi_mixer_xfade2", DOUBLED, &m.cross_fade2, nullptr, nullptr},
    {"midi_mixer_xfade3", DOUBLED, &m.cross_fade3, nullptr, nullptr},
    {"midi_mixer_contrast", VALUE, &m.contrast, nullptr, nullptr},
    {"midi_mixer_brightness", VALUE, &m.brightness, nullptr, nullptr},
    {"midi_mixer_colorize", VALUE, &m.colorize, nullptr, nullptr},
    {"midi_mixer_colorize_color", DOUBLED, &m.colorize_color, nullptr, nullptr},
    {"midi_snap_screen", TRIGGER, nullptr, nullptr, snap_screen},
    {"midi_snap_state", TRIGGER, nullptr, nullptr, snap_state},
    {"midi_save_avi", TRIGGER, nullptr, nullptr, save_avi},
    {"midi_mixer_tdistort_map", INDEX, &m.time_distort_map, nullptr, nullptr},
    {"midi_mixer_fader_fmap_3rd", TOGGLE, &m.fader_map_3rd, nullptr, nullptr},
    {"midi_monoscope", TRIGGER, nullptr, nullptr, monoscope_toggle},
    FADER_BLOCK("fader", m.fader_map, m.fader_key_level, 0, m.fader_outline_r, m.fader_outline_g, m.fader_outline_b),
    FADER_BLOCK("fader2", m.fader2_map, m.fader2_key_level, 1, m.fader2_outline_r, m.fader2_outline_g,
                m.fader2_outline_b),
    FADER_BLOCK("fader3", m.fader3_map, m.fader3_key_level, 2, m.fader3_outline_r, m.fader3_outline_g,
                m.fader3_outline_b),
    GEN_BLOCK("fader", m.fader_gen[0]),
    GEN_BLOCK("fader2", m.fader_gen[1]),
    GEN_BLOCK("fader3", m.fader_gen[2]),
    GEN_BLOCK("mouse", m.mouse_generator),
    {"midi_mixer_key_down", DOUBLED, &m.key_down, nullptr, nullptr},
    {"midi_mixer_key_up", DOUBLED, &m.key_up, nullptr, nullptr},
    {"midi_mixer_key_color", DOUBLED, &m.key_color, nullptr, nullptr},
    {"midi_mixer_row_start", ROW, &m.effect_row_start_add, &m.effect_row_start_add_rand, nullptr},
    {"midi_mixer_row_pos", ROW, &m.effect_row_pos_add, &m.effect_row_pos_add_rand, nullptr},
    {"midi_mixer_row_size", ROW, &m.effect_row_size, &m.effect_row_size_rand, nullptr},
    {"midi_mixer_master_volume", PERCENT, &master_volume, nullptr, nullptr},
    {"midi_timeline_play", TRIGGER, nullptr, nullptr, timeline_toggle},
};

void apply(const midi_mixer_control& c) {
  if (c.kind == TOGGLE || c.kind == NEGATE || c.kind == TRIGGER) {
    if (!control_enabled(c.name)) return;
    // Flips the lowest bit only, so the target has to hold 0 or 1; a 2 would become 3.
    if (c.kind == TOGGLE) *c.target ^= 1;
    else if (c.kind == NEGATE) *c.target = -*c.target;
    else c.action();
    return;
  }
  const int32_t v = control_value(c.name);
  // Only a negative answer means not firing; 0 is a real position and is stored.
  if (v < 0) return;
  switch (c.kind) {
    case VALUE: *c.target = v; break;
    // 64 gives 128 and 126 gives 252; 127 is set apart because doubling would stop at 254, short
    // of the full 255.
    case DOUBLED: *c.target = v == 127 ? 255 : 2 * v; break;
    case INDEX: {
      // At least one map once the faders are set up; never an index of -1.
      int32_t top = fader_map_count - 1 < 0 ? 0 : fader_map_count - 1;
      *c.target = top * v / 127;
      // With 11 maps top is 10: 64 gives 640 / 127 = 5, and only 127 reaches the last map.
      break;
    }
    // Ctrl is read as the message is handled, so one knob sets two fields and the field not chosen
    // keeps its value.
    case ROW: *(input_event.ctrl ? c.ctrl_target : c.target) = v; break;
    // Multiplying first keeps the integer division useful: 64 gives 6400 / 127 = 50, and 127 gives
    // 100.
    case PERCENT: *c.target = v * 100 / 127; break;
    default: break;
  }
}

}  // namespace

const char* midi_mixer_control_name(int index) {
  return index >= 0 && index < MIDI_MIXER_CONTROLS ? controls[index].name : nullptr;
}

// Replacing just one query is enough to have every control asked by name at each message.
void midi_mixer_queries_set(midi_enabled_fn enabled, midi_value_fn value) {
  control_enabled = enabled ? enabled : midi_control_enabled;
  control_value = value ? value : midi_control_value;
}

void midi_mixer_apply() {
  // With the map's own queries a control whose row does not fire for this
  // message does nothing, so its row (resolved by name once) is tested
  // first and the name is looked up only for the few that fire.
  static const midi_control_row* rows[MIDI_MIXER_CONTROLS];
  // Runs once, at the first call, so the map's names must be in place by then. The pointers stay
  // good because the map is a fixed array; a name without a row stays null and never fires.
  static const bool resolved = [] {
    for (int i = 0; i < MIDI_MIXER_CONTROLS; ++i) rows[i] = midi_control_row_of(controls[i].name);
    return true;
  }();
  (void)resolved;
  const bool map_queries = control_enabled == midi_control_enabled && control_value == midi_control_value;
  for (int i = 0; i < MIDI_MIXER_CONTROLS; ++i)
    if (!map_queries || midi_control_row_fires(rows[i])) apply(controls[i]);
}

void fader_param_edit(int view) {
  switch (view) {
    case 1: fader_mode_event(); break;
    case 2: fader2_mode_event(); break;
    case 0: fader3_mode_event(); break;
    default: break;
  }
}
