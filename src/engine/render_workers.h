// Render workers: one or three threads that draw slots 1..3 in parallel with
// the engine thread's own slots, each exactly once per frame.
#pragma once
#include <cstdint>

#include "core/render_split.h"

int render_thread_slot1(void* unused);
int render_thread_slot2(void* unused);
int render_thread_slot3(void* unused);
int render_thread_slots13(void* unused);

// Starts the workers of the mode (0 none, 2 one, 4 three).
// False when a worker thread could not be started (none is left running).
bool render_workers_start(uint8_t mode);
// Lets every worker render its slots of this frame.
void render_workers_release();
// Waits until every worker has finished this frame's slots.
void render_workers_wait();
// Runs fn(band, bands, user) for every band of a job split over the engine
// thread (band 0) and the started workers, and returns when all have ended.
// Between frames only: never while the workers render slots.
void render_workers_bands(void (*fn)(int band, int bands, void* user), void* user);
// Ends every worker (also the mode-2 one) and joins it.
void render_workers_end();
