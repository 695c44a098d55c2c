/*
 * Turns MIDI control values into a pad mode and sends the x and y values where that mode points: a
 * mixer variable, the GUI pointer or the pad record itself. touchpad_step handles one message and
 * acts on at most one control in it. A pressed button is only noted in touchpad_state; the next
 * step applies it before looking at its own message.
 */
#include "control/touchpad.h"

#include <cstdio>

#include "control/midi_map.h"
#include "core/records.h"
#include "core/clock_state.h"
#include "core/input_record.h"
#include "core/mixer_state.h"

namespace {

using mixer_field = int32_t mixer_state_record::*;

struct axis_target {
  mixer_field field;  // null: the axis does nothing in this mode
  bool doubled;       // 0..255 by the value255 rule, else 0..127 as sent
};

struct touchpad_mode_row {
  axis_target x, y;
};

// Modes 0..9 that drive mixer variables; 5 drives the pointer and 10..13 the
// pad record, both handled apart.
const touchpad_mode_row touchpad_modes[10] = {
    {{nullptr, false}, {nullptr, false}},
    {{&mixer_state_record::cross_fade2, true}, {&mixer_state_record::cross_fade, true}},
    {{&mixer_state_record::brightness, false}, {&mixer_state_record::contrast, false}},
    {{&mixer_state_record::colorize_color, true}, {&mixer_state_record::colorize, false}},
    {{&mixer_state_record::blur, false}, {&mixer_state_record::time_distort, false}},
    {{nullptr, false}, {nullptr, false}},
    {{&mixer_state_record::key_down, true}, {&mixer_state_record::key_up, true}},
    {{&mixer_state_record::effect_row_pos_add, false}, {&mixer_state_record::effect_row_start_add, false}},
    {{nullptr, false}, {&mixer_state_record::effect_row_size, false}},
    {{&mixer_state_record::cross_fade3, true}, {nullptr, false}},
};

// Buttons 1 to 4 pick their own mode, 5 and 6 alternate between two, 7 and 8 pick modes 9 and 0,
// and 9 to 12 pick modes 10 to 13 with a slot. The first eight also drop the slot targets.
void pending_button_apply() {
  touchpad_record& t = touchpad_state;
  const int b = t.pending_button;
  if (b == 0) return;
  if (b <= 8) {
    t.direct_row = -1;
    t.param_row = -1;
  }
  if (b <= 4) {
    t.mode = static_cast<uint8_t>(b);
  } else if (b == 5) {
    t.mode = t.mode == 5 ? 6 : 5;
  } else if (b == 6) {
    t.mode = t.mode == 7 ? 8 : 7;
  } else if (b == 7) {
    t.mode = 9;
  } else if (b == 8) {
    t.mode = 0;
  } else {
    // Buttons 9..12 alternate slot b - 9 between reading the pad itself and
    // having its parameters follow it.
    const int k = b - 9;
    // Button 9 pressed three times gives direct_row 0, then param_row 0, then direct_row 0 again;
    // the other target is -1 each time.
    if (t.direct_row == k) {
      t.direct_row = -1;
      t.param_row = k;
    } else {
      t.direct_row = k;
      t.param_row = -1;
    }
    t.mode = static_cast<uint8_t>(b + 1);
  }
  // Without this the alternating buttons would flip again on every message.
  t.pending_button = 0;
}

template <typename Views>
void pointer_views_set(int32_t& field, Views& views, int32_t v) {
  field = v;
  for (auto& view : views) view = v;
}

// Mode 5: the pad moves the GUI pointer over 640 x 480, y growing as the pad
// value falls.
void pointer_axis(bool is_x, int32_t v) {
  // Multiplying before dividing keeps the steps: 64 gives x 322 and y 238, while 0 and 127 reach
  // the edges.
  if (is_x)
    pointer_views_set(input_event.x, input_event.target_x, v * 639 / 127);
  else
    pointer_views_set(input_event.y, input_event.target_y, 479 - v * 479 / 127);
  input_event.kind = INPUT_POINTER;
  char value[32];
  snprintf(value, sizeof value, "%d,%d", input_event.x, input_event.y);
  // The last argument marks the record done, as in the timeline's rows_schedule; the pointer has
  // already been moved above.
  record_event(engine_now, "mouse_position", value, 1);
  slot_input_selected();
}

void axis_action(bool is_x, const char* control) {
  touchpad_record& t = touchpad_state;
  const int32_t v = midi_control_value(control);
  if (t.mode == 5) {
    pointer_axis(is_x, v);
  } else if (t.mode >= 10) {
    (is_x ? t.x : t.y) = static_cast<uint8_t>(v);
  } else {
    // Modes 5 and 10 upwards are dealt with by now, so the index stays within the ten rows.
    const axis_target& a = is_x ? touchpad_modes[t.mode].x : touchpad_modes[t.mode].y;
    // Doubling alone would stop at 254, so 127 is sent to 255; 126 gives 252.
    if (a.field) mixer_state.*a.field = a.doubled ? (v == 127 ? 255 : v * 2) : v;
  }
}

}  // namespace

// The values go by position in the record. The two slot targets need -1 because 0 is a real slot.
void touchpad_reset() { touchpad_state = {0, 0, 0, 0, 0, 0, -1, -1}; }

void touchpad_switch_on() {
  touchpad_state.present = 1;
  touchpad_state.mode = 1;
  touchpad_state.pending_button = 0;
}

void touchpad_step() {
  touchpad_record& t = touchpad_state;
  pending_button_apply();
  const int32_t onoff = midi_control_value("midi_touchpad_onoff");
  // A negative value means the message is not for this control; 0 is a real value and switches the
  // pad off.
  if (onoff >= 0) {
    t.on = onoff != 0;
    return;
  }
  if (t.on) {
    if (midi_control_enabled("midi_touchpad_x")) return axis_action(true, "midi_touchpad_x");
    if (midi_control_enabled("midi_touchpad_y")) return axis_action(false, "midi_touchpad_y");
  }
  static const char* const buttons[12] = {
      "midi_touchpad_but1", "midi_touchpad_but2", "midi_touchpad_but3",  "midi_touchpad_but4",
      "midi_touchpad_but5", "midi_touchpad_but6", "midi_touchpad_but7",  "midi_touchpad_but8",
      "midi_touchpad_but9", "midi_touchpad_but10", "midi_touchpad_but11", "midi_touchpad_but12"};
  for (int i = 0; i < 12; i++) {
    const int32_t v = midi_control_value(buttons[i]);
    if (v < 0) continue;
    // Numbers start at 1 because 0 means no button waits. A release (0) ends the step and leaves
    // the noted button alone.
    if (v > 0) t.pending_button = static_cast<uint8_t>(i + 1);
    return;
  }
}

int touchpad_targets_row(int slot) { return touchpad_state.on && touchpad_state.direct_row == slot ? 1 : 0; }
