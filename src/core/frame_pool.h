// The pool of frame buffers every stage draws into, the replay script load
// with its clock start, the video recording settings, and the record save at
// shutdown.
#pragma once
#include <cstdint>

constexpr int FRAME_POOL_SIZE = 27;
// The master blur's history frame. The blur trades it with frame_work, so it
// circulates among the pool's frames like any other: the pool owns it.
constexpr int FRAME_POOL_BLUR_HISTORY = 26;
extern uint32_t* frame_pool[FRAME_POOL_SIZE];

void frames_alloc();
void shutdown_save_records();
// Frees the pool (tests; the engine keeps it for the whole run).
void frames_free();
