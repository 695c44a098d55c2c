// TEMPORARY FORM of the emulated PC's keyboard entry, kept until the DOS
// source is built: the emulated PC never has the keyboard.
#include "sources/dos/pc_keyboard.h"

uint8_t emu_keyboard_focus = 0;
void emu_key(char, uint8_t, uint8_t, uint8_t) {}
