// The first joystick pushes two faders and fires button triggers.
#pragma once
#include <cstdint>

// One read of joystick 1: fader steps, button events and triggers.
void joystick_poll();
// The fader step of one axis position (0..65535): -15..16.
int32_t joystick_deflection(int32_t position);
