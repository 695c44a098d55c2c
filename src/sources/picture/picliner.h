// Picliner: the current picture drawn as moving lines: columns one pixel
// wide travelling across the layer (horizontal pass) and strips 11 rows high
// travelling down it (vertical pass), panned inside a larger picture and
// blended by the picture's alpha at a swinging level.
#pragma once
#include <cstdint>

#include "sources/picture/picture_list.h"

struct source_ctx;
struct gui_window;

struct picliner_params {
  int32_t picture;  // list position
  int32_t v1, v2, v3, v4, v5, v6, v7, v8, v9;
  int32_t v9_m, v9_s, v9_a;
  int32_t v10, v11, v12, v13;
  uint8_t keep_bg, hor, ver, dirh, dirv;
};

// Where line i of a pass lies and how it is drawn.
struct picliner_line {
  int32_t pan_x, pan_y;
  int32_t position;  // column (horizontal pass) or row (vertical pass)
  int32_t level;     // 0..255
};

extern picliner_params picliner_static;
extern picture_list picliner_pictures;
extern gui_window picliner_window;

void picliner_dispatch(uint8_t command, source_ctx* ctx);
picliner_line picliner_line_of(const picliner_params* p, const picture* pic, bool horizontal, int32_t i, int32_t now);
// Drawing steps 2 to 6 with a listed picture (keep: the slot's kept frame or null).
void picliner_draw(const picliner_params* p, const picture* pic, uint32_t* frame, uint32_t* keep, int32_t now);
