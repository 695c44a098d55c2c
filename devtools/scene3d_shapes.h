// The models of the star and figure scenes, made from our own shapes: a
// five-pointed star prism, two heads, a capsule-built human figure in four
// poses and extruded block letters. Every mesh is welded (faces that meet
// share vertex records), has no repeated corners and is wound outward in the
// file's axes.
#pragma once
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "block_letters.h"
#include "model_writer.h"

namespace scene3d_shapes {

using model_writer::face;
using model_writer::mesh;
using model_writer::vertex;

struct vec3 {
  float x, y, z;
};
inline vec3 operator+(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline vec3 operator-(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline vec3 operator*(vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline vec3 cross(vec3 a, vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline vec3 unit(vec3 a) {
  float l = std::sqrt(dot(a, a));
  return l > 0 ? a * (1.0f / l) : vec3{0, 0, 1};
}

inline uint16_t add_vertex(mesh& m, vec3 p) {
  m.vertices.push_back({p.x, p.y, p.z, 0, 0});
  return static_cast<uint16_t>(m.vertices.size() - 1);
}
inline vec3 at(const mesh& m, uint16_t i) { return {m.vertices[i].x, m.vertices[i].y, m.vertices[i].z}; }

// Adds face (a, b, c) with its engine-axes normal pointing along `out`. The
// loader exchanges the file's y and z, which turns the winding round, so a
// face wound outward in engine axes is stored the other way.
inline void add_face(mesh& m, uint16_t a, uint16_t b, uint16_t c, vec3 out) {
  vec3 n = cross(at(m, b) - at(m, a), at(m, c) - at(m, a));
  if (dot(n, out) > 0) std::swap(b, c);
  m.faces.push_back({a, b, c});
}

// A closed welded surface of `rings` latitude rings of `segments` points
// between two poles; point(i, k) gives ring i (1..rings), segment k. Faces are
// turned away from `inside`.
inline void add_closed(mesh& m, int rings, int segments, vec3 north, vec3 south,
                       const std::function<vec3(int, int)>& point, vec3 inside) {
  uint16_t top = add_vertex(m, north);
  std::vector<uint16_t> ring_start;
  for (int i = 1; i <= rings; i++) {
    ring_start.push_back(static_cast<uint16_t>(m.vertices.size()));
    for (int k = 0; k < segments; k++) add_vertex(m, point(i, k));
  }
  uint16_t bottom = add_vertex(m, south);
  auto idx = [&](int i, int k) { return static_cast<uint16_t>(ring_start[size_t(i - 1)] + (k % segments)); };
  auto face_out = [&](uint16_t a, uint16_t b, uint16_t c) {
    vec3 centre = (at(m, a) + at(m, b) + at(m, c)) * (1.0f / 3.0f);
    add_face(m, a, b, c, centre - inside);
  };
  for (int k = 0; k < segments; k++) face_out(top, idx(1, k), idx(1, k + 1));
  for (int i = 1; i < rings; i++)
    for (int k = 0; k < segments; k++) {
      face_out(idx(i, k), idx(i + 1, k), idx(i + 1, k + 1));
      face_out(idx(i, k), idx(i + 1, k + 1), idx(i, k + 1));
    }
  for (int k = 0; k < segments; k++) face_out(bottom, idx(rings, k + 1), idx(rings, k));
}

// A five-pointed star prism: outer radius 12, inner 5, 4 deep, each cap a
// fan of rings, the sides two bands; 280 faces. It lies flat in the x-z
// plane (the file's ground plane); the scene stands it up.
inline mesh star_prism() {
  mesh m{"star", {}, {}};
  constexpr int POINTS = 10, SPLIT = 2, RINGS = 3;
  constexpr float OUTER = 12.0f, INNER = 5.0f, HALF_DEPTH = 2.0f;
  std::vector<vec3> outline;  // counter-clockwise, each edge split in two
  for (int i = 0; i < POINTS; i++) {
    float a0 = 1.5707963f + 6.2831853f * i / POINTS, a1 = 1.5707963f + 6.2831853f * (i + 1) / POINTS;
    float r0 = (i % 2) ? INNER : OUTER, r1 = ((i + 1) % 2) ? INNER : OUTER;
    vec3 p0{r0 * std::cos(a0), r0 * std::sin(a0), 0}, p1{r1 * std::cos(a1), r1 * std::sin(a1), 0};
    for (int s = 0; s < SPLIT; s++) outline.push_back(p0 + (p1 - p0) * (float(s) / SPLIT));
  }
  const int n = static_cast<int>(outline.size());
  // Rings of each cap: ring RINGS is the outline, shared with the sides.
  auto cap = [&](float z, float side) {
    uint16_t centre = add_vertex(m, {0, 0, z});
    std::vector<uint16_t> rings;
    for (int r = 1; r <= RINGS; r++) {
      rings.push_back(static_cast<uint16_t>(m.vertices.size()));
      for (const vec3& p : outline) add_vertex(m, {p.x * r / RINGS, p.y * r / RINGS, z});
    }
    auto idx = [&](int r, int k) { return static_cast<uint16_t>(rings[size_t(r - 1)] + (k % n)); };
    const vec3 out{0, 0, side};
    for (int k = 0; k < n; k++) add_face(m, centre, idx(1, k), idx(1, k + 1), out);
    for (int r = 1; r < RINGS; r++)
      for (int k = 0; k < n; k++) {
        add_face(m, idx(r, k), idx(r + 1, k), idx(r + 1, k + 1), out);
        add_face(m, idx(r, k), idx(r + 1, k + 1), idx(r, k + 1), out);
      }
    return rings.back();
  };
  uint16_t front = cap(-HALF_DEPTH, -1.0f);
  uint16_t back = cap(HALF_DEPTH, 1.0f);
  // The side: the two cap outlines and a middle ring.
  uint16_t middle = static_cast<uint16_t>(m.vertices.size());
  for (const vec3& p : outline) add_vertex(m, p);
  const uint16_t bands[3] = {front, middle, back};
  for (int b = 0; b < 2; b++)
    for (int k = 0; k < n; k++) {
      int k1 = (k + 1) % n;
      vec3 edge = outline[size_t(k1)] - outline[size_t(k)];
      vec3 out{edge.y, -edge.x, 0};  // right of a counter-clockwise edge
      uint16_t a = static_cast<uint16_t>(bands[b] + k), b1 = static_cast<uint16_t>(bands[b] + k1);
      uint16_t c = static_cast<uint16_t>(bands[b + 1] + k), d = static_cast<uint16_t>(bands[b + 1] + k1);
      add_face(m, a, c, d, out);
      add_face(m, a, d, b1, out);
    }
  // Laid down by a quarter turn about x, which keeps every winding.
  for (vertex& v : m.vertices) {
    float y = v.y;
    v.y = -v.z;
    v.z = y;
  }
  return m;
}

// Smooth bump of height h at angular distance d (radians) of width w.
inline float bump(float d, float w, float h) { return h * std::exp(-(d * d) / (w * w)); }

// A head: an ellipsoid about 8 units tall facing -z (the camera), with a brow
// ridge, a nose and a jaw; 40 segments x 25 rings, 2000 faces. `variant` 1
// gives a longer face with a larger nose and a narrower jaw.
inline mesh head(int variant) {
  mesh m{variant ? "head2" : "head", {}, {}};
  const float rx = variant ? 2.8f : 3.0f, ry = variant ? 4.2f : 4.0f, rz = variant ? 3.2f : 3.4f;
  const float nose = variant ? 1.1f : 0.7f, brow = variant ? 0.3f : 0.45f, jaw = variant ? -0.35f : 0.25f;
  constexpr int RINGS = 25, SEGMENTS = 40;
  auto point = [&](int i, int k) {
    float lat = 3.1415927f * i / (RINGS + 1);           // 0 top .. pi bottom
    float lon = 6.2831853f * k / SEGMENTS;              // 0 faces -z
    vec3 dir{std::sin(lat) * std::sin(lon), std::cos(lat), -std::sin(lat) * std::cos(lon)};
    float front = std::fabs(lon - 3.1415927f) > 1.57f ? std::cos(lon) : 0.0f;  // 1 at the face
    float r = 1.0f;
    float d_nose = std::hypot(lat - 1.75f, std::min(lon, 6.2831853f - lon));
    r += bump(d_nose, 0.22f, nose / rz);
    r += front * bump(lat - 1.25f, 0.12f, brow / rz);
    r += bump(lat - 2.35f, 0.35f, jaw / rx) * (0.5f + 0.5f * std::fabs(std::sin(lon)));
    return vec3{dir.x * rx * r, dir.y * ry * r, dir.z * rz * r};
  };
  add_closed(m, RINGS, SEGMENTS, {0, ry, 0}, {0, -ry, 0}, point, {0, 0, 0});
  return m;
}

// A capsule from p0 to p1 of radius r: 10 segments, 8 rings, 160 faces.
inline void add_capsule(mesh& m, vec3 p0, vec3 p1, float r) {
  constexpr int SEGMENTS = 10, HALF = 4;
  vec3 axis = unit(p1 - p0);
  vec3 side = std::fabs(axis.y) < 0.9f ? unit(cross(axis, {0, 1, 0})) : unit(cross(axis, {1, 0, 0}));
  vec3 up = cross(side, axis);
  auto point = [&](int i, int k) {
    // Rings 1..HALF round p0 up to its equator, HALF+1..2*HALF round p1.
    float theta = i <= HALF ? 1.5707963f * i / HALF : 1.5707963f + 1.5707963f * (i - HALF - 1) / HALF;
    vec3 centre = i <= HALF ? p0 : p1;
    float a = 6.2831853f * k / SEGMENTS;
    vec3 radial = side * std::cos(a) + up * std::sin(a);
    return centre + axis * (-std::cos(theta) * r) + radial * (std::sin(theta) * r);
  };
  add_closed(m, 2 * HALF, SEGMENTS, p0 - axis * r, p1 + axis * r, point, (p0 + p1) * 0.5f);
}

// A human figure of eleven capsules, about 10 units tall, in pose 0..3
// (arms and legs swung differently); 1760 faces.
inline mesh human(int pose) {
  mesh m{"human", {}, {}};
  const float arm[4] = {0.3f, 1.2f, -0.6f, 2.4f}, elbow[4] = {0.2f, 0.9f, 1.3f, 0.4f};
  const float leg[4] = {0.1f, 0.5f, -0.4f, 0.9f}, knee[4] = {0.05f, 0.6f, 0.8f, 0.2f};
  auto limb = [&](vec3 root, float swing, float bend, float len1, float len2, float side, float r) {
    vec3 mid = root + vec3{side * std::sin(0.15f), -std::cos(swing), std::sin(swing)} * len1;
    vec3 end = mid + vec3{0, -std::cos(swing + bend), std::sin(swing + bend)} * len2;
    add_capsule(m, root, mid, r);
    add_capsule(m, mid, end, r * 0.85f);
  };
  add_capsule(m, {0, 4.2f, 0}, {0, 4.3f, 0}, 0.7f);    // head
  add_capsule(m, {0, 3.3f, 0}, {0, 3.6f, 0}, 0.3f);    // neck
  add_capsule(m, {0, 0.6f, 0}, {0, 2.8f, 0}, 0.9f);    // torso
  limb({-1.2f, 2.9f, 0}, arm[pose], elbow[pose], 1.6f, 1.5f, -1.0f, 0.3f);
  limb({1.2f, 2.9f, 0}, -arm[pose] * 0.7f, elbow[pose], 1.6f, 1.5f, 1.0f, 0.3f);
  limb({-0.5f, 0.2f, 0}, leg[pose], knee[pose], 2.3f, 2.3f, -0.3f, 0.4f);
  limb({0.5f, 0.2f, 0}, -leg[pose], knee[pose] * 0.5f, 2.3f, 2.3f, 0.3f, 0.4f);
  // Lower everything so the figure stands about the origin.
  for (vertex& v : m.vertices) v.y -= 0.2f;
  return m;
}

// A box of eight shared corners and twelve faces.
inline void add_box(mesh& m, vec3 lo, vec3 hi) {
  uint16_t base = static_cast<uint16_t>(m.vertices.size());
  for (int i = 0; i < 8; i++) add_vertex(m, {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  vec3 centre = (lo + hi) * 0.5f;
  for (const auto& q : quads) {
    uint16_t a = uint16_t(base + q[0]), b = uint16_t(base + q[1]), c = uint16_t(base + q[2]), d = uint16_t(base + q[3]);
    vec3 mid = (at(m, a) + at(m, c)) * 0.5f;
    add_face(m, a, b, c, mid - centre);
    add_face(m, a, c, d, mid - centre);
  }
}

// The word in extruded 5 x 7 block letters, `width` x `height` units about the
// origin, 4 deep: one box per run of set cells in a letter row.
inline mesh block_word(const char* word, float width, float height) {
  mesh m{"titles", {}, {}};
  int letters = 0;
  while (word[letters]) letters++;
  const int columns = letters * 6 - 1;
  const float cw = width / columns, ch = height / 7.0f;
  for (int l = 0; l < letters; l++) {
    const block_glyph* g = find_block_glyph(word[l]);
    if (!g) continue;
    for (int row = 0; row < 7; row++)
      for (int col = 0; col < 5;) {
        if (g->rows[row][col] != '#') {
          col++;
          continue;
        }
        int end = col;
        while (end < 5 && g->rows[row][end] == '#') end++;
        float x0 = -width / 2 + (l * 6 + col) * cw, x1 = -width / 2 + (l * 6 + end) * cw;
        float y1 = height / 2 - row * ch, y0 = y1 - ch;
        add_box(m, {x0, y0, -2.0f}, {x1, y1, 2.0f});
        col = end;
      }
  }
  return m;
}

// Writes marlbeck/star.3ds and the seven figures under demos/tinmesh/ into
// the folder; false when a file cannot be written.
inline bool write_scene3d_models(const std::filesystem::path& out) {
  std::error_code ec;
  std::filesystem::create_directories(out / "marlbeck", ec);
  std::filesystem::create_directories(out / "demos" / "tinmesh", ec);
  auto put = [](const std::filesystem::path& path, const mesh& m) {
    return model_writer::write_file(path.string(), model_writer::write_3ds({m}), "scene3d models");
  };
  const std::filesystem::path figures = out / "demos" / "tinmesh";
  bool ok = put(out / "marlbeck" / "star.3ds", star_prism());
  ok = put(figures / "head.3ds", head(0)) && ok;
  ok = put(figures / "head2.3ds", head(1)) && ok;
  const char* const poses[4] = {"human_angle.3ds", "human_angle2.3ds", "human_angle3.3ds", "human_angle4.3ds"};
  for (int p = 0; p < 4; p++) ok = put(figures / poses[p], human(p)) && ok;
  return put(figures / "titles.3ds", block_word("VEXALINE", 150.0f, 30.0f)) && ok;
}

}  // namespace scene3d_shapes
