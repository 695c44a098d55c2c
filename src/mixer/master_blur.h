// The master blur: six modes that smear the mix result, three with a history
// frame carried from frame to frame (trails) and three box means inside the
// frame, chosen by name or played from a ring of eight names.
#pragma once
#include <cstdint>

struct blur_mode {
  void (*handler)(int32_t level);  // level 1..127; null ends the table
  const char* name;
  uint8_t key;    // upper-case letter selecting the row in the key commands
  uint8_t index;  // the row's place 0..5
};

constexpr int BLUR_MODE_COUNT = 6;
// Six rows and the end row {null, "", 0, 0}.
extern const blur_mode blur_modes_table[BLUR_MODE_COUNT + 1];

// 1 when the stage was active in the latest frame that ran it.
extern uint8_t blur_active;

// The name the stage uses this frame: the current mode, or the next ring row
// while blur_seq_play is on. Valid until the next call.
const char* blur_seq_step();
// After the row shift, on frame_work; level 0 only clears blur_active.
void blur_stage(const char* name);
// After colour correction: an active stage exchanges frame_work and the
// history frame, so the blended picture feeds the next frame.
void blur_stage_end();
// Makes name the current mode and writes it into the ring at its write index;
// record: a done `blur` record at the engine time.
void blur_mode_select(const char* name, int record);
// One ring row (clamped to 0..7); the current mode stays.
void blur_seq_set(int row, const char* name);
// Row index of the table whose name is the current mode, -1 when none.
int blur_mode_current_index();
