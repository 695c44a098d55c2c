// The painter: paints with the pointer into a slot's frame with a brush
// picture, keeps the painting from frame to frame and turns it into one of the
// fader maps, live or on request, and saves that map. One module stands in the
// sources table twice (as a tool and as a source) with one dispatcher.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"

struct source_ctx;

enum : uint8_t { PAINTER_PAINT = 0, PAINTER_ERASE = 1 };

struct painter_params {
  int32_t last_x, last_y;  // pointer position of the last dab
  int32_t cur_x, cur_y;    // pointer position last seen with the button held
  int32_t colour_b, colour_g, colour_r;
  int32_t size;            // brush size in levels, 1..256 (0 reachable by key)
  int32_t alfa;            // blit level, or the erase strength
  uint8_t mode;            // PAINTER_PAINT or PAINTER_ERASE
  uint8_t alpha_brush;     // 1: the dab carries its strength in its alpha
  uint8_t clear_request;
  uint8_t keep;            // keep the painting from frame to frame
  uint8_t kept;            // keep at the end of the last render
  int32_t map;             // fader map worked on (the module's own copy counts)
  uint8_t get_request, put_request, add_request, save_request;
  uint8_t live;            // turn the painting into the map at every render
};

constexpr int BRUSH_SIDE = 512;

extern painter_params painter_block;
// The 8-bit 512 x 512 plane whose values shape every dab.
extern picture brush_plane;

void painter_dispatch(uint8_t command, source_ctx* ctx);
// The panel's ">clear<" link and its get/put/add/save menu (0..3).
void painter_clear_click();
void painter_map_menu(int32_t index);
// The thumbnail item's callbacks.
void painter_map_thumb_update(widget_picture* item);
void painter_map_wheel(widget_picture* item);
