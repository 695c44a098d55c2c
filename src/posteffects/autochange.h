// Combo autochange and crossfade: each chain can step through a chosen set
// of stored combos on a timer and load each one at once or crossfade to it.
#pragma once
#include <cstdint>

#include "posteffects/pfx_params.h"

struct source_ctx;

constexpr int COMBO_SLOT_COUNT = 450;
constexpr int COMBO_DEFAULT_INDEX = 450;  // the default state

struct autochange_state {
  uint8_t marks[COMBO_SLOT_COUNT];     // the combo page's marks, not read here
  uint8_t selected[COMBO_SLOT_COUNT];  // 1: takes part in the autochange
  uint8_t on;
  int32_t mode;        // 0 upward, 1 downward, 2 pingpong, 3 rand
  int32_t time;        // step length in seconds (50 ticks), 1..255
  int32_t last_step;
  uint8_t fade;        // changes crossfade
  uint8_t fading;
  int32_t target;      // combo being faded to, 450 the default state
  int32_t fade_time;   // crossfade length in 200-ms units
  int32_t progress;    // ticks of the running crossfade
  int32_t fade_level;  // crossfade position 0..255
  uint8_t manual;      // the position is set by hand through fade_level
  uint8_t delux;       // switchable effects fade in and out
  uint8_t page;        // combo page 0..8 shown by the GUI
  pfx_params from_state;
  int32_t counter;     // ticks towards the next step
  int32_t target_x, target_y;
};

extern autochange_state autochange_states[4];

// Zeroes a chain's record and sets time 1, last_step -1, fade_time 5, page 0.
void autochange_reset(int slot);
// Makes combo `index` (0..449, or 450) the chain's new state, at once or
// through a crossfade; an index that holds no combo changes nothing.
void combo_change_start(int slot, int index);
// The chain tick (command 2): SHIFT advance, autochange or crossfade step,
// generators.
void combo_autochange_tick(source_ctx* ctx);
// One blend step of a running crossfade of the chain.
// Nothing calls this yet; the show keeps it.
void combo_autochange_fade(int slot);
// A settings word of the show control's combo command ("autochange",
// "autochange_time", "autochange_mode", "autochange_fade",
// "autochange_fade_delux"); 1 when the word is one of them.
int autochange_setting(int slot, const char* word, const char* value);
