// The first joystick: fader steps, button events and triggers.
#include "engine/joystick.h"

#include "control/triggers.h"
#include "core/input_record.h"
#include "core/mixer_state.h"
#include "platform/platform.h"

// Integer division truncates toward zero, so positions 30720 to 34814 give 0 and a stick near its
// centre moves no fader.
int32_t joystick_deflection(int32_t position) { return (position - 32767) / 2048; }

namespace {
int32_t clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
}  // namespace

void joystick_poll() {
  int32_t x = 0, y = 0;
  uint32_t buttons = 0;
  // A failed read leaves joystick_previous alone, so the next good read is compared with the last
  // good one.
  if (platform_joystick_read(&x, &y, &buttons) != 0) return;
  // The step is added on each poll, so a held stick keeps moving its fader until the clamp at 0 or
  // 255.
  mixer_state.cross_fade = clamp255(mixer_state.cross_fade - joystick_deflection(y));
  mixer_state.cross_fade2 = clamp255(mixer_state.cross_fade2 + joystick_deflection(x));
  const uint32_t before = static_cast<uint32_t>(input_event.joystick_previous);
  input_event.joystick_buttons = static_cast<int32_t>(buttons);
  if (buttons != before) {
    bool pressed = false, released = false;
    for (int i = 0; i < 32; i++) {
      const bool now = (buttons >> i) & 1u;
      const bool was = (before >> i) & 1u;
      int32_t ev = 0;
      if (now && !was) {
        ev = 1;
        pressed = true;
      } else if (!now && was) {
        ev = 2;
        released = true;
      }
      input_event.joystick_button_events[i] = ev;
    }
    // Each trigger fires at most once per poll, after all 32 entries are written: going from
    // buttons 1 to 2 sets entry 0 to 2 and entry 1 to 1, then fires down before up.
    if (pressed) triggers_fire(TRIGGER_JOY_BUTTON_DOWN, trigger_action_execute);
    if (released) triggers_fire(TRIGGER_JOY_BUTTON_UP, trigger_action_execute);
  }
  input_event.joystick_previous = static_cast<int32_t>(buttons);
}
