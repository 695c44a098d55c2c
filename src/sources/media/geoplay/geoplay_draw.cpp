// Geoplay's render: one frame of the slot's file, as anti-aliased polylines
// with triangle-strip fills, or as the mosaic of the frame's colour grid.
// Everything lives on the stack: slots render on several threads at once.
#include "draw/lines.h"
#include "draw/pixels.h"
#include "draw/triangles.h"
#include "core/frames.h"
#include "sources/media/geoplay/geoplay.h"

namespace {

struct point {
  int32_t x, y;
};

void fill_triangle(uint32_t* target, int slot, point a, point b, point c, const uint8_t* rgb, int32_t alfa) {
  vertex3d v[3] = {};
  v[0].sx = a.x;
  v[0].sy = a.y;
  v[1].sx = b.x;
  v[1].sy = b.y;
  v[2].sx = c.x;
  v[2].sy = c.y;
  poly3 tri = {};
  tri.a = &v[0];
  tri.b = &v[1];
  tri.c = &v[2];
  if (alfa == 255)
    poly_fill_flat(target, slot, &tri, rgb);
  else
    poly_fill_blend(target, slot, &tri, rgb, alfa);
}

}  // namespace

void geoplay_draw_vectors(uint32_t* target, int slot, const geoplay_file* file, int32_t frame, const geoplay_params* p) {
  const geoplay_frame_entry& e = file->frames[frame];
  if (e.record_bytes <= 0) return;
  const int32_t w = frame_width, h = frame_height;
  const int32_t freq = p->fill_freq < 1 ? 1 : p->fill_freq;
  const int32_t alfa = p->fill_alfa < 1 ? 1 : (p->fill_alfa > 255 ? 255 : p->fill_alfa);
  const uint8_t* r = file->data + e.records;
  const uint8_t* end = r + e.record_bytes;
  point p0{0, 0}, p1{0, 0}, p2{0, 0};
  uint8_t rgb[3] = {0, 0, 0};
  int32_t line_alpha = 0;
  int32_t fill_phase = 1;
  bool have_segment = false;
  while (r < end) {
    if (r[0] == 0xFF && r[1] == 0xFF) {
      p1 = {vec_coord_pixel(r[2], w), vec_coord_pixel(r[3], h)};
      p0 = {vec_coord_pixel(r[4], w), vec_coord_pixel(r[5], h)};
      rgb[0] = r[6];
      rgb[1] = r[7];
      rgb[2] = r[8];
      line_alpha = r[9];
      if (p->fill) fill_phase = (fill_phase + 1) % freq;
      have_segment = true;
      r += VEC_SEGMENT_SIZE;
    } else {
      p2 = p1;
      p1 = p0;
      p0 = {vec_coord_pixel(r[0], w), vec_coord_pixel(r[1], h)};
      r += VEC_POINT_SIZE;
      // Before the frame's first segment there is no colour to draw with: the
      // point only moves the current point.
      if (!have_segment) continue;
      if (p->fill && fill_phase == 0) fill_triangle(target, slot, p1, p0, p2, rgb, alfa);
    }
    gfx_line_aa(target, p1.x, p1.y, p0.x, p0.y, rgb, line_alpha, 0);
  }
}

void geoplay_draw_grid(uint32_t* target, const geoplay_file* file, int32_t frame) {
  const geoplay_frame_entry& e = file->frames[frame];
  // A grid of another size would be read past its bytes.
  if (e.grid < 0) return;
  const uint8_t* cells = file->data + e.grid;
  const int32_t w1 = frame_width - 1, h1 = frame_height - 1;
  for (int j = 0; j < VEC_GRID_H; ++j) {
    for (int i = 0; i < VEC_GRID_W; ++i) {
      const uint8_t* c = cells + (VEC_GRID_W * j + i) * 3;
      uint8_t rgb[3] = {c[2], c[1], c[0]};
      gfx_rect_fill(target, i * w1 / VEC_GRID_W, j * h1 / VEC_GRID_H, (i + 1) * w1 / VEC_GRID_W,
                    (j + 1) * h1 / VEC_GRID_H, rgb);
    }
  }
}

void geoplay_render(uint32_t* target, int slot, const geoplay_params* p) {
  const bool known = p->file_index >= 0 && p->file_index < geoplay_file_count;
  const geoplay_file* f = known ? &geoplay_files[p->file_index] : nullptr;
  if (!f || f->frame_count <= 0 || p->shown_frame < 0 || p->shown_frame >= f->frame_count) {
    gfx_clear_frame(target);
    return;
  }
  // The grid's cells meet and reach the last row and column, fourth byte 0
  // like a clear: a frame with a grid needs no clear first.
  if (p->disp_type == 0 && f->frames[p->shown_frame].grid >= 0) {
    geoplay_draw_grid(target, f, p->shown_frame);
    return;
  }
  gfx_clear_frame(target);
  if (p->disp_type != 0) geoplay_draw_vectors(target, slot, f, p->shown_frame, p);
}
