// TEMPORARY FORM of the fader set-up, kept until the faders are built: it
// makes the nine layer buffers and nothing else (no fader maps, no curves).
#include "faders/layer_buffers.h"

#include "core/frames.h"
#include "core/memory.h"

uint32_t* layer_buffers[LAYER_BUFFER_COUNT];

void faders_init() {
  int32_t size = frame_width * (frame_height + 1) * 4;
  for (auto& b : layer_buffers) {
    if (!b) alloc_zeroed(&b, size);
  }
}
