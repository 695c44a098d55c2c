// The k42 instruments' effects: path snake (1), sparks (3), spiral (5),
// bubbles (6), ray burst (7), tree ring (8), bead chains (9), bolt (10) and
// cross-hairs (13). Every effect advances its motion once per step, draws
// through the clipping primitives and returns the instrument's next `active`.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/crand.h"
#include "core/frames.h"
#include "draw/circles.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "sources/text/k42_show.h"
#include "sources/text/k42_geometry.h"

namespace {

const uint8_t white[3] = {255, 255, 255};
const uint8_t amber[3] = {255, 192, 0};
const uint8_t yellow[3] = {255, 255, 0};
const uint8_t pink[3] = {255, 0, 132};
const uint8_t lime[3] = {128, 255, 0};

void line(uint32_t* f, k42_point a, k42_point b, const uint8_t* c) { gfx_line_aa(f, a.x, a.y, b.x, b.y, c, 255, 0); }
void dotted(uint32_t* f, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t step, const uint8_t* c) {
  gfx_line_aa_alpha(f, x1, y1, x2, y2, step, c, 255, 0);
}

// The part of an angle sum formed in single precision, then the 0.04 in double.
float branch_angle(float angle, int32_t r, int sign) {
  // For r from 0 to 63 the turn away from the parent lies between 0.04 and about 1.02 radians.
  // With r 32 and sign -1, an angle of 1.0 becomes 1.0 - 0.5 - 0.04 = 0.46.
  float t = sign < 0 ? angle - float(r) / 64.0f : angle + float(r) / 64.0f;
  return float(sign < 0 ? double(t) - 0.04 : double(t) + 0.04);
}

// Appends at bolt_count without a range check, so the caller must make sure a free entry exists:
// k42_bolt sets the count to 0 first, and k42_bolt_branch tests it. The tip lies 4 pixels beyond
// the end in the same direction.
void bolt_segment(k42_state* s, int32_t x, int32_t y, float angle, float length, int32_t depth) {
  k42_bolt_segment& g = k42_fx.bolt_table[s->bolt_count];
  k42_point end = k42_polar(x, y, angle, length), tip = k42_polar(x, y, angle, double(length) + 4.0);
  g = {x, y, end.x, end.y, tip.x, tip.y, depth};
  s->bolt_count++;
}

}  // namespace

int32_t k42_path_snake(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t, int32_t) {
  k42_statics& f = k42_fx;
  // The path never runs past the filled part of the quad table. A length below 1 ends the
  // instrument here, which also keeps the remainders below from dividing by zero.
  const int32_t len = std::min(s->path_length, s->quad_count > 0 ? s->quad_count : 0);
  if (len < 1) return 0;
  // The second remainder brings a negative position back into range: with len 100, -130 gives -30,
  // then 70.
  f.snake_pos = ((f.snake_pos % len) + len) % len;
  if (on) {
    // A trigger jumps 200 points along the path and relights the body. The glow then drops by one
    // per step, and at 0 the instrument switches itself off.
    f.snake_pos = (f.snake_pos + 200) % len;
    f.snake_glow = 32;
  }
  for (int32_t i = 0; i < steps; ++i) {
    if (f.snake_glow) f.snake_glow--;
    f.snake_pos = (f.snake_pos + 1) % len;
  }
  // The glow is at most 32 after a trigger, so the red value stays within 6 * 32 = 192 and fits a
  // byte.
  const uint8_t red[3] = {uint8_t(6 * f.snake_glow), 0, 0};
  for (int32_t k = 0; k < 300; ++k)
    line(frame, k42_quad_table[(f.snake_pos + k) % len], k42_quad_table[(f.snake_pos + k + 1) % len], red);
  // The head is left in the shared state for k42_sparks, which is drawn later in the same frame
  // and starts its sparks there. While the snake is off, the head keeps its last position.
  k42_point head = k42_quad_table[(f.snake_pos + 300) % len];
  s->head_x = head.x;
  s->head_y = head.y;
  return f.snake_glow != 0;
}

int32_t k42_sparks(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t, int32_t) {
  const int32_t w = frame_width, h = frame_height, cx = s->centre_x, cy = s->centre_y;
  // A spark moves by scaling its offset from the centre, and an offset of 0 stays 0. Born exactly
  // on the centre it would never leave the frame or free its slot, so the head is moved one pixel
  // off each axis.
  if (s->head_x == cx) s->head_x++;
  if (s->head_y == cy) s->head_y--;
  if (on) {
    // The search for a free slot (age -1) starts at a random index and wraps round. The random
    // start also varies how the sparks are linked, since the lines follow slot order. With all 64
    // slots in use, the trigger adds nothing.
    int32_t r = crand() % 64;
    for (int32_t j = 0; j < 64; ++j) {
      int32_t i = (r + j) % 64;
      if (s->spark_age[i] != -1) continue;
      s->spark_x[i] = s->head_x;
      s->spark_y[i] = s->head_y;
      s->spark_age[i] = 0;
      gfx_circle_aa(frame, s->head_x, s->head_y, h / 15, white, 255);
      break;
    }
  }
  for (int32_t i = 0; i < 64; ++i)
    if (s->spark_age[i] >= 0 && steps > 0) s->spark_age[i] = int32_t(std::min<int64_t>(INT32_MAX, int64_t(s->spark_age[i]) + steps));
  for (int32_t i = 0; i < 64; ++i) {
    if (s->spark_age[i] < 0) continue;
    // The offset is scaled by (age + 256) / 256 once per call, on top of the earlier scaling, so
    // sparks accelerate outwards. An offset of 100 at age 64 becomes 100 * 320 / 256 = 125.
    const int64_t f = int64_t(s->spark_age[i]) + 256;
    const int64_t x = cx + (int64_t(s->spark_x[i] - int64_t(cx)) * f) / 256;
    const int64_t y = cy + (int64_t(s->spark_y[i] - int64_t(cy)) * f) / 256;
    // The test is made on the 64-bit values, before they are narrowed, so a far position cannot
    // wrap back into the frame. Leaving the frame is what frees the slot.
    if (x < 0 || x >= w || y < 0 || y >= h) {
      s->spark_age[i] = -1;
      continue;
    }
    s->spark_x[i] = int32_t(x);
    s->spark_y[i] = int32_t(y);
  }
  int32_t prev = -1;
  for (int32_t i = 0; i < 64; ++i) {
    if (s->spark_age[i] < 0) continue;
    // The radius grows with age: on a 480-line frame a spark of age 80 gets 80 / 8 + 4 = 14
    // pixels.
    gfx_circle_aa(frame, s->spark_x[i], s->spark_y[i], int32_t((int64_t(s->spark_age[i] / 8) + 4) * h / 480), white, 255);
    if (prev >= 0) gfx_line_aa(frame, s->spark_x[prev], s->spark_y[prev], s->spark_x[i], s->spark_y[i], amber, 255, 0);
    prev = i;
  }
  // The sparks never end themselves; the slot stays active until an event clears it.
  return 1;
}

int32_t k42_spiral(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t, int32_t) {
  k42_statics& f = k42_fx;
  if (on) f.spiral_level = 32;
  for (int32_t i = 0; i < steps; ++i) {
    f.spiral_angle = float(double(f.spiral_angle) - 0.11);
    // Integer division guarantees that the fade reaches 0: 32 becomes 29 after one step, and 1
    // becomes 233 / 255 = 0. The colour below peaks at 4 * 32 = 128 red and 5 * 32 = 160 blue.
    f.spiral_level = f.spiral_level * 233 / 255;
  }
  const uint8_t purple[3] = {uint8_t(4 * f.spiral_level), 0, uint8_t(5 * f.spiral_level)};
  const float a = f.spiral_angle;
  const int32_t r0 = frame_width * 100 / 640, hstep = frame_height / 160;
  const int32_t cx = s->centre_x, cy = s->centre_y;
  line(frame, k42_polar(cx, cy, a, r0), {cx, cy}, purple);
  int32_t k = 3;
  float r = float(r0);
  double t = a;
  // Draws five turns in pieces of 0.2 radians. The start radius grows by hstep, but the outward
  // reach k of each piece grows by one as well. On a 480-line frame hstep is 3, so the first piece
  // meets the second exactly and each later one overshoots its successor's start by one pixel
  // more.
  do {
    line(frame, k42_polar(cx, cy, t, r), k42_polar(cx, cy, t + 0.2, r + float(k)), purple);
    ++k;
    r = r + float(hstep);
    t = float(t + 0.2);
  } while (t < double(a) + 31.41592653);
  return f.spiral_level != 0;
}

int32_t k42_bubbles(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t, int32_t) {
  const int32_t w = frame_width, h = frame_height;
  // The mask keeps the index within 0..63 whatever value the state block holds.
  s->bubble_next &= 63;
  if (on) {
    const int32_t i = s->bubble_next, m = w / 64, span = w - 2 * m;
    // Keeps a margin of w / 64 on both sides: at width 640 the bubble starts between 10 and 629.
    // The span test avoids a remainder by zero on a tiny frame.
    s->bubble_x[i] = m + (span > 0 ? crand() % span : 0);
    s->bubble_y[i] = h - h / 48;
    s->bubble_next = (i + 1) % 64;
  }
  // A negative y marks an idle slot. The loop stops at the first negative value, so idle bubbles
  // are not moved on and on towards overflow.
  for (int32_t i = 0; i < 64; ++i)
    for (int32_t k = 0; k < steps && s->bubble_y[i] >= 0; ++k) s->bubble_y[i] -= h / 60;
  const int32_t r = h / 120;
  int32_t prev = -1;
  for (int32_t j = 0; j < 64; ++j) {
    const int32_t i = (s->bubble_next + 1 + j) % 64;
    if (s->bubble_y[i] < 0) continue;
    gfx_circle_aa(frame, s->bubble_x[i], s->bubble_y[i], r, pink, 255);
    // The line runs from the lower edge of the earlier bubble to the upper edge of this one,
    // leaving both circles clear of it.
    if (prev >= 0) dotted(frame, s->bubble_x[prev], s->bubble_y[prev] + r, s->bubble_x[i], s->bubble_y[i] - r, 2, pink);
    prev = i;
  }
  return 1;
}

int32_t k42_crosshairs(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t, int32_t) {
  k42_statics& f = k42_fx;
  const int32_t w = frame_width, h = frame_height, d_life = h / 15, half = d_life / 2;
  // Frames under 8 pixels draw from a box of one pixel.
  const int32_t bw = std::max(1, w / 8), bh = std::max(1, h / 8);
  f.marker_next &= 15;
  if (on) {
    const int32_t i = f.marker_next;
    int32_t c, x, y;
    // Bit 0 of c means right and bit 1 means bottom, so 3 is the lower right corner. The draw
    // repeats until the corner differs from the last one, so two markers in a row never share a
    // corner.
    do {
      c = 0;
      if (crand() % 2 == 1) {
        x = w - w / 8 - w / 64 + crand() % bw;
        c |= 1;
      } else {
        x = w / 64 + crand() % bw;
      }
      if (crand() % 2 == 1) {
        y = h - h / 8 - h / 48 + crand() % bh;
        c |= 2;
      } else {
        y = h / 48 + crand() % bh;
      }
    } while (c == f.marker_corner);
    s->markers[i] = {x, y, 0};
    f.marker_corner = c;
    f.marker_next = (i + 1) % 16;
  }
  // Age stops at d_life, and a marker at or above that value counts as idle.
  if (steps > 0)
    for (k42_marker& m : s->markers)
      if (m.age < d_life) m.age = int32_t(std::min<int64_t>(int64_t(m.age) + steps, d_life));
  const k42_marker* prev = nullptr;
  // Starting at marker_next, the slot to be overwritten next, visits the markers from oldest to
  // newest, so the white lines join them in the order they appeared.
  for (int32_t k = 0; k < 16; ++k) {
    const k42_marker& m = s->markers[(f.marker_next + k) % 16];
    if (m.age >= d_life) continue;
    // On a 480-line frame d_life is 32 and half is 16: the line pairs open from 0 to 15 pixels,
    // jump to 32 at age 16 and close in to 17 at age 31.
    const int32_t d = m.age < half ? m.age : d_life - (m.age - half);
    dotted(frame, m.x - d, 0, m.x - d, h - 1, 2, yellow);
    dotted(frame, m.x + d, 0, m.x + d, h - 1, 2, yellow);
    dotted(frame, 0, m.y - d, w - 1, m.y - d, 2, yellow);
    dotted(frame, 0, m.y + d, w - 1, m.y + d, 2, yellow);
    if (prev) gfx_line_aa(frame, prev->x, prev->y, m.x, m.y, white, 255, 0);
    gfx_circle_aa(frame, m.x, m.y, h / 60, white, 255);
    prev = &m;
  }
  return 1;
}

// Stores one segment, then grows up to two children from its end, each with a chance of three in
// four below the root. Recursion ends at depth 12 or when the table is full. The minus side is
// stored with all its descendants before the plus side starts, so a full table cuts off what comes
// later.
void k42_bolt_branch(k42_state* s, int32_t x, int32_t y, float angle, float length, int32_t depth) {
  if (depth >= 12 || s->bolt_count < 0 || s->bolt_count >= K42_BOLT_TABLE) return;
  bolt_segment(s, x, y, angle, length, depth);
  // Taken as a copy before recursing, because the calls below raise bolt_count and the last entry
  // is then no longer this segment.
  const k42_bolt_segment g = k42_fx.bolt_table[s->bolt_count - 1];
  if (depth == 0 || crand() % 4 != 0) {
    int32_t r = crand() % 64;
    k42_bolt_branch(s, g.x2, g.y2, branch_angle(angle, r, -1), length * 1.1f, depth + 1);
  }
  if (depth == 0 || crand() % 4 != 0) {
    int32_t r = crand() % 64;
    k42_bolt_branch(s, g.x2, g.y2, branch_angle(angle, r, 1), length * 1.1f, depth + 1);
  }
}

int32_t k42_bolt(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t, int32_t) {
  k42_statics& f = k42_fx;
  const int32_t h = frame_height;
  // The whole tree is built at the trigger and only revealed afterwards. The root goes in directly
  // at depth 0, and its two branches start at depth 1 with no chance of being left out.
  if (on) {
    s->bolt_count = 0;
    const float a = float((crand() % 512) * 0.0078125);
    const float len = float(h / 24);
    bolt_segment(s, s->centre_x, s->centre_y, a, len, 0);
    const k42_bolt_segment root = f.bolt_table[0];
    const float len2 = len * 1.1f;
    int32_t r1 = crand() % 64;
    k42_bolt_branch(s, root.x2, root.y2, branch_angle(a, r1, -1), len2, 1);
    int32_t r2 = crand() % 64;
    k42_bolt_branch(s, root.x2, root.y2, branch_angle(a, r2, 1), len2, 1);
    f.bolt_timer = 0;
    s->bolt_drawn = s->bolt_count;
  }
  if (steps > 0) f.bolt_timer = int32_t(std::min<int64_t>(INT32_MAX, int64_t(f.bolt_timer) + steps));
  // Each depth leads for two steps. At timer 10, t is 5: depth 5 is drawn solid with its tip
  // circle, depth 4 dotted with step 2 and depth 3 dotted with step 3.
  const int32_t t = f.bolt_timer / 2;
  const int32_t drawn = std::clamp(s->bolt_drawn, 0, K42_BOLT_TABLE);
  for (int32_t i = 0; i < drawn; ++i) {
    const k42_bolt_segment& g = f.bolt_table[i];
    if (g.depth == t - 2) {
      dotted(frame, g.x1, g.y1, g.x2, g.y2, 3, yellow);
    } else if (g.depth == t - 1) {
      dotted(frame, g.x1, g.y1, g.x2, g.y2, 2, yellow);
    } else if (g.depth == t) {
      gfx_line_aa(frame, g.x1, g.y1, g.x2, g.y2, yellow, 255, 0);
      gfx_circle_aa(frame, g.tip_x, g.tip_y, h / 120, yellow, 255);
    }
  }
  // The deepest segments have depth 11 and are last seen as the t - 2 trail at timer 27, where t
  // is 13. From 28 on nothing would match.
  return f.bolt_timer < 28;
}

int32_t k42_bead_chains(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t, int32_t) {
  k42_statics& f = k42_fx;
  const int32_t w = frame_width, h = frame_height, r = h / 120;
  f.bead_next = ((f.bead_next % 240) + 240) % 240;
  if (on) {
    const int32_t i = f.bead_next;
    // The row follows from the slot, so 15 triggers in a row fill a column from top to bottom. At
    // height 480 the rows are 33 pixels apart, from 16 to 478.
    s->beads[i] = {s->centre_x - 32, h / 30 + (i % 15) * ((h + 16) / 15), 1 + crand() % 5};
    f.bead_next = (i + 1) % 240;
  }
  // Beads move left at 1 to 5 pixels per step on a 640-pixel frame, more on wider ones. A negative
  // x marks a free bead, which then stays put until its slot is reused.
  for (int32_t k = 0; k < steps; ++k)
    for (k42_bead& b : s->beads)
      if (b.x >= 0) b.x -= int32_t(int64_t(w) * b.speed / 640);
  // Each group of 15 slots forms one chain. Clearing prev for every group keeps one chain's last
  // bead from being joined to the next chain's first. The right half is the mirror image at w - 1
  // - x.
  for (int32_t g = 0; g < 16; ++g) {
    const k42_bead* prev = nullptr;
    for (int32_t i = 15 * g; i < 15 * g + 15; ++i) {
      const k42_bead& b = s->beads[i];
      if (b.x < 0) continue;
      if (prev) {
        dotted(frame, prev->x, prev->y + r, b.x, b.y - r, 2, pink);
        dotted(frame, w - 1 - prev->x, prev->y + r, w - 1 - b.x, b.y - r, 2, pink);
      }
      gfx_circle_aa(frame, b.x, b.y, r, pink, 255);
      gfx_circle_aa(frame, w - 1 - b.x, b.y, r, pink, 255);
      prev = &b;
    }
  }
  return 1;
}

int32_t k42_tree_ring(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t, int32_t) {
  k42_statics& f = k42_fx;
  if (on) {
    f.tree_radius = 0.0f;
    f.tree_speed = 8.0f;
    f.tree_ratio = 4.0f;
    f.tree_reverse = 1 - f.tree_reverse;
  }
  // The radius grows by 8 in the first step, then by 0.5 less each step down to 5. After six steps
  // it is 40.5, and it passes 400, where the instrument ends, at step 78.
  for (int32_t k = 0; k < steps; ++k) {
    if (f.tree_ratio > 2.0f) f.tree_ratio = float(double(f.tree_ratio) - 0.025);
    f.tree_radius += f.tree_speed;
    if (f.tree_speed > 5.0f) f.tree_speed -= 0.5f;
    f.tree_angle = float(f.tree_reverse == 0 ? double(f.tree_angle) + 0.005 : double(f.tree_angle) - 0.005);
  }
  const int32_t cx = s->centre_x, cy = s->centre_y;
  const int32_t big = k42_to_px(float(frame_height) * f.tree_radius / 480.0f);
  gfx_circle_aa(frame, cx, cy, big, lime, 255);
  // The white line starts at the centre. line_prev and line_cur are shared with k42_circle_tree,
  // which moves both as it recurses, so they must be set before the first call.
  s->line_prev = {cx, cy};
  // Before its first trigger the ring has no ratio: it is drawn without figures.
  if (f.tree_ratio > 0.0f) {
    const int32_t size = k42_to_px(float(big) / f.tree_ratio);
    // With this distance each figure touches the big circle from inside: for big 100 and ratio 4,
    // its radius is 25 and its centre lies 75 from the middle.
    const float r2 = float(big) - float(big) / f.tree_ratio;
    for (float u = 0.0f; double(u) < 6.283185306; u = float(double(u) + 2.094395102)) {
      const float th = u + f.tree_angle;
      k42_point p = k42_polar(cx, cy, th, r2);
      s->line_cur = p;
      k42_circle_tree(s, frame, p.x, p.y, size, lime, f.tree_angle, f.tree_ratio, 3, 5);
      line(frame, s->line_prev, s->line_cur, white);
      s->line_prev = s->line_cur;
    }
  }
  return 400.0f > f.tree_radius;
}

int32_t k42_ray_burst(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t, int32_t param2) {
  k42_statics& f = k42_fx;
  const int32_t w = frame_width, h = frame_height;
  const int32_t rb = 64 * h / 480, dc = std::max(1, 500 * h / 480), tip = h / 120;
  const int32_t cx = s->centre_x, cy = s->centre_y;
  // A trigger is ignored until the last burst has nearly faded. The level falls by 4 per step from
  // 256, so a new burst is accepted after 57 steps, at level 28.
  if (on && f.ray_level < 32) {
    float a[8], b[8];
    for (int k = 0; k < 8; ++k) {
      a[k] = float((crand() % 256) * 0.001953125);
      b[k] = float(double(float(crand() % 128) / 3200.0f) - 0.02);
    }
    for (int j = 0; j < 32; ++j) {
      // The 32 rays are spread evenly over the circle. Curl repeats every 8 rays and its rate
      // every 4, so the bending pattern repeats each quarter turn. The spin changes direction from
      // burst to burst.
      k42_ray& ray = s->rays[j];
      ray.angle = float(j * 0.1963495408125);
      ray.spin = f.ray_bursts % 2 == 0 ? 0.005f : -0.005f;
      ray.curl = a[j % 8];
      ray.curl_rate = b[j % 4];
      ray.length = float(80 + crand() % 50);
    }
    f.ray_level = 256;
    f.ray_inner = float(h / 8);
    f.ray_bursts++;
  }
  if (steps > 0) {
    f.ray_level = int32_t(std::max<int64_t>(0, int64_t(f.ray_level) - 4 * int64_t(steps)));
    for (k42_ray& ray : s->rays)
      for (int32_t k = 0; k < steps; ++k) {
        ray.angle += ray.spin;
        ray.curl += ray.curl_rate;
      }
  }
  gfx_circle_aa_sparse(frame, cx, cy, k42_to_px(f.ray_inner), f.ray_level, white, 255);
  // Past this reach a splat lies off the frame: longer rays end there, so a
  // huge length parameter cannot stall the render.
  const float reach = float(w + h) + float(tip) + 2.0f;
  for (const k42_ray& ray : s->rays) {
    // Each ray is drawn only if the level beats a fresh random number from 0 to 254. At 256 all
    // rays show, at 64 about a quarter, so the burst flickers out.
    const int32_t r = crand() % 255;
    if (!(f.ray_level > r)) continue;
    const float dth = float(std::sin(double(ray.curl)) / dc);
    float ro = float(h) * (ray.length * float(param2) / 112.0f) / 480.0f + float(rb) + f.ray_inner;
    // Written as a negated comparison so that a NaN length is also replaced by the reach.
    if (!(ro <= reach)) ro = reach;
    float rho = f.ray_inner, phi = ray.angle;
    // Walks outwards in steps of 0.2 pixels and turns by dth each time, which bends the ray. Each
    // point shares an opacity of 127 among four neighbouring pixels by its fractions: fx 0.25 and
    // fy 0.5 give 47, 15, 47 and 15.
    while (ro > rho) {
      const float x = float(cx + std::sin(double(phi)) * rho), y = float(cy + std::cos(double(phi)) * rho);
      const int32_t ix = int32_t(x), iy = int32_t(y);
      const float fx = x - float(ix), fy = y - float(iy);
      put_pixel_alpha(frame, ix, iy, 0xFFFFFF, int32_t((1 - fy) * ((1 - fx) * 127)));
      put_pixel_alpha(frame, int32_t(x + 1), iy, 0xFFFFFF, int32_t((1 - fy) * (fx * 127)));
      put_pixel_alpha(frame, ix, int32_t(y + 1), 0xFFFFFF, int32_t(fy * ((1 - fx) * 127)));
      put_pixel_alpha(frame, int32_t(x + 1), int32_t(y + 1), 0xFFFFFF, int32_t(fy * (fx * 127)));
      rho = float(double(rho) + 0.2);
      phi += dth;
    }
    // The circle is placed beyond the ray's end by tip pixels and turned by 20 more steps of dth,
    // so it continues the curve. At height 480, tip is 4, exactly 20 steps of 0.2.
    k42_point p = k42_polar(cx, cy, double(phi + 20 * dth), double(rho) + tip);
    gfx_circle_aa(frame, p.x, p.y, tip, yellow, 255);
  }
  return f.ray_level == 0 ? 0 : 1;
}
