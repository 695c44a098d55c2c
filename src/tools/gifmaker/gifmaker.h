// The GIF maker tool: records a rectangle of the program's output into an
// animated GIF (on request or at a fixed rate) and saves it to the snapshot
// folder. Its own output is the program's output with the rectangle drawn
// over it.
#pragma once
#include <cstdint>

struct source_ctx;

struct gifmaker_params {
  uint8_t add_frame;     // request: capture one frame at the next render
  uint8_t save_request;  // request: write the GIF at the next render
  int32_t gif_frames;    // frames in the GIF being built; 0 = none begun
  int32_t start_x, start_y;
  int32_t end_x, end_y;
  uint8_t dragging;
  uint8_t auto_snap;     // capture at snap_fps without requests
  int32_t snap_fps;      // 1..100
  int32_t frame_delay;   // 1/100 s, used when snap_delay is 0
  uint8_t snap_delay;    // 1: the delay is 100 / snap_fps
  uint8_t repeat;
  int32_t repeat_count;
  uint8_t endless;
  int32_t region_x, region_y, region_w, region_h;  // fixed when a GIF is begun
  int32_t last_snap;     // engine_now of the last capture
  uint8_t fix_dim;       // the rectangle is forced to fix_w x fix_h
  int32_t fix_w, fix_h;
};

extern gifmaker_params gifmaker_block;

void gifmaker_dispatch(uint8_t command, source_ctx* ctx);
// The panel's command list: 1 "add frame", 2 "save"; 0 "create" and 3 "erase"
// do nothing.
void gifmaker_command(int32_t index);
