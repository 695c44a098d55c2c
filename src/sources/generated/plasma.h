// The plasma source: two 1920 x 1920 tables of summed sine waves, built at
// start-up and on request; every frame cuts a drifting window out of each,
// adds them and colours the sum through a two-colour gradient.
#pragma once
#include <cstdint>

#include "picture/picture.h"

struct source_ctx;

struct plasma_params {
  int32_t colour1[3];  // blue, green, red
  int32_t colour2[3];  // blue, green, red
  int32_t plasma1_tx, plasma1_ty, plasma2_tx, plasma2_ty;  // drift periods, ms
  float plasma1_s1x, plasma1_s2x, plasma1_s1y, plasma1_s2y;
  float plasma1_p1x, plasma1_p2x, plasma1_p1y, plasma1_p2y;
  float plasma2_s1x, plasma2_s2x, plasma2_s1y, plasma2_s2y;
  float plasma2_p1x, plasma2_p2x, plasma2_p1y, plasma2_p2y;
  uint8_t rebuild1, rebuild2;  // requests carried out by the next render
};

constexpr int PLASMA_SIZE = 1920;

extern plasma_params plasma_static;
// Table 1 and table 2 (8-bit, 1920 x 1920, values 0..128), shared by every slot.
extern picture plasma_tables[2];

void plasma_dispatch(uint8_t command, source_ctx* ctx);
// Fills one table (PLASMA_SIZE x PLASMA_SIZE bytes) from the eight wave parameters.
void plasma_table_build(uint8_t* table, float s1x, float s2x, float s1y, float s2y, float p1x, float p2x, float p1y,
                        float p2y);
// The two windows' top-left corners in the tables at engine time t for the
// current frame size (before they wrap round the tables).
struct plasma_windows {
  int32_t ox1, oy1, ox2, oy2;
};
plasma_windows plasma_window_offsets(const plasma_params& p, int32_t t);
// The 256 gradient colours, and entry 256 (a sum of 256) as entry 255.
void plasma_gradient(const plasma_params& p, uint32_t* gradient257);
// Index 0 asks for table 1 to be rebuilt, index 1 for table 2 (edit block).
void plasma_rebuild_request(int32_t index);
