// The render size and the engine's shared frames. Every frame is
// frame_width x (frame_height + 1) 32-bit pixels (one spare row).
#pragma once
#include <cstdint>

constexpr int SLOT_COUNT = 5;

extern int32_t frame_width;   // 640 until the engine set-up chooses the render size
extern int32_t frame_height;  // 480 likewise
extern uint32_t* frame_work;  // the engine thread's drawing target
extern uint32_t* frame_out;   // the frame the displays present
extern uint32_t* slot_spare_frame[SLOT_COUNT];
// A second scratch frame per slot (pool entry 7 + slot for slots 0..3; the
// master slot has none and keeps null).
extern uint32_t* slot_spare_frame2[SLOT_COUNT];
// The post-effects' name for the same frames.
inline uint32_t* (&slot_aux_frame)[SLOT_COUNT] = slot_spare_frame2;

// Per-slot frames made on first use (zeroed, the render size, kept until
// frames_free): the frame a source keeps its layer in between renders, and a
// third scratch frame. Null for a slot outside 0..4 or when memory ran out
// (the caller then skips what it wanted the frame for). Safe to call from a
// render worker.
uint32_t* slot_keep_frame(int slot);
uint32_t* slot_spare_frame3(int slot);
// Frees the frames made on first use (frames_free calls it).
void slot_lazy_frames_free();
// Clears a frame of the render size, the spare row left as it is (the
// working frame for null).
void frame_clear(uint32_t* target);

// The longest side a render size may have.
constexpr int32_t FRAME_SIDE_MAX = 8192;
// Bytes of one frame of the render size (width x (height + 1) x 4), counted in
// 64 bits; -1 when a side is outside 1..FRAME_SIDE_MAX.
int32_t frame_buffer_bytes();
