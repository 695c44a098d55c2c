// Writes the model viewer's list and models into <output folder>/3dview/
// (a cube, a sphere and a torus in both formats, a looping sequence of four
// shapes of one grid and a sequence that plays once) and the spectrum's
// meshes into <output folder>/spectrum/.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "model_writer.h"

namespace {

using namespace model_writer;

// Builds meshes in memory, serialises each one with the model_writer functions and writes the
// bytes out in a single call. Every model passes through write_file, which write_text also uses
// for the list. The folders have to exist before the first write, so main makes them first. A
// failed file does not stop the run: main carries the result in one flag and returns 1 at the end,
// while a wrong argument count returns 2.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "gen_model_viewer: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands on the left so that it runs even after a short write. Its result counts because
  // buffered bytes may only reach the disk here.
  ok = (fclose(f) == 0) && ok;
  return ok;
}

bool write_text(const std::string& path, const std::string& text) {
  return write_file(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// An existing name counts as success, so the program can run again over its own output. mkdir
// makes one level only, so a parent must be made before its children.
bool make_folder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

constexpr float PI = 3.14159265f;

// The sequence members: one 24 x 16 grid bent into four shapes, so vertex i
// of one member is vertex i of every other.
mesh member(int shape) {
  return grid_surface("member", 24, 16, [shape](float u, float v) {
    float a = u * 2 * PI;
    switch (shape) {
      case 0: {  // sphere
        float lat = (v - 0.5f) * PI;
        return vertex{50 * cosf(lat) * cosf(a), 50 * sinf(lat), 50 * cosf(lat) * sinf(a), 0, 0};
      }
      case 1:  // cylinder
        return vertex{40 * cosf(a), (v - 0.5f) * 100, 40 * sinf(a), 0, 0};
      case 2: {  // torus with a half turn along its ring
        // Adding a / 2 turns the tube by PI over one trip round the ring. At v = 0 the radius r is
        // 50 for u = 0 but 20 for u = 1, so the edge u = 1 meets the edge u = 0 half a tube
        // further on.
        float b = v * 2 * PI + a / 2;
        float r = 35 + 15 * cosf(b);
        return vertex{r * cosf(a), 15 * sinf(b), r * sinf(a), 0, 0};
      }
      default:  // plane with waves
        return vertex{(u - 0.5f) * 100, 12 * sinf(u * 4 * PI) * cosf(v * 2 * PI), (v - 0.5f) * 100, 0, 0};
    }
  });
}

// A welded solid of revolution: rows + 1 rings of `sides` points about the
// y axis (a ring of radius 0 is one point), faces between neighbouring rings.
mesh lathe(const char* name, int sides, int rows, float (*radius)(float), float (*height)(float)) {
  mesh m{name, {}, {}};
  std::vector<std::vector<uint16_t>> rings;
  for (int r = 0; r <= rows; r++) {
    float t = static_cast<float>(r) / rows;
    float rad = radius(t), y = height(t);
    std::vector<uint16_t> ring;
    // The tolerance catches poles that miss zero by rounding: ball_r(1) gives a tiny negative
    // number, not 0. Without it such a pole would become a full ring of nearly equal points.
    if (rad < 1e-3f) {
      ring.push_back(static_cast<uint16_t>(m.vertices.size()));
      m.vertices.push_back({0, y, 0, 0.5f, t});
    } else {
      for (int s = 0; s < sides; s++) {
        // Four sides start at 45 degrees, which sets the pyramid's edges parallel to the x and z
        // axes.
        float a = 2 * PI * s / sides + (sides == 4 ? PI / 4 : 0);
        ring.push_back(static_cast<uint16_t>(m.vertices.size()));
        m.vertices.push_back({rad * cosf(a), y, rad * sinf(a), static_cast<float>(s) / sides, t});
      }
    }
    rings.push_back(ring);
  }
  for (int r = 0; r < rows; r++) {
    const auto &p = rings[r], &q = rings[r + 1];
    for (int s = 0; s < sides; s++) {
      int s1 = (s + 1) % sides;
      // A quad between two rings is two triangles. Where one ring is a single point, one of them
      // would collapse, so only the other is added, with the same winding. Two neighbouring rings
      // must not both be single points, because q is indexed by side here.
      if (p.size() == 1) {
        m.faces.push_back({p[0], q[s1], q[s]});
      } else if (q.size() == 1) {
        m.faces.push_back({p[s], p[s1], q[0]});
      } else {
        m.faces.push_back({p[s], p[s1], q[s1]});
        m.faces.push_back({p[s], q[s1], q[s]});
      }
    }
  }
  return m;
}

// A subdivided icosahedron, welded, radius 100 about (0, 17, 0).
mesh geosphere(int levels) {
  const float t = (1.0f + sqrtf(5.0f)) / 2;
  std::vector<vertex> v = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t}, {0, 1, t},
                           {0, -1, -t}, {0, 1, -t}, {t, 0, -1}, {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
  std::vector<face> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                         {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
                         {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  for (int l = 0; l < levels; l++) {
    std::vector<face> next;
    std::vector<std::pair<uint32_t, uint16_t>> mids;
    auto mid = [&](uint16_t a, uint16_t b) {
      // The smaller index goes into the high half, so edges 5-11 and 11-5 share one key. Both
      // triangles on an edge then get the same midpoint, which keeps the mesh welded.
      uint32_t key = a < b ? (uint32_t(a) << 16 | b) : (uint32_t(b) << 16 | a);
      for (auto& m : mids)
        if (m.first == key) return m.second;
      vertex p{(v[a].x + v[b].x) / 2, (v[a].y + v[b].y) / 2, (v[a].z + v[b].z) / 2, 0, 0};
      v.push_back(p);
      uint16_t i = static_cast<uint16_t>(v.size() - 1);
      mids.push_back({key, i});
      return i;
    };
    // Each face becomes three corner triangles and a middle one, all wound like their parent.
    // Three levels turn 20 faces into 1280 and 12 points into 642; indices are 16 bits wide, which
    // limits the level count.
    for (const face& k : f) {
      uint16_t ab = mid(k.a, k.b), bc = mid(k.b, k.c), ca = mid(k.c, k.a);
      next.push_back({k.a, ab, ca});
      next.push_back({k.b, bc, ab});
      next.push_back({k.c, ca, bc});
      next.push_back({ab, bc, ca});
    }
    f = next;
  }
  // Midpoints stay on the flat faces until this loop pushes every point out to the radius. The
  // shift by 17 comes after the scaling, giving heights from -83 to 117, the same as the lathe's
  // ball.
  for (vertex& p : v) {
    float len = sqrtf(p.x * p.x + p.y * p.y + p.z * p.z);
    p = {100 * p.x / len, 100 * p.y / len + 17, 100 * p.z / len, 0, 0};
  }
  return mesh{"geosph", v, f};
}

// 128 points up the y axis joined by thin triangles.
mesh line_128() {
  mesh m{"line_128", {}, {}};
  for (int i = 0; i < 128; i++) m.vertices.push_back({0, -100 + 240.0f * i / 127, 0, 0, 0});
  // Triangle i uses points i to i + 2, so the last of the 126 ends at point 127.
  for (int i = 0; i < 126; i++)
    m.faces.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
  return m;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: gen_model_viewer <output folder>\n");
    return 2;
  }
  const std::string out = argv[1];
  const std::string view = out + "/3dview", spectrum = out + "/spectrum";
  if (!make_folder(out) || !make_folder(view) || !make_folder(spectrum)) return 1;
  bool ok = true;
  // The viewer's models: about 100 units across.
  struct item {
    const char* name;
    mesh shape;
  };
  std::vector<item> plain = {{"cube", cube(50.0f)}, {"sphere", sphere(50.0f, 24, 12)}, {"torus", torus(35.0f, 15.0f, 32, 12)}};
  for (const item& it : plain) {
    // The write comes before && ok, so an earlier failure does not skip the remaining files.
    ok = write_file(view + "/" + it.name + ".3d", write_3d({it.shape})) && ok;
    ok = write_file(view + "/" + it.name + ".3ds", write_3ds({it.shape})) && ok;
  }
  const char* members[4] = {"seq_sphere", "seq_cylinder", "seq_torus", "seq_wave"};
  for (int k = 0; k < 4; k++) ok = write_file(view + "/" + members[k] + ".3d", write_3d({member(k)})) && ok;
  // The names must match the files written above. The second sequence reuses the wave and sphere
  // members, so it needs no models of its own.
  ok = write_text(view + "/list.txt",
                  "; models of the 3D model viewer: file, kind (is starts a sequence, if adds to it),\n"
                  "; time to the next member in milliseconds, play mode (once or loop)\n"
                  "cube.3ds\n"
                  "sphere.3ds\n"
                  "torus.3ds\n"
                  "cube.3d\n"
                  "sphere.3d\n"
                  "torus.3d\n"
                  "seq_sphere.3d,is,1500,loop\n"
                  "seq_cylinder.3d,if,1500\n"
                  "seq_torus.3d,if,1500\n"
                  "seq_wave.3d,if,1500\n"
                  "seq_wave.3d,is,2000,once\n"
                  "seq_sphere.3d,if,2000\n") &&
       ok;
  // The spectrum's meshes: heights within -107.5 .. 142.25, where the
  // reshaping spreads them over the spectrum.
  auto ball_r = [](float t) { return 100 * sinf(t * PI); };
  auto ball_y = [](float t) { return 117 - 200 * (1 - cosf(t * PI)) / 2; };
  auto pyr_r = [](float t) { return 110 * t; };
  auto pyr_y = [](float t) { return 130 - 230 * t; };
  // lathe takes plain function pointers, so these lambdas must not capture anything.
  mesh ball = lathe("sphere", 24, 24, ball_r, ball_y);
  mesh pyramid = lathe("pyramid", 4, 24, pyr_r, pyr_y);
  mesh flat = plane(100.0f, 16);
  // Lifts the flat mesh to the height of the ball's centre.
  for (vertex& p : flat.vertices) p.y = 17;
  ok = write_file(spectrum + "/sphere.3d", write_3d({ball})) && ok;
  ok = write_file(spectrum + "/geosph.3d", write_3d({geosphere(3)})) && ok;
  ok = write_file(spectrum + "/pyramid.3d", write_3d({pyramid})) && ok;
  ok = write_file(spectrum + "/line_128.3d", write_3d({line_128()})) && ok;
  ok = write_file(spectrum + "/plane.3d", write_3d({flat})) && ok;
  return ok ? 0 : 1;
}
