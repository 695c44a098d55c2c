// TEMPORARY: the idle value of the touch pad's present byte.
#include "gui/gui_partner_hooks.h"

uint8_t gui_touchpad_present() { return 0; }
