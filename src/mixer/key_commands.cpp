/*
 * Turns the current key event into changes of mixer settings, slot sources and requests for other
 * code. key_command copies the key and its modifiers, lets the command prompt take Enter and the
 * typed keys, then hands the rest to key_rules, where the matching rules run in order, so one key
 * can do several things. Many rules depend on control_target: 0 to 3 address a slot, 4 slots 0 and
 * 1 together, 5 to 7 the three faders. Function keys queue source names in the slots, which
 * queued_sources then loads.
 */
#include "mixer/key_commands.h"

#include <cstdio>
#include <cstring>

#include "core/records.h"
#include "mixer/mixer_hooks.h"
#include "core/config_store.h"
#include "core/data_files.h"
#include "core/device_hooks.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/show_shared.h"
#include "faders/fader_maps.h"
#include "faders/mix_modes.h"
#include "core/gui_shared.h"
#include "mixer/composer.h"
#include "mixer/master_blur.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"
#include "mixer/monoscope.h"

uint8_t command_line_enabled = 0;
uint8_t command_line_open = 0;
char command_line_text[COMMAND_LINE_MAX + 1];
int32_t state_browse_index = 0;
int32_t right_key_time = 0;
uint8_t info_view_on = 0;
uint8_t pointer_picture_on = 0;

namespace {

mixer_state_record& m = mixer_state;

// Windows virtual key codes; letters and digits have their upper-case ASCII codes, which is why
// the rules compare them with character literals.
enum : uint8_t {
  VK_TAB = 9,
  VK_ENTER = 13,
  VK_PAUSE = 19,
  VK_END = 35,
  VK_HOME = 36,
  VK_LEFT = 37,
  VK_UP = 38,
  VK_RIGHT = 39,
  VK_DOWN = 40,
  VK_INSERT = 45,
  VK_DELETE = 46,
  VK_F1 = 112,
  VK_F10 = 121,
};

// The key event as it came in: an action that clears the modifier fields
// (re-creating the displays) does not change how later rules see the key.
struct key_event {
  uint8_t code;
  bool ctrl, lctrl, rctrl, alt, ralt, shift, win;
};

bool fader_target() { return control_target >= 5 && control_target <= 7; }
// Call it only after fader_target holds, since the result indexes three-entry arrays.
int target_fader() { return control_target - 5; }  // 0..2 in a fader target

void toggle(int32_t& v) { v = v ? 0 : 1; }
void toggle(uint8_t& v) { v = v ? 0 : 1; }

using fader_fn = void (*)();
using fader_apply_fn = void (*)(const char*);
constexpr fader_fn mode_events[3] = {fader_mode_event, fader2_mode_event, fader3_mode_event};
constexpr fader_apply_fn mode_applies[3] = {fader_mode_apply, fader2_mode_apply, fader3_mode_apply};
constexpr const char* fader_words[3] = {"fader", "fader2", "fader3"};
int32_t* fader_map_field(int f) { return f == 0 ? &m.fader_map : f == 1 ? &m.fader2_map : &m.fader3_map; }

// First fader-map row whose key character is the key code, -1 when none.
int fader_map_row(uint8_t code) {
  if (code >= 128) return -1;
  for (int r = 0; r < fader_map_count && r < FADER_MAP_MAX; ++r)
    if (fader_maps[r].key == code) return r;
  return -1;
}

void command_line_run() {
  char line[COMMAND_LINE_MAX + 1];
  // The reader works on copies of the text and the time, so nothing it writes there reaches the
  // prompt or engine_now.
  memcpy(line, command_line_text, sizeof line);
  int32_t time = engine_now;
  if (!mixer_hooks.script_line) {
    log_line("! command line: no script reader, line dropped");
    return;
  }
  mixer_hooks.script_line(&time, line, 0);
}

// ---- State files ---------------------------------------------------------

void state_file_insert(int step) {
  // A positive step moves forward and other steps move back, wrapping at both ends: with 5 files,
  // forward from 4 gives 0 and back from 0 gives 4. With an empty folder setting the search
  // pattern and the path carry no folder.
  const char* folder = ini_get("browse_states_dir");
  char pattern[300];
  if (folder[0])
    snprintf(pattern, sizeof pattern, "%s\\*.vxs", folder);
  else
    snprintf(pattern, sizeof pattern, "*.vxs");
  int count = file_count(pattern, 0);
  if (count <= 0) return;
  // An index left beyond a listing that has shrunk starts over at its end.
  int32_t& i = state_browse_index;
  if (step > 0)
    i = (i >= count - 1 || i < 0) ? 0 : i + 1;
  else
    i = (i <= 0 || i > count - 1) ? count - 1 : i - 1;
  const char* name = file_nth(pattern, i, 0, nullptr);
  if (!name) return;
  char path[600];
  if (folder[0])
    snprintf(path, sizeof path, "%s\\%s", folder, name);
  else
    snprintf(path, sizeof path, "%s", name);
  log_line("%s", path);
  record_event(engine_now, "insert", path, 0);
}

// ---- Right Ctrl commands -------------------------------------------------

void right_ctrl_command(uint8_t code) {
  switch (code) {
    case '1':
      if (device_hooks.displays_rebuild) device_hooks.displays_rebuild();
      break;
    case 'A':
      for (int s = 0; s < 4; ++s) {
        slot_posteffects_reset(s);
        slot_clear(s);
      }
      mixer_reset_button();
      break;
    case 'B':
      toggle(monoscope_on);
      break;
    case 'C':
      toggle(m.key_level_clear);
      break;
    case 'F':
      gui_state.full_redraw_count = gui_state.redraw_frames;
      break;
    case 'G':
      toggle(m.gray);
      break;
    case 'I':
      toggle(command_line_enabled);
      // Switching the prompt off also drops a half-typed line and its callback.
      if (!command_line_enabled) command_line_close();
      break;
    case 'L':
      toggle(marker_on);
      break;
    case 'Q':
      state_file_insert(-1);
      break;
    case 'R':
      mixer_reset_button();
      break;
    case 'S':
      state_snapshot_request = 1;
      if (engine_settings.gui_on_display) gui_state.state_snapshot_flash = 1;
      break;
    case 'T':
    case 'Y':
    case 'U': {
      // T, Y and U stand for types 1, 2 and 3, and the key of the current type switches back to 0:
      // at type 2, Y gives 0 and U gives 3.
      int32_t type = code == 'T' ? 1 : code == 'Y' ? 2 : 3;
      m.time_distort_type = m.time_distort_type == type ? 0 : type;
      break;
    }
    case 'W':
      state_file_insert(1);
      break;
    case 'Z':
      m.scanline_blank = m.scanline_blank ? 0 : 1;
      break;
    default:
      break;
  }
}

// ---- Function-key sources and the queue ------------------------------------

void function_key(const key_event& k) {
  int n = k.code - VK_F1;
  const char* name = k.ctrl ? fkey_source_alt[n] : fkey_source[n];
  if (!name) return;
  // A name longer than the queue holds names no source.
  if (strlen(name) >= sizeof source_slots[0].pending) return;
  int first = control_target == 4 ? 0 : control_target;
  int last = control_target == 4 ? 1 : control_target;
  for (int s = first; s <= last; ++s) snprintf(source_slots[s].pending, sizeof source_slots[s].pending, "%s", name);
  // Makes the last test in key_rules see Enter and load the queued names in this same pass.
  input_event.enter = 1;
}

// Rows without a name are skipped rather than ending the search, and a row counts only when it has
// a dispatch function and load_state 1; -1 when none fits.
int loaded_source_row(const char* name) {
  for (int r = 0; r < SOURCE_ROW_COUNT; ++r) {
    const source_entry& row = sources_table[r];
    if (row.name && row.dispatch && row.load_state == 1 && strcmp(row.name, name) == 0) return r;
  }
  return -1;
}

void queued_sources() {
  for (int s = 0; s < 4; ++s) {
    source_slot& slot = source_slots[s];
    if (!slot.pending[0]) continue;
    int row = loaded_source_row(slot.pending);
    if (row >= 0) {
      char value[64];
      snprintf(value, sizeof value, "%.15s,%.15s", slot.word, slot.pending);
      // Recorded before slot_clear, while the slot and its pending name are still as queued.
      record_event(engine_now, "source", value, 1);
      slot_clear(s);
      source_slots[s].source = row;
      slot_reset_params(s);
    }
    // Emptied whether or not a row was found, so an unknown name isn't tried again.
    source_slots[s].pending[0] = 0;
  }
}

// ---- Target keys ---------------------------------------------------------

void target_keys(const key_event& k) {
  if (!k.lctrl && !k.rctrl) {
    switch (k.code) {
      case VK_DOWN: control_target = 0; break;
      case VK_UP: control_target = 1; break;
      case VK_LEFT: control_target = 5; break;
      case VK_RIGHT: control_target = 2; break;
      default: break;
    }
  }
  if (k.rctrl && k.code == VK_LEFT) control_target = 6;
  if (k.rctrl && k.code == VK_RIGHT) {
    int32_t d = static_cast<int32_t>(static_cast<uint32_t>(engine_now) - static_cast<uint32_t>(right_key_time));
    // A press 200 ms or more after the stored time selects target 3; a quicker second press goes
    // on to 7, or 8 with right Alt, and clears the time. From a cleared time, presses at 5000 and
    // 5150 give 3, then 7, and one at 5250 gives 3 again.
    if (d >= 200) {
      control_target = 3;
      right_key_time = engine_now;
    } else {
      control_target = k.ralt ? 8 : 7;
      right_key_time = 0;
    }
  }
  if (k.lctrl) {
    int slot = k.code == VK_DOWN ? 0 : k.code == VK_UP ? 1 : k.code == VK_RIGHT ? 2 : -1;
    if (slot >= 0 && source_slots[slot].source >= 0) {
      source_ctx ctx{};
      slot_dispatch(slot, cmd_release, &ctx);
      slot_reset_params(slot);
    }
  }
  if (k.rctrl) {
    // Down names slot 1 as the first slot and slot 0 as the second, Up the reverse; only a request
    // is left here.
    int from = k.code == VK_DOWN ? 1 : k.code == VK_UP ? 0 : -1;
    if (from >= 0 && source_slots[from].source >= 0) {
      slot_op_request = 1;
      gui_state.op_slot_a = from;
      gui_state.op_slot_b = 1 - from;
    }
  }
}

void mix_mode_key(uint8_t code) {
  int f = target_fader();
  for (const mix_mode* row = mix_modes_table; row->handler; ++row) {
    // Only the low byte of the row's key is compared, and the first match ends the search.
    if (static_cast<uint8_t>(row->key & 0xFF) != code) continue;
    mode_applies[f](row->name);
    // Comes after the apply call because it writes out the mode text the fader has now.
    fader_mode_record(f);
    return;
  }
}

void fader_keys(const key_event& k) {
  fader_options& o = m.fader_opt[control_target == 6 ? 1 : 0];
  switch (k.code) {
    case VK_HOME:
      // Only a request: the composer inverts the map and clears it.
      o.invert = 1;
      if (!k.shift) o.rotate_dir = o.rotate_dir > 0 ? -1 : 1;
      break;
    // Plain Insert switches rotation; with Shift it lowers the step down to 0, as Shift + Delete
    // raises it up to 255.
    case VK_INSERT:
      if (!k.shift)
        toggle(o.rotate);
      else if (o.rotate_add > 0)
        o.rotate_add -= 1;
      break;
    case VK_DELETE:
      if (!k.shift) {
        o.rotate = 0;
        o.rotate_angle = 0.0f;
        o.rotate_offset = 0;
        o.rotate_add = 1;
        o.rotate_dir = 1;
      } else if (o.rotate_add < 255) {
        o.rotate_add += 1;
      }
      break;
    case VK_PAUSE:
      if (k.shift) {
        toggle(o.outline_fade);
        if (k.alt) o.outline_fade_dir = -o.outline_fade_dir;
      } else if (k.alt) {
        o.outline_fade_dir = -o.outline_fade_dir;
      } else {
        toggle(o.outline);
      }
      break;
    default:
      break;
  }
}

void blur_key(uint8_t code) {
  for (const blur_mode* row = blur_modes_table; row->handler; ++row)
    if (row->key == code) {
      blur_mode_select(row->name, 1);
      return;
    }
}

// The rules after the command line, in their order; every rule whose
// conditions hold runs.
void key_rules(const key_event& k) {
  // With the Windows key held in a fader target no other rule may run, whether or not the key does
  // anything.
  if (k.win && fader_target()) {
    if (k.code == 'M' && device_hooks.midi_inputs_close_all) device_hooks.midi_inputs_close_all();
    return;
  }
  if (k.rctrl && !k.ralt && fader_target()) right_ctrl_command(k.code);
  if (k.lctrl && fader_target()) mode_events[target_fader()]();
  if (k.code >= VK_F1 && k.code <= VK_F10 && !k.alt && !k.shift && control_target >= 0 && control_target <= 4)
    function_key(k);
  if (k.shift && fader_target()) {
    int row = fader_map_row(k.code);
    if (row >= 0) *fader_map_field(target_fader()) = row;
  }
  if (k.code == '3' && k.lctrl && control_target == 5) toggle(m.fader_map_3rd);
  // Shift and Alt use the same key characters of the fader-map table, Shift for the fader's map
  // and Alt for the time-distort map; with both held, both change.
  if (k.alt && fader_target()) {
    int row = fader_map_row(k.code);
    if (row >= 0) m.time_distort_map = row;
  }
  // This may change control_target, and the rules below then work with the new target.
  if (k.code >= VK_LEFT && k.code <= VK_DOWN) target_keys(k);
  if (!k.ctrl && !k.alt && !k.shift && fader_target()) mix_mode_key(k.code);
  if (k.code == '0' && !k.shift && !k.alt && fader_target()) toggle(m.fader_opt[target_fader()].seq_play);
  if (k.code == VK_END && record_mode != 0) record_mode = 2;
  if (k.code == VK_HOME || k.code == VK_INSERT || k.code == VK_DELETE || k.code == VK_PAUSE) fader_keys(k);
  if (k.code == 'M' && fader_target()) toggle(m.blur_seq_play);
  if (!k.ctrl && !k.alt && !k.shift && fader_target()) blur_key(k.code);
  if (k.code == VK_TAB && !k.ctrl && !k.alt) {
    slot_op_request = 2;
    gui_state.op_slot_a = 0;
    gui_state.op_slot_b = 1;
  }
  if (input_event.enter) queued_sources();
}

}  // namespace

void fader_mode_record(int f) {
  const fader_mode_text& now = m.fader_mode[f];
  char value[2 * MIXER_TEXT + 2];
  if (now.param_text[0])
    snprintf(value, sizeof value, "%s,%s", now.mode_name, now.param_text);
  else
    snprintf(value, sizeof value, "%s", now.mode_name);
  record_event(engine_now, fader_words[f], value, 1);
}

void command_line_close() {
  command_line_open = 0;
  command_line_text[0] = 0;
  // Only the prompt's own callback is removed; one installed by other code stays.
  if (engine_settings.key_char_hook == command_line_append) engine_settings.key_char_hook = nullptr;
}

void command_line_append(char c) {
  // A line whose fader target has gone can no longer be run: it closes.
  if (!fader_target() || !command_line_enabled) {
    command_line_close();
    return;
  }
  size_t n = strnlen(command_line_text, COMMAND_LINE_MAX);
  if (c == 8) {
    if (n > 0) command_line_text[n - 1] = 0;
    return;
  }
  // The carriage return is left to key_command, which runs the line; characters past the 64th are
  // dropped.
  if (c == 13 || n >= COMMAND_LINE_MAX) return;
  command_line_text[n] = c;
  command_line_text[n + 1] = 0;
}

void mixer_reset_button() {
  mixer_reset();
  command_line_enabled = 0;
  command_line_close();
  state_browse_index = 0;
  monoscope_on = 0;
  info_view_on = 0;
  pointer_picture_on = 0;
}

void key_command() {
  const input_record& e = input_event;
  const key_event k{e.key,   e.ctrl != 0,  e.left_ctrl != 0, e.right_ctrl != 0, e.alt != 0,
                    e.right_alt != 0, e.shift != 0, e.left_windows != 0};
  // Without this, a line left open after leaving the fader targets would swallow the keys at the
  // return below.
  if (command_line_open && !fader_target()) command_line_close();
  if (fader_target() && e.enter && command_line_enabled) {
    // The first Enter opens an empty prompt and goes no further; the second runs the line, closes
    // the prompt and still passes through key_rules.
    if (!command_line_open) {
      command_line_open = 1;
      command_line_text[0] = 0;
      engine_settings.key_char_hook = command_line_append;
      return;
    }
    command_line_run();
    command_line_close();
  } else if (command_line_open) {
    // While the prompt is open, other keys are text and must not trigger commands.
    return;
  }
  key_rules(k);
}
