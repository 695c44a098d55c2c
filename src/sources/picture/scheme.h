// The zt-schm source: one picture scrolled, panned and zoomed, zoomed about
// its centre or cut into a grid of pulsing tiles, in seven motion types. The
// tick turns the engine clock into the motion state; the render draws it.
#pragma once
#include <cstdint>

#include "core/source_host.h"
#include "sources/picture/picture_list.h"

struct scheme_param_block {
  int32_t scheme;
  int32_t start_ms;
  int32_t edge_x, edge_y;
  int32_t type;
  int32_t v1, v2, v3, v4, v5, v6, v7, v8, v9;
  int32_t win_x, win_y, win_w, win_h;
  uint8_t keep_bg;
};

extern scheme_param_block scheme_params;
extern picture_list scheme_pictures;

void scheme_dispatch(uint8_t command, source_ctx* ctx);
void scheme_tick(source_ctx* ctx);
void scheme_render(source_ctx* ctx);
// Panel callbacks: "prev"/"next" of the picture and "fx--"/"fx++" of the type.
void scheme_pic_step(int32_t entry);
void scheme_type_step(int32_t entry);
