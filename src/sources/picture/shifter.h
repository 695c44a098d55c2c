// Shifter: transforms what the slot's frame already holds, every frame:
// clear, fade through a colour-table row, a wrapped move, the twirl and
// shift displacement passes and a fire pass that smears the picture upward.
// shifter_source.cpp holds the row, its lines, panel and input;
// shifter_passes.cpp the displacement maps and the passes.
#pragma once
#include <cstdint>

#include "picture/picture.h"

struct source_ctx;
struct gui_window;

struct shifter_params {
  float pos_x, pos_y;        // accumulated move, folded toward 0 .. size - 1
  int32_t shift_x, shift_y;  // manual move (panel -64..64; keys go further)
  int32_t smooth;            // manual move scaled by (64 - smooth) / 64
  float step_x, step_y;      // added to pos_x, pos_y every tick
  int32_t pulse_x, pulse_y;  // direction keys: stored and saved only
  int32_t fade_speed;        // colour-table row of the fade, before fade_satur
  int32_t fade_satur;
  int32_t drag_x, drag_y;    // pointer at the previous drag event
  uint8_t wrap;              // stored and saved; the move always wraps
  uint8_t hold;              // no fade while the mixer's cross_fade is 0
  uint8_t clear_now;         // clear at the next render
  int32_t clear_count;       // clear every clear_count renders, 0 never
  uint8_t clear_left;        // renders left until the next periodic clear
  uint8_t twirl;
  uint8_t twirl_hold;        // no twirl while cross_fade is 0
  uint8_t shift;
  uint8_t fire;
};

extern shifter_params shifter_static;
extern picture shifter_preview;
extern gui_window shifter_window;
extern uint8_t shifter_drag_active;

// The displacement maps, built by cmd_startup at the render size of that
// moment and read-only afterwards. A map whose picture failed to load stays
// absent (null) and switches its pass off.
extern picture shifter_twirl_x, shifter_twirl_y;
extern int32_t* shifter_twirl_map;      // W x H pixel indexes
extern uint8_t* shifter_shift_map;      // W x H bytes: pixels back in row order
extern int32_t shifter_map_width, shifter_map_height;

void shifter_dispatch(uint8_t command, source_ctx* ctx);

// Part of the source's commands, split by concern.
void shifter_startup();
void shifter_render(shifter_params* p, uint32_t** frame, uint32_t** spare);
// Builds the twirl index map from two 8-bit fields of w x h bytes.
void shifter_twirl_build(int32_t* map, const uint8_t* field_x, const uint8_t* field_y, int32_t w, int32_t h);
// Frees the maps (tests, a second start-up).
void shifter_reset();
