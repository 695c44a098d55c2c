// What the effects' apply operations share: the slot, frame and record an
// apply works on, the effective level clamped to an effect's range, the
// two-colour words, and the delux fade of the switchable effects.
#pragma once
#include <cstddef>
#include <cstdint>

#include "posteffects/pfx_params.h"

struct source_ctx;

struct pfx_job {
  pfx_params* r;
  uint32_t** frame;  // the chain's frame pointer, which an apply may exchange
  int slot;          // 0..3
  source_ctx* ctx;
};
// False when the context holds no record or frame, or a slot outside 0..3.
bool pfx_job_of(source_ctx* ctx, pfx_job* job);

// The effective value of a level (its selector's generator or the touch
// pad applied), held inside lo..hi whatever the record holds.
int32_t pfx_level(const pfx_job& job, int32_t* level, uint8_t selector, int32_t lo, int32_t hi);

// A colour of three 0..255 channels as a pixel word R x 65536 + G x 256 + B.
uint32_t pfx_colour_word(int32_t r, int32_t g, int32_t b);

// Pixels of one frame, W x H.
size_t pfx_frame_pixels();

// The delux fade around an effect part with direction byte dir: before the
// work the frame is copied when dir is set; after it, delux_blend moves the
// processed frame towards the copy by delux_level (dir 1) or 255 - level
// (dir 2). A null copy frame turns the fade off.
void delux_copy(uint8_t dir, const uint32_t* frame, uint32_t* copy);
void delux_blend(source_ctx* ctx, uint32_t* copy, uint8_t dir);
