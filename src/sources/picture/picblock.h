// The picblock source: once per block period a rectangle cut at a random
// place of a picture is scaled into a block of random size, shaped (opaque,
// soft-edged or round) and blended into the frame where the rectangle lay.
#pragma once
#include <cstdint>

#include "core/frames.h"
#include "core/source_host.h"
#include "picture/picture.h"
#include "sources/picture/picture_list.h"

constexpr int32_t PICBLOCK_WORK_SIDE = 800;
constexpr int32_t PICBLOCK_ROUND_SIDE = 320;

struct picblock_param_block {
  int32_t photo;
  int32_t last_period;
  int32_t v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12;
  int32_t src_x, src_y;
  uint8_t keep_bg, fade_pic, clear_bg, round, overlay, shad, shad_dir;
  picture block;
  int32_t src_w, src_h;
  int32_t overlay_level;
  uint8_t col_r, col_g, col_b;
};

extern picblock_param_block picblock_params;
extern picture_list picblock_pictures;
// One work picture per slot: the pixel store of the block the slot makes.
extern picture picblock_work_pictures[SLOT_COUNT];
// The alpha shape of round blocks (8-bit, at least 320 x 320).
extern picture picblock_round_mask;

void picblock_dispatch(uint8_t command, source_ctx* ctx);
void picblock_photo_step(int32_t entry);
void picblock_colour_take();
