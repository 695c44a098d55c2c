// The render source: shows a frame the system produced a few frames before,
// the mix result of the faders or the finished output, from the composer's
// ring of eight stored frames. On a slot in the mix it makes delays and
// feedback.
#pragma once
#include <cstdint>

#include "picture/picture.h"

struct source_ctx;

struct render_params {
  int32_t skip_first;  // while set, the next render leaves the frame alone and clears it
  int32_t render_pos;  // 0..7 places back from the newest stored frame
  uint8_t clear;       // the next render clears the frame first
};

extern render_params render_static;
// The panel's 80 x 60 preview of the GUI slot's last output.
extern picture render_preview;
// The composer's names for the shared values this source writes and reads.
extern uint8_t& render_users;
extern uint8_t& render_ring_pos;

void render_dispatch(uint8_t command, source_ctx* ctx);
// The panel's per-update callback: refreshes the preview picture.
void render_preview_update(int32_t bit);
// Slots 0..4 holding this source, not counting `except` (-1 none).
uint8_t render_users_count(int except);
