// The strings source's second look: a moving wave mesh of dotted lines over
// the whole frame, then one string in a tube of black rings with a short hair
// (a black sliver with white edges) and a white ring at every step.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "draw/circles.h"
#include "draw/curves.h"
#include "draw/lines.h"
#include "draw/triangles.h"
#include "render3d/scene3d.h"
#include "sources/generated/generated_common.h"
#include "sources/generated/strings.h"

namespace {

using generated::TWO_PI;

constexpr uint8_t white[3] = {255, 255, 255};
constexpr uint8_t black[3] = {0, 0, 0};
constexpr int32_t MESH_STEP = 32;
// The hairs come out the same in every frame, whichever thread draws them.
constexpr uint32_t HAIR_SEED = 291;

double wave(int32_t t, int32_t period) { return std::sin(TWO_PI * static_cast<double>(t % period) / period); }

struct mesh_sample {
  float sx, sy;  // screen position
  float z;       // depth before projection
};

enum mesh_pass : uint8_t { COLUMNS, ROWS };

// The sines and cosines of one frame's mesh. The grid points lie on
// multiples of MESH_STEP, so each wave takes only a few hundred phases a
// frame: u + v and 2u + 3v step by MESH_STEP too. Each value is worked out
// once, by the same expression as at every point.
struct mesh_waves {
  std::vector<double> row_sine;      // sin(v / 100), by v / MESH_STEP
  std::vector<double> column_cosine; // cos(u / 1000), by u / MESH_STEP
  std::vector<double> sum16000, sum15000;  // wave(u + v + 1 + now), by (u + v) / MESH_STEP
  std::vector<double> mix8000;             // wave(2u + 1 + 3v + now), by (2u + 3v) / MESH_STEP

  mesh_waves(int32_t columns, int32_t rows, int32_t now)
      : row_sine(size_t(rows)), column_cosine(size_t(columns)), sum16000(size_t(columns + rows)),
        sum15000(size_t(columns + rows)), mix8000(size_t(2 * columns + 3 * rows)) {
    for (int32_t j = 0; j < rows; j++) row_sine[size_t(j)] = std::sin(static_cast<float>(j * MESH_STEP) / 100.0);
    for (int32_t i = 0; i < columns; i++)
      column_cosine[size_t(i)] = std::cos(static_cast<float>(i * MESH_STEP) / 1000.0);
    for (int32_t m = 0; m < columns + rows; m++) {
      const int32_t t1 = static_cast<int32_t>(static_cast<float>(m * MESH_STEP) + 1) + now;
      sum16000[size_t(m)] = wave(t1, 16000);
      sum15000[size_t(m)] = wave(t1, 15000);
    }
    for (int32_t q = 0; q < 2 * columns + 3 * rows; q++)
      mix8000[size_t(q)] = wave(static_cast<int32_t>(static_cast<float>(q * MESH_STEP) + 1) + now, 8000);
  }
};

// The mesh point of grid column i and row j (u = i * MESH_STEP, v = j *
// MESH_STEP).
mesh_sample mesh_point(int32_t i, int32_t j, float cx, float cy, const mesh_waves& waves, mesh_pass pass) {
  const double W = frame_width;
  const float u = static_cast<float>(i * MESH_STEP), v = static_cast<float>(j * MESH_STEP);
  const float r = std::sqrt((u - cx) * (u - cx) + (v - cy) * (v - cy));
  const double s1 = waves.row_sine[size_t(j)];
  const double s2 = waves.sum16000[size_t(i + j)], s3 = waves.mix8000[size_t(2 * i + 3 * j)],
               s4 = waves.sum15000[size_t(i + j)];
  const double c1 = waves.column_cosine[size_t(i)];
  const double du = u, dv = v, dcx = cx, dcy = cy;
  float x = static_cast<float>(64 * (s1 + s3) + 32 * s2 + (du / 2.5 - dcx + du));
  float y = static_cast<float>(8 * c1 + 32 * s4 + (dv - 100 - dcy - (W - du) / 10 + 0.5 * dv));
  float z = pass == COLUMNS ? 600.0f - r : r / 50.0f + (u + v) / 7.0f;
  const float depth = z;
  project_point(&x, &y, &z, 256.0f);
  return {x, y, depth};
}

// One column or row of the mesh as a broken dotted polyline.
struct mesh_line {
  uint32_t* frame;
  bool joined = false;
  mesh_sample previous{};

  void add(const mesh_sample& s) {
    if (s.z <= 10.0f) {
      joined = false;
      return;
    }
    if (joined) {
      const int32_t opacity = static_cast<int32_t>(255.0 - s.z / 2.35) & 255;
      gfx_line_aa_alpha(frame, static_cast<int32_t>(previous.sx), static_cast<int32_t>(previous.sy),
                        static_cast<int32_t>(s.sx), static_cast<int32_t>(s.sy), 2, white, opacity, 1);
    }
    previous = s;
    joined = true;
  }
};

void wave_mesh(uint32_t* frame) {
  const int32_t W = frame_width, H = frame_height;
  const float cx = static_cast<float>(W / 2), cy = static_cast<float>(H / 2);
  const int32_t columns = W > 0 ? (W + MESH_STEP - 1) / MESH_STEP : 0;
  const int32_t rows = H > 0 ? (H + MESH_STEP - 1) / MESH_STEP : 0;
  const mesh_waves waves(columns, rows, engine_now);
  for (int32_t i = 0; i < columns; i++) {
    mesh_line line{frame};
    for (int32_t j = 0; j < rows; j++) line.add(mesh_point(i, j, cx, cy, waves, COLUMNS));
  }
  for (int32_t j = 0; j < rows; j++) {
    mesh_line line{frame};
    for (int32_t i = 0; i < columns; i++) line.add(mesh_point(i, j, cx, cy, waves, ROWS));
  }
}

int32_t ring_radius(float z) { return static_cast<int32_t>(1536.0f / z); }

struct screen_point {
  float x, y, z;
  void project() { project_point(&x, &y, &z, 1024.0f); }
};

// The hair at model point P, the string coming from P': a sliver of length k
// along the normal of the string and a random direction, revealed when its
// base lies left of the sweep limit (or always, while the hairs grow).
void hair(uint32_t* frame, int slot, const string_walk_point& p, const string_walk_point& before, float k,
          bool always, float sweep) {
  const float a = static_cast<float>(crand() * 0.001);
  const float ex = static_cast<float>(1.5 * std::sin(a)), ey = static_cast<float>(1.5 * std::cos(a));
  float nx, ny, nz;
  triangle_normal(&nx, &ny, &nz, 0.0f, 0.0f, 0.0f, p.x - before.x, p.y - before.y, p.z - before.z, ex, ey, 0.0f);
  screen_point A{static_cast<float>(p.x + 1.5 * nx), static_cast<float>(p.y + 1.5 * ny),
                 static_cast<float>(p.z + 1.5 * nz)};
  screen_point B{A.x + k * nx, A.y + k * ny, A.z + k * nz};
  screen_point C{0, 0, A.z}, D{0, 0, A.z};
  static const rotation2 left = rotation2_of(0.03f), right = rotation2_of(-0.03f);
  rotate_point2_by(&C.x, &C.y, A.x, A.y, B.x, B.y, left);
  rotate_point2_by(&D.x, &D.y, A.x, A.y, B.x, B.y, right);
  A.project();
  B.project();
  C.project();
  D.project();
  if (!always && !(A.x < sweep)) return;
  vertex3d corners[3] = {};
  const screen_point* order[3] = {&C, &D, &B};
  for (int i = 0; i < 3; ++i) {
    corners[i].sx = static_cast<int32_t>(order[i]->x);
    corners[i].sy = static_cast<int32_t>(order[i]->y);
  }
  // Hairs near the eye project far out of the frame: a sliver with no corner
  // on the frame's side of any edge fills no pixel, and walking its edges
  // would cost thousands of steps.
  const int32_t min_x = std::min({corners[0].sx, corners[1].sx, corners[2].sx});
  const int32_t max_x = std::max({corners[0].sx, corners[1].sx, corners[2].sx});
  const int32_t min_y = std::min({corners[0].sy, corners[1].sy, corners[2].sy});
  const int32_t max_y = std::max({corners[0].sy, corners[1].sy, corners[2].sy});
  if (max_x >= 0 && min_x < frame_width && max_y >= 0 && min_y < frame_height) {
    face3d tri{};
    tri.a = &corners[0];
    tri.b = &corners[1];
    tri.c = &corners[2];
    poly_fill_flat(frame, slot, &tri, black);
  }
  const int32_t opacity = static_cast<int32_t>(255.0f - C.x / 12.0f) & 255;
  gfx_line_aa(frame, corners[0].sx, corners[0].sy, corners[2].sx, corners[2].sy, white, opacity, 0);
  gfx_line_aa(frame, corners[1].sx, corners[1].sy, corners[2].sx, corners[2].sy, white, opacity, 0);
}

void hairy_string(uint32_t* frame, int slot, const strings_params& p) {
  csrand(HAIR_SEED);
  const int64_t d = static_cast<int64_t>(engine_now) - p.type_time;
  const bool grow = p.fade != 0;
  const float k = grow ? static_cast<float>(d) / 160.0f : 5.0f;
  const float sweep = static_cast<float>(3 * d - 100);
  const string_curve& curve = p.string_curves[0];
  // A black ring at full weight clears its pixels' colour bytes whatever they
  // held, so one drawn again where the last one was changes nothing: the
  // close steps of the walk repeat their ring often.
  int32_t last[3] = {0, 0, -1};
  string_walk(curve, 0.005f, [&](const string_walk_point& q, bool first) {
    if (first) return;
    const int32_t ring[3] = {static_cast<int32_t>(q.sx), static_cast<int32_t>(q.sy), ring_radius(q.sz)};
    if (ring[0] == last[0] && ring[1] == last[1] && ring[2] == last[2]) return;
    strings_ring(frame, ring[0], ring[1], ring[2], black, 255);
    last[0] = ring[0], last[1] = ring[1], last[2] = ring[2];
  });
  string_walk_point before{};
  string_walk(curve, 0.01f, [&](const string_walk_point& q, bool first) {
    if (!first) {
      const int32_t x = static_cast<int32_t>(q.sx), y = static_cast<int32_t>(q.sy);
      gfx_line_aa(frame, static_cast<int32_t>(before.sx), static_cast<int32_t>(before.sy), x, y, white, 64, 0);
      hair(frame, slot, q, before, k, grow, sweep);
      const int32_t opacity = (static_cast<int32_t>(q.sy * 255.0f / 1080.0f) & 255) >> 1;
      strings_ring(frame, x, y, ring_radius(q.sz), white, opacity);
    }
    before = q;
  });
}

}  // namespace

void strings_mesh_render(uint32_t* frame, int slot, const strings_params& p) {
  wave_mesh(frame);
  hairy_string(frame, slot, p);
}
