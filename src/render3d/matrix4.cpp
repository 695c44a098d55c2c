#include "render3d/matrix4.h"

#include <xmmintrin.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/log.h"

namespace {

// Only the first singular inversion is logged: a source that inverts the same
// degenerate matrix every frame must not flood the log.
std::atomic<bool> singular_logged{false};

// m = f·m for a factor f given as a full matrix.
void premultiply(float* m, const float* f) { mat4_mul(m, f, m); }

}  // namespace

void mat4_identity(float* m) {
  memset(m, 0, 16 * sizeof(float));
  m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void mat4_mul(const float* a, const float* b, float* out) {
  // Each output row is the sum of the rows of a, each scaled by one broadcast
  // element of b. All four rows are formed before any is stored, so out may
  // be a or b; the arrays need no alignment.
  const __m128 a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4), a2 = _mm_loadu_ps(a + 8), a3 = _mm_loadu_ps(a + 12);
  __m128 row[4];
  for (int i = 0; i < 4; i++) {
    const float* bi = b + 4 * i;
    __m128 r = _mm_mul_ps(_mm_set1_ps(bi[0]), a0);
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(bi[1]), a1));
    r = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(bi[2]), a2));
    row[i] = _mm_add_ps(r, _mm_mul_ps(_mm_set1_ps(bi[3]), a3));
  }
  for (int i = 0; i < 4; i++) _mm_storeu_ps(out + 4 * i, row[i]);
}

void mat4_rotate_x(float* m, float angle) {
  float c = cosf(angle), s = sinf(angle);
  const float r[16] = {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1};
  premultiply(m, r);
}

void mat4_rotate_y(float* m, float angle) {
  float c = cosf(angle), s = sinf(angle);
  const float r[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
  premultiply(m, r);
}

void mat4_rotate_z(float* m, float angle) {
  float c = cosf(angle), s = sinf(angle);
  const float r[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  premultiply(m, r);
}

void mat4_translate(float* m, float x, float y, float z) {
  const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
  premultiply(m, t);
}

void mat4_scale(float* m, float s) {
  for (int j = 12; j < 16; j++) m[j] *= s;
}

void mat4_invert(const float* a, float* dst) {
  auto at = [a](int r, int c) { return a[4 * r + c]; };
  float d[16];
  d[0] = at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1);
  d[1] = at(0, 2) * at(2, 1) - at(0, 1) * at(2, 2);
  d[2] = at(0, 1) * at(1, 2) - at(0, 2) * at(1, 1);
  d[4] = at(1, 2) * at(2, 0) - at(1, 0) * at(2, 2);
  d[5] = at(0, 0) * at(2, 2) - at(0, 2) * at(2, 0);
  d[6] = at(0, 2) * at(1, 0) - at(0, 0) * at(1, 2);
  d[8] = at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0);
  d[9] = at(0, 1) * at(2, 0) - at(0, 0) * at(2, 1);
  d[10] = at(0, 0) * at(1, 1) - at(0, 1) * at(1, 0);
  float det = at(0, 0) * d[0] + at(1, 0) * d[1] + at(2, 0) * d[2];
  if (det == 0.0f) {
    if (!singular_logged.exchange(true)) log_line("invert_matrix: det = 0 !");
    mat4_identity(dst);
    return;
  }
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) d[4 * r + c] /= det;
  for (int j = 0; j < 3; j++)
    d[12 + j] = -(at(3, 0) * d[j] + at(3, 1) * d[4 + j] + at(3, 2) * d[8 + j]);
  d[3] = d[7] = d[11] = 0.0f;
  d[15] = 1.0f;
  memcpy(dst, d, sizeof(d));
}

void plane_transform(const float* plane, float* out, const float* m) {
  float a = plane[0], b = plane[1], c = plane[2], d = plane[3];
  if (a == 0.0f && b == 0.0f && c == 0.0f && d != 0.0f) {
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    return;
  }
  float n[3];
  for (int j = 0; j < 3; j++) n[j] = a * m[j] + b * m[4 + j] + c * m[8 + j];
  float p[3] = {0.0f, 0.0f, 0.0f};
  if (d != 0.0f) {
    if (a != 0.0f)
      p[0] = -d / a;
    else if (b != 0.0f)
      p[1] = -d / b;
    else
      p[2] = -d / c;
  }
  float q[3];
  for (int j = 0; j < 3; j++) q[j] = p[0] * m[j] + p[1] * m[4 + j] + p[2] * m[8 + j] + m[12 + j];
  out[0] = n[0];
  out[1] = n[1];
  out[2] = n[2];
  out[3] = -(n[0] * q[0] + n[1] * q[1] + n[2] * q[2]);
}
