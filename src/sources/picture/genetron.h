// The genetron source: a generative pattern of filled rectangles and tile rows
// driven by the colours of a frame-size layout picture and a tile picture, in
// three drawing modes (grid cells, frame rows, drifting points).
#pragma once
#include <cstdint>

#include "core/source_host.h"
#include "picture/picture.h"
#include "sources/picture/picture_list.h"

constexpr int GENETRON_POINTS = 2048;

struct genetron_point {
  float x, y;
};

struct genetron_param_block {
  int32_t pic1, pic2;
  float pos_x, pos_y;
  int32_t rot_time1, rot_time2, rot_time3;
  int32_t rot_ang1, rot_ang2, rot_ang3;
  int32_t rot_zrnd, rot_zpos;
  genetron_point points[GENETRON_POINTS];
  int32_t len_x, len_y;
  int32_t size_x, size_y;
  int32_t cross_x, cross_y;
  int32_t row_len, row_wid;
  int32_t cross2_x, cross2_y;
  int32_t cross3_x, cross3_y;
  int32_t pos_xspeed, pos_yspeed;
  int32_t scale;
  int32_t type;
  int32_t alfa;
  uint8_t clear_bg, keep_bg;
  int32_t col_b, col_g, col_r;
};

extern genetron_param_block genetron_params;
extern picture_list genetron_picture_list;

void genetron_dispatch(uint8_t command, source_ctx* ctx);

// The three drawing modes and the tile row they share. frame: the slot's
// frame; tiles: the tile picture (frame size, 32-bit); layout: the layout
// picture's pixels (frame size, 32-bit); weights_computed: whether coltab
// holds the computed weight rows (coltab_weights_computed(), asked once a
// frame).
void genetron_draw_grid(uint32_t* frame, const picture* tiles, const uint8_t* layout, const genetron_param_block* p,
                        bool weights_computed);
void genetron_draw_rows(uint32_t* frame, const picture* tiles, const uint8_t* layout, const genetron_param_block* p,
                        bool weights_computed);
void genetron_draw_points(uint32_t* frame, const picture* tiles, const uint8_t* layout, genetron_param_block* p,
                          bool weights_computed);
void genetron_tile_row(uint32_t* frame, const picture* tiles, int64_t start, int32_t x0, int32_t y0,
                       const genetron_param_block* p, bool weights_computed);

// Panel callbacks.
void genetron_pic1_step(int32_t entry);
void genetron_pic2_step(int32_t entry);
struct widget_xy_pad;
void genetron_pad_backdrop(widget_xy_pad* pad);
