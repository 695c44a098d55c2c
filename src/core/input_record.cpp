/*
 * Routes the shared input record to slots and their effect chains, and records key and mixer
 * changes as script events. A view is first copied into the record's current fields, then the
 * record goes to the slots that control_target names. Key events are written to the record before
 * they are sent. input_tick_clear drops the momentary fields and leaves pointer positions, held
 * buttons and controller values in place.
 */
#include "core/input_record.h"

#include <cstdio>
#include <cstring>

#include "core/records.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/source_host.h"
#include "core/mixer_state.h"

input_record input_event;

namespace {

const char* control_target_word(int target) {
  switch (target) {
    case 0: return "down";
    case 1: return "up";
    case 2: return "right";
    case 3: return "master";
    case 4: return "downup";
    default: return nullptr;
  }
}

// Codes 0x2B and 0x2D are the '+' and '-' that the key handlers store from the scan code, so that
// substitution has to come before this test.
bool key_for_sources(uint8_t key, int32_t scan) {
  return (key >= 0x41 && key <= 0x5A) || (key >= 0x30 && key <= 0x39) || key == 0x08 || key == 0x20 ||
         key == 0x0D || key == 0x2B || key == 0x2D || scan == 0x34;
}

// The slot and its chain each get a fresh zeroed context pointing at the same record. Slot 4 has
// no chain run, whatever with_chain says.
void send_to_slot(int slot, bool with_chain) {
  source_ctx ctx{};
  ctx.event = &input_event;
  slot_dispatch(slot, cmd_input, &ctx);
  if (with_chain && slot < 4) {
    source_ctx chain{};
    chain.event = &input_event;
    slot_posteffects_run(slot, cmd_input, &chain);
  }
}

// Sends the record to the slots of control_target (the current view must be
// loaded already).
void send_selected() {
  switch (control_target) {
    case 0: case 1: case 2: case 3:
      send_to_slot(control_target, true);
      break;
    case 4:
      send_to_slot(0, true);
      send_to_slot(1, true);
      break;
    case 8:
      send_to_slot(4, false);
      break;
    default:
      break;
  }
}

void key_event_common(const char* command) {
  // Target 8 has no word in control_target_word, so its keys reach slot 4 without being recorded.
  if (control_target == 8) {
    input_target_select(-1);
    send_to_slot(4, false);
    return;
  }
  char value[64];
  key_record_text(value);
  record_event(engine_now, command, value, 1);
  input_target_select(-1);
  send_selected();
}

}  // namespace

int input_target_current() {
  // Indexed by view_mode: view 1 gives target 3, which is slot 0. View 7 gives -1, which
  // input_target_select_into turns into target 0.
  static const int by_view[9] = {0, 3, 4, 5, 6, 1, 2, -1, 7};
  uint8_t view = engine_settings.view_mode;
  if (view > 8) return 1;
  return by_view[view];
}

void input_target_select_into(input_record* r, int target) {
  if (target == -1) target = input_target_current();
  // The quad view has no view of its own: its pointer is the final mix's.
  if (target < 0 || target >= INPUT_TARGETS) target = 0;
  r->x = r->target_x[target];
  r->y = r->target_y[target];
  r->wheel = r->target_wheel[target];
  r->left = static_cast<uint8_t>(r->target_left[target]);
  r->right = r->target_right[target];
  r->middle = r->target_middle[target];
}

void input_target_select(int target) { input_target_select_into(&input_event, target); }

// Targets 3..7 map to slots 0..4. No view is loaded here, so the caller selects it beforehand.
void target_input_send(int target) {
  if (target < 3 || target > 7) return;
  send_to_slot(target - 3, true);
}

void slot_input_selected() {
  input_target_select(-1);
  send_selected();
}

// With control_target 0, left ctrl held and key 0x41 the text is "down,lctrl-A"; without modifiers
// it is "down,A".
void key_record_text(char* out) {
  const char* word = control_target_word(control_target);
  if (!word) {
    out[0] = 0;
    return;
  }
  const input_record& e = input_event;
  char key[8];
  if (e.key == 13)
    snprintf(key, sizeof key, "enter");
  else if (e.key == 32)
    snprintf(key, sizeof key, "space");
  else
    snprintf(key, sizeof key, "%c", static_cast<char>(e.key));
  bool any = e.ctrl || e.alt || e.shift;
  snprintf(out, 64, "%s,%s%s%s%s%s%s%s", word, e.left_ctrl ? "lctrl" : "", e.right_ctrl ? "rctrl" : "",
           e.left_alt ? "lalt" : "", e.right_alt ? "ralt" : "", e.shift ? "shift" : "", any ? "-" : "", key);
}

void (*key_command_hook)() = nullptr;

// Keys that the sources do not take, or that arrive under another control_target, go to
// key_command_hook and are not recorded here.
void key_down_event() {
  if (input_event.scan == 0x0C) input_event.key = '-';
  if (input_event.scan == 0x0D) input_event.key = '+';
  bool target_ok = (control_target >= 0 && control_target <= 4) || control_target == 8;
  if (!target_ok || !key_for_sources(input_event.key, input_event.scan)) {
    if (key_command_hook) key_command_hook();
    return;
  }
  key_event_common("key_down");
}

void key_up_event() {
  if (input_event.scan == 0x0C) input_event.key = '-';
  if (input_event.scan == 0x0D) input_event.key = '+';
  bool target_ok = (control_target >= 0 && control_target <= 4) || control_target == 8;
  if (!target_ok || !key_for_sources(input_event.key, input_event.scan)) return;
  key_event_common("key_up");
}

// Storing the value in last makes each change yield one event, however often this runs. The table
// ends at a row with a null name.
void mixer_value_recorder() {
  for (mixer_var* row = mixer_var_table; row->name; ++row) {
    if (!row->value || *row->value == row->last) continue;
    row->last = *row->value;
    char value[96];
    snprintf(value, sizeof value, "%s,%d", row->name, row->last);
    record_event(engine_now, "mixer", value, 1);
  }
}

void input_tick_clear() {
  memset(input_event.midi_knob_changed, 0, sizeof input_event.midi_knob_changed);
  input_event.kind = INPUT_NONE;
  input_event.key = 0;
  input_event.scan = 0;
  input_event.wheel = 0;
  input_event.enter = 0;
  memset(input_event.joystick_button_events, 0, sizeof input_event.joystick_button_events);
}

// Matches the long or the short word, case-sensitively, for slots 0..3 only; -1 means no match.
int slot_index_by_word(const char* word) {
  for (int s = 0; s < 4; ++s) {
    if (strcmp(word, source_slots[s].word) == 0 || strcmp(word, source_slots[s].short_word) == 0) return s;
  }
  return -1;
}
