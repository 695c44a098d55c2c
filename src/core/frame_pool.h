// The pool of frame buffers every stage draws into, the replay script load
// with its clock start, and the video recording settings. (The record save at
// shutdown is the engine's: engine/module_startup.h.)
#pragma once
#include <cstdint>

constexpr int FRAME_POOL_SIZE = 27;
// The master blur's history frame. The blur trades it with frame_work, so it
// circulates among the pool's frames like any other: the pool owns it.
constexpr int FRAME_POOL_BLUR_HISTORY = 26;
extern uint32_t* frame_pool[FRAME_POOL_SIZE];
// The transition's two pool frames (24 and 25, taken on first use); their
// pointers change roles every frame a transition renders. The pool owns the
// pointers, so a freed pool leaves none behind.
extern uint32_t* fade_from_frame;
extern uint32_t* fade_work_frame;

// The script reader the replay load uses (control's records_load, which the
// engine's start-up installs); null: the replay script is not read.
struct frame_pool_hooks_t {
  int (*records_load)(const char* path);
};
extern frame_pool_hooks_t frame_pool_hooks;

void frames_alloc();
// Script files named by the configuration stay inside the data root: no
// absolute path, no climbing out with ".." (false, with a log line).
bool script_path_inside(const char* name);
// Frees the pool (tests; the engine keeps it for the whole run).
void frames_free();
