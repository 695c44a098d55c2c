// What an effect's apply works with: the chain record, the slot, the address
// of the chain's frame pointer and the slot's scratch frames. An apply that
// cannot get all of them leaves the layer as it is.
#pragma once
#include <cstdint>

#include "core/frames.h"
#include "core/source_host.h"
#include "posteffects/posteffects.h"

struct pfx_call {
  pfx_params* r = nullptr;
  int slot = 0;
  uint32_t** frame = nullptr;

  uint32_t** spare() const { return &slot_spare_frame[slot]; }
  // The slot's second scratch frame (null where the pool made none).
  uint32_t** aux() const { return &slot_aux_frame[slot]; }
  pfx_slot_buffers& buffers() const { return pfx_buffers[slot]; }
  // The effective value of a level with its selector (no wrap).
  int32_t value(int32_t* level, uint8_t selector, int32_t lo, int32_t hi) const {
    return pfx_param_value(slot, r, level, selector, lo, hi, 0);
  }
  // The stepped value of a generator selector 1..6 only; any other selector
  // leaves the stored value.
  int32_t generator_value(int32_t v, uint8_t selector, int32_t lo, int32_t hi, int32_t wrap = 0) const;
};

// Fills c from the context; false when the record, the frame or the slot's
// spare frame is missing.
bool pfx_call_of(source_ctx* ctx, pfx_call* c);
// The same, with the second scratch frame required as well.
bool pfx_call_with_aux(source_ctx* ctx, pfx_call* c);
