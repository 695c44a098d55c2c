// The layer buffers: 0..3 the rendered layers of slots 0..3, 4..7 their last
// outputs, 8 a spare.
#pragma once
#include <cstdint>

constexpr int LAYER_BUFFER_COUNT = 9;
extern uint32_t* layer_buffers[LAYER_BUFFER_COUNT];

void faders_init();
