#include "sources/media/aviplay/gpf_paint.h"

#include <cmath>
#include <climits>
#include <cstdlib>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/crand.h"
#include "core/frames.h"
#include "draw/circles.h"
#include "draw/lines.h"
#include "draw/triangles.h"

namespace {

constexpr double TWO_PI = 6.283185306;
constexpr double PI = 3.141592653;
constexpr float ANGLE_STEP = 0.031415926f;
constexpr float SAMPLE_STEP = 0.05f;

// The angles one arc sweep tries follow from the start-angle draw alone
// (rand() mod spread) once the start offset and the arc are fixed, so their
// sines and cosines are worked out once per draw value and kept by the
// thread for its later calls with the same settings: the player paints every
// frame with the same ones, and the sine and cosine were most of the cost.
// The values are the very ones the sweep would compute, so the strokes do
// not change.
//
// A circle that lies wholly inside the frame has, per draw value and
// radius, a ring: the pixel steps (dx, dy) of its sweep in order, each step
// only at its first appearance (a pixel that failed the test fails it again)
// so a sweep of 200 angles tests some 50 to 100 pixels. There the
// candidate's truncation equals cx + floor(r sin a); a step whose fraction
// lies so close to 1 that adding cx could round it up is kept as RISKY with
// its angle's index, and worked out in full.
struct sweep_angles {
  float start_offset = 0.0f;
  double arc = -1.0;
  int32_t spread = 0;
  int32_t stride = 0;             // room for angles per draw value
  std::vector<int32_t> counts;    // angles per draw value; UNKNOWN, or TOO_MANY
  std::vector<double> sin_cos;    // per draw value, stride pairs (sine, cosine)
  int32_t radius_min = 0, radii = 0;  // rings kept for these radii (0: none)
  std::vector<int32_t> ring_at;   // per draw value and radius: pool index, UNKNOWN
  std::vector<int32_t> ring_len;
  std::vector<int16_t> ring_pool; // (dx, dy) pairs
  std::vector<uint8_t> seen;      // scratch: steps met while a ring is built
};
constexpr int32_t UNKNOWN = -1, TOO_MANY = -2;
constexpr int16_t RISKY = INT16_MIN;
// Beyond this many angles (2 MB of table) the sweeps compute their angles
// themselves; the player's settings need about 74000.
constexpr int64_t TABLE_ANGLES_MAX = 1 << 17;
// Rings are kept for radii up to this size, and for up to this many draw
// value and radius pairs (the player's settings: 360 x 9).
constexpr int32_t RING_RADIUS_MAX = 64;
constexpr int64_t RINGS_MAX = 360 * 16;
// The fraction beyond which a step counts as RISKY (a frame coordinate is
// below 2^15, so adding it rounds by less than 2^-37). The packed test
// multiplies dy by the frame width as a 16-bit number.
constexpr double RISKY_FRACTION = 1.0 - 1.0 / (1 << 20);

struct painter {
  uint32_t* target;
  const uint32_t* source;
  int32_t W, H;
  int32_t radius_min, radius_max;
  float start_offset;
  double arc;
  int32_t spread;
  int32_t tolerance;
  sweep_angles* angles;  // null: every sweep computes its angles
  bool rings;            // the table keeps rings for this call's radii
};

inline void rgb_of(uint32_t px, uint8_t* rgb) {
  rgb[0] = static_cast<uint8_t>(px >> 16);
  rgb[1] = static_cast<uint8_t>(px >> 8);
  rgb[2] = static_cast<uint8_t>(px);
}

inline bool close_to(const uint8_t* a, const uint8_t* b, int32_t tol) {
  return std::abs(a[0] - b[0]) <= tol && std::abs(a[1] - b[1]) <= tol && std::abs(a[2] - b[2]) <= tol;
}

// The first angle of a sweep for a draw value.
inline float sweep_start(const painter& g, int32_t draw) {
  return static_cast<float>(g.start_offset + draw * TWO_PI / 360.0);
}

// The thread's table for this call's settings (emptied when they changed);
// null when the settings are beyond its size.
sweep_angles* angles_for(const painter& g) {
  thread_local sweep_angles table;
  if (!(g.arc < TABLE_ANGLES_MAX * 0.03)) return nullptr;
  const int32_t stride = g.arc > 0.0 ? static_cast<int32_t>(g.arc / ANGLE_STEP) + 4 : 1;
  if (static_cast<int64_t>(g.spread) * stride > TABLE_ANGLES_MAX) return nullptr;
  if (table.start_offset != g.start_offset || table.arc != g.arc || table.spread != g.spread) {
    table.start_offset = g.start_offset;
    table.arc = g.arc;
    table.spread = g.spread;
    table.stride = stride;
    table.counts.assign(static_cast<size_t>(g.spread), UNKNOWN);
    table.sin_cos.assign(static_cast<size_t>(g.spread) * table.stride * 2, 0.0);
    table.radii = 0;
  }
  const int64_t radii = static_cast<int64_t>(g.radius_max) - g.radius_min + 1;
  const bool rings = g.radius_min >= 0 && g.radius_max <= RING_RADIUS_MAX && radii >= 1 &&
                     radii * g.spread <= RINGS_MAX && g.W <= INT16_MAX && g.H <= INT16_MAX;
  if (rings && (table.radius_min != g.radius_min || table.radii != radii)) {
    table.radius_min = g.radius_min;
    table.radii = static_cast<int32_t>(radii);
    table.ring_at.assign(static_cast<size_t>(radii * g.spread), UNKNOWN);
    table.ring_len.assign(static_cast<size_t>(radii * g.spread), 0);
    table.ring_pool.clear();
  }
  return &table;
}

// The ring of a draw value's sweep at radius r (built on first use); its
// length is negative when it holds a RISKY step, else a multiple of 4.
const int16_t* ring_of(const painter& g, int32_t draw, int32_t r, const double* sc, int32_t n, int32_t* len) {
  sweep_angles& t = *g.angles;
  const size_t at = static_cast<size_t>(draw) * t.radii + (r - t.radius_min);
  if (t.ring_at[at] == UNKNOWN) {
    const int32_t side = 2 * r + 1;
    t.seen.assign(static_cast<size_t>(side) * side, 0);
    t.ring_at[at] = static_cast<int32_t>(t.ring_pool.size());
    const double rd = r;
    for (int32_t k = 0; k < n; ++k) {
      const double ex = rd * sc[2 * k], ey = rd * sc[2 * k + 1];
      const double fx = std::floor(ex), fy = std::floor(ey);
      if (ex - fx > RISKY_FRACTION || ey - fy > RISKY_FRACTION) {
        t.ring_pool.push_back(RISKY);
        t.ring_pool.push_back(static_cast<int16_t>(k));
        continue;
      }
      const int32_t dx = static_cast<int32_t>(fx), dy = static_cast<int32_t>(fy);
      uint8_t& met = t.seen[static_cast<size_t>(dy + r) * side + (dx + r)];
      if (met) continue;
      met = 1;
      t.ring_pool.push_back(static_cast<int16_t>(dx));
      t.ring_pool.push_back(static_cast<int16_t>(dy));
    }
    int32_t len = (static_cast<int32_t>(t.ring_pool.size()) - t.ring_at[at]) / 2;
    bool risky = false;
    for (int32_t i = 0; i < len; ++i) risky = risky || t.ring_pool[t.ring_at[at] + 2 * i] == RISKY;
    if (risky) {
      len = -len;
    } else {
      // Whole groups of four for the packed test: the last step again,
      // which cannot change what the sweep finds.
      for (; len % 4; ++len) {
        const int16_t dx = t.ring_pool[t.ring_pool.size() - 2], dy = t.ring_pool[t.ring_pool.size() - 1];
        t.ring_pool.push_back(dx);
        t.ring_pool.push_back(dy);
      }
    }
    t.ring_len[at] = len;
  }
  *len = t.ring_len[at];
  return t.ring_pool.data() + t.ring_at[at];
}

// The sines and cosines of a draw value's sweep, worked out on first use;
// false when the sweep has more angles than the table holds.
bool sweep_table(const painter& g, int32_t draw, const double** sin_cos, int32_t* n) {
  sweep_angles& t = *g.angles;
  int32_t& count = t.counts[static_cast<size_t>(draw)];
  double* out = t.sin_cos.data() + static_cast<size_t>(draw) * t.stride * 2;
  if (count == UNKNOWN) {
    const float a0 = sweep_start(g, draw);
    const float a1 = static_cast<float>(a0 + g.arc);
    count = 0;
    // An empty arc (a1 <= a0) keeps no angle.
    for (float a = a0; a1 > a0 && a < a1; a = static_cast<float>(a + ANGLE_STEP)) {
      if (count == t.stride) {
        count = TOO_MANY;
        break;
      }
      out[2 * count] = std::sin(static_cast<double>(a));
      out[2 * count + 1] = std::cos(static_cast<double>(a));
      ++count;
    }
  }
  if (count == TOO_MANY) return false;
  *sin_cos = out;
  *n = count;
  return true;
}

// The pixel test against the start colour: a byte b passes when
// b - (start - tol) lies in 0 .. 2 tol (as unsigned), the same as
// |b - start| <= tol; a negative tolerance passes nothing.
struct colour_window {
  int32_t r, g, b, span;
  bool none;
};
inline colour_window window_of(const uint8_t* start, int32_t tol) {
  if (tol > 255) tol = 255;
  return {start[0] - tol, start[1] - tol, start[2] - tol, 2 * tol, tol < 0};
}
inline bool in_window(const colour_window& w, uint32_t px) {
  return static_cast<uint32_t>(static_cast<int32_t>((px >> 16) & 0xFF) - w.r) <= static_cast<uint32_t>(w.span) &&
         static_cast<uint32_t>(static_cast<int32_t>((px >> 8) & 0xFF) - w.g) <= static_cast<uint32_t>(w.span) &&
         static_cast<uint32_t>(static_cast<int32_t>(px & 0xFF) - w.b) <= static_cast<uint32_t>(w.span);
}

// The first step of a ring (len a multiple of 4, no RISKY step) whose pixel
// passes, len when none does. Four steps at a time: their pixel offsets
// dx + dy W in one multiply-add, the four byte differences against the
// start colour in one saturating test.
int32_t ring_find(const painter& g, const colour_window& w, const uint32_t* centre, const int16_t* ring, int32_t len) {
#if defined(__SSE2__)
  const __m128i row = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(g.W) << 16 | 1u));
  const __m128i start = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint32_t>(w.r + w.span / 2) << 16 |
                                                             static_cast<uint32_t>(w.g + w.span / 2) << 8 |
                                                             static_cast<uint32_t>(w.b + w.span / 2)));
  const int32_t tol = w.span / 2;
  // The alpha byte always passes.
  const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(0xFF000000u | static_cast<uint32_t>(tol) * 0x010101u));
  const __m128i zero = _mm_setzero_si128();
  alignas(16) int32_t off[4];
  for (int32_t i = 0; i < len; i += 4) {
    _mm_store_si128(reinterpret_cast<__m128i*>(off),
                    _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ring + 2 * i)), row));
    const __m128i px = _mm_set_epi32(static_cast<int32_t>(centre[off[3]]), static_cast<int32_t>(centre[off[2]]),
                                     static_cast<int32_t>(centre[off[1]]), static_cast<int32_t>(centre[off[0]]));
    const __m128i diff = _mm_or_si128(_mm_subs_epu8(px, start), _mm_subs_epu8(start, px));
    const __m128i pass = _mm_cmpeq_epi32(_mm_subs_epu8(diff, limit), zero);
    const int mask = _mm_movemask_ps(_mm_castsi128_ps(pass));
    if (mask) return i + __builtin_ctz(static_cast<unsigned>(mask));
  }
  return len;
#else
  for (int32_t i = 0; i < len; ++i)
    if (in_window(w, centre[static_cast<int64_t>(ring[2 * i + 1]) * g.W + ring[2 * i]])) return i;
  return len;
#endif
}

// One radius from a table of sines and cosines: true with the found pixel,
// false when none passed or a candidate left the frame first.
bool sweep_radius(const painter& g, int32_t draw, int32_t cx, int32_t cy, int32_t r, const double* sc, int32_t n,
                  const colour_window& w, int32_t* px, int32_t* py) {
  const double rd = r;
  // A circle wholly inside the frame needs no bound test: every candidate
  // lies within |r| of the centre.
  const int64_t ar = r < 0 ? -static_cast<int64_t>(r) : r;
  if (cx - ar >= 0 && cy - ar >= 0 && cx + ar < g.W && cy + ar < g.H) {
    if (g.rings) {
      int32_t len = 0;
      const int16_t* ring = ring_of(g, draw, r, sc, n, &len);
      const uint32_t* centre = g.source + static_cast<int64_t>(cy) * g.W + cx;
      int32_t i = 0;
      if (len >= 0 && (i = ring_find(g, w, centre, ring, len)) < len) {
        *px = cx + ring[2 * i];
        *py = cy + ring[2 * i + 1];
        return true;
      }
      for (i = 0; i < -len; ++i) {
        int32_t dx = ring[2 * i], dy = ring[2 * i + 1];
        if (dx == RISKY) {
          const int32_t k = dy;
          dx = static_cast<int32_t>(cx + rd * sc[2 * k]) - cx;
          dy = static_cast<int32_t>(cy + rd * sc[2 * k + 1]) - cy;
        }
        if (in_window(w, centre[static_cast<int64_t>(dy) * g.W + dx])) {
          *px = cx + dx;
          *py = cy + dy;
          return true;
        }
      }
      return false;
    }
    for (int32_t k = 0; k < n; ++k) {
      const int32_t nx = static_cast<int32_t>(cx + rd * sc[2 * k]), ny = static_cast<int32_t>(cy + rd * sc[2 * k + 1]);
      if (in_window(w, g.source[static_cast<int64_t>(ny) * g.W + nx])) {
        *px = nx;
        *py = ny;
        return true;
      }
    }
    return false;
  }
  for (int32_t k = 0; k < n; ++k) {
    const int32_t nx = static_cast<int32_t>(cx + rd * sc[2 * k]), ny = static_cast<int32_t>(cy + rd * sc[2 * k + 1]);
    if (nx < 0 || ny < 0 || nx >= g.W || ny >= g.H) return false;
    if (in_window(w, g.source[static_cast<int64_t>(ny) * g.W + nx])) {
      *px = nx;
      *py = ny;
      return true;
    }
  }
  return false;
}

// Looks around (cx, cy) on arcs of growing radius for a pixel within the
// tolerance of the start colour; false when no radius gives one.
bool search(const painter& g, int32_t cx, int32_t cy, const uint8_t* start, int32_t* px, int32_t* py) {
  const colour_window w = window_of(start, g.tolerance);
  for (int32_t r = g.radius_min; r <= g.radius_max; ++r) {
    const int32_t draw = crand() % g.spread;
    const double* sc = nullptr;
    int32_t n = 0;
    if (g.angles && sweep_table(g, draw, &sc, &n)) {
      if (w.none || n == 0) continue;
      if (sweep_radius(g, draw, cx, cy, r, sc, n, w, px, py)) return true;
      continue;
    }
    const float a0 = sweep_start(g, draw);
    const float a1 = static_cast<float>(a0 + g.arc);
    if (a1 <= a0) continue;
    for (float a = a0; a < a1; a = static_cast<float>(a + ANGLE_STEP)) {
      const double s = std::sin(static_cast<double>(a)), c = std::cos(static_cast<double>(a));
      const int32_t nx = static_cast<int32_t>(cx + r * s), ny = static_cast<int32_t>(cy + r * c);
      if (nx < 0 || ny < 0 || nx >= g.W || ny >= g.H) break;
      uint8_t rgb[3];
      rgb_of(g.source[static_cast<int64_t>(ny) * g.W + nx], rgb);
      if (close_to(rgb, start, g.tolerance)) {
        *px = nx;
        *py = ny;
        return true;
      }
    }
  }
  return false;
}

// One colour test sample: similar samples pull the test colour towards them.
inline void sample(const painter& g, int32_t x, int32_t y, uint8_t* test, int32_t* similar) {
  uint8_t rgb[3];
  rgb_of(g.source[static_cast<int64_t>(y) * g.W + x], rgb);
  if (!close_to(rgb, test, g.tolerance)) return;
  for (int i = 0; i < 3; ++i) test[i] = static_cast<uint8_t>((test[i] + rgb[i]) >> 1);
  ++*similar;
}

// Samples of a line S..P at t = 0, 0.05, ... while t <= 1 (20 samples).
bool line_test(const painter& g, int32_t x0, int32_t y0, int32_t px, int32_t py, uint8_t* test) {
  int32_t samples = 0, similar = 0;
  for (float t = 0.0f; t <= 1.0f; t = t + SAMPLE_STEP) {
    const int32_t x = static_cast<int32_t>(x0 + t * (px - x0)), y = static_cast<int32_t>(y0 + t * (py - y0));
    sample(g, x, y, test, &similar);
    ++samples;
  }
  return similar >= samples * 75 / 100;
}

bool triangle_test(const painter& g, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                   uint8_t* test) {
  int32_t samples = 0, similar = 0;
  for (float u = 0.0f; u <= 1.0f; u = u + SAMPLE_STEP) {
    const float ax = x0 + u * (x1 - x0), ay = y0 + u * (y1 - y0);
    const float bx = x0 + u * (x2 - x0), by = y0 + u * (y2 - y0);
    for (float v = 0.0f; v <= 1.0f; v = v + SAMPLE_STEP) {
      sample(g, static_cast<int32_t>(ax + v * (bx - ax)), static_cast<int32_t>(ay + v * (by - ay)), test, &similar);
      ++samples;
    }
  }
  return similar >= samples * 90 / 100;
}

}  // namespace

void gpf_paint(uint32_t* target, int32_t slot, const uint32_t* source, int32_t count, int32_t walk_segments,
               int32_t mode, int32_t alpha, int32_t fill, int32_t radius_min, int32_t radius_max,
               int32_t angle_start, int32_t angle_spread, int32_t arc_length, int32_t tolerance, int32_t,
               int32_t fade, gpf_hook_fn hook) {
  if (count < 1 || !target || !source || frame_width < 1 || frame_height < 1) return;
  painter g;
  g.target = target;
  g.source = source;
  g.W = frame_width;
  g.H = frame_height;
  g.radius_min = radius_min;
  g.radius_max = radius_max;
  g.start_offset = static_cast<float>(angle_start * TWO_PI / 360.0);
  g.arc = 2.0 * arc_length * PI / 360.0;
  // The spread divides the random start angle: below 1 it counts as 1.
  g.spread = angle_spread < 1 ? 1 : angle_spread;
  g.tolerance = tolerance;
  g.angles = angles_for(g);
  g.rings = g.angles && g.angles->radii > 0 && g.angles->radius_min == radius_min &&
            g.angles->radii == static_cast<int64_t>(radius_max) - radius_min + 1;
  const float s = static_cast<float>((100 - fade) * alpha / 255) + static_cast<float>(alpha) * fade;
  const int32_t shape_alpha = static_cast<int32_t>(s) & 255;
  const int32_t segments = mode == GPF_WALK ? walk_segments : (mode == GPF_TRIANGLE ? 2 : 1);
  // A picture in which no tested shape passes would keep the call from
  // ending: rejected start pixels are replaced at most 4 x count times.
  int64_t replacements = 4LL * count;
  for (int32_t used = 0; used < count;) {
    const int32_t x0 = crand() % g.W;
    const int32_t y0 = crand() % g.H;
    uint8_t c[3];
    rgb_of(source[static_cast<int64_t>(y0) * g.W + x0], c);
    if (radius_min > radius_max) {
      ++used;
      continue;
    }
    bool rejected = false;
    int32_t px = 0, py = 0;
    if (mode == GPF_WALK) {
      int32_t cx = x0, cy = y0;
      for (int32_t k = 0; k < segments; ++k) {
        if (!search(g, cx, cy, c, &px, &py)) break;
        gfx_line_aa(target, cx, cy, px, py, c, 255, 0);
        if (hook) hook(GPF_WALK, cx, cy, px, py, 0, 0, c, 255);
        cx = px;
        cy = py;
      }
    } else if (mode >= GPF_LINE && mode <= GPF_CIRCLE && search(g, x0, y0, c, &px, &py)) {
      uint8_t test[3] = {c[0], c[1], c[2]};
      if (mode == GPF_LINE) {
        if (line_test(g, x0, y0, px, py, test))
          gfx_line_aa(target, x0, y0, px, py, test, 255, 0);
        else
          rejected = true;
      } else if (mode == GPF_TRIANGLE) {
        int32_t qx = 0, qy = 0;
        if (search(g, x0, y0, c, &qx, &qy)) {
          if (!triangle_test(g, x0, y0, px, py, qx, qy, test)) {
            rejected = true;
          } else if (fill) {
            vertex3d v[3] = {};
            v[0].sx = x0;
            v[0].sy = y0;
            v[1].sx = qx;
            v[1].sy = qy;
            v[2].sx = px;
            v[2].sy = py;
            poly3 tri = {};
            tri.a = &v[0];
            tri.b = &v[1];
            tri.c = &v[2];
            poly_fill_flat(target, slot, &tri, test);
            if (hook) hook(GPF_TRIANGLE, x0, y0, qx, qy, px, py, test, 255);
          } else {
            gfx_line_aa(target, x0, y0, qx, qy, test, shape_alpha, 0);
            gfx_line_aa(target, qx, qy, px, py, test, shape_alpha, 0);
            gfx_line_aa(target, px, py, x0, y0, test, shape_alpha, 0);
          }
        }
      } else if (mode == GPF_RECT) {
        gfx_rect_aa(target, x0, y0, px, py, c, shape_alpha);
      } else {
        const float dx = static_cast<float>(px - x0 + 1), dy = static_cast<float>(py - y0 + 1);
        gfx_circle_alpha(target, (x0 + px) / 2, (y0 + py) / 2, static_cast<int32_t>(std::sqrt(dx * dx + dy * dy)), c,
                         shape_alpha);
      }
    }
    if (rejected && replacements > 0) {
      --replacements;
      continue;
    }
    ++used;
  }
}
