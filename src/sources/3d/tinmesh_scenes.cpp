// The point-mesh source's scene programme: every tick computes the current
// positions of a slot's points (and targets) from the scene's point set and
// the scene time, and moves the slot's camera by the elapsed time.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/clock_state.h"
#include "sources/3d/tinmesh.h"

namespace {

constexpr double TWO_PI = 6.283185306;

// |q| as the square root of its square (never negative).
float magnitude(float q) { return float(std::sqrt(double(q) * double(q))); }

int32_t trunc_int(float v) {
  if (!(v == v)) return 0;
  return int32_t(std::clamp(v, -1.0e9f, 1.0e9f));
}

// sin(TWO_PI * w / Period) for every whole w of -Period < w < Period: the
// waves of scene 0 only ever take whole steps of their period. Made once, on
// first use, with the very expression the waves used per point.
template <int Period>
const double* wave_sines() {
  static const std::vector<double> table = [] {
    std::vector<double> t(2 * Period - 1);
    for (int w = -(Period - 1); w < Period; w++) t[size_t(w + Period - 1)] = std::sin(TWO_PI * w / Period);
    return t;
  }();
  return table.data() + (Period - 1);
}

void target_copy(tinmesh_slot_store* st, int s) {
  for (int k = 0; k < TINMESH_TARGETS; k++) {
    const tinmesh_target& t = tinmesh_targets[k];
    tinmesh_target_view& v = st->targets[k];
    v.cur_x = t.x[s], v.cur_y = t.y[s], v.cur_z = t.z[s];
  }
}

// Rippled disc: the camera slides and recedes; after 4.5 s waves grow.
void scene0(tinmesh_params* p, tinmesh_slot_store* st, int32_t t, uint8_t e, int32_t now) {
  p->cam_z = float(double(p->cam_z) - 0.4 * e);
  p->cam_x = float(double(p->cam_x) + 0.1 * e);
  if (t > 4500) {
    const float u = float(t - 4500);
    wave_amplitude = u / std::max(5.0f, 25.0f - u / 400.0f);
  }
  const double a = wave_amplitude;
  const double* sine1 = wave_sines<4000>();
  const double* sine2 = wave_sines<5000>();
  const double* sine3 = wave_sines<8000>();
  for (int i = 0; i < TINMESH_POINTS; i++) {
    tinmesh_point_view& v = st->points[i];
    v.cur_x = tinmesh_points[i].x[0];
    v.cur_y = tinmesh_points[i].y[0];
    const int64_t base = int64_t(now) - 15000;
    const int32_t w1 = int32_t((trunc_int(v.view_x / 7) + base) % 4000);
    const int32_t w2 = int32_t((trunc_int(v.view_y / 6) + base) % 5000);
    const int32_t w3 = int32_t((trunc_int((v.view_x + v.view_y) / 6) + base) % 8000);
    float sum = float(a * sine1[w1]);
    sum = float(sum + a * sine2[w2]);
    sum = float(sum + a * sine3[w3]);
    v.cur_z = sum;
  }
  target_copy(st, 0);
}

// Rising sphere: turns, breathes, and after 7 s shakes and backs away.
void scene1(tinmesh_params* p, tinmesh_slot_store* st, int32_t t, uint8_t e) {
  const float tf = float(t);
  p->cam_ry = float(p->cam_ry + (0.0005 + 0.00035 * std::sin(double(tf / 1400))) * e);
  p->cam_rx = float(p->cam_rx + (0.0003 + 0.00013 * std::cos(double(tf / 900))) * e);
  p->cam_rz = float(p->cam_rz + (0.000175 + 0.0001 * std::sin(double(tf / 1250))) * e);
  p->cam_y = std::min(0.0f, p->cam_y + float(e) * p->cam_y_speed);
  p->cam_y_speed = float(std::max(0.0, double(p->cam_y_speed) - 0.0011 * e));
  float spread = 1.0f, shake = 0.0f;
  if (t > 7000) {
    const int32_t u = t - 7000;
    spread = float(u) / 2200 + 1;
    p->cam_z = float(-14000.0 - std::sqrt(20.0 * double(u) * double(u)));
    p->depth_shade = std::min(255, u / 10);
    shake = (tf - 7000) / 50;
  } else {
    p->cam_z = -14000.0f;
  }
  const float s1 = float(std::sin(double(tf / ((tf - 7000) / 4000 + 170))));
  const float c1 = float(std::cos(double(tf / ((tf - 7000) / 5000 + 220))));
  const float s2 = float(std::sin(double(150.5f * tf)));
  const float period = std::max(24.0f, 70 - tf / 500);
  const float damp = std::max(4.0f, 8 - tf / 5000);
  const float phase1 = magnitude(tf / 700), phase2 = magnitude(tf / 1200);
  for (int i = 0; i < TINMESH_POINTS; i++) {
    const tinmesh_point& q = tinmesh_points[i];
    tinmesh_point_view& v = st->points[i];
    const float g1 = float(1 + std::sin(double(float(q.angle_xy[1]) / period + phase1)) / damp);
    const float g2 = float(1 + std::sin(double(float(q.angle_yz[1]) / period + phase2)) / damp);
    const float m = spread * g1 * g2;
    v.cur_x = q.x[1] * m + shake * s1;
    v.cur_y = q.y[1] * m + shake * c1;
    v.cur_z = q.z[1] * m + shake * s2;
  }
  target_copy(st, 1);
}

// Flat field: settles in (type 0) or stands, then flies apart after fade_time.
void scene2(tinmesh_params* p, tinmesh_slot_store* st, int32_t t) {
  const int32_t ft = p->fade_time;
  for (int i = 0; i < TINMESH_POINTS; i++) {
    const double lead = i / 30.0;
    float f;
    if (t >= ft)
      f = float(1 + (lead + (double(t) - ft)) / 2000);
    else if (p->type == 0)
      f = std::max(1.0f, float(1.3 - (lead + t) / 2000));
    else
      f = 1.0f;
    const tinmesh_point& q = tinmesh_points[i];
    tinmesh_point_view& v = st->points[i];
    v.cur_x = q.x[2] * f, v.cur_y = q.y[2] * f, v.cur_z = q.z[2];
  }
}

// Sound picture: the masked field displaced by the spectrum.
void scene3(tinmesh_params* p, tinmesh_slot_store* st, uint8_t e) {
  p->cam_z = float(double(p->cam_z) + 0.11 * e);
  const float* fft = fft_values();
  float lo, hi, range;
  fft_values_range(&lo, &hi, &range);
  // A silent (flat) spectrum has no range: no displacement then.
  float k = range != 0 ? 512 / range : 0.0f;
  if (!std::isfinite(k)) k = 0.0f;
  for (int i = 0; i < TINMESH_POINTS; i++) {
    const tinmesh_point& q = tinmesh_points[i];
    tinmesh_point_view& v = st->points[i];
    const float a = (fft[i % 256] - lo) * 10000;
    v.cur_x = q.x[3] + float(std::sin(double(a))) / 512 * k;
    v.cur_y = q.y[3] + float(std::cos(double(a))) / 512 * k;
    const float x = std::isfinite(v.cur_x) ? v.cur_x : 0.0f;
    const float y = std::isfinite(v.cur_y) ? v.cur_y : 0.0f;
    const int32_t r = std::clamp(trunc_int(float(std::sqrt(double(x * x + y * y)) / 32)) % 256, 0, 255);
    v.cur_z = fft[r] * k / 10;
  }
}

// Growing sphere: from half to one and a half times its size, turning back.
void scene4(tinmesh_params* p, tinmesh_slot_store* st, int32_t t, uint8_t e) {
  const float tf = float(t);
  p->cam_ry = float(p->cam_ry + (-0.0004 - 0.00025 * std::sin(double(tf / 1400))) * e);
  p->cam_rx = float(p->cam_rx + (-0.0002 - 0.00007 * std::cos(double(tf / 900))) * e);
  p->cam_rz = float(p->cam_rz + (-0.000075 - 0.00005 * std::sin(double(tf / 1250))) * e);
  const float scale = std::min(1.5f, 0.5f + tf / 3000);
  const float phase1 = magnitude(tf / 700), phase2 = magnitude(tf / 1200);
  for (int i = 0; i < TINMESH_POINTS; i++) {
    const tinmesh_point& q = tinmesh_points[i];
    tinmesh_point_view& v = st->points[i];
    const float f1 = float(1 + 0.25 * std::sin(double(float(q.angle_xy[4]) * 0.0625f + phase1)));
    const float f2 = float(1 + 0.25 * std::sin(double(float(q.angle_yz[4]) * 0.0625f + phase2)));
    const float m = scale * f1 * f2;
    v.cur_x = q.x[4] * m, v.cur_y = q.y[4] * m, v.cur_z = q.z[4] * m;
  }
  target_copy(st, 4);
}

}  // namespace

void tinmesh_tick(tinmesh_params* p, tinmesh_slot_store* st, uint8_t elapsed) {
  const int32_t t = int32_t(int64_t(engine_now) - p->scene_time);
  switch (p->scene) {
    case 0: scene0(p, st, t, elapsed, engine_now); break;
    case 1: scene1(p, st, t, elapsed); break;
    case 2: scene2(p, st, t); break;
    case 3: scene3(p, st, elapsed); break;
    case 4: scene4(p, st, t, elapsed); break;
    default: break;
  }
}
