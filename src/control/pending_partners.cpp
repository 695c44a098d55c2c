// TEMPORARY: weak stand-ins for the partners' operations, with their idle
// behaviour; the owners' definitions replace them at link time.
#include "control/pending_partners.h"


#define PENDING __attribute__((weak))

PENDING int midi_control_number(const char*) { return -1; }
PENDING void midi_control_event(uint8_t, uint8_t) {}
PENDING void launcher_select_name(const char*) {}
PENDING void launcher_selection_set(const char*) {}
PENDING void launchpad_record_reload(const char*) {}
PENDING void launchpad_record_add(const char*) {}
PENDING void launcher_add_preset(const char*, int) {}
