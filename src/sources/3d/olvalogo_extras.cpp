// The logo scene's further drawings: a mesh walk as a wobbling curve, the
// same walk as a shaded ribbon, and the logo picture scattered as tiles. The
// scene's commands draw none of them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/crand.h"
#include "core/frames.h"
#include "core/log.h"
#include "draw/curves.h"
#include "draw/lines.h"
#include "draw/triangles.h"
#include "picture/alpha_blits.h"
#include "sources/3d/olvalogo.h"

namespace {

constexpr float FOCAL = 4096.0f;
constexpr float NEAREST = 40.0f;  // a piece is drawn only when both ends lie deeper
constexpr double TWO_PI = 6.283185307179586;
// Coordinates are held inside this before they become integers.
constexpr float COORD_LIMIT = 16777216.0f;
const uint8_t WHITE[3] = {255, 255, 255};

struct point3 {
  float x, y, z;
};

point3 mid(point3 p, point3 q) { return {(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.z + q.z) * 0.5f}; }

int32_t to_int(float v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::clamp(v, -COORD_LIMIT, COORD_LIMIT));
}

// The screen position at the scene's focal length; false for a point that is
// not finite or not in front of the camera.
bool screen_of(point3 p, int32_t* sx, int32_t* sy) {
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !(p.z > NEAREST)) return false;
  project_point(&p.x, &p.y, &p.z, FOCAL);
  if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  *sx = to_int(p.x);
  *sy = to_int(p.y);
  return true;
}

// The walk's smoothing points: the midpoints between neighbouring walk
// vertices with the vertices between them as control points, so point 2j is
// where segment j starts, 2j + 1 its control point and 2j + 2 its end. A walk
// index outside the object ends the walk there. Returns the points (odd, or 0
// when no segment can be made).
int walk_points(const object3d* object, const int32_t* walk, int32_t count, point3* out, int room) {
  if (!object || !object->vertices || !walk || count < 3 || room < 3) return 0;
  auto at = [object](int32_t i, point3* p) {
    if (i < 0 || i >= object->vertex_num) return false;
    const vertex3d& v = object->vertices[i];
    *p = {v.tx, v.ty, v.tz};
    return true;
  };
  point3 prev, cur;
  if (!at(walk[0], &prev) || !at(walk[1], &cur)) return 0;
  int n = 0;
  out[n++] = mid(prev, cur);
  for (int32_t k = 2; k < count && n + 2 <= room; ++k) {
    point3 next;
    if (!at(walk[k], &next)) break;
    out[n++] = cur;
    out[n++] = mid(cur, next);
    cur = next;
  }
  return n >= 3 ? n : 0;
}

// Samples of the Bezier segments per segment: finer for near walks.
int samples_for(const point3* pts, int n) {
  double depth = 0.0;
  for (int i = 0; i < n; ++i) depth += pts[i].z;
  depth /= n;
  return depth < 1000.0 ? 20 : depth < 5000.0 ? 10 : 5;  // steps of 0.05, 0.1, 0.2
}

// Sample s of the smoothed walk (s = segment x per + step; the last sample is
// the end of the last segment).
point3 sample_of(const point3* pts, int segments, int per, int s) {
  int j = std::min(s / per, segments - 1);
  float u = static_cast<float>(s - j * per) / static_cast<float>(per);
  const point3* p = pts + 2 * j;
  return {bezier2(p[0].x, p[1].x, p[2].x, u), bezier2(p[0].y, p[1].y, p[2].y, u), bezier2(p[0].z, p[1].z, p[2].z, u)};
}

}  // namespace

int32_t logo_walk_lines(uint32_t* frame, const object3d* object, const int32_t* walk, int32_t count,
                        int32_t walk_number, int32_t now) {
  constexpr int MAX_POINTS = 128;
  point3 pts[MAX_POINTS];
  if (!frame) return 0;
  const int n = walk_points(object, walk, count, pts, MAX_POINTS);
  if (!n) return 0;
  // Each point wobbles on three slow sines; its phases come from the walk's
  // number and its place, so neighbouring points sway together but not alike.
  const double t = static_cast<double>(now);
  for (int i = 0; i < n; ++i) {
    const double a = 0.002 * pts[i].z;  // about 8 pixels on screen at any depth
    pts[i].x += static_cast<float>(a * std::sin(TWO_PI * t / 5500.0 + 1.3 * walk_number + 0.4 * i));
    pts[i].y += static_cast<float>(a * std::sin(TWO_PI * t / 6400.0 + 2.1 * walk_number + 0.5 * i));
    pts[i].z += static_cast<float>(a * std::sin(TWO_PI * t / 7300.0 + 0.7 * walk_number + 0.6 * i));
  }
  const int segments = (n - 1) / 2;
  const int per = samples_for(pts, n);
  int32_t drawn = 0, px = 0, py = 0;
  bool have = false;
  for (int s = 0; s <= segments * per; ++s) {
    int32_t sx = 0, sy = 0;
    const bool ok = screen_of(sample_of(pts, segments, per, s), &sx, &sy);
    if (ok && have) {
      gfx_line_aa(frame, px, py, sx, sy, WHITE, 255, 1);
      ++drawn;
    }
    have = ok;
    px = sx, py = sy;
  }
  return drawn;
}

int32_t logo_walk_ribbon(uint32_t* frame, int32_t slot, const object3d* object, const int32_t* walk, int32_t count,
                         float half_width, const picture* logo) {
  constexpr int MAX_POINTS = 8192;
  if (!frame || slot < 0 || slot >= FILL_SLOTS) return 0;
  // The control points of a walk of at most 4097 vertices.
  std::vector<point3> pts(std::min<int32_t>(std::max<int32_t>(count, 0), MAX_POINTS / 2 + 1) * 2 + 1);
  const int n = walk_points(object, walk, count, pts.data(), static_cast<int>(pts.size()));
  if (!n) return 0;
  const int segments = (n - 1) / 2;
  // The ribbon's points follow the smoothed walk, at most MAX_POINTS of them.
  int per = samples_for(pts.data(), n);
  while (per > 1 && segments * per + 1 > MAX_POINTS) per--;
  const int total = std::min(segments * per + 1, MAX_POINTS);
  log_line("off %d cnt", total);
  const bool crossfade = logo && logo->type == 2 && logo->pixels && logo->width == frame_width &&
                         logo->height == frame_height;
  const uint32_t* other = crossfade ? reinterpret_cast<const uint32_t*>(logo->pixels) : nullptr;
  int32_t filled = 0;
  point3 a = sample_of(pts.data(), segments, per, 0);
  for (int s = 1; s < total; ++s) {
    const point3 b = sample_of(pts.data(), segments, per, s);
    // The ribbon's sides: across the piece, square to it and to the line of
    // sight, half_width either way.
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    const float vx = (a.x + b.x) * 0.5f, vy = (a.y + b.y) * 0.5f, vz = (a.z + b.z) * 0.5f;
    float cx = dy * vz - dz * vy, cy = dz * vx - dx * vz, cz = dx * vy - dy * vx;
    const float len = std::sqrt(cx * cx + cy * cy + cz * cz);
    if (len > 0.0f && std::isfinite(len)) {
      cx *= half_width / len, cy *= half_width / len, cz *= half_width / len;
      const point3 corner[4] = {{a.x - cx, a.y - cy, a.z - cz},
                                {a.x + cx, a.y + cy, a.z + cz},
                                {b.x - cx, b.y - cy, b.z - cz},
                                {b.x + cx, b.y + cy, b.z + cz}};
      vertex3d v[4]{};
      bool ok = true;
      for (int k = 0; k < 4; ++k) {
        v[k].tx = corner[k].x, v[k].ty = corner[k].y, v[k].tz = corner[k].z;
        ok = ok && screen_of(corner[k], &v[k].sx, &v[k].sy);
      }
      static const int tris[2][3] = {{0, 1, 2}, {1, 3, 2}};
      for (const auto& t : tris) {
        if (!ok) break;
        float nx, ny, nz;
        triangle_normal(&nx, &ny, &nz, corner[t[0]].x, corner[t[0]].y, corner[t[0]].z, corner[t[1]].x, corner[t[1]].y,
                        corner[t[1]].z, corner[t[2]].x, corner[t[2]].y, corner[t[2]].z);
        // Facing the camera is bright, edge-on dark.
        const int32_t shade = std::clamp(static_cast<int32_t>(std::fabs(nz) * 255.0f), 0, 255);
        poly3 tri{};
        tri.a = &v[t[0]], tri.b = &v[t[1]], tri.c = &v[t[2]];
        if (other) {
          poly_fill_frame_blend(frame, slot, &tri, other, shade);
        } else {
          const uint8_t rgb[3] = {uint8_t(shade), uint8_t(shade), uint8_t(shade)};
          poly_fill_blend(frame, slot, &tri, rgb, 128);
        }
        ++filled;
      }
    }
    a = b;
  }
  return filled;
}

void logo_tile_mosaic(uint32_t* frame, const picture* logo, int32_t level) {
  constexpr int ROWS = 17, COLUMNS = 30, TILE = 64;
  if (!frame || !logo || logo->type != 2 || !logo->pixels || logo->width <= 0 || logo->height <= 0) return;
  csrand(4919);
  const int32_t top = std::min(level, 768) - 256;
  int32_t levels[ROWS * COLUMNS];
  for (int32_t& l : levels) l = std::min(255, top + crand() % 255);
  for (int i = 0; i < ROWS * COLUMNS; ++i) {
    const int x = (i % COLUMNS) * TILE, y = (i / COLUMNS) * TILE;
    // Both draws are made for every tile, drawn or not, so the scatter of a
    // tile does not depend on the levels before it.
    const int32_t across = crand() % 128 - 64;
    const double down = 200.0 * std::sin(static_cast<double>(crand() % 400 - 200) / 100.0);
    const int32_t l = levels[i];
    if (l < 0) continue;
    const int32_t dx = across * (255 - l) / 255;
    const int32_t dy = static_cast<int32_t>(down) * (255 - l) / 255;
    blit_alpha_lut(frame, x + dx, y + dy, TILE, TILE, logo, x, y, 0, 0, static_cast<uint8_t>(l));
  }
}
