// TEMPORARY: weak stand-ins for the partners' operations, with their idle
// behaviour; the owners' definitions replace them at link time.
#include "control/pending_partners.h"

#include <cstring>

#include "core/text_fields.h"
#include "mixer/mixer_state.h"

#define PENDING __attribute__((weak))

PENDING int mixer_var_set_text(const char* name, const char* text) {
  for (mixer_var* row = mixer_var_table; row->name; ++row) {
    if (strcmp(row->name, name) != 0) continue;
    if (!row->value) return 1;
    int32_t& v = *row->value;
    if (row->min == 0 && row->max == 1) {
      if (!strcmp(text, "on") || !strcmp(text, "1")) v = 1;
      else if (!strcmp(text, "off") || !strcmp(text, "0")) v = 0;
    } else if (row->min == -1 && row->max == 1) {
      if (!strcmp(text, "down") || !strcmp(text, "-1")) v = -1;
      else if (!strcmp(text, "up") || !strcmp(text, "1")) v = 1;
      else if (!strcmp(text, "0")) v = 0;
    } else if (!strcmp(name, "time_distort_type") && !strcmp(text, "norm")) {
      v = 1;
    } else if (!strcmp(name, "time_distort_type") && !strcmp(text, "fast")) {
      v = 2;
    } else if (!strcmp(name, "time_distort_type") && !strcmp(text, "framemap")) {
      v = 3;
    } else {
      v = text_to_int_clamped(text, row->min, row->max);
    }
    row->last = v;
    return 1;
  }
  return 0;
}
PENDING void blur_mode_select(const char*, int) {}
PENDING void blur_seq_set(int, const char*) {}
PENDING void fader_mode_apply(const char*) {}
PENDING void fader2_mode_apply(const char*) {}
PENDING void fader3_mode_apply(const char*) {}
PENDING void fader_param_set(int, const char*) {}
PENDING void fader_seq_set(int, int, const char*) {}
PENDING void fader_param_seq_set(int, int, const char*) {}
PENDING int scene_fade_arm(const char*, int32_t, const char*) { return 0; }
PENDING int overlay_start(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*) { return 0; }
PENDING int overlay_control(const char*, const char*) { return 0; }
PENDING void scene_fade_idle() {}
PENDING int midi_control_number(const char*) { return -1; }
PENDING void midi_control_event(uint8_t, uint8_t) {}
PENDING void launcher_select_name(const char*) {}
PENDING void launcher_selection_set(const char*) {}
PENDING uint8_t about_screen_on = 0;
PENDING void snapshot_mixer_lines(void (*)(const char*)) {}
PENDING void launchpad_record_reload(const char*) {}
PENDING void launchpad_record_add(const char*) {}
PENDING void launcher_add_preset(const char*, int) {}
