// The k42 routines shared by the effects and the defaults: the recursive
// circle figure, the spinning line web (instrument 12), the star rings
// (instrument 2) and the quad subdivision behind the snake's path.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/crand.h"
#include "core/frames.h"
#include "draw/circles.h"
#include "draw/lines.h"
#include "sources/text/k42_geometry.h"
#include "sources/text/k42_show.h"

namespace {

const uint8_t white[3] = {255, 255, 255};
const uint8_t amber[3] = {255, 192, 0};
const uint8_t blue[3] = {0, 104, 208};

void line(uint32_t* f, k42_point a, k42_point b, const uint8_t* c) { gfx_line_aa(f, a.x, a.y, b.x, b.y, c, 255, 0); }
void dotted(uint32_t* f, k42_point a, k42_point b, int32_t step, const uint8_t* c) {
  gfx_line_aa_alpha(f, a.x, a.y, b.x, b.y, step, c, 255, 0);
}

k42_point ring_point(const k42_ring& r, int k, int32_t cx, int32_t cy) {
  return {k42_to_px(float(cx) + r.x[k] * r.scale), k42_to_px(float(cy) + r.y[k] * r.scale)};
}

// Random thinning of the ring lines once more than six rings show.
bool ring_line_drawn(int32_t t) { return t == 3 || crand() % 8 > t - 3; }

}  // namespace

// Draws a circle and, inside it, smaller copies touching its edge, down to the given depth. The
// white line is one continuous stroke through line_prev and line_cur: only the innermost level
// moves it. On the way back up, both points already hold the last inner centre, so the outer
// levels add lines of no length. The caller must set line_prev first.
void k42_circle_tree(k42_state* s, uint32_t* frame, int32_t x, int32_t y, int32_t radius, const uint8_t* colour,
                     float angle, float ratio, int32_t branches, int32_t depth) {
  if (depth <= 0) return;
  gfx_circle_aa(frame, x, y, radius, colour, 255);
  // A ratio of 0, a negative one or a NaN stops here, before the divisions below.
  if (!(ratio > 0.0f) || branches < 1) return;
  const int32_t child = k42_to_px(float(radius) / ratio);
  const double d = float(radius) - float(radius) / ratio;
  const double step = 6.283185306 / branches;
  for (float a = 0.0f; double(a) < 6.283185306; a = float(double(a) + step)) {
    const double th = a + angle;
    const k42_point c = k42_polar(x, y, th, d);
    s->line_cur = c;
    k42_circle_tree(s, frame, c.x, c.y, child, colour, angle, ratio, branches, depth - 1);
    line(frame, s->line_prev, s->line_cur, white);
    s->line_prev = s->line_cur;
  }
}

int32_t k42_spin_web(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t, int32_t size) {
  k42_statics& f = k42_fx;
  const int32_t w = frame_width, h = frame_height;
  // The 64-bit product keeps a large size from overflowing. Size 30 at height 480 gives a spread
  // of 121, so coordinates from 0 to 120.
  int32_t spread = int32_t((4 * int64_t(size) + 1) * h / 480);
  // A spread of 0 would take a remainder by zero: it counts as 1.
  if (spread == 0) spread = 1;
  int32_t life;
  if (on) {
    for (k42_web_point& p : s->web_points) {
      p.x = crand() % spread;
      p.y = crand() % spread;
      p.z = crand() % spread;
    }
    life = 64;
  } else {
    life = std::clamp(f.web_life, 0, 64);
  }
  if (steps > 0) {
    // Each point turns at its own rate, from 0.005 to 0.08 radians per step, so the web keeps
    // changing shape as it spins.
    for (int j = 0; j < 16; ++j)
      for (int32_t k = 0; k < steps; ++k) s->web_points[j].angle += (j + 1) * 0.005;
    // Life drops by 2 per step, so a web lasts 32 steps from its trigger. It also scales the
    // figure, which shrinks into the centre.
    for (int32_t k = 0; k < steps; ++k)
      if (life != 0) life = std::max(0, life - 2);
  }
  const double scale = life / 64.0;
  for (k42_web_point& p : s->web_points) {
    // Turns the point about the z, x and y axes in succession, with the same angle for all three.
    // The stored x, y and z stay unchanged, so no rounding error builds up from frame to frame.
    const double sn = std::sin(p.angle), cs = std::cos(p.angle);
    const double x1 = p.x * cs - p.y * sn, y1 = p.x * sn + p.y * cs;
    const double y2 = y1 * cs - p.z * sn, z1 = p.z * cs + y1 * sn;
    const double x2 = x1 * cs + z1 * sn, z2 = z1 * cs - x1 * sn;
    p.rx = x2 * scale;
    p.ry = y2 * scale;
    p.rz = z2;
  }
  const int32_t cx = s->centre_x, cy = s->centre_y;
  auto plus = [&](int j) { return k42_point{k42_to_px(cx + s->web_points[j].rx), k42_to_px(cy + s->web_points[j].ry)}; };
  auto minus = [&](int j) {
    return k42_point{k42_to_px(cx - s->web_points[j].rx), k42_to_px(cy - s->web_points[j].ry)};
  };
  line(frame, {cx, cy}, plus(0), white);
  // The outer ends of the dotted lines start 2 * life pixels inside the frame and move out to its
  // edges as the web dies.
  const int32_t l2 = 2 * life;
  const k42_point corners[4] = {{l2, l2}, {w - l2 - 1, l2}, {l2, h - l2 - 1}, {w - l2 - 1, h - l2 - 1}};
  // Steps of 3 around 16 points reach every point, since 3 and 16 share no factor; the 27 rounds
  // then repeat some. The first four rounds also tie one corner each to the web.
  for (int n = 0; n <= 78; n += 3) {
    const int b = n % 16, a = (n + 4) % 16;
    line(frame, plus(b), plus(a), white);
    dotted(frame, minus(b), plus(a), 2, amber);
    line(frame, minus(b), minus(a), white);
    dotted(frame, plus(b), minus(a), 2, amber);
    if (n <= 9) dotted(frame, corners[n / 3], plus(b), 2, amber);
  }
  if (life < 32) {
    const k42_point centre{cx, cy};
    dotted(frame, {cx, l2}, centre, 2, amber);
    dotted(frame, {cx, h - l2 - 1}, centre, 2, amber);
    dotted(frame, {l2, cy}, centre, 2, amber);
    dotted(frame, {w - l2 - 1, cy}, centre, 2, amber);
  }
  f.web_life = life;
  return life == 0 ? 0 : 1;
}

int32_t k42_star_rings(k42_state* s, uint32_t* frame, int32_t on, int32_t steps, int32_t, int32_t) {
  k42_statics& f = k42_fx;
  const int32_t w = frame_width, h = frame_height, cx = s->centre_x, cy = s->centre_y;
  f.ring_next = ((f.ring_next % 16) + 16) % 16;
  // A trigger within 8 steps of the last new ring is dropped, which keeps the rings apart.
  if (on && f.ring_timer > 8) {
    const int32_t i = f.ring_next;
    k42_ring& r = s->rings[i];
    for (int k = 0; k < 16; ++k) {
      // Points are 22.5 degrees apart, with radii alternating between 10 and 15. Subtracting i
      // shifts the numbering by one point per ring, and the same parity in the radius keeps long
      // points at the same angles, apart from the slow drift of ring_phase.
      const double th = (k - i) * 0.392699081625 + double(f.ring_phase);
      const double rad = ((i + k) & 1) ? 15.0 : 10.0;
      r.x[k] = float(std::sin(th) * rad);
      r.y[k] = float(std::cos(th) * rad);
    }
    r.active = 1;
    r.scale = 1.0f;
    r.speed = 0.15f;
    f.ring_next = (i + 1) % 16;
    f.ring_phase = float(double(f.ring_phase) + 0.09817477040625);
    f.ring_timer = 0;
  }
  if (steps > 0) {
    f.ring_timer = int32_t(std::min<int64_t>(INT32_MAX, int64_t(f.ring_timer) + steps));
    for (k42_ring& r : s->rings)
      for (int32_t k = 0; k < steps; ++k) r.scale += float(h) * r.speed / 480.0f;
  }
  const float m = float(h * 256 / 480);
  int32_t n = 0;
  for (k42_ring& r : s->rings) {
    for (int k = 0; k < 16; ++k) {
      // One point further than m outside the frame is enough to retire the whole ring.
      const float x = float(cx) + r.x[k] * r.scale, y = float(cy) + r.y[k] * r.scale;
      if (!(x >= -m && x < float(w) + m && y >= -m && y < float(h) + m)) r.active = 0;
    }
    if (r.active) ++n;
  }
  // Up to six rings give t 3, which draws every line; 16 rings give 8, which keeps only about a
  // quarter of them, with wider dots.
  const int32_t t = std::max(3, (n + 1) / 2);
  const k42_ring* prev = nullptr;
  for (int i = 0; i < 16; ++i) {
    const int r_index = (f.ring_next + i) % 16;
    const k42_ring& r = s->rings[r_index];
    if (!r.active) continue;
    for (int k = 1; k <= 16; ++k)
      if (((r_index + k - 1) & 1) && ring_line_drawn(t))
        dotted(frame, ring_point(r, k - 1, cx, cy), ring_point(r, k % 16, cx, cy), t, blue);
    if (prev)
      for (int k = 0; k < 16; ++k)
        if (ring_line_drawn(t)) dotted(frame, ring_point(*prev, (k + 1) % 16, cx, cy), ring_point(r, k, cx, cy), t, blue);
    prev = &r;
  }
  return 1;
}

// Stores the midpoint, then descends into the upper left, lower right, upper right and lower left
// quarters. This order is the snake's route. With room in the table, depth 6 adds 1 + 4 + 16 + 64
// + 256 + 1024 = 1365 points.
void k42_quad_points(k42_state* s, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t depth) {
  const int32_t mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  if (depth <= 0) return;
  if (s->quad_count < 0 || s->quad_count >= K42_QUAD_TABLE) return;
  k42_quad_table[s->quad_count++] = {mx, my};
  k42_quad_points(s, x0, y0, mx, my, depth - 1);
  k42_quad_points(s, mx, my, x1, y1, depth - 1);
  k42_quad_points(s, mx, y0, x1, my, depth - 1);
  k42_quad_points(s, x0, my, mx, y1, depth - 1);
}
