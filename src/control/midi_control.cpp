/*
 * Feeds the waiting MIDI controller messages through the program and runs script texts for the
 * launch pad. midi_input_process handles the launch pad's message first, then empties the ring,
 * recording each message before midi_control_event acts on it. input_event carries the message to
 * the mixer, the slots and their post-effects.
 */
#include "control/midi_control.h"

#include <cstdio>
#include <cstring>

#include "control/launchpad.h"
#include "control/midi_mixer.h"
#include "control/scripts.h"
#include "core/records.h"
#include "control/touchpad.h"
#include "core/clock_state.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/midi_ports.h"
#include "core/source_host.h"
#include "core/mixer_state.h"

char midi_input_names[MIDI_DEVICE_NAME_MAX][64];
int32_t midi_input_name_count = 0;
char midi_output_names[MIDI_DEVICE_NAME_MAX][64];
int32_t midi_output_name_count = 0;

void midi_record_text(char* out, size_t cap, uint8_t controller, uint8_t value) {
  const input_record& e = input_event;
  char number[8];
  const char* name = midi_control_name_of(controller);
  if (!name) {
    snprintf(number, sizeof number, "%d", controller);
    name = number;
  }
  const bool modified = e.left_ctrl || e.right_ctrl || e.left_alt || e.right_alt || e.shift;
  // Controller 7 without a name, value 64, with left ctrl and shift down gives "7,lctrlshift-64";
  // with no modifier it gives "7,64".
  snprintf(out, cap, "%s,%s%s%s%s%s%s%d", name, e.left_ctrl ? "lctrl" : "", e.right_ctrl ? "rctrl" : "",
           e.left_alt ? "lalt" : "", e.right_alt ? "ralt" : "", e.shift ? "shift" : "", modified ? "-" : "", value);
}

void midi_control_event(uint8_t controller, uint8_t value) {
  // Code that asks whether a control fires has to run between this call and midi_control_release,
  // which ends the message. A message taken by a relative knob block is kept from the touch pad.
  const int taken_by_knobs = midi_control_store(controller, value);
  if (!taken_by_knobs && touchpad_state.present) touchpad_step();
  midi_mixer_apply();
  // Every slot hears the message whatever control_target says; the tool
  // slot hears none.
  for (int s = 0; s < 4; s++) {
    source_ctx ctx{};
    ctx.event = &input_event;
    slot_dispatch(s, cmd_input, &ctx);
  }
  // A separate loop, so all four sources have had the message before the first post-effect chain
  // runs.
  for (int s = 0; s < 4; s++) {
    source_ctx ctx{};
    ctx.event = &input_event;
    slot_posteffects_run(s, cmd_input, &ctx);
  }
  midi_control_release(controller);
}

void midi_input_process() {
  launchpad_message();
  const int32_t dropped = midi_ring_dropped_take();
  if (dropped > 0) log_line("> midi < input ring full, %d messages dropped", dropped);
  midi_event event;
  char text[128];
  while (midi_ring_pop(&event)) {
    midi_record_text(text, sizeof text, event.controller, event.value);
    record_event(engine_now, "midi", text, 1);
    midi_control_event(event.controller, event.value);
  }
}

int slot_word_subst(char* dst, size_t cap, const char* src, int slot) {
  if (cap == 0) return 0;
  static const char* const fallback = "";
  const char* word = slot >= 0 && slot < SLOT_COUNT ? source_slots[slot].short_word : fallback;
  static const char key[] = "%source%";
  const size_t key_len = sizeof key - 1;
  size_t n = 0;
  bool cut = false;
  for (const char* p = src; *p && !cut;) {
    const bool match = strncmp(p, key, key_len) == 0;
    const char* piece = match ? word : p;
    const size_t len = match ? strlen(word) : 1;
    // The >= keeps a byte for the terminator: with cap 4, "abcd" becomes "abc" and 0 is returned.
    // A slot word goes in whole or not at all.
    if (n + len >= cap) {
      cut = true;
      break;
    }
    memcpy(dst + n, piece, len);
    n += len;
    p += match ? key_len : 1;
  }
  dst[n] = 0;
  if (cut) log_line("> midi < text cut at %zu characters for %s", cap - 1, word);
  return cut ? 0 : 1;
}

void midi_script_run(const char* text, const char* name) {
  if (!text) return;
  // The scheduler gets the address of a copy, so it cannot move engine_now through it.
  int32_t time = engine_now;
  script_text_schedule(text, static_cast<int32_t>(strlen(text)), &time, name);
}
