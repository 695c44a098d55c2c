// The first joystick: fader steps, button events and triggers.
#include "core/joystick.h"

int32_t joystick_deflection(int32_t position) { return (position - 32767) / 2048; }

void joystick_poll() {}
