// The face callbacks of the star and figure scenes and the mesh walks they
// draw along. Every callback finds its state through face_fx_slot[slot] and
// draws with the slot's own polygon scratch, so slots never meet.
#include "sources/3d/figure_fills.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "draw/curves.h"
#include "draw/lines.h"
#include "draw/triangles.h"
#include "render3d/renderer.h"

face_fx_state* face_fx_slot[FX_SLOTS] = {};

namespace {

const uint8_t WHITE[3] = {255, 255, 255};
constexpr float FOCAL = 4096.0f;
// Coordinates are held inside this before they become integers: far outside
// any frame, and the clippers take it.
constexpr float COORD_LIMIT = 16777216.0f;

struct point3 {
  float x, y, z;
};

// Truncation toward zero of a value held to +-COORD_LIMIT; NaN gives 0.
int32_t to_int(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -COORD_LIMIT, COORD_LIMIT));
}

int32_t clamp_coord(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -int64_t(COORD_LIMIT), int64_t(COORD_LIMIT)));
}

face_fx_state* state_for(int slot) { return slot >= 0 && slot < FX_SLOTS ? face_fx_slot[slot] : nullptr; }

bool whole(const face3d* face) { return face && face->a && face->b && face->c && face->normal; }

point3 camera_of(const vertex3d* v) { return {v->tx, v->ty, v->tz}; }
point3 mid(point3 p, point3 q) { return {(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f}; }

// project_point's result held to +-PROJECT_LIMIT, not-a-number at the limit.
inline float screen_clamp(float v) {
  if (std::isnan(v)) return PROJECT_LIMIT;
  return std::clamp(v, -PROJECT_LIMIT, PROJECT_LIMIT);
}

// The screen position of a camera-space point at the fixed focal length;
// false for a point that is not finite. The curves sample hundreds of
// thousands of points a frame, so project_point's arithmetic is done here in
// line, operation for operation, giving its very values.
inline bool screen_of(point3 p, int32_t* sx, int32_t* sy) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  if (double(p.z) <= 0.0001) p.z = 0.00001f;
  float x = screen_clamp(float(frame_width >> 1) + (p.x * FOCAL) / p.z);
  float y = screen_clamp(float(frame_height >> 1) - (FOCAL * p.y) / p.z);
  if (!std::isfinite(x) || !std::isfinite(y)) return false;
  *sx = to_int(x);
  *sy = to_int(y);
  return true;
}

// bezier2 at one curve parameter t with its weights taken once: the curves
// are sampled at a handful of fixed parameters, and the products and sums
// below are bezier2's own, in its order, so the values are its values.
struct bezier_weights {
  double uu, tt;  // (1 - t)^2 and t^2, exact in double
  float w;        // 2 (1 - t) t in float, as bezier2 forms it
};

bezier_weights bezier_weights_of(float t) {
  float u = 1.0f - t;
  return {double(u) * double(u), double(t) * double(t), 2.0f * u * t};
}

inline float bezier_at(float a, float b, float c, const bezier_weights& k) {
  return float(k.uu * double(a) + k.tt * double(c) + double(k.w * b));
}

// A sampled curve point on the screen; ok is false for one not drawn.
struct screen_sample {
  int32_t x, y;
  bool ok;
};

// The curve through p[0], p[1], p[2] at weights k, put on the screen as
// screen_of puts it; with near_cut, points at a depth of 40 or less (or not
// a number) are not drawn. x and y ride two SSE2 lanes through the very
// operations bezier2 and project_point do on each (y's subtraction from the
// centre as the addition of its negation, which IEEE arithmetic makes the
// same), so each lane holds the scalar value.
inline screen_sample sample_of(const point3* p, const bezier_weights& k, bool near_cut) {
  screen_sample s{0, 0, false};
  const float z = bezier_at(p[0].z, p[1].z, p[2].z, k);
  if (near_cut && !(z > 40.0f)) return s;
  const __m128d a = _mm_cvtps_pd(_mm_setr_ps(p[0].x, p[0].y, 0.0f, 0.0f));
  const __m128d c = _mm_cvtps_pd(_mm_setr_ps(p[2].x, p[2].y, 0.0f, 0.0f));
  const __m128 wb = _mm_mul_ps(_mm_set1_ps(k.w), _mm_setr_ps(p[1].x, p[1].y, 0.0f, 0.0f));
  const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(k.uu), a), _mm_mul_pd(_mm_set1_pd(k.tt), c)),
                                 _mm_cvtps_pd(wb));
  const __m128 q = _mm_cvtpd_ps(sum);  // x, y, 0, 0
  // Finite exactly where v - v is 0.
  if ((_mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(q, q), _mm_setzero_ps())) & 3) != 3 || !std::isfinite(z)) return s;
  const float depth = double(z) <= 0.0001 ? 0.00001f : z;
  const __m128 moved = _mm_div_ps(_mm_mul_ps(q, _mm_set1_ps(FOCAL)), _mm_set1_ps(depth));
  const __m128 centre = _mm_setr_ps(float(frame_width >> 1), float(frame_height >> 1), 0.0f, 0.0f);
  const __m128 v = _mm_add_ps(centre, _mm_xor_ps(moved, _mm_setr_ps(0.0f, -0.0f, 0.0f, 0.0f)));
  // screen_clamp, then to_int (whose limit is the same): not-a-number at
  // the limit, the rest held within it and truncated.
  const __m128 limit = _mm_set1_ps(PROJECT_LIMIT);
  const __m128 nan = _mm_cmpunord_ps(v, v);
  const __m128 held = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-PROJECT_LIMIT)), limit);
  const __m128i xy = _mm_cvttps_epi32(_mm_or_ps(_mm_and_ps(nan, limit), _mm_andnot_ps(nan, held)));
  s.x = _mm_cvtsi128_si32(xy);
  s.y = _mm_cvtsi128_si32(_mm_srli_si128(xy, 4));
  s.ok = true;
  return s;
}

// The projection of two curve samples, each exactly as sample_of projects
// its own: their depths zs (lanes 0 and 1) and their x, y pairs share the
// four float lanes of the projection, its division and its clamp.
[[gnu::always_inline]] inline void project_pair(__m128 zs, __m128 xy0, __m128 xy1, bool near_cut, screen_sample* out) {
  const float z0 = _mm_cvtss_f32(zs), z1 = _mm_cvtss_f32(_mm_shuffle_ps(zs, zs, _MM_SHUFFLE(1, 1, 1, 1)));
  const __m128 xy = _mm_movelh_ps(xy0, xy1);  // x0, y0, x1, y1
  const int finite = _mm_movemask_ps(_mm_cmpeq_ps(_mm_sub_ps(xy, xy), _mm_setzero_ps()));
  const float d0 = double(z0) <= 0.0001 ? 0.00001f : z0, d1 = double(z1) <= 0.0001 ? 0.00001f : z1;
  const __m128 moved = _mm_div_ps(_mm_mul_ps(xy, _mm_set1_ps(FOCAL)), _mm_setr_ps(d0, d0, d1, d1));
  const float cx = float(frame_width >> 1), cy = float(frame_height >> 1);
  const __m128 v = _mm_add_ps(_mm_setr_ps(cx, cy, cx, cy), _mm_xor_ps(moved, _mm_setr_ps(0.0f, -0.0f, 0.0f, -0.0f)));
  const __m128 limit = _mm_set1_ps(PROJECT_LIMIT);
  const __m128 nan = _mm_cmpunord_ps(v, v);
  const __m128 held = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-PROJECT_LIMIT)), limit);
  alignas(16) int32_t c[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(c),
                  _mm_cvttps_epi32(_mm_or_ps(_mm_and_ps(nan, limit), _mm_andnot_ps(nan, held))));
  out[0] = {c[0], c[1], (!near_cut || z0 > 40.0f) && (finite & 3) == 3 && std::isfinite(z0)};
  out[1] = {c[2], c[3], (!near_cut || z1 > 40.0f) && (finite & 12) == 12 && std::isfinite(z1)};
}

// A curve's three points as its samples read them, the end points widened
// to double once rather than at every sample of the curve.
struct curve_points {
  __m128d a, c;  // x, y of the first and last points
  __m128 b;      // x, y of the control point
  double az, cz;
  float bz;
};

curve_points curve_points_of(const point3* p) {
  return {_mm_cvtps_pd(_mm_setr_ps(p[0].x, p[0].y, 0.0f, 0.0f)), _mm_cvtps_pd(_mm_setr_ps(p[2].x, p[2].y, 0.0f, 0.0f)),
          _mm_setr_ps(p[1].x, p[1].y, 0.0f, 0.0f), double(p[0].z), double(p[2].z), p[1].z};
}

// Two samples at once, each exactly as sample_of makes it (the same sums in
// the same order): the depths ride two double lanes, and the two x, y pairs
// two lanes each. Taken in line by the loops that sample a curve, which then
// keep the constants and the curve's points in registers across samples.
[[gnu::always_inline]] inline void sample_pair(const curve_points& p, const bezier_weights& k,
                                               const curve_points& q, const bezier_weights& l, bool near_cut,
                                               screen_sample* out) {
  const __m128d zsum = _mm_add_pd(
      _mm_add_pd(_mm_mul_pd(_mm_setr_pd(k.uu, l.uu), _mm_setr_pd(p.az, q.az)),
                 _mm_mul_pd(_mm_setr_pd(k.tt, l.tt), _mm_setr_pd(p.cz, q.cz))),
      _mm_cvtps_pd(_mm_mul_ps(_mm_setr_ps(k.w, l.w, 0.0f, 0.0f), _mm_setr_ps(p.bz, q.bz, 0.0f, 0.0f))));
  auto xy_of = [](const curve_points& c, const bezier_weights& w) {
    return _mm_cvtpd_ps(_mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(w.uu), c.a), _mm_mul_pd(_mm_set1_pd(w.tt), c.c)),
                                   _mm_cvtps_pd(_mm_mul_ps(_mm_set1_ps(w.w), c.b))));
  };
  project_pair(_mm_cvtpd_ps(zsum), xy_of(p, k), xy_of(q, l), near_cut, out);
}

// The weights at i / per for i below per, for the three sample counts the
// walks use (5, 10, 20), and at the outline's tenths.
struct curve_tables {
  bezier_weights per5[5], per10[10], per20[20], tenths[10];
  curve_tables() {
    for (int i = 0; i < 5; ++i) per5[i] = bezier_weights_of(static_cast<float>(i) / 5.0f);
    for (int i = 0; i < 10; ++i) per10[i] = bezier_weights_of(static_cast<float>(i) / 10.0f);
    for (int i = 0; i < 20; ++i) per20[i] = bezier_weights_of(static_cast<float>(i) / 20.0f);
    for (int i = 0; i < 10; ++i) tenths[i] = bezier_weights_of(static_cast<float>(i) * 0.1f);
  }
};
const curve_tables curve_weights;

// Lines between neighbouring drawn samples, each skipping its first point:
// each run of drawn samples is one polyline. Returns the pairs joined, lines
// of no length included (they draw nothing).
int32_t draw_samples(uint32_t* frame, const screen_sample* s, int32_t count, int32_t alpha) {
  constexpr int32_t RUN = 64;
  line_point run[RUN];
  int32_t joined = 0, n = 0;
  auto flush = [&] {
    if (n > 1) gfx_polyline_aa(frame, run, n, WHITE, alpha, 1), joined += n - 1;
  };
  for (int32_t i = 0; i < count; ++i) {
    if (!s[i].ok) {
      flush();
      n = 0;
      continue;
    }
    if (n == RUN) {  // a full run goes on from its last point
      flush();
      run[0] = run[RUN - 1];
      n = 1;
    }
    run[n++] = {s[i].x, s[i].y};
  }
  flush();
  return joined;
}

// The light of a face from one normal component: 255 facing, 0 edge-on.
int32_t light_of(float component) {
  int32_t a = std::min(255, std::abs(to_int(255.0f * component)));
  return ((255 - a) * 255) >> 8;
}

// The normal's camera depth gives the outline's opacity; -1 skips the face.
int32_t outline_alpha(const vertex3d* normal) {
  float v = 255.0f * (1.0f - normal->tz);
  if (!std::isfinite(v) || v < 0.0f) return -1;
  return to_int(v) & 255;
}

// Three quadratic arcs through the edge midpoints, the corners their control
// points, sampled at 30 steps and joined by lines.
void curve_outline(uint32_t* frame, point3 a, point3 b, point3 c, int32_t alpha) {
  const point3 mab = mid(a, b), mbc = mid(b, c), mca = mid(c, a);
  const point3 arcs[3][3] = {{mbc, c, mca}, {mca, a, mab}, {mab, b, mbc}};
  // Every sample first, then the lines: the samples' long chains of
  // arithmetic overlap when no drawing stands between them.
  // Each arc's points are widened once for its ten samples.
  screen_sample samples[30];
  for (int arc = 0; arc < 3; ++arc) {
    const curve_points points = curve_points_of(arcs[arc]);
    for (int i = 0; i < 10; i += 2)
      sample_pair(points, curve_weights.tenths[i], points, curve_weights.tenths[i + 1], false, samples + 10 * arc + i);
  }
  draw_samples(frame, samples, 30, alpha);
}

int32_t face_time(const face_fx_state* fx, int32_t index) {
  if (!fx->face_times || index < 0 || index >= fx->face_time_count) return 0;
  return fx->face_times[index];
}

// Life units since a face was stamped at t0 (C remainder, as the stamps may
// be negative engine times).
float life_of(const face_fx_state* fx, int32_t t0) {
  return static_cast<float>(int64_t(engine_now) - t0) / static_cast<float>(fx->life_base - 3 * (t0 % 7));
}

const int32_t* walk_of(const face_fx_state* fx, int slot, const face3d* face, int k) {
  const object3d* object = fx->objects[slot];
  if (!object || !fx->walks[slot] || face->index < 0 || face->index >= object->face_num) return nullptr;
  return fx->walks[slot] + size_t(face->index) * WALKS_PER_FACE + size_t(k) * WALK_LENGTH;
}

void draw_walk(uint32_t* frame, const face_fx_state* fx, int slot, const face3d* face, int k, int32_t count,
               int32_t level, float w) {
  if (const int32_t* walk = walk_of(fx, slot, face, k)) walk_curve_draw(frame, fx->objects[slot], walk, count, level, w);
}

bool in_window(const face_fx_state* fx, int32_t index) {
  return int64_t(index) >= fx->window_start && int64_t(index) <= int64_t(fx->window_start) + fx->window_len;
}

fx_corner corner_of(const vertex3d* v, int32_t shade) {
  return {static_cast<float>(v->sx), static_cast<float>(v->sy), shade};
}

// The model-space normal turned by the engine clock (band light and lit walks).
void turning_normal(const vertex3d* n, float* rx, float* ry, float* rz) {
  float t = static_cast<float>(engine_now);
  rotate_point3(rx, ry, rz, n->x, n->y, n->z, t / 400.0f, t / 555.0f, t / 333.0f);
}

void band_fill(uint32_t* frame, int slot, face3d* face, bool pulse) {
  face_fx_state* fx = state_for(slot);
  if (!fx || !whole(face) || !(face->normal->tz >= 0.0f)) return;
  float rx, ry, rz;
  turning_normal(face->normal, &rx, &ry, &rz);
  int32_t light = light_of(rz);
  uint8_t rgb[3];
  rgb[0] = rgb[1] = rgb[2] = static_cast<uint8_t>((255 * light) >> 8);
  if (pulse) {
    double angle = 6.283185306 * static_cast<double>(engine_now % 4000) / 4000.0;
    int32_t p = to_int(static_cast<float>(127.0 + 127.0 * std::sin(angle))) & 255;
    rgb[1] = rgb[2] = static_cast<uint8_t>((p * light) >> 8);
  }
  const vertex3d *a = face->a, *b = face->b, *c = face->c;
  int32_t sa = std::max(0, to_int(255.0f - 5.0f * std::fabs(a->tx - fx->osc)));
  int32_t sb = std::min(255, to_int(5.0f * std::fabs(b->tx - fx->osc)));
  int32_t sc = std::max(0, to_int(255.0f - 5.0f * std::fabs(c->ty - fx->osc)));
  tri_split_fill(frame, slot, corner_of(a, sa), corner_of(b, sb), corner_of(c, sc), (sa + sc) / 2, rgb, 8);
}

void shard_fill(uint32_t* frame, int slot, face3d* face, bool front_only) {
  face_fx_state* fx = state_for(slot);
  if (!fx || !whole(face)) return;
  vertex3d* n = face->normal;
  if (front_only && !(n->tz >= 0.0f)) return;
  // The normal turned outward, to the side the face lies on.
  if (face->a->tx < 0.0f && n->tx > 0.0f) n->tx = -n->tx;
  if (face->a->tx > 0.0f) n->tx = std::fabs(n->tx);
  if (face->a->ty < 0.0f && n->ty > 0.0f) n->ty = -n->ty;
  if (face->a->ty > 0.0f) n->ty = std::fabs(n->ty);
  point3 a = camera_of(face->a), b = camera_of(face->b), c = camera_of(face->c);
  int32_t t0 = face_time(fx, face->index);
  if (t0 != 0) {
    float e = life_of(fx, t0);
    if (!(e <= 50.0f)) return;
    point3* corners[3] = {&a, &b, &c};
    for (point3* p : corners) p->x += e * n->tx, p->y += e * n->ty, p->z += e * n->tz;
    if (fx->shrink) {
      float s = std::sin(e * 1.5707963265f / 50.0f);
      point3 g{(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f};
      for (point3* p : corners) p->x += (g.x - p->x) * s, p->y += (g.y - p->y) * s, p->z += (g.z - p->z) * s;
    }
  }
  int32_t alpha = outline_alpha(n);
  if (alpha >= 0) curve_outline(frame, a, b, c, alpha);
}

// Mean camera depth of the corners, and whether the front has reached it.
bool reached(const face_fx_state* fx, const face3d* face, float* mean) {
  *mean = (face->a->tz + face->b->tz + face->c->tz) / 3.0f;
  return *mean - 31.0f <= fx->depth_front;
}

void flat_fill(uint32_t* frame, int slot, face3d* face, const uint8_t* rgb);

// The position of a corner in the object's vertex array; -1 for a pointer
// outside it.
int32_t vertex_slot(const object3d* object, const vertex3d* v) {
  if (!v || v < object->vertices || v >= object->vertices + object->vertex_num) return -1;
  return static_cast<int32_t>(v - object->vertices);
}

// floor((minor << 16) / major) for 0 <= minor <= major, major > 0: a leaf's
// edges are a few pixels long, so short majors multiply by a rounded-up
// reciprocal of 2^40 / major instead of dividing. With n = minor << 16 <=
// major << 16, the reciprocal's excess adds less than n / 2^40 < 1 / major
// to the quotient while major < 4096, which cannot carry it past the next
// whole number; the product stays below 2^57.
constexpr uint32_t SHORT_MAJOR = 256;
struct edge_reciprocals {
  uint64_t of[SHORT_MAJOR];
  edge_reciprocals() {
    of[0] = 0;
    for (uint32_t d = 1; d < SHORT_MAJOR; ++d) of[d] = ((uint64_t(1) << 40) + d - 1) / d;
  }
};
const edge_reciprocals edge_steps;

inline int64_t edge_step(uint32_t minor, uint32_t major) {
  if (major < SHORT_MAJOR) return int64_t((uint64_t(minor << 16) * edge_steps.of[major]) >> 40);
  return minor < 0x10000 ? int64_t((minor << 16) / major) : int64_t((uint64_t(minor) << 16) / major);
}

// One edge of a leaf into its row tables, visited as the flat filler's scan
// visits it: the minor axis in 16.16 from the start + 0.5, both ends, and
// only rows top .. top + rows - 1 kept (the frame rows the leaf spans). An
// edge of a leaf whose corners all lie on the frame (nearly every leaf) has
// all its rows within the leaf's: clip is false and nothing is tested.
template <bool clip>
[[gnu::always_inline]] inline void leaf_edge(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t top,
                                             int32_t rows, int32_t* mins, int32_t* maxs) {
  const int32_t dx = x1 - x0, dy = y1 - y0;
  const uint32_t adx = uint32_t(dx < 0 ? -dx : dx), ady = uint32_t(dy < 0 ? -dy : dy);
  if (adx > ady) {
    int64_t step = edge_step(ady, adx);
    if (dy < 0) step = -step;
    const int32_t dir = dx < 0 ? -1 : 1;
    int64_t pos = int64_t(y0 - top) * 65536 + 32768;
    int32_t x = x0;
    for (uint32_t k = 0; k <= adx; k++, x += dir, pos += step) {
      const uint32_t r = uint32_t(int32_t(pos >> 16));
      if (clip && r >= uint32_t(rows)) continue;
      mins[r] = std::min(mins[r], x);
      maxs[r] = std::max(maxs[r], x);
    }
    return;
  }
  int64_t step = !ady ? 0 : edge_step(adx, ady);
  if (dx < 0) step = -step;
  int32_t first = 0, last = int32_t(ady), dir = dy >= 0 ? 1 : -1;
  if (clip) {
    const int32_t bottom = top + rows - 1;
    if (dy >= 0)
      first = std::max(0, top - y0), last = std::min(int32_t(ady), bottom - y0);
    else
      first = std::max(0, y0 - bottom), last = std::min(int32_t(ady), y0 - top);
    if (first > last) return;
  }
  int64_t pos = int64_t(x0) * 65536 + 32768 + first * step;
  int32_t r = y0 + dir * first - top;
  for (int32_t k = first; k <= last; k++, r += dir, pos += step) {
    const int32_t x = int32_t(pos >> 16);
    mins[r] = std::min(mins[r], x);
    maxs[r] = std::max(maxs[r], x);
  }
}

// A subdivided face makes a hundred leaves of a few pixels each: this draws
// a leaf with exactly the flat filler's pixels and colour, with its row
// tables on the stack (a thread's own tables for tall ones) and the spans
// written in line, under the cover mask when drawing nearest first. The flat
// filler's shared scan stage (triangle_scan) gives the same pixels, but its
// call a span made the late revealed head 10-20 % slower.
constexpr int32_t LEAF_ROWS = 64;

// Opaque faces drawn nearest first (draw_nearest_first): one bit a pixel,
// set where a face later in the far-first order has already drawn, so each
// pixel takes the colour the far-first order would leave on it last.
struct cover_mask {
  std::vector<uint64_t> bits;
  int64_t stride = 0;  // words a row
};
// The mask of the pass the calling thread is drawing; null draws plainly.
thread_local cover_mask* covering = nullptr;

inline uint64_t bit_run(int32_t lo, int32_t hi) { return (~uint64_t(0) >> (63 - hi)) & (~uint64_t(0) << lo); }

inline void fill_run(uint32_t* p, int32_t n, uint32_t colour) {
  if (n < 4) {
    for (int32_t i = 0; i < n; ++i) p[i] = colour;
    return;
  }
  const __m128i four = _mm_set1_epi32(int32_t(colour));
  for (int32_t i = 0; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i), four);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p + n - 4), four);
}

// row[left .. right] where no nearer face has drawn, marked as drawn now.
void covered_run(uint32_t* row, uint64_t* bits, int32_t left, int32_t right, uint32_t colour) {
  if ((left >> 6) == (right >> 6)) {
    // The usual run of a few pixels within one word of the mask.
    const int32_t base = left & ~63;
    const uint64_t run = bit_run(left - base, right - base);
    uint64_t& word = bits[left >> 6];
    uint64_t open = run & ~word;
    word |= run;
    if (open == run) {
      fill_run(row + left, right - left + 1, colour);
      return;
    }
    for (uint32_t* p = row + base; open; open &= open - 1) p[__builtin_ctzll(open)] = colour;
    return;
  }
  for (int32_t w = left >> 6; w <= right >> 6; ++w) {
    const int32_t base = w * 64, lo = std::max(left, base) - base, hi = std::min(right, base + 63) - base;
    const uint64_t run = bit_run(lo, hi);
    uint64_t open = run & ~bits[w];
    bits[w] |= run;
    uint32_t* p = row + base;
    if (open == run) {
      fill_run(p + lo, hi - lo + 1, colour);
      continue;
    }
    for (; open; open &= open - 1) p[__builtin_ctzll(open)] = colour;
  }
}

// Whether every pixel of columns x0..x1 of rows y0..y1 (inside the frame) is drawn.
bool all_covered(const cover_mask& m, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  const uint64_t* row = m.bits.data() + int64_t(y0) * m.stride;
  for (int32_t y = y0; y <= y1; ++y, row += m.stride)
    for (int32_t w = x0 >> 6; w <= x1 >> 6; ++w) {
      const int32_t base = w * 64;
      const uint64_t run = bit_run(std::max(x0, base) - base, std::min(x1, base + 63) - base);
      if ((row[w] & run) != run) return false;
    }
  return true;
}

// Whether a triangle with these corners, or any leaf of it, would change no
// pixel: wholly off the frame or behind nearer faces everywhere. A leaf's
// pixels lie within its corners' truncated bounds, and every corner of a
// leaf is a mean of the corners above it (or not a number, truncated to 0,
// which the bounds then hold), so the bounds of the whole triangle hold all
// of them.
bool hidden(const cover_mask& m, const int32_t (&x)[3], const int32_t (&y)[3]) {
  const int32_t x0 = std::max(0, std::min({x[0], x[1], x[2]})), x1 = std::min(frame_width - 1, std::max({x[0], x[1], x[2]}));
  const int32_t y0 = std::max(0, std::min({y[0], y[1], y[2]})), y1 = std::min(frame_height - 1, std::max({y[0], y[1], y[2]}));
  return x0 > x1 || y0 > y1 || all_covered(m, x0, y0, x1, y1);
}

void leaf_fill(uint32_t* frame, int slot, const int32_t (&x)[3], const int32_t (&y)[3], const uint8_t* rgb) {
  const int32_t fw = frame_width, fh = frame_height;
  if (slot < 0 || slot >= FILL_SLOTS || fw <= 0 || fh <= 0) return;
  const int64_t w2 = 2 * int64_t(fw), h2 = 2 * int64_t(fh);
  for (int k = 0; k < 3; ++k)
    if (x[k] < -w2 || x[k] >= w2 || y[k] < -h2 || y[k] >= h2) return;
  const int32_t top = std::max(0, std::min({y[0], y[1], y[2]}));
  const int32_t bottom = std::min(fh - 1, std::max({y[0], y[1], y[2]}));
  if (top > bottom) return;
  const int32_t rows = bottom - top + 1;
  int32_t stack_mins[LEAF_ROWS], stack_maxs[LEAF_ROWS];
  int32_t *mins = stack_mins, *maxs = stack_maxs;
  if (rows > LEAF_ROWS) {
    thread_local std::vector<int32_t> tall_mins, tall_maxs;
    if (tall_mins.size() < size_t(rows)) tall_mins.resize(size_t(rows)), tall_maxs.resize(size_t(rows));
    mins = tall_mins.data(), maxs = tall_maxs.data();
  }
  for (int32_t r = 0; r < rows; ++r) mins[r] = INT32_MAX, maxs[r] = INT32_MIN;
  const bool on_frame = std::min({x[0], x[1], x[2]}) >= 0 && std::max({x[0], x[1], x[2]}) < fw &&
                        std::min({y[0], y[1], y[2]}) >= 0 && std::max({y[0], y[1], y[2]}) < fh;
  if (on_frame) {
    leaf_edge<false>(x[0], y[0], x[1], y[1], top, rows, mins, maxs);
    leaf_edge<false>(x[0], y[0], x[2], y[2], top, rows, mins, maxs);
    leaf_edge<false>(x[1], y[1], x[2], y[2], top, rows, mins, maxs);
  } else {
    leaf_edge<true>(x[0], y[0], x[1], y[1], top, rows, mins, maxs);
    leaf_edge<true>(x[0], y[0], x[2], y[2], top, rows, mins, maxs);
    leaf_edge<true>(x[1], y[1], x[2], y[2], top, rows, mins, maxs);
  }
  const uint32_t colour = (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
  uint32_t* row = frame + int64_t(top) * fw;
  cover_mask* const mask = covering;
  for (int32_t r = 0; r < rows; ++r, row += fw) {
    const int32_t left = std::max(mins[r], 0), right = std::min(maxs[r], fw - 1);
    if (left > right) continue;  // an empty row or one wholly off the frame
    if (mask)
      covered_run(row, mask->bits.data() + int64_t(top + r) * mask->stride, left, right, colour);
    else
      fill_run(row + left, right - left + 1, colour);
  }
}

// The pixels a four-bit pattern picks, lowest first, the last repeated to
// four entries.
struct open_lanes {
  uint8_t at[16][4];
  open_lanes() {
    for (int m = 1; m < 16; ++m) {
      int n = 0;
      for (int k = 0; k < 4; ++k)
        if (m & (1 << k)) at[m][n++] = uint8_t(k);
      for (; n < 4; ++n) at[m][n] = at[m][n - 1];
    }
    for (uint8_t& k : at[0]) k = 0;
  }
};
const open_lanes open_pixels;

// p[k] = colour where bit k of lanes (not zero) is set, k < 4: four stores
// and no loads. A sixteen-byte read of the pixels would wait on the narrow
// stores the neighbouring leaf has just made to them.
inline void open_quad(uint32_t* p, uint32_t lanes, uint32_t colour) {
  const uint8_t* at = open_pixels.at[lanes];
  p[at[0]] = colour;
  p[at[1]] = colour;
  p[at[2]] = colour;
  p[at[3]] = colour;
}

// p[0 .. n - 1] = colour for n of 1 to 4, with no branch on n: the four
// stores land on 0, n - 1 and the two middle pixels.
inline void short_run(uint32_t* p, int32_t n, uint32_t colour) {
  p[0] = colour;
  p[n - 1] = colour;
  p[(n - 1) >> 1] = colour;
  p[n >> 1] = colour;
}

// A leaf whose corners all lie on the frame, of colour: the flat filler's
// pixels as leaf_fill draws them, without the clipping such a leaf never
// needs (every row from its top corner to its bottom one holds a point of
// the edge joining them, all within the frame). Runs of up to four pixels
// are written without a loop; under the cover mask, those within one word
// of it take one test of the word, and a partly covered one four stores.
void leaf_fill_inside(uint32_t* frame, int32_t fw, const int32_t (&x)[3], const int32_t (&y)[3], uint32_t colour,
                      cover_mask* mask) {
  const int32_t top = std::min({y[0], y[1], y[2]}), rows = std::max({y[0], y[1], y[2]}) - top + 1;
  if (rows > LEAF_ROWS) {
    const uint8_t rgb[3] = {uint8_t(colour >> 16), uint8_t(colour >> 8), uint8_t(colour)};
    leaf_fill(frame, 0, x, y, rgb);
    return;
  }
  alignas(16) int32_t mins[LEAF_ROWS + 3], maxs[LEAF_ROWS + 3];
  const __m128i none_min = _mm_set1_epi32(INT32_MAX), none_max = _mm_set1_epi32(INT32_MIN);
  for (int32_t r = 0; r < rows; r += 4) {
    _mm_store_si128(reinterpret_cast<__m128i*>(mins + r), none_min);
    _mm_store_si128(reinterpret_cast<__m128i*>(maxs + r), none_max);
  }
  leaf_edge<false>(x[0], y[0], x[1], y[1], top, rows, mins, maxs);
  leaf_edge<false>(x[0], y[0], x[2], y[2], top, rows, mins, maxs);
  leaf_edge<false>(x[1], y[1], x[2], y[2], top, rows, mins, maxs);
  uint32_t* row = frame + int64_t(top) * fw;
  if (!mask) {
    for (int32_t r = 0; r < rows; ++r, row += fw) {
      const int32_t left = mins[r], n = maxs[r] - left + 1;
      if (n <= 4)
        short_run(row + left, n, colour);
      else
        fill_run(row + left, n, colour);
    }
    return;
  }
  uint64_t* bits = mask->bits.data() + int64_t(top) * mask->stride;
  for (int32_t r = 0; r < rows; ++r, row += fw, bits += mask->stride) {
    const int32_t left = mins[r], right = maxs[r], at = left & 63;
    if (right - left < 4 && at <= 60) {
      uint64_t& word = bits[left >> 6];
      const uint64_t run = ((uint64_t(2) << (right - left)) - 1) << at;
      const uint64_t open = run & ~word;
      word |= run;
      if (open == run)
        short_run(row + left, right - left + 1, colour);
      else if (open) {
        open_quad(row + left, uint32_t(open >> at), colour);
      }
      continue;
    }
    covered_run(row, bits, left, right, colour);
  }
}

// A whole face filled flat: the flat filler's pixels, drawn as a leaf is. The
// ring scenes fill some twelve thousand faces a frame, nearly all wholly on
// it, so those skip the clipping as a split face's leaves do.
void flat_fill(uint32_t* frame, int slot, face3d* face, const uint8_t* rgb) {
  const int32_t x[3] = {face->a->sx, face->b->sx, face->c->sx}, y[3] = {face->a->sy, face->b->sy, face->c->sy};
  const int32_t fw = frame_width, fh = frame_height;
  const bool inside = slot >= 0 && slot < FILL_SLOTS && fw >= 4 && std::min({x[0], x[1], x[2]}) >= 0 &&
                      std::max({x[0], x[1], x[2]}) < fw && std::min({y[0], y[1], y[2]}) >= 0 &&
                      std::max({y[0], y[1], y[2]}) < fh;
  if (!inside) {
    leaf_fill(frame, slot, x, y, rgb);
    return;
  }
  const uint32_t colour = (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
  leaf_fill_inside(frame, fw, x, y, colour, covering);
}

// The faces a nearest-first pass holds, far first, on the drawing thread.
thread_local std::vector<face3d*> held_faces;

void hold_face(uint32_t*, int, face3d* face) { held_faces.push_back(face); }

}  // namespace

namespace {

// One level of a split face's triangles, corner by corner: a, b, c's x, y
// and shade.
constexpr int32_t MAX_LEAVES = 128;
struct split_level {
  alignas(16) float x[3][MAX_LEAVES];
  alignas(16) float y[3][MAX_LEAVES];
  alignas(16) int32_t shade[3][MAX_LEAVES];
};

// Splits the count triangles of from into twice as many in to, triangle i
// becoming its two halves 2i and 2i + 1 at a depth n with n % 3 == t (edge
// a-b split at 0, a-c at 1, b-c at 2): every triangle of a level splits the same edge, p-q, so
// four triangles split at once, each lane the scalar sum and halving (and
// the shade's C division by two).
template <int t>
void split_level_of(const split_level& from, int32_t count, split_level& to) {
  constexpr int p = t == 0 ? 0 : t == 1 ? 0 : 1, q = t == 0 ? 1 : 2;
  // The halves' corners from a, b, c (0, 1, 2) or the midpoint (3).
  constexpr int8_t halves[3][2][3] = {{{0, 3, 2}, {3, 1, 2}}, {{0, 1, 3}, {3, 1, 2}}, {{0, 1, 3}, {0, 3, 2}}};
  if (count < 4) {
    for (int32_t i = 0; i < count; ++i) {
      const float mx = (from.x[p][i] + from.x[q][i]) * 0.5f, my = (from.y[p][i] + from.y[q][i]) * 0.5f;
      const int32_t ms = (from.shade[p][i] + from.shade[q][i]) / 2;
      for (int h = 0; h < 2; ++h)
        for (int k = 0; k < 3; ++k) {
          const int f = halves[t][h][k];
          to.x[k][2 * i + h] = f == 3 ? mx : from.x[f][i];
          to.y[k][2 * i + h] = f == 3 ? my : from.y[f][i];
          to.shade[k][2 * i + h] = f == 3 ? ms : from.shade[f][i];
        }
    }
    return;
  }
  const __m128 half = _mm_set1_ps(0.5f);
  for (int32_t i = 0; i < count; i += 4) {
    __m128 x[4], y[4];
    __m128i sh[4];
    for (int k = 0; k < 3; ++k) {
      x[k] = _mm_load_ps(&from.x[k][i]);
      y[k] = _mm_load_ps(&from.y[k][i]);
      sh[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(&from.shade[k][i]));
    }
    x[3] = _mm_mul_ps(_mm_add_ps(x[p], x[q]), half);
    y[3] = _mm_mul_ps(_mm_add_ps(y[p], y[q]), half);
    const __m128i sum = _mm_add_epi32(sh[p], sh[q]);
    sh[3] = _mm_srai_epi32(_mm_add_epi32(sum, _mm_srli_epi32(sum, 31)), 1);
    for (int k = 0; k < 3; ++k) {
      const int f0 = halves[t][0][k], f1 = halves[t][1][k];
      _mm_store_ps(&to.x[k][2 * i], _mm_unpacklo_ps(x[f0], x[f1]));
      _mm_store_ps(&to.x[k][2 * i + 4], _mm_unpackhi_ps(x[f0], x[f1]));
      _mm_store_ps(&to.y[k][2 * i], _mm_unpacklo_ps(y[f0], y[f1]));
      _mm_store_ps(&to.y[k][2 * i + 4], _mm_unpackhi_ps(y[f0], y[f1]));
      _mm_store_si128(reinterpret_cast<__m128i*>(&to.shade[k][2 * i]), _mm_unpacklo_epi32(sh[f0], sh[f1]));
      _mm_store_si128(reinterpret_cast<__m128i*>(&to.shade[k][2 * i + 4]), _mm_unpackhi_epi32(sh[f0], sh[f1]));
    }
  }
}

}  // namespace

// The recursion's leaves, made a level at a time instead of a call a
// triangle: the same corners (each midpoint the same sum and halving), the
// same cover checks (the first two levels) and the leaves drawn in the
// recursion's order, or nearest first in reverse.
int32_t tri_split_fill(uint32_t* frame, int slot, fx_corner a, fx_corner b, fx_corner c, int32_t m_shade,
                       const uint8_t* rgb, int32_t max_depth) {
  const fx_corner m{(a.x + c.x) * 0.5f, (a.y + c.y) * 0.5f, m_shade};
  // The leaves lie at depth 1 .. 7: a triangle at depth d is a leaf when
  // d + 1 reaches 8 or max_depth.
  const int32_t leaf_depth = std::clamp(max_depth - 1, 1, 7);
  thread_local split_level levels[2];
  split_level* level = &levels[0];
  const fx_corner first[2][3] = {{a, b, m}, {m, b, c}};
  for (int h = 0; h < 2; ++h)
    for (int k = 0; k < 3; ++k)
      level->x[k][h] = first[h][k].x, level->y[k][h] = first[h][k].y, level->shade[k][h] = first[h][k].shade;
  cover_mask* const mask = covering;
  // Triangles at depth 1 and 2 wholly hidden by nearer faces: their leaves
  // are left out.
  bool hidden_at[3][4] = {};
  auto corners_of = [](const split_level& l, int32_t i, int32_t (&x)[3], int32_t (&y)[3]) {
    for (int k = 0; k < 3; ++k) x[k] = to_int(l.x[k][i]), y[k] = to_int(l.y[k][i]);
  };
  int32_t count = 2;
  for (int32_t depth = 1;; ++depth) {
    if (mask && depth <= 2)
      for (int32_t i = 0; i < count; ++i) {
        if (depth == 2 && hidden_at[1][i >> 1]) continue;
        int32_t x[3], y[3];
        corners_of(*level, i, x, y);
        hidden_at[depth][i] = hidden(*mask, x, y);
      }
    if (depth == leaf_depth) break;
    split_level* next = level == &levels[0] ? &levels[1] : &levels[0];
    switch ((depth + 1) % 3) {
      case 0: split_level_of<0>(*level, count, *next); break;
      case 1: split_level_of<1>(*level, count, *next); break;
      default: split_level_of<2>(*level, count, *next); break;
    }
    level = next, count *= 2;
  }
  // Every leaf corner is a mean of the face's corners, so it lies within
  // their bounds, as its truncation does within theirs: with the face on the
  // frame, so is every leaf.
  const int32_t fw = frame_width, fh = frame_height;
  auto on = [](float v, int32_t size) { return v >= 0.0f && v < float(size); };
  const bool inside = slot >= 0 && slot < FILL_SLOTS && fw >= 4 && on(a.x, fw) && on(b.x, fw) && on(c.x, fw) &&
                      on(a.y, fh) && on(b.y, fh) && on(c.y, fh);
  int32_t drawn = 0;
  for (int32_t k = 0; k < count; ++k) {
    const int32_t i = mask ? count - 1 - k : k;
    if (mask && (hidden_at[1][i >> (leaf_depth - 1)] || (leaf_depth >= 2 && hidden_at[2][i >> (leaf_depth - 2)])))
      continue;
    int32_t x[3], y[3];
    corners_of(*level, i, x, y);
    const int32_t shade = level->shade[0][i];
    // The colour is packed straight from the products: bytes stored one by
    // one and read back as a word stall the leaf on every face.
    const uint32_t r = uint8_t((rgb[0] * shade) >> 8), g = uint8_t((rgb[1] * shade) >> 8),
                   b = uint8_t((rgb[2] * shade) >> 8);
    if (inside) {
      leaf_fill_inside(frame, fw, x, y, (r << 16) | (g << 8) | b, mask);
    } else {
      const uint8_t colour[3] = {uint8_t(r), uint8_t(g), uint8_t(b)};
      leaf_fill(frame, slot, x, y, colour);
    }
    ++drawn;
  }
  return drawn;
}

void draw_nearest_first(uint32_t* frame, int slot, object3d* object, fill_fn fn) {
  held_faces.clear();
  set_fill_fn(slot, hold_face);
  object3d_draw_sorted(frame, slot, object);
  set_fill_fn(slot, fn);
  const int32_t fw = frame_width, fh = frame_height;
  if (held_faces.empty() || fw <= 0 || fh <= 0) return;
  thread_local cover_mask mask;
  mask.stride = (int64_t(fw) + 63) >> 6;
  mask.bits.assign(size_t(mask.stride) * size_t(fh), 0);
  covering = &mask;
  for (size_t i = held_faces.size(); i-- > 0;) fn(frame, slot, held_faces[i]);
  covering = nullptr;
  held_faces.clear();
}

int32_t walk_curve_draw(uint32_t* frame, const object3d* object, const int32_t* walk, int32_t count, int32_t level,
                        float w) {
  if (!object || !object->vertices || !walk || count < 1) return 0;
  auto vertex = [object](int32_t i) -> const vertex3d* {
    return i >= 0 && i < object->vertex_num ? &object->vertices[i] : nullptr;
  };
  constexpr int MAX_POINTS = 64;
  point3 pts[MAX_POINTS];
  const vertex3d* first = vertex(walk[0]);
  if (!first) return 0;
  int n = 0;
  pts[n++] = camera_of(first);
  double depth_sum = first->tz;
  for (int32_t k = 1; k <= count - 2 && n + 2 <= MAX_POINTS; ++k) {
    const vertex3d* v = vertex(walk[k]);
    const vertex3d* next = vertex(walk[k + 1]);
    if (!v || v->outside || !next) break;
    pts[n] = camera_of(v);
    pts[n + 1] = mid(pts[n], camera_of(next));
    depth_sum += double(pts[n].z) + pts[n + 1].z;
    n += 2;
  }
  double average = depth_sum / (n + 1);
  // Later points are pushed further from the walk's start.
  float s = 1.0f;
  for (int i = 0; i < n; ++i) {
    pts[i].x = pts[0].x + (pts[i].x - pts[0].x) * s;
    pts[i].y = pts[0].y + (pts[i].y - pts[0].y) * s;
    pts[i].z = pts[0].z + (pts[i].z - pts[0].z) * s;
    s += 0.001f * w * static_cast<float>(i / 8) + 0.005f * w * static_cast<float>(i / 16);
  }
  int32_t segments = (n - 2) >> 1;
  if (segments <= 0) return 0;
  // Samples per unit of the curve parameter: finer for near walks.
  int32_t per = average < 1000.0 ? 20 : average < 5000.0 ? 10 : 5;
  const bezier_weights* weights = per == 20 ? curve_weights.per20 : per == 10 ? curve_weights.per10 : curve_weights.per5;
  // Every sample first, then the lines (as in the outline); at most 30
  // segments of 20 samples.
  screen_sample samples[(MAX_POINTS / 2) * 20];
  // Sample i lies on segment i / per at weight i % per; two at a time.
  const int32_t taken = segments * per;
  curve_points curves[MAX_POINTS / 2];
  for (int32_t c = 0; c < segments; ++c) curves[c] = curve_points_of(&pts[2 * c]);
  int32_t j = 0, k = 0;
  for (int32_t i = 0; i + 1 < taken; i += 2) {
    const curve_points& p = curves[j];
    const bezier_weights& first = weights[k];
    if (++k == per) k = 0, ++j;
    sample_pair(p, first, curves[j], weights[k], true, samples + i);
    if (++k == per) k = 0, ++j;
  }
  if (taken & 1) samples[taken - 1] = sample_of(&pts[2 * j], weights[k], true);
  return draw_samples(frame, samples, taken, level >> 1);
}

void fill_band_pulse(uint32_t* frame, int slot, face3d* face) { band_fill(frame, slot, face, true); }
void fill_band_grey(uint32_t* frame, int slot, face3d* face) { band_fill(frame, slot, face, false); }

void fill_curve_outline(uint32_t* frame, int slot, face3d* face) {
  if (!state_for(slot) || !whole(face)) return;
  int32_t alpha = outline_alpha(face->normal);
  if (alpha >= 0) curve_outline(frame, camera_of(face->a), camera_of(face->b), camera_of(face->c), alpha);
}

void fill_shard_outline(uint32_t* frame, int slot, face3d* face) { shard_fill(frame, slot, face, false); }
void fill_shard_outline_front(uint32_t* frame, int slot, face3d* face) { shard_fill(frame, slot, face, true); }

void fill_walks_window(uint32_t* frame, int slot, face3d* face) {
  face_fx_state* fx = state_for(slot);
  if (!fx || !whole(face) || !in_window(fx, face->index)) return;
  if (fx->face_times && face->index < fx->face_time_count && fx->face_times[face->index] == 0)
    fx->face_times[face->index] = engine_now;
  for (int k = 0; k < 3; ++k) draw_walk(frame, fx, slot, face, k, WALK_LENGTH, 255, fx->trails[slot]);
}

void fill_walks_band(uint32_t* frame, int slot, face3d* face) {
  face_fx_state* fx = state_for(slot);
  if (!fx || !whole(face) || !in_window(fx, face->index & 255)) return;
  int32_t level = std::max(0, to_int(255.0f - 7.0f * std::fabs(face->a->tx - fx->osc)));
  for (int k = 0; k < 3; ++k) draw_walk(frame, fx, slot, face, k, WALK_LENGTH, level, fx->trails[slot]);
}

void fill_walks_lit(uint32_t* frame, int slot, face3d* face) {
  face_fx_state* fx = state_for(slot);
  if (!fx || !whole(face) || !(face->normal->tz >= 0.0f)) return;
  float rx, ry, rz;
  turning_normal(face->normal, &rx, &ry, &rz);
  const int32_t levels[3] = {to_int(192.0f - 192.0f * rz), std::abs(to_int(192.0f * rx)),
                             std::abs(to_int(192.0f * ry))};
  float w = static_cast<float>(face->index) / 50.0f + fx->trails[slot];
  for (int k = 0; k < 3; ++k) draw_walk(frame, fx, slot, face, k, 16, levels[k], w);
}

void fill_walk_blink(uint32_t* frame, int slot, face3d* face) {
  face_fx_state* fx = state_for(slot);
  if (!fx || !whole(face) || (face->index & 15) != (engine_now >> 6) % 15) return;
  draw_walk(frame, fx, slot, face, 0, WALK_LENGTH, 96, fx->trails[slot]);
}

void fill_rays(uint32_t* frame, int slot, face3d* face) {
  face_fx_state* fx = state_for(slot);
  float mean;
  if (!fx || !whole(face) || face->index % 4 != 0 || !reached(fx, face, &mean)) return;
  int64_t cx = (int64_t(face->a->sx) + face->b->sx + face->c->sx) / 3;
  int64_t cy = (int64_t(face->a->sy) + face->b->sy + face->c->sy) / 3;
  int64_t len = int64_t(to_int(30.0f * fx->depth_front)) - std::abs(cy - (frame_height >> 1)) + 300;
  int32_t xe = clamp_coord(cx <= (frame_width >> 1) ? cx - len : cx + len);
  int32_t x = clamp_coord(cx), y = clamp_coord(cy), ye = clamp_coord(cy + 1), y2 = clamp_coord(cy + 2);
  gfx_line_aa(frame, x, y, xe, ye, WHITE, 255, 0);
  gfx_line_aa(frame, x, y2, xe, ye, WHITE, 255, 0);
}

void fill_depth_front(uint32_t* frame, int slot, face3d* face) {
  face_fx_state* fx = state_for(slot);
  float mean;
  if (!fx || !whole(face) || !reached(fx, face, &mean)) return;
  uint8_t grey = static_cast<uint8_t>((255 * light_of(face->normal->tx)) >> 8);
  float d = fx->depth_front - mean;
  int32_t levels = to_int(8.0f * std::min(d, 1.0f));
  if (levels > 1) {
    const uint8_t rgb[3] = {grey, grey, grey};
    tri_split_fill(frame, slot, corner_of(face->a, 32), corner_of(face->b, 128), corner_of(face->c, 255), 143, rgb,
                   levels);
    return;
  }
  uint8_t dark = static_cast<uint8_t>((grey & 0xF8) >> 3);
  const uint8_t rgb[3] = {dark, dark, dark};
  flat_fill(frame, slot, face, rgb);
}

void fill_flat_tinted(uint32_t* frame, int slot, face3d* face) {
  if (!state_for(slot) || !whole(face) || !(face->normal->tx <= 0.0f)) return;
  int32_t k = 255 * light_of(face->normal->tx);
  const uint8_t rgb[3] = {static_cast<uint8_t>(k >> 8), static_cast<uint8_t>(k >> 7), static_cast<uint8_t>(k >> 6)};
  flat_fill(frame, slot, face, rgb);
}

void fill_black(uint32_t* frame, int slot, face3d* face) {
  static const uint8_t black[3] = {0, 0, 0};
  if (state_for(slot) && whole(face)) flat_fill(frame, slot, face, black);
}

void fill_needles(uint32_t* frame, int slot, face3d* face) {
  face_fx_state* fx = state_for(slot);
  if (!fx || !whole(face) || !(face->normal->tz >= 0.0f) || (face->index & 1)) return;
  int32_t t0 = face_time(fx, face->index);
  if (t0 == 0) return;
  float e = life_of(fx, t0);
  if (!(e <= 100.0f)) return;
  e /= static_cast<float>(((face->index >> 6) & 5) + 2);
  const vertex3d* n = face->normal;
  point3 g{(face->a->tx + face->b->tx + face->c->tx) / 3.0f, (face->a->ty + face->b->ty + face->c->ty) / 3.0f,
           (face->a->tz + face->b->tz + face->c->tz) / 3.0f};
  point3 tip{g.x - n->tx * e, g.y - n->ty * e, g.z - n->tz * e};
  point3 side1{0, 0, g.z}, side2{0, 0, g.z};
  // The arrow's two fixed angles, their sines and cosines taken once.
  static const rotation2 left = rotation2_of(0.03f), right = rotation2_of(-0.03f);
  rotate_point2_by(&side1.x, &side1.y, g.x, g.y, tip.x, tip.y, left);
  rotate_point2_by(&side2.x, &side2.y, g.x, g.y, tip.x, tip.y, right);
  int32_t tx, ty, x1, y1, x2, y2;
  if (!screen_of(tip, &tx, &ty) || !screen_of(side1, &x1, &y1) || !screen_of(side2, &x2, &y2)) return;
  int32_t alpha = to_int(2.0f * g.z) & 255;
  gfx_line_aa(frame, x1, y1, tx, ty, WHITE, alpha, 0);
  gfx_line_aa(frame, x2, y2, tx, ty, WHITE, alpha, 0);
}

namespace {

// The random walks over an object's faces; `first_previous` is the face the
// first step of every walk shies away from (-1 for none).
int32_t mesh_walks(const object3d* object, int32_t* out, int32_t face_stride, int32_t corner_stride, int32_t length,
                   int32_t first_previous) {
  if (!object || !out || !object->faces || !object->vertices || object->face_num <= 0 || object->vertex_num <= 0 ||
      face_stride < 1 || corner_stride < 1 || length < 1)
    return 0;
  const int32_t vn = object->vertex_num;
  // Each vertex's first eight faces in face order, found once instead of a
  // scan of every face at every step; the walks come out the same.
  constexpr int NEAR_FACES = 8;
  std::vector<int32_t> near(size_t(vn) * NEAR_FACES), near_count(size_t(vn), 0);
  for (int32_t f = 0; f < object->face_num; ++f) {
    const face3d& face = object->faces[f];
    int32_t corners[3] = {vertex_slot(object, face.a), vertex_slot(object, face.b), vertex_slot(object, face.c)};
    for (int k = 0; k < 3; ++k) {
      int32_t v = corners[k];
      // A face counts once even where the vertex stands at two corners.
      if (v < 0 || (k > 0 && v == corners[0]) || (k > 1 && v == corners[1])) continue;
      if (near_count[v] < NEAR_FACES) near[size_t(v) * NEAR_FACES + near_count[v]++] = f;
    }
  }
  int32_t walks = 0;
  for (int32_t f = 0; f < object->face_num; f += face_stride) {
    for (int32_t corner = 0; corner < 3; corner += corner_stride) {
      const face3d& start = object->faces[f];
      const vertex3d* v = corner == 0 ? start.a : corner == 1 ? start.b : start.c;
      int32_t* walk = out + size_t(walks++) * length;
      int32_t cur = vertex_slot(object, v);
      int32_t previous = first_previous;
      int32_t n = 0;
      walk[n++] = cur >= 0 ? object->vertices[cur].index : 0;
      while (n < length && cur >= 0 && near_count[cur] > 0) {
        const int32_t* faces = &near[size_t(cur) * NEAR_FACES];
        int32_t count = near_count[cur];
        int32_t pick = crand() % count;
        for (int tries = 0; tries < 7 && faces[pick] == previous; ++tries) pick = crand() % count;
        previous = faces[pick];
        const face3d& face = object->faces[previous];
        int32_t corners[3] = {vertex_slot(object, face.a), vertex_slot(object, face.b), vertex_slot(object, face.c)};
        // A face of one vertex has nowhere to go: the walk ends here.
        if (corners[0] == cur && corners[1] == cur && corners[2] == cur) break;
        int32_t next = cur;
        while (next == cur) next = corners[crand() % 3];
        cur = next;
        walk[n++] = cur >= 0 ? object->vertices[cur].index : 0;
      }
      // A walk that cannot go on repeats its last vertex to its end.
      for (int32_t last = walk[n - 1]; n < length; ++n) walk[n] = last;
    }
  }
  return walks;
}

}  // namespace

// The general walks compare their first step with the object's first face.
int32_t mesh_walks_strided(const object3d* object, int32_t* out, int32_t face_stride, int32_t corner_stride,
                           int32_t length) {
  return mesh_walks(object, out, face_stride, corner_stride, length, 0);
}

// The figures' walk tables start with no previous face.
void mesh_walks_build(int32_t* table, const object3d* object) {
  if (table && object) mesh_walks(object, table, 1, 1, WALK_LENGTH, -1);
}
