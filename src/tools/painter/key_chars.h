// TEMPORARY: stands in for the shared function that matches a key named by its
// character on the main keyboard and the keypad, until it is on main.
#pragma once
#include <cstdint>

// True when key (the input record's key byte) is the key of character c; '+'
// and '-' also match the keypad's plus (0x6B) and minus (0x6D).
inline bool painter_key_is(uint8_t key, char c) {
  if (key == static_cast<uint8_t>(c)) return true;
  if (c == '+') return key == 0x6B;
  if (c == '-') return key == 0x6D;
  return false;
}
