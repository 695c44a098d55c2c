// TEMPORARY: weak stand-ins for the partners' operations, with their idle
// behaviour; the owners' definitions replace them at link time.
#include "control/pending_partners.h"


#define PENDING __attribute__((weak))

PENDING void fader_mode_apply(const char*) {}
PENDING void fader2_mode_apply(const char*) {}
PENDING void fader3_mode_apply(const char*) {}
PENDING void fader_param_set(int, const char*) {}
PENDING void fader_seq_set(int, int, const char*) {}
PENDING void fader_param_seq_set(int, int, const char*) {}
PENDING int scene_fade_arm(const char*, int32_t, const char*) { return 0; }
PENDING int overlay_start(const char*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*) { return 0; }
PENDING int overlay_control(const char*, const char*) { return 0; }
PENDING int midi_control_number(const char*) { return -1; }
PENDING void midi_control_event(uint8_t, uint8_t) {}
PENDING void launcher_select_name(const char*) {}
PENDING void launcher_selection_set(const char*) {}
PENDING void launchpad_record_reload(const char*) {}
PENDING void launchpad_record_add(const char*) {}
PENDING void launcher_add_preset(const char*, int) {}
