// The preset launcher: up to 512 presets (a script text and its icon) in 8
// banks of 64 slots, filled by the state snapshot writer, read by the presets
// panel and the timeline, chosen by name or slot. A choice runs the preset's
// script once from the engine time.
#pragma once
#include <cstdint>

#include "picture/picture.h"

constexpr int LAUNCHER_BANKS = 8;
constexpr int LAUNCHER_BANK_SLOTS = 64;

struct launcher_slot {
  picture icon;   // first: launcher_slot_data's callers read it as the slot's data
  uint8_t used;
  uint8_t type;   // the presets panel's mark
  char* name;     // the path as given, owned
  char* script;   // the whole file and a zero byte, owned
};

// The script chosen last (null at start and after launcher_clear).
extern const char* launcher_selection;

void launcher_clear();
// 0 on success, 1 when the file cannot be read, the launcher is full
// (replace 0) or no used slot has the name (replace 1).
int launcher_add_preset(const char* path, int replace);
// 0 when a used slot has exactly this name (outputs written), else 1.
int launcher_find_any(const char* name, int32_t* bank, int32_t* slot);
void launcher_select_name(const char* name);
// Accessors: out-of-range bank or slot gives 0 or null and changes nothing.
uint8_t launcher_slot_used(int bank, int slot);
const char* launcher_slot_name(int bank, int slot);
const char* launcher_slot_name_if_used(int bank, int slot);
picture* launcher_slot_data(int bank, int slot);
uint8_t launcher_slot_type(int bank, int slot);
void launcher_slot_set_type(int bank, int slot, uint8_t value);
void launcher_slot_select(int bank, int slot);
// The dropped preset's text (owned by the caller).
void launcher_selection_set(const char* script);
