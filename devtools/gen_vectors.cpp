// Writes the show's vector videos and vectvid's model into <output folder>:
// six line videos under geoplay/ (drawn at 1920x1080, every frame opening
// with a segment and closing with the 30 x 17 grid of its lines' colours),
// two triangle videos and the petal model under demos/tinmesh/.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/frames.h"
#include "model_writer.h"
#include "render3d/matrix4.h"
#include "render3d/model3d_loader.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"
#include "sources/media/vector_video.h"

namespace {

// Evaluates closed-form curves frame by frame and turns them into byte streams of vector records.
// For a line video, a generator is called once per frame with t, the frame's place in the clip,
// and its polylines pass through pixel clamping, the record writers and the grid averaging.
// Triangle videos skip the polylines and the grid and emit records directly. The torus generator
// alone holds state: its constructor sets engine globals and loads a mesh, so it must exist before
// its frames are drawn and outlive them. A failed file turns the exit code to 1 but does not stop
// the later ones.
constexpr int W = 1920;
constexpr int H = 1080;
constexpr float TAU = 6.2831853f;

struct pt {
  float x, y;
};

struct polyline {
  uint8_t rgb[3];
  uint8_t alpha;
  std::vector<pt> points;
};

using frame_fn = std::function<std::vector<polyline>(float t, int frame)>;

// Truncates to a whole pixel, then pulls off-screen values to the border: 1920.0, the last x of a
// ribbon, becomes 1919.
int32_t clamp_x(float x) { return std::clamp(static_cast<int32_t>(x), 0, W - 1); }
int32_t clamp_y(float y) { return std::clamp(static_cast<int32_t>(y), 0, H - 1); }

// A bright colour around the hue wheel (h in turns).
polyline coloured(float h, uint8_t alpha = 255) {
  polyline p{};
  for (int c = 0; c < 3; ++c) {
    // The channels are cosines a third of a turn apart, so h may be any real number. At h = 0 red
    // has v = 1 and gives 255, while green and blue have v = 0.25 and give 108. No channel falls
    // below 60.
    float v = 0.5f + 0.5f * cosf(TAU * (h - c / 3.0f));
    p.rgb[c] = static_cast<uint8_t>(std::clamp(60.0f + 195.0f * v, 0.0f, 255.0f));
  }
  p.alpha = alpha;
  return p;
}

// The grid: each cell takes the mean colour of the line samples inside it,
// dimmed where few samples fall.
void grid_of(const std::vector<polyline>& lines, uint32_t* grid) {
  std::vector<float> sum(VEC_GRID_CELLS * 3, 0.0f);
  std::vector<int> count(VEC_GRID_CELLS, 0);
  for (const polyline& l : lines)
    for (size_t i = 1; i < l.points.size(); ++i) {
      // Endpoints are clamped just as line_video clamps them, so the grid averages the lines as
      // they are written.
      pt a{static_cast<float>(clamp_x(l.points[i - 1].x)), static_cast<float>(clamp_y(l.points[i - 1].y))};
      pt b{static_cast<float>(clamp_x(l.points[i].x)), static_cast<float>(clamp_y(l.points[i].y))};
      // About one sample per 6 pixels: a 60 pixel segment gets 10 steps and 11 samples. The
      // minimum of 1 keeps the division below valid when both ends share a pixel.
      int steps = std::max(1, static_cast<int>(std::hypot(b.x - a.x, b.y - a.y) / 6.0f));
      for (int s = 0; s <= steps; ++s) {
        float f = static_cast<float>(s) / steps;
        // Integer scaling from pixels to cells: x = 1919 gives 1919 * 30 / 1920 = 29, the last
        // column.
        int cx = static_cast<int>(a.x + (b.x - a.x) * f) * VEC_GRID_W / W;
        int cy = static_cast<int>(a.y + (b.y - a.y) * f) * VEC_GRID_H / H;
        int cell = std::clamp(cy, 0, VEC_GRID_H - 1) * VEC_GRID_W + std::clamp(cx, 0, VEC_GRID_W - 1);
        for (int c = 0; c < 3; ++c) sum[cell * 3 + c] += l.rgb[c];
        count[cell]++;
      }
    }
  for (int i = 0; i < VEC_GRID_CELLS; ++i) {
    uint32_t px = 0;
    if (count[i]) {
      // Combines the mean (division by count) with the dimming. One sample gives a brightness of
      // about 0.38, and from 20 samples on it is capped at 1. Cells without samples skip this and
      // stay 0, alpha included.
      float k = std::min(1.0f, 0.35f + count[i] / 30.0f) / count[i];
      uint32_t r = static_cast<uint32_t>(sum[i * 3] * k), g = static_cast<uint32_t>(sum[i * 3 + 1] * k),
               b = static_cast<uint32_t>(sum[i * 3 + 2] * k);
      px = 0xFF000000u | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) | std::min(b, 255u);
    }
    grid[i] = px;
  }
}

std::vector<uint8_t> line_video(int frames, const frame_fn& draw) {
  std::vector<uint8_t> out;
  // One scratch buffer serves every record kind, so each record must be copied to out before the
  // next is put into it.
  uint8_t rec[VEC_GRID_SIZE];
  uint32_t grid[VEC_GRID_CELLS];
  for (int f = 0; f < frames; ++f) {
    // t runs from 0 up to but not including 1; the last of 240 frames has t = 239/240.
    float t = static_cast<float>(f) / frames;
    std::vector<polyline> lines = draw(t, f);
    for (const polyline& l : lines) {
      if (l.points.size() < 3) continue;
      const pt& a = l.points[0];
      const pt& b = l.points[1];
      // Colour and alpha are passed only with this opening segment; the points after it pass a
      // position alone, so they must follow their own segment directly.
      size_t n = vec_put_segment(rec, clamp_x(a.x), clamp_y(a.y), clamp_x(b.x), clamp_y(b.y), l.rgb, l.alpha, W, H);
      out.insert(out.end(), rec, rec + n);
      for (size_t i = 2; i < l.points.size(); ++i) {
        n = vec_put_point(rec, clamp_x(l.points[i].x), clamp_y(l.points[i].y), W, H);
        out.insert(out.end(), rec, rec + n);
      }
    }
    // The put call fills rec while the arguments are evaluated, before insert copies it. A frame
    // without lines still gets its end mark and an all-zero grid.
    out.insert(out.end(), rec, rec + vec_put_frame_end(rec));
    grid_of(lines, grid);
    out.insert(out.end(), rec, rec + vec_put_grid(rec, grid));
  }
  return out;
}

std::vector<polyline> ribbons(float t, int) {
  std::vector<polyline> out;
  for (int i = 0; i < 14; ++i) {
    polyline l = coloured(i / 14.0f + t * 0.5f);
    float phase = TAU * (t + i * 0.07f);
    // A zigzag between the ribbon's two edges, so a filled strip is the band.
    for (int k = 0; k <= 40; ++k) {
      float x = W * (k / 40.0f);
      // The swing grows from 160 to 394 pixels over the 14 ribbons, so with the 14 pixel offset y
      // stays within 132 to 948 and is never clamped.
      float y = H * 0.5f + (160.0f + 18.0f * i) * sinf(x * 0.004f + phase + i * 0.35f) * cosf(phase * 0.5f + i * 0.2f);
      l.points.push_back({x, y + ((k & 1) ? 14.0f : -14.0f)});
    }
    out.push_back(l);
  }
  return out;
}

std::vector<polyline> lattice(float t, int) {
  std::vector<polyline> out;
  float a = TAU * t * 0.25f, warp = 60.0f + 50.0f * sinf(TAU * t);
  auto map = [&](float u, float v) {
    float x = u * cosf(a) - v * sinf(a), y = u * sinf(a) + v * cosf(a);
    // y is bent using the x already shifted here, so swapping these two lines would change the
    // shape.
    x += warp * sinf(y * 0.01f + TAU * t);
    y += warp * cosf(x * 0.01f + TAU * t);
    return pt{W * 0.5f + x, H * 0.5f + y * 0.9f};
  };
  for (int dir = 0; dir < 2; ++dir)
    for (int i = -8; i <= 8; ++i) {
      polyline l = coloured(0.55f + 0.25f * dir + i * 0.01f + t * 0.3f);
      for (int k = -10; k <= 10; ++k) {
        // For dir 0, i fixes the row and k runs along it; for dir 1 the roles swap, giving 17
        // lines each way.
        float u = dir ? i * 60.0f : k * 60.0f, v = dir ? k * 60.0f : i * 60.0f;
        l.points.push_back(map(u, v));
      }
      out.push_back(l);
    }
  return out;
}

std::vector<polyline> orbit(float t, int) {
  std::vector<polyline> out;
  for (int i = 0; i < 12; ++i) {
    polyline l = coloured(i / 12.0f + t);
    float rx = 160.0f + 30.0f * i, ry = 90.0f + 26.0f * i, spin = TAU * t * (i % 2 ? 1.0f : -1.0f) + i;
    for (int k = 0; k <= 48; ++k) {
      float a = TAU * k / 48.0f;
      // x completes 1, 2 or 3 cycles while y completes 2. Whole cycles make the last point, k =
      // 48, meet the first.
      float x = rx * cosf(a * (1 + i % 3)), y = ry * sinf(a * 2 + spin * 0.3f);
      l.points.push_back({W * 0.5f + x * cosf(spin) - y * sinf(spin), H * 0.5f + x * sinf(spin) * 0.6f + y * cosf(spin)});
    }
    out.push_back(l);
  }
  return out;
}

std::vector<polyline> bloom(float t, int) {
  std::vector<polyline> out;
  for (int layer = 0; layer < 8; ++layer) {
    polyline l = coloured(0.9f + layer * 0.07f + t * 0.4f);
    float r0 = 90.0f + layer * 70.0f * (0.7f + 0.3f * sinf(TAU * t + layer * 0.4f));
    int petals = 5 + layer % 3;
    float turn = TAU * t * 0.2f * (layer % 2 ? 1 : -1);
    for (int k = 0; k <= 72; ++k) {
      float a = TAU * k / 72.0f;
      // The absolute cosine repeats once per petal, so r swings between 0.55 and 1 times r0.
      // Without fabsf an odd petal count would not close: with 5 petals the cosine ends a full
      // turn at -1, not 1.
      float r = r0 * (0.55f + 0.45f * fabsf(cosf(petals * 0.5f * a)));
      l.points.push_back({W * 0.5f + r * cosf(a + turn) * 1.3f, H * 0.5f + r * sinf(a + turn)});
    }
    out.push_back(l);
  }
  return out;
}

std::vector<polyline> tunnel(float t, int) {
  std::vector<polyline> out;
  for (int ring = 0; ring < 16; ++ring) {
    // Each ring runs through the depth range twice per clip and wraps to the start: ring 8 at t =
    // 0.25 reaches 1.0 and becomes 0, with radius 40.
    float depth = fmodf(ring / 16.0f + t * 2.0f, 1.0f);
    float r = 40.0f + 900.0f * depth * depth;
    float cx = W * 0.5f + 220.0f * sinf(TAU * (t + depth * 0.3f)) * (1 - depth);
    float cy = H * 0.5f + 120.0f * cosf(TAU * (t * 2 + depth * 0.3f)) * (1 - depth);
    polyline l = coloured(depth * 0.8f + t, static_cast<uint8_t>(90 + 165 * depth));
    for (int k = 0; k <= 48; ++k) {
      // The integer division is needed: points 2n and 2n + 1 share an angle, one on the outer edge
      // and one on the inner, which makes the zigzag of a band.
      float a = TAU * (k / 2) / 24.0f + depth * 2.0f;
      float rr = (k & 1) ? r * 0.86f : r;
      l.points.push_back({cx + rr * cosf(a), cy + rr * 0.62f * sinf(a)});
    }
    out.push_back(l);
  }
  return out;
}

// The torus wireframe goes through the engine's own transform and projection.
struct torus_scene {
  // These sizes both build the mesh and index its vertices in the draw call, so the two uses must
  // stay in step.
  static constexpr int columns = 24, rows = 10;
  scene3d scene{};
  float camera[16];
  torus_scene() {
    frame_width = W;
    frame_height = H;
    std::vector<uint8_t> bytes = model_writer::write_3d({model_writer::torus(6.0f, 2.4f, columns, rows)});
    load_3d_model_bytes(bytes.data(), bytes.size(), &scene);
    mat4_identity(camera);
    mat4_translate(camera, 0.0f, 0.0f, -90.0f);
    set_near_plane(0, 1);
    set_far_plane(0, 1000);
  }
  ~torus_scene() { scene3d_free(&scene); }
  std::vector<polyline> operator()(float t, int) {
    std::vector<polyline> out;
    if (scene.object_count < 1) return out;
    object3d* o = &scene.objects[0];
    // Starting from identity makes the pose depend on t alone; otherwise rotations would pile up
    // from frame to frame.
    mat4_identity(o->matrix);
    mat4_rotate_x(o->matrix, 0.6f + 0.5f * sinf(TAU * t));
    mat4_rotate_y(o->matrix, TAU * t * 0.5f);
    mat4_rotate_z(o->matrix, 0.3f * cosf(TAU * t));
    // These calls must come before the loops below, which read the projected sx and sy of the
    // vertices.
    render_object3d_b(0, o, camera);
    object3d_transform_b(o, camera);
    object3d_project_b(o);
    auto at = [o](int c, int r) {
      // A row holds columns + 1 vertices, so row 1 starts at index 25.
      const vertex3d& v = o->vertices[r * (columns + 1) + c];
      return pt{static_cast<float>(v.sx), static_cast<float>(v.sy)};
    };
    for (int r = 0; r <= rows; ++r) {
      polyline l = coloured(0.1f + r / static_cast<float>(rows) * 0.3f + t);
      for (int c = 0; c <= columns; ++c) l.points.push_back(at(c, r));
      out.push_back(l);
    }
    for (int c = 0; c < columns; ++c) {
      polyline l = coloured(0.6f + c / static_cast<float>(columns) * 0.2f + t, 200);
      for (int r = 0; r <= rows; ++r) l.points.push_back(at(c, r));
      out.push_back(l);
    }
    return out;
  }
};

// Triangle videos: a turning fan of triangles whose shades sweep 1..255.
std::vector<uint8_t> triangle_video(int frames, int rings, int spokes, float twist) {
  std::vector<uint8_t> out;
  uint8_t rec[VEC_TRIANGLE_SIZE];
  for (int f = 0; f < frames; ++f) {
    float t = static_cast<float>(f) / frames;
    int index = 0;
    for (int ring = 0; ring < rings; ++ring) {
      float r0 = 40.0f + ring * 470.0f / rings, r1 = 40.0f + (ring + 1) * 470.0f / rings;
      for (int s = 0; s < spokes; ++s, ++index) {
        float a0 = TAU * (s / static_cast<float>(spokes) + t * twist + ring * 0.03f);
        float a1 = a0 + TAU / spokes;
        // Inner and outer corner at a0, then the outer corner at a1, so each triangle covers one
        // half of its ring cell. The 1.6 stretch reaches at most 816 pixels from the centre,
        // inside the frame.
        pt p[3] = {{W * 0.5f + r0 * cosf(a0) * 1.6f, H * 0.5f + r0 * sinf(a0)},
                   {W * 0.5f + r1 * cosf(a0) * 1.6f, H * 0.5f + r1 * sinf(a0)},
                   {W * 0.5f + r1 * cosf(a1) * 1.6f, H * 0.5f + r1 * sinf(a1)}};
        // The modulo comes before the added 1, so shade is never 0: index 7 in frame 0 gives 259 %
        // 255 + 1 = 5.
        uint8_t shade = static_cast<uint8_t>(1 + (index * 37 + f * 3) % 255);
        vec_put_triangle(rec, clamp_x(p[0].x), clamp_y(p[0].y), clamp_x(p[1].x), clamp_y(p[1].y), clamp_x(p[2].x),
                         clamp_y(p[2].y), shade, W, H);
        out.insert(out.end(), rec, rec + VEC_TRIANGLE_SIZE);
      }
    }
    out.insert(out.end(), rec, rec + vec_put_frame_end(rec));
  }
  return out;
}

// A lotus: a cup of eight petals, one ring of vertices per height, every
// ring closed on its own first vertex (welded, no seam), and a tip at the base.
model_writer::mesh lotus() {
  model_writer::mesh m{"lotus", {}, {}};
  constexpr int around = 32, rings = 6;
  m.vertices.push_back({0.0f, -3.0f, 0.0f, 0.5f, 0.0f});
  for (int r = 1; r <= rings; ++r) {
    float v = static_cast<float>(r) / rings;
    for (int k = 0; k < around; ++k) {
      float a = TAU * k / around;
      float petal = 0.45f + 0.55f * fabsf(cosf(4.0f * a));
      // The sine peaks near v = 0.83, so the cup is widest at ring 5 and draws in slightly at the
      // rim.
      float radius = 9.0f * sinf(v * 1.9f) * petal;
      float height = -3.0f + 8.0f * v * v * petal;
      m.vertices.push_back({radius * cosf(a), height, radius * sinf(a), static_cast<float>(k) / around, v});
    }
  }
  // Vertex 0 is the base tip, so rings count from 1. The modulo closes a ring: at(2, 32) is 33,
  // the same as at(2, 0).
  auto at = [](int r, int k) { return static_cast<uint16_t>(1 + (r - 1) * around + (k % around)); };
  for (int k = 0; k < around; ++k) m.faces.push_back({0, at(1, k + 1), at(1, k)});
  for (int r = 1; r < rings; ++r)
    for (int k = 0; k < around; ++k) {
      // Two triangles split each quad along one diagonal. Their corner order matches the base fan,
      // so neighbouring faces keep the same winding.
      m.faces.push_back({at(r, k), at(r, k + 1), at(r + 1, k + 1)});
      m.faces.push_back({at(r, k), at(r + 1, k + 1), at(r + 1, k)});
    }
  return m;
}

bool make_dir(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "gen_vectors: cannot write %s\n", path.c_str());
    return false;
  }
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the condition so that the file is closed even after a short write; it
  // can also report errors from flushing buffered data.
  ok = (fclose(f) == 0) && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: gen_vectors <output folder>\n");
    return 2;
  }
  std::string root = argv[1];
  // Parents are made before children, since mkdir creates only the last folder of a path.
  if (!make_dir(root) || !make_dir(root + "/geoplay") || !make_dir(root + "/demos") ||
      !make_dir(root + "/demos/tinmesh"))
    return 1;
  torus_scene torus;
  struct item {
    const char* name;
    int frames;
    frame_fn draw;
  };
  // std::ref makes the torus entry refer to the one object above; held by value it would be
  // copied, and each copy's destructor would call scene3d_free. The torus is declared before this
  // list and so outlives it.
  std::vector<item> items = {
      {"ribbons.vec", 240, ribbons}, {"lattice.vec", 200, lattice}, {"orbit.vec", 300, orbit},
      {"bloom.vec", 240, bloom},     {"tunnel.vec", 160, tunnel},   {"torus.vec", 240, std::ref(torus)},
  };
  bool ok = true;
  // The write stands left of && so that it runs even when an earlier file has failed.
  for (const item& it : items) ok = write_file(root + "/geoplay/" + it.name, line_video(it.frames, it.draw)) && ok;
  ok = write_file(root + "/demos/tinmesh/aviplay.vec", triangle_video(120, 6, 24, 0.5f)) && ok;
  ok = write_file(root + "/demos/tinmesh/aviplay3.vec", triangle_video(140, 4, 36, -0.35f)) && ok;
  ok = write_file(root + "/demos/tinmesh/lotus.3d", model_writer::write_3d({lotus()})) && ok;
  return ok ? 0 : 1;
}
