// The figure scenes' drawing at 1920x1080, each workload drawn by the fast
// form ("<name>/new") and by the plain one the tests keep ("<name>/old") in
// the same run, beside a memcpy of one frame: a head's worth of faces split
// into 128 flat leaves (the band and depth-front fills), a thousand walks
// drawn as curves and a thousand faces drawn as curved outlines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../tests/draw/reference_primitives.h"
#include "../tests/sources/3d/reference_figure_fills.h"
#include "core/frames.h"
#include "core/log.h"
#include "frame_memcpy.h"
#include "new_old_pairs.h"
#include "picture/colour_tables.h"
#include "sources/3d/figure_fills.h"

namespace {

constexpr int W = 1920, H = 1080;
const uint8_t kGrey[3] = {200, 200, 200};

struct workload {
  std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(W) * (H + 1));
  std::vector<fx_corner> tris;    // three corners per face
  std::vector<vertex3d> points;   // camera-space points of the walks and outlines
  std::vector<int32_t> walks;     // 32 point indexes per walk
  object3d object{};
  face_fx_state state{};
  workload() {
    log_set_stderr(false);
    frame_width = W, frame_height = H;
    gfxlib_init();
    std::mt19937 gen(48);
    for (auto& p : frame) p = gen() & 0x00FFFFFFu;
    // A thousand faces of 10 to 60 pixels, as a head's faces are.
    for (int k = 0; k < 1000; k++) {
      float x = float(gen() % (W - 200) + 100), y = float(gen() % (H - 200) + 100), size = float(10 + gen() % 50);
      for (int c = 0; c < 3; c++)
        tris.push_back({x + size * float(int(gen() % 200) - 100) / 100.0f, y + size * float(int(gen() % 200) - 100) / 100.0f,
                        int32_t(gen() % 256)});
    }
    // Points of a head at depth 200 to 400 in chains a few pixels a step,
    // as a mesh's neighbouring vertices lie.
    for (int k = 0; k < 4000; k++) {
      vertex3d v{};
      v.tz = 200.0f + float(gen() % 200);
      float sx = k % 40 == 0 ? float(int(gen() % 1600) - 800) : points.back().tx * 4096.0f / points.back().tz;
      float sy = k % 40 == 0 ? float(int(gen() % 800) - 400) : points.back().ty * 4096.0f / points.back().tz;
      sx += float(int(gen() % 9) - 4), sy += float(int(gen() % 9) - 4);
      v.tx = sx * v.tz / 4096.0f, v.ty = sy * v.tz / 4096.0f;
      v.index = k;
      points.push_back(v);
    }
    for (int k = 0; k < 1000; k++) {
      int32_t at = int32_t(gen() % 3960);
      for (int s = 0; s < 32; s++) walks.push_back(at + s + int32_t(gen() % 3) - 1 < 0 ? 0 : at + s);
    }
    object.vertices = points.data();
    object.vertex_num = int32_t(points.size());
    face_fx_slot[0] = &state;
  }
};

workload& work() {
  static workload w;
  return w;
}

// The subdivision with the plain flat filler at its leaves.
void old_subdivide(uint32_t* frame, fx_corner a, fx_corner b, fx_corner c, int32_t depth) {
  int32_t n = depth + 1;
  if (n >= 8) {
    vertex3d v[3] = {};
    const fx_corner* corners[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) v[k].sx = int32_t(corners[k]->x), v[k].sy = int32_t(corners[k]->y);
    face3d tri{};
    tri.a = &v[0], tri.b = &v[1], tri.c = &v[2];
    uint8_t colour[3];
    for (int k = 0; k < 3; ++k) colour[k] = static_cast<uint8_t>((kGrey[k] * a.shade) >> 8);
    reference::fill_flat(frame, &tri, colour);
    return;
  }
  auto middle = [](const fx_corner& p, const fx_corner& q) {
    return fx_corner{(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f, (p.shade + q.shade) / 2};
  };
  switch (n % 3) {
    case 1: {
      fx_corner m = middle(a, c);
      old_subdivide(frame, a, b, m, n), old_subdivide(frame, m, b, c, n);
      break;
    }
    case 2: {
      fx_corner m = middle(b, c);
      old_subdivide(frame, a, b, m, n), old_subdivide(frame, a, m, c, n);
      break;
    }
    default: {
      fx_corner m = middle(a, b);
      old_subdivide(frame, a, m, c, n), old_subdivide(frame, m, b, c, n);
    }
  }
}

void leaves(workload& w, bool fresh) {
  for (size_t k = 0; k + 2 < w.tris.size(); k += 3) {
    fx_corner a = w.tris[k], b = w.tris[k + 1], c = w.tris[k + 2];
    fx_corner m{(a.x + c.x) * 0.5f, (a.y + c.y) * 0.5f, (a.shade + c.shade) / 2};
    if (fresh) {
      tri_split_fill(w.frame.data(), 0, a, b, c, m.shade, kGrey, 8);
    } else {
      old_subdivide(w.frame.data(), a, b, m, 1);
      old_subdivide(w.frame.data(), m, b, c, 1);
    }
  }
}

void walk_curves(workload& w, bool fresh) {
  for (size_t k = 0; k + 31 < w.walks.size(); k += 32) {
    if (fresh)
      walk_curve_draw(w.frame.data(), &w.object, &w.walks[k], 32, 200, 3.0f);
    else
      reference_fx::walk_curve_draw(w.frame.data(), &w.object, &w.walks[k], 32, 200, 3.0f);
  }
}

void outlines(workload& w, bool fresh) {
  vertex3d normal{};
  normal.tz = 0.3f;
  for (size_t k = 0; k + 2 < w.walks.size(); k += 32) {
    face3d f{};
    f.a = &w.points[size_t(w.walks[k])], f.b = &w.points[size_t(w.walks[k + 1])], f.c = &w.points[size_t(w.walks[k + 2])];
    f.normal = &normal;
    if (fresh)
      fill_curve_outline(w.frame.data(), 0, &f);
    else
      reference_fx::curve_outline(w.frame.data(), reference_fx::camera_of(f.a), reference_fx::camera_of(f.b),
                                  reference_fx::camera_of(f.c), reference_fx::to_int(255.0f * (1.0f - normal.tz)) & 255);
  }
}

int register_all() {
  benchmark::RegisterBenchmark("memcpy_one_frame", [](benchmark::State& s) { memcpy_frames(s, 1.0, size_t(W) * H * 4); })
      ->Unit(benchmark::kMicrosecond);
  register_new_old<workload>({
      {"leaves_128_of_1000_faces", [](workload& w) { leaves(w, true); }, [](workload& w) { leaves(w, false); }},
      {"walk_curves_1000", [](workload& w) { walk_curves(w, true); }, [](workload& w) { walk_curves(w, false); }},
      {"curve_outlines_1000", [](workload& w) { outlines(w, true); }, [](workload& w) { outlines(w, false); }},
  }, work);
  return 0;
}

const int registered = register_all();

}  // namespace
