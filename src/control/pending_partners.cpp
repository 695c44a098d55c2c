// TEMPORARY: weak stand-ins for the partners' operations, with their idle
// behaviour; the owners' definitions replace them at link time.
#include "control/pending_partners.h"


#define PENDING __attribute__((weak))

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
PENDING void midi_mixer_apply() {}
PENDING void timeline_add_row(const char*) {}
