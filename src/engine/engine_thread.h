// The engine thread: start-up of every subsystem, the frame loop, shutdown.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/clock_state.h"
#include "core/engine_settings.h"

int engine_thread(void* unused);
// Ends the start-up with the out-of-memory message.
void engine_out_of_memory();

// Resolves the automatic render mode (255) by processor count.
uint8_t render_mode_resolve(uint8_t mode, int processors);
// One frame of the loop (events, clock, render split, tick, present, pacing).
void engine_frame();
// The render split of one frame (modes 2 and 4).
void engine_render_split();
// The end of the next paced frame (any unit): one period after `deadline`,
// `now` for the first frame (deadline 0) and after a frame that ran more than
// a period past its own.
int64_t frame_deadline_next(int64_t deadline, int64_t now, int64_t period);

// Milliseconds spent in each stage of the frame loop since the last reset
// (benchmarks and the info view read them).
struct frame_stage_times {
  double events;
  double clock;
  double render;
  double tick;
  double present;
  double present_wait;  // part of present: waiting for a free buffer
  double pacing;
  int32_t frames;
  int32_t present_waits;  // frames in which the engine waited for the presenter
};
extern frame_stage_times frame_stages;
void frame_stages_reset();
void midi_in_close_all();
// Nothing calls this yet; the show keeps it.
int midi_in_find(char* text);
// Nothing calls this yet; the show keeps it.
int midi_out_find(char* text);
