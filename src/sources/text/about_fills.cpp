// The three face fills with which the about screen paints its logo: a
// scrolling window of the text strip, a pulsing red outline scaled about each
// face's centroid, and dotted outlines whose corners spread from (320, 240).
#include <algorithm>
#include <cmath>

#include "core/crand.h"
#include "core/frames.h"
#include "draw/lines.h"
#include "draw/triangles.h"
#include "render3d/renderer.h"
#include "render3d/scene3d.h"
#include "sources/text/about_screen.h"

namespace {

// Bytes of one strip row: the strip is 256 pixels wide.
constexpr int32_t window_step = 1024;
constexpr float dotted_cx = 320.0f, dotted_cy = 240.0f;
// Repeated spreading of a much-shared corner stays far inside 32 bits.
constexpr float coord_limit = 16777216.0f;

int32_t spread(int32_t v, float centre, float s) {
  float r = (float(v) - centre) * s + centre;
  if (r > coord_limit) r = coord_limit;
  if (r < -coord_limit) r = -coord_limit;
  return int32_t(r);
}

// Widens box by the corners' box and margin pixels each way.
void widen(dot_box& box, const face3d* face, int32_t margin) {
  for (const vertex3d* v : {face->a, face->b, face->c}) {
    box.x0 = std::min(box.x0, v->sx > INT32_MIN + margin ? v->sx - margin : INT32_MIN);
    box.x1 = std::max(box.x1, v->sx < INT32_MAX - margin ? v->sx + 1 + margin : INT32_MAX);
    box.y0 = std::min(box.y0, v->sy > INT32_MIN + margin ? v->sy - margin : INT32_MIN);
    box.y1 = std::max(box.y1, v->sy < INT32_MAX - margin ? v->sy + 1 + margin : INT32_MAX);
  }
}

// The fills round their edges to whole pixels and reach one pixel past
// their corners' box at most; the margin keeps one more to spare.
constexpr int32_t fill_margin = 2;

}  // namespace

void about_texture_fill(uint32_t* frame, int slot, face3d* face) {
  // Without the strip's pixels the face is left undrawn.
  if (!velmor_text_pixels) return;
  // The window moves 1024 bytes a step; its 128 rows stay inside the strip
  // as loaded.
  const int64_t row_bytes = int64_t(velmor_text_picture.width) * 4;
  const int64_t last = row_bytes * (velmor_text_rows - velmor_text_picture.height);
  int64_t offset = int64_t(velmor_static.scroll_row) * window_step;
  if (offset > last) offset = last > 0 ? last : 0;
  face->texture = &velmor_text_picture;
  velmor_text_picture.pixels = velmor_text_pixels + offset;
  widen(velmor_logo_box, face, fill_margin);
  poly_fill_textured(frame, slot, face, 0);
}

void about_pulse_outline(uint32_t* frame, int slot, face3d* face) {
  static const uint8_t red[3] = {200, 0, 0};
  const float factor = float(0.5 + 0.5 * std::sin(double(velmor_static.pulse_phase)));
  face3d* scaled = poly3_scale_about_centre(face, factor, slot);
  if (scaled) widen(velmor_logo_box, scaled, fill_margin);
  gfx_triangle_outline(frame, scaled, red);
}

void about_dotted_outline(uint32_t* frame, int slot, face3d* face) {
  (void)slot;
  uint8_t rgb[3];
  rgb[0] = uint8_t(crand() % 32);
  rgb[1] = uint8_t(crand() % 128);
  rgb[2] = uint8_t(crand() % 192);
  const float s = float(std::sin(double(velmor_static.pulse_phase)) / 6.0 + 1.2);
  vertex3d* corners[3] = {face->a, face->b, face->c};
  for (vertex3d* v : corners) {
    v->sx = spread(v->sx, dotted_cx, s);
    v->sy = spread(v->sy, dotted_cy, s);
  }
  // The lines run between these corners, so what they draw stays in their box.
  dot_box& box = velmor_dot_box;
  for (const vertex3d* v : corners) {
    box.x0 = std::min(box.x0, v->sx);
    box.x1 = std::max(box.x1, v->sx + 1);
    box.y0 = std::min(box.y0, v->sy);
    box.y1 = std::max(box.y1, v->sy + 1);
  }
  const int32_t step = about_dot_step(velmor_static.dot_counter);
  // The lines' pixels are listed while the list stays small beside the frame
  // (one line adds at most a frame's width and height of them).
  const size_t limit = size_t(std::max(frame_width, 1)) * size_t(std::max(frame_height, 1)) / 8;
  auto line = [&](const vertex3d* p, const vertex3d* q) {
    if (velmor_dot_pixels_kept && velmor_dot_pixels.size() < limit) {
      gfx_line_step_listed(frame, p->sx, p->sy, q->sx, q->sy, step, rgb, velmor_dot_pixels);
    } else {
      velmor_dot_pixels_kept = false;
      gfx_line_step(frame, p->sx, p->sy, q->sx, q->sy, step, rgb);
    }
  };
  line(face->a, face->b);
  line(face->a, face->c);
  line(face->c, face->b);
}
