// The shared drawing primitives at 1920x1080, each workload drawn
// by the fast form ("<name>/new") and by the old one kept in the tests
// ("<name>/old", tests/draw/reference_primitives.h) in the same run, so the
// speed-up is the ratio of the two: anti-aliased lines of mixed lengths and
// angles, short mesh edges, horizontal runs, the tinmesh grid's dotted lines,
// discs of anti-aliased runs, anti-aliased outlines, alpha rings and flat
// triangles: mixed sizes, a subdivided mesh's tiny leaves and long slivers
// (the old flat fill over a fresh edge table per triangle).
#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "../tests/draw/reference_primitives.h"
#include "new_old_pairs.h"
#include "core/frames.h"
#include "core/log.h"
#include "draw/circles.h"
#include "draw/lines.h"
#include "draw/triangles.h"

namespace {

constexpr int W = 1920, H = 1080;
const uint8_t kWhite[3] = {255, 255, 255};
const uint8_t kTint[3] = {200, 120, 40};

struct workload {
  std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(W) * (H + 1));
  std::vector<int32_t> mixed, edges, runs;  // x0 y0 x1 y1 per segment
  std::vector<int32_t> discs;               // cx cy r per disc
  std::vector<vertex3d> corners;            // three per triangle
  std::vector<face3d> faces;
  std::vector<vertex3d> tiny_corners, sliver_corners;  // leaf faces of a subdivided mesh; long hairs
  std::vector<face3d> tiny, slivers;
  workload() {
    log_set_stderr(false);
    frame_width = W, frame_height = H;
    std::mt19937 gen(48);
    for (auto& p : frame) p = gen();
    for (int k = 0; k < 2000; k++) {
      int32_t x = int32_t(gen() % W), y = int32_t(gen() % H);
      int32_t len = int32_t(gen() % 400), a = int32_t(gen() % 360);
      double r = a * 3.14159265 / 180;
      mixed.insert(mixed.end(), {x, y, x + int32_t(len * std::cos(r)), y + int32_t(len * std::sin(r))});
      int32_t e = 2 + int32_t(gen() % 18);
      edges.insert(edges.end(), {x, y, x + int32_t(e * std::cos(r)), y + int32_t(e * std::sin(r))});
      runs.insert(runs.end(), {x - int32_t(len / 2), y, x + int32_t(len / 2), y});
    }
    // A mesh's worth of small triangles and a few large ones.
    for (int k = 0; k < 3000; k++) {
      int32_t x = int32_t(gen() % W), y = int32_t(gen() % H), size = k % 100 == 0 ? 600 : 4 + int32_t(gen() % 40);
      for (int c = 0; c < 3; c++) {
        vertex3d v{};
        v.sx = x + int32_t(gen() % uint32_t(size)) - size / 2, v.sy = y + int32_t(gen() % uint32_t(size)) - size / 2;
        v.tz = 1;
        corners.push_back(v);
      }
    }
    faces.resize(corners.size() / 3);
    for (size_t k = 0; k < faces.size(); k++) faces[k] = {}, faces[k].a = &corners[3 * k], faces[k].b = &corners[3 * k + 1],
                                                          faces[k].c = &corners[3 * k + 2];
    auto corner = [](int32_t x, int32_t y) {
      vertex3d v{};
      v.sx = x, v.sy = y, v.tz = 1;
      return v;
    };
    // The leaves lie side by side, as a mesh's do, row by row over a patch.
    for (int k = 0; k < 20000; k++) {
      int32_t x = 300 + (k % 250) * 3, y = 200 + (k / 250) * 4;
      for (int c = 0; c < 3; c++) tiny_corners.push_back(corner(x + int32_t(gen() % 6), y + int32_t(gen() % 6)));
    }
    for (int k = 0; k < 2000; k++) {
      int32_t x = int32_t(gen() % W), y = int32_t(gen() % H), len = 300 + int32_t(gen() % 1700);
      double r = (gen() % 360) * 3.14159265 / 180;
      sliver_corners.push_back(corner(x, y));
      sliver_corners.push_back(corner(x + int32_t(gen() % 30), y + int32_t(gen() % 30)));
      sliver_corners.push_back(corner(x + int32_t(len * std::cos(r)), y + int32_t(len * std::sin(r) / 3)));
    }
    auto make_faces = [](std::vector<vertex3d>& v, std::vector<face3d>& out) {
      out.resize(v.size() / 3);
      for (size_t k = 0; k < out.size(); k++) out[k] = {}, out[k].a = &v[3 * k], out[k].b = &v[3 * k + 1], out[k].c = &v[3 * k + 2];
    };
    make_faces(tiny_corners, tiny);
    make_faces(sliver_corners, slivers);
    for (int k = 0; k < 40; k++) discs.insert(discs.end(), {int32_t(gen() % W), int32_t(gen() % H), 8 + int32_t(gen() % 200)});
  }
};

workload& work() {
  static workload w;
  return w;
}

using line_fn = void (*)(uint32_t*, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t);
using step_fn = void (*)(uint32_t*, int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t);
using disc_fn = void (*)(uint32_t*, int32_t, int32_t, int32_t, const uint8_t*, int32_t);

void lines(workload& w, const std::vector<int32_t>& s, line_fn fn, int32_t alpha) {
  for (size_t k = 0; k + 3 < s.size(); k += 4) fn(w.frame.data(), s[k], s[k + 1], s[k + 2], s[k + 3], kWhite, alpha, 0);
}

void discs(workload& w, disc_fn fn) {
  for (size_t k = 0; k + 2 < w.discs.size(); k += 3) fn(w.frame.data(), w.discs[k], w.discs[k + 1], w.discs[k + 2], kTint, 200);
}

void grid(workload& w, step_fn fn) {
  for (int32_t y = 0; y < H; y += 24) fn(w.frame.data(), 0, y, W - 1, y + 7, 2, kWhite, 255, 0);
  for (int32_t x = 0; x < W; x += 24) fn(w.frame.data(), x, 0, x + 5, H - 1, 2, kWhite, 255, 0);
}

void triangles(workload& w, bool fresh, const std::vector<face3d>& faces) {
  for (const face3d& f : faces)
    if (fresh)
      poly_fill_flat(w.frame.data(), 0, &f, kTint);
    else
      reference::fill_flat(w.frame.data(), &f, kTint);
}

int register_all() {
  register_new_old<workload>({
      {"line_aa_mixed_2000", [](workload& w) { lines(w, w.mixed, gfx_line_aa, 180); },
       [](workload& w) { lines(w, w.mixed, reference::line_aa, 180); }},
      {"line_aa_edges_2000", [](workload& w) { lines(w, w.edges, gfx_line_aa, 255); },
       [](workload& w) { lines(w, w.edges, reference::line_aa, 255); }},
      {"line_aa_runs_2000", [](workload& w) { lines(w, w.runs, gfx_line_aa, 255); },
       [](workload& w) { lines(w, w.runs, reference::line_aa, 255); }},
      {"line_aa_step2_grid", [](workload& w) { grid(w, gfx_line_aa_alpha); },
       [](workload& w) { grid(w, reference::line_aa_alpha); }},
      {"circle_disc_40", [](workload& w) { discs(w, gfx_circle); }, [](workload& w) { discs(w, reference::circle); }},
      {"circle_aa_outline_40", [](workload& w) { discs(w, gfx_circle_aa); },
       [](workload& w) { discs(w, reference::circle_aa); }},
      {"poly_fill_flat_3000", [](workload& w) { triangles(w, true, w.faces); },
       [](workload& w) { triangles(w, false, w.faces); }},
      {"poly_fill_flat_tiny_20000", [](workload& w) { triangles(w, true, w.tiny); },
       [](workload& w) { triangles(w, false, w.tiny); }},
      {"poly_fill_flat_slivers_2000", [](workload& w) { triangles(w, true, w.slivers); },
       [](workload& w) { triangles(w, false, w.slivers); }},
      {"circle_alpha_ring_40", [](workload& w) { discs(w, gfx_circle_alpha); },
       [](workload& w) { discs(w, reference::circle_alpha); }},
  }, work);
  return 0;
}

const int registered = register_all();

}  // namespace
