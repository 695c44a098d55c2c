// The point-mesh source's builders: the disc, shell, spread and masked point
// sets, and the steps they share (distance sort, neighbour lists, facet
// winding and needle lengths, point angles, facet update).
//
// Every builder continues the engine thread's random sequence (crand), so
// the order of the draws below is what fixes each set. The best-candidate
// scores go through a cell grid that widens its search until no unseen cell
// can hold a nearer point; the brute-force path (tinmesh_brute_force) scans
// every point and must give the same store.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/crand.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "draw/curves.h"
#include "sources/3d/tinmesh.h"

tinmesh_point tinmesh_points[TINMESH_POINTS];
tinmesh_facet tinmesh_facets[TINMESH_FACETS];
tinmesh_target tinmesh_targets[TINMESH_TARGETS];
tinmesh_pair tinmesh_pairs[TINMESH_POINTS];
tinmesh_slot_store tinmesh_slot_stores[SLOT_COUNT];
picture tinmesh_mask_picture;
bool tinmesh_brute_force = false;

namespace {

constexpr int CANDIDATES = 33;    // a counter from 32.0 tested before its decrement
constexpr int FACET_TRIES = 17;   // likewise from 16.0
constexpr int32_t NO_POINT_SCORE = 7777777;
constexpr double PI_STEP = 3.141592653 / 16384;
// Below this many placed points a plain scan is cheaper than the grid.
constexpr int GRID_FROM = 384;

const uint8_t* mask_rows = nullptr;
int32_t mask_stride = 0;

// An angle from one draw: 32768 steps over a turn.
float random_angle_of(int r) { return float(r * PI_STEP); }
float random_angle() { return random_angle_of(crand()); }

// The disc's candidate and the facet samples of sets 0, 2 and 3: an angle
// and a radius factor r = 0..510, placed at r * r from the origin.
void disc_sample(float* x, float* y) {
  const int t = crand(), a = crand(), b = crand();
  const float angle = random_angle_of(t);
  const float r = float((a % 256) + (b % 256));
  const float r2 = r * r;
  *x = float(std::sin(double(angle)) * r2);
  *y = float(std::cos(double(angle)) * r2);
}

// Squared distance in single precision, summed x, y, then z.
inline float dist2(float ax, float ay, float az, float bx, float by, float bz) {
  const float dx = ax - bx, dy = ay - by, dz = az - bz;
  return (dx * dx + dy * dy) + dz * dz;
}

inline int32_t whole_distance(float d2) { return int32_t(std::sqrt(double(d2))); }

// The placed points of the set being built, in arrays the loops can stream,
// and a uniform cell grid over them.
struct placed_points {
  std::vector<float> x, y, z;
  std::vector<int32_t> head, next;
  float min_x = 0, min_y = 0, min_z = 0, cell = 1;
  int nx = 1, ny = 1, nz = 1;

  void start(float half_x, float half_y, float half_z, float cell_size) {
    x.clear(), y.clear(), z.clear();
    cell = cell_size;
    min_x = -half_x, min_y = -half_y, min_z = -half_z;
    nx = std::max(1, int(std::ceil(2 * half_x / cell)));
    ny = std::max(1, int(std::ceil(2 * half_y / cell)));
    nz = std::max(1, int(std::ceil(2 * half_z / cell)));
    head.assign(size_t(nx) * ny * nz, -1);
    next.assign(TINMESH_POINTS, -1);
  }
  int cell_of(float v, float lo, int n) const {
    const float c = (v - lo) / cell;
    if (!(c > 0)) return 0;
    return c >= float(n) ? n - 1 : int(c);
  }
  void add(float px, float py, float pz) {
    const int i = int(x.size());
    x.push_back(px), y.push_back(py), z.push_back(pz);
    const int k = (cell_of(pz, min_z, nz) * ny + cell_of(py, min_y, ny)) * nx + cell_of(px, min_x, nx);
    next[i] = head[k];
    head[k] = i;
  }

  // Smallest squared distance from (px, py, pz) to a placed point.
  float nearest2_scan(float px, float py, float pz) const {
    float best = INFINITY;
    for (size_t j = 0; j < x.size(); j++) best = std::min(best, dist2(x[j], y[j], z[j], px, py, pz));
    return best;
  }
  float nearest2(float px, float py, float pz) const {
    if (x.size() < size_t(GRID_FROM)) return nearest2_scan(px, py, pz);
    const int cx = cell_of(px, min_x, nx), cy = cell_of(py, min_y, ny), cz = cell_of(pz, min_z, nz);
    const int reach = std::max({nx, ny, nz});
    float best = INFINITY;
    for (int k = 0; k <= reach; k++) {
      // Unseen points lie in rings k and beyond: at least (k - 1) cells away.
      // The margin covers the rounding of the single-precision sums.
      if (k >= 2) {
        const float bound = float(k - 1) * cell;
        if (best < bound * bound * 0.9999f) break;
      }
      for (int dz = -k; dz <= k; dz++) {
        const int gz = cz + dz;
        if (gz < 0 || gz >= nz) continue;
        for (int dy = -k; dy <= k; dy++) {
          const int gy = cy + dy;
          if (gy < 0 || gy >= ny) continue;
          const bool shell = std::abs(dz) == k || std::abs(dy) == k;
          for (int dx = -k; dx <= k; dx += shell ? 1 : 2 * std::max(k, 1)) {
            const int gx = cx + dx;
            if (gx < 0 || gx >= nx) continue;
            for (int j = head[(gz * ny + gy) * nx + gx]; j >= 0; j = next[j])
              best = std::min(best, dist2(x[j], y[j], z[j], px, py, pz));
          }
        }
      }
    }
    return best;
  }
  // The best-candidate score: the whole distance to the nearest placed point.
  int32_t nearest_score(float px, float py, float pz) const {
    if (x.empty()) return NO_POINT_SCORE;
    return whole_distance(tinmesh_brute_force ? nearest2_scan(px, py, pz) : nearest2(px, py, pz));
  }

  // The spread set's score: the mean of the whole distances to every placed
  // point, in integer division. Two lanes of double square roots at a time.
  int32_t mean_score(float px, float py, float pz) const {
    const int n = int(x.size());
    int64_t sum = 0;
    int j = 0;
    if (!tinmesh_brute_force) {
      const __m128 vx = _mm_set1_ps(px), vy = _mm_set1_ps(py), vz = _mm_set1_ps(pz);
      __m128i acc = _mm_setzero_si128();
      for (; j + 4 <= n; j += 4) {
        const __m128 dx = _mm_sub_ps(_mm_loadu_ps(&x[j]), vx);
        const __m128 dy = _mm_sub_ps(_mm_loadu_ps(&y[j]), vy);
        const __m128 dz = _mm_sub_ps(_mm_loadu_ps(&z[j]), vz);
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        const __m128i lo = _mm_cvttpd_epi32(_mm_sqrt_pd(_mm_cvtps_pd(d2)));
        const __m128i hi = _mm_cvttpd_epi32(_mm_sqrt_pd(_mm_cvtps_pd(_mm_movehl_ps(d2, d2))));
        acc = _mm_add_epi32(acc, _mm_unpacklo_epi64(lo, hi));
      }
      int32_t lanes[4];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), acc);
      sum = int64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
    }
    for (; j < n; j++) sum += whole_distance(dist2(x[j], y[j], z[j], px, py, pz));
    return int32_t(sum / n);
  }
};

placed_points placed;

// One best-candidate pass: point i takes, of 33 candidates, the first with
// the strictly greatest score. make(cx, cy, cz) draws a candidate; score
// rates it against the points placed so far.
template <typename Make, typename Score>
void place_points(int s, Make make, Score score) {
  for (int i = 0; i < TINMESH_POINTS; i++) {
    float best = -1.0f;
    float kx = 0, ky = 0, kz = 0;
    for (int c = 0; c < CANDIDATES; c++) {
      float cx, cy, cz;
      make(i, &cx, &cy, &cz);
      const int32_t m = score(i, cx, cy, cz);
      if (float(m) > best) {
        best = float(m);
        kx = cx, ky = cy, kz = cz;
      }
    }
    tinmesh_points[i].x[s] = kx;
    tinmesh_points[i].y[s] = ky;
    tinmesh_points[i].z[s] = kz;
    placed.add(kx, ky, kz);
  }
}

int32_t nearest_rule(int, float x, float y, float z) { return placed.nearest_score(x, y, z); }

// Facets of sets 1 to 4: the three points nearest to a sample more than 50
// from every point; a facet whose tries all fail keeps its corners.
template <typename Sample>
void sample_facets(int s, Sample sample) {
  for (int t = 0; t < TINMESH_FACETS; t++) {
    for (int attempt = 0; attempt < FACET_TRIES; attempt++) {
      float x, y, z;
      sample(&x, &y, &z);
      tinmesh_sort_from_position(s, x, y, z, 3);
      if (tinmesh_pairs[0].distance > 50.0f) {
        for (int k = 0; k < 3; k++) tinmesh_facets[t].corner[s][k] = tinmesh_pairs[k].index;
        break;
      }
    }
  }
}

float set_distance(int s, int a, int b) {
  const tinmesh_point& p = tinmesh_points[a];
  const tinmesh_point& q = tinmesh_points[b];
  return float(std::sqrt(double(dist2(q.x[s], q.y[s], q.z[s], p.x[s], p.y[s], p.z[s]))));
}

// Set 0's corner search over the 400 nearest points of a sample.
void disc_facets(int s) {
  const tinmesh_point* pts = tinmesh_points;
  for (int t = 0; t < TINMESH_FACETS; t++) {
    int32_t* corner = tinmesh_facets[t].corner[s];
    for (int attempt = 0; attempt < FACET_TRIES; attempt++) {
      float qx, qy;
      disc_sample(&qx, &qy);
      tinmesh_sort_from_position(s, qx, qy, 0.0f, 400);
      const int a = tinmesh_pairs[0].index;
      corner[0] = a;
      int b = tinmesh_pairs[399].index;
      for (int j = 1; j < 400; j++) {
        if (set_distance(s, a, tinmesh_pairs[j].index) > 100.0f) {
          b = tinmesh_pairs[j].index;
          break;
        }
      }
      corner[1] = b;
      const float slope_ab = (pts[b].x[s] - pts[a].x[s]) / (pts[b].y[s] - pts[a].y[s]);
      const bool b_far = set_distance(s, a, b) > 100.0f;
      int c = -1;
      for (int j = 1; j < 400 && b_far; j++) {
        const int k = tinmesh_pairs[j].index;
        if (k == b || !(set_distance(s, a, k) > 100.0f)) continue;
        const float slope_bc = (pts[k].x[s] - pts[b].x[s]) / (pts[k].y[s] - pts[b].y[s]);
        if (double(slope_bc) > double(slope_ab) + 0.5 || double(slope_bc) < double(slope_ab) - 0.5) {
          c = k;
          break;
        }
      }
      if (c >= 0) {
        corner[2] = c;
        break;
      }
      corner[2] = tinmesh_pairs[399].index;
    }
  }
}

// Candidates of the masked set: a free pixel of the field.
void mask_candidate(float* x, float* y) {
  int px, py;
  do {
    px = crand() % TINMESH_FIELD_W;
    py = crand() % TINMESH_FIELD_H;
  } while (mask_rows && mask_rows[size_t(py) * mask_stride + px] != 0);
  *x = float(px - 960);
  *y = float(540 - py);
}

// The shared tail of the spread and masked sets.
void field_links_and_facets(int s) {
  tinmesh_link_points(s);
  sample_facets(s, [](float* x, float* y, float* z) {
    disc_sample(x, y);
    *z = 0.0f;
  });
  tinmesh_wind_facets(s, 0);
}

void shell_candidate(float* x, float* y, float* z, float radius) {
  const float a = random_angle(), b = random_angle(), c = random_angle();
  rotate_point3(x, y, z, radius, 0.0f, 0.0f, a, b, c);
}

}  // namespace

bool tinmesh_pair_less(const tinmesh_pair& a, const tinmesh_pair& b) {
  const bool an = std::isnan(a.distance), bn = std::isnan(b.distance);
  if (an != bn) return bn;
  if (!an && a.distance != b.distance) return a.distance < b.distance;
  return a.index < b.index;
}

void tinmesh_sort_from_position(int s, float x, float y, float z, int keep) {
  for (int j = 0; j < TINMESH_POINTS; j++) {
    const tinmesh_point& p = tinmesh_points[j];
    tinmesh_pairs[j] = {j, std::sqrt(dist2(p.x[s], p.y[s], p.z[s], x, y, z))};
  }
  tinmesh_pair* end = tinmesh_pairs + TINMESH_POINTS;
  if (tinmesh_brute_force || keep >= TINMESH_POINTS)
    std::sort(tinmesh_pairs, end, tinmesh_pair_less);
  else
    std::partial_sort(tinmesh_pairs, tinmesh_pairs + keep, end, tinmesh_pair_less);
}

void tinmesh_sort_from_point(int s, int p, int keep) {
  const tinmesh_point& q = tinmesh_points[p];
  tinmesh_sort_from_position(s, q.x[s], q.y[s], q.z[s], keep);
}

void tinmesh_link_points(int s) {
  for (int i = 0; i < TINMESH_POINTS; i++) {
    tinmesh_sort_from_point(s, i, TINMESH_NEAR + 1);
    for (int k = 0; k < TINMESH_NEAR; k++) tinmesh_points[i].near_index[k][s] = tinmesh_pairs[k + 1].index;
  }
}

void tinmesh_wind_facets(int s, int mode) {
  for (tinmesh_facet& f : tinmesh_facets) {
    const tinmesh_point& a = tinmesh_points[f.corner[s][0]];
    const tinmesh_point& b = tinmesh_points[f.corner[s][1]];
    const tinmesh_point& c = tinmesh_points[f.corner[s][2]];
    const float ux = b.x[s] - a.x[s], uy = b.y[s] - a.y[s], uz = b.z[s] - a.z[s];
    const float vx = c.x[s] - a.x[s], vy = c.y[s] - a.y[s], vz = c.z[s] - a.z[s];
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    bool swap;
    if (mode == 0) {
      swap = nz > 0;
    } else {
      const float px = a.x[s] + 100 * nx, py = a.y[s] + 100 * ny, pz = a.z[s] + 100 * nz;
      const float mx = a.x[s] - 100 * nx, my = a.y[s] - 100 * ny, mz = a.z[s] - 100 * nz;
      swap = (mx * mx + my * my) + mz * mz > (px * px + py * py) + pz * pz;
    }
    if (swap) std::swap(f.corner[s][1], f.corner[s][2]);
    const float q = float(crand() % 256) / 1280.0f;
    f.back_len = float(double(q) + 0.8) * 1250.0f;
    f.front_len = 2500.0f - f.back_len;
  }
}

void tinmesh_point_angles(int s) {
  for (tinmesh_point& p : tinmesh_points) {
    const int x = int(p.x[s]), y = int(p.y[s]), z = int(p.z[s]);
    p.angle_xy[s] = vector_angle_512(0, 0, x, y);
    p.angle_yz[s] = vector_angle_512(0, 0, y, z);
  }
}

void tinmesh_update_facets(tinmesh_slot_store* store, int s) {
  for (int t = 0; t < TINMESH_FACETS; t++) {
    const int32_t* corner = tinmesh_facets[t].corner[s];
    const tinmesh_point_view& a = store->points[corner[0]];
    const tinmesh_point_view& b = store->points[corner[1]];
    const tinmesh_point_view& c = store->points[corner[2]];
    tinmesh_facet_view& f = store->facets[t];
    f.cx[s] = ((a.cur_x + b.cur_x) + c.cur_x) / 3;
    f.cy[s] = ((a.cur_y + b.cur_y) + c.cur_y) / 3;
    f.cz[s] = ((a.cur_z + b.cur_z) + c.cur_z) / 3;
    const float ux = b.cur_x - a.cur_x, uy = b.cur_y - a.cur_y, uz = b.cur_z - a.cur_z;
    const float vx = c.cur_x - a.cur_x, vy = c.cur_y - a.cur_y, vz = c.cur_z - a.cur_z;
    const float nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // Collinear or coinciding corners give no direction: keep the last one.
    if (!(len > 0) || !std::isfinite(len)) continue;
    const float ox = nx / len, oy = ny / len, oz = nz / len;
    if (!std::isfinite(ox) || !std::isfinite(oy) || !std::isfinite(oz)) continue;
    f.nx = ox, f.ny = oy, f.nz = oz;
  }
}

void tinmesh_slot_stores_reset() {
  for (tinmesh_slot_store& st : tinmesh_slot_stores) {
    st = tinmesh_slot_store{};
    for (tinmesh_facet_view& f : st.facets) f.nz = 1.0f;
  }
}

const uint8_t* tinmesh_mask_rows(int32_t* stride) {
  *stride = mask_stride;
  return mask_rows;
}

// The mask is usable when it is 8-bit, covers the field and leaves enough
// free pixels for the candidate draw to end soon.
static void mask_check() {
  mask_rows = nullptr;
  mask_stride = 0;
  const picture& m = tinmesh_mask_picture;
  const char* why = nullptr;
  if (!m.pixels)
    why = "missing";
  else if (m.type != 1)
    why = "not 8-bit";
  else if (m.width < TINMESH_FIELD_W || m.height < TINMESH_FIELD_H)
    why = "smaller than 1920x1080";
  if (!why) {
    int free_count = 0;
    for (int y = 0; y < TINMESH_FIELD_H && free_count < TINMESH_MASK_FREE_MIN; y++) {
      const uint8_t* row = m.pixels + size_t(y) * m.width;
      for (int x = 0; x < TINMESH_FIELD_W; x++) free_count += row[x] == 0;
    }
    if (free_count < TINMESH_MASK_FREE_MIN) why = "almost all blocked";
  }
  if (why) {
    log_line("tinmesh: mask picture %s, every pixel counts as free", why);
    return;
  }
  mask_rows = m.pixels;
  mask_stride = m.width;
}

void tinmesh_build_disc(int s) {
  csrand(0xDEADBEEF);
  placed.start(260200.0f, 260200.0f, 1.0f, 8192.0f);
  place_points(s, [](int, float* x, float* y, float* z) { disc_sample(x, y), *z = 0.0f; }, nearest_rule);
  tinmesh_link_points(s);
  for (tinmesh_target& t : tinmesh_targets) {
    t.x[s] = float(((crand() % 60000) - 15000) * 5);
    t.y[s] = float(((crand() % 20960) + 3000) * 2);
    t.z[s] = float(-((crand() % 3000) + 2500) * 2);
    t.pivot_x[s] = (t.x[s] - 2560) + float(crand() % 5120);
    t.pivot_y[s] = (t.y[s] - 2560) + float(crand() % 5120);
    t.pivot_z[s] = (t.z[s] - 2560) + float(crand() % 5120);
  }
  disc_facets(s);
  tinmesh_wind_facets(s, 0);
}

void tinmesh_build_shell(int s) {
  placed.start(10400.0f, 10400.0f, 10400.0f, 1300.0f);
  place_points(
      s,
      [](int, float* x, float* y, float* z) {
        const float radius = float(10240 + crand() % 120);
        shell_candidate(x, y, z, radius);
      },
      nearest_rule);
  tinmesh_link_points(s);
  csrand(61888);
  for (tinmesh_target& t : tinmesh_targets) {
    const float x = 2.0f * float((crand() % 18600) - 9300);
    const float y = 2.0f * float((crand() % 18600) - 9300);
    const float z = 2.0f * float(crand() % 20960);
    t.pivot_x[s] = (x - 2560) + float(crand() % 5120);
    t.pivot_y[s] = (y - 2560) + float(crand() % 5120);
    t.pivot_z[s] = (z - 2560) + float(crand() % 5120);
    t.x[s] = x, t.y[s] = y, t.z[s] = z;
  }
  sample_facets(s, [](float* x, float* y, float* z) { shell_candidate(x, y, z, 10240.0f); });
  tinmesh_wind_facets(s, 1);
  tinmesh_point_angles(s);
}

void tinmesh_build_spread(int s) {
  csrand(957900356);
  placed.start(970.0f, 550.0f, 1.0f, 40.0f);
  place_points(
      s,
      [](int i, float* x, float* y, float* z) {
        *z = 0.0f;
        if (i == 0) {
          *x = -960.0f, *y = -540.0f;
          return;
        }
        const int px = crand() % TINMESH_FIELD_W;
        const int py = crand() % TINMESH_FIELD_H;
        *x = float(px - 960), *y = float(py - 540);
      },
      [](int i, float x, float y, float z) { return i == 0 ? 1 : placed.mean_score(x, y, z); });
  field_links_and_facets(s);
}

void tinmesh_build_mask(int s) {
  mask_check();
  placed.start(970.0f, 550.0f, 1.0f, 40.0f);
  place_points(s, [](int, float* x, float* y, float* z) { mask_candidate(x, y), *z = 0.0f; }, nearest_rule);
  field_links_and_facets(s);
}
