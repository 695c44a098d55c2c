// Keys into the emulated PC.
#pragma once
#include <cstdint>

extern uint8_t emu_keyboard_focus;
void emu_key(char character, uint8_t scan, uint8_t ctrl, uint8_t alt);
