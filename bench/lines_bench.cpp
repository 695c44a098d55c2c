// The anti-aliased line at 1920x1080 on the work the 3D scenes give it:
// curves sampled into chains of very short segments (most 0-2 pixels, each
// skipping its first point, as the figure walks draw them) and long curves
// of pieces of about nine steps in changing greys (the mesh curves). Each
// workload is drawn by the form the program uses ("<name>/new") and by the
// old one kept in the tests ("<name>/old", tests/draw/reference_primitives.h)
// in the same run, beside a memcpy of one frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "../tests/draw/reference_primitives.h"
#include "core/frames.h"
#include "core/log.h"
#include "draw/lines.h"
#include "new_old_pairs.h"

namespace {

constexpr int W = 1920, H = 1080;
const uint8_t kWhite[3] = {255, 255, 255};

struct chain {
  std::vector<line_point> points;
  std::vector<uint32_t> greys;  // one colour word per segment (the mesh curves)
};

struct workload {
  std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(W) * (H + 1));
  std::vector<uint32_t> copy = std::vector<uint32_t>(size_t(W) * (H + 1));
  std::vector<chain> walks;   // short steps: 34,000 chains of 20 points
  std::vector<chain> curves;  // nine-step pieces: 930 chains of 101 points
  workload() {
    log_set_stderr(false);
    frame_width = W, frame_height = H;
    std::mt19937 gen(49);
    for (auto& p : frame) p = gen();
    auto make = [&](std::vector<chain>& out, int count, int points, float lo, float hi) {
      std::uniform_real_distribution<float> len(lo, hi), turn(-0.3f, 0.3f);
      for (int k = 0; k < count; k++) {
        chain c;
        float x = float(gen() % (W + 200)) - 100, y = float(gen() % (H + 200)) - 100;
        float a = float(gen() % 628) / 100.0f;
        for (int i = 0; i < points; i++) {
          c.points.push_back({int32_t(x), int32_t(y)});
          uint32_t g = gen() & 255;
          c.greys.push_back(g * 0x010101u);
          a += turn(gen);
          float l = len(gen);
          x += l * std::cos(a), y += l * std::sin(a);
        }
        out.push_back(std::move(c));
      }
    };
    make(walks, 34000, 20, 0.0f, 2.5f);
    make(curves, 930, 101, 6.0f, 12.0f);
  }
};

workload& work() {
  static workload w;
  return w;
}

using line_fn = void (*)(uint32_t*, int32_t, int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t);

// One call a segment, zero-length ones left out as the figure walks do.
void walks_each(workload& w, line_fn fn) {
  for (const chain& c : w.walks)
    for (size_t i = 1; i < c.points.size(); i++) {
      const line_point a = c.points[i - 1], b = c.points[i];
      if (a.x != b.x || a.y != b.y) fn(w.frame.data(), a.x, a.y, b.x, b.y, kWhite, 100, 1);
    }
}

void walks_whole(workload& w) {
  for (const chain& c : w.walks) gfx_polyline_aa(w.frame.data(), c.points.data(), int32_t(c.points.size()), kWhite, 100, 1);
}

void curves_each(workload& w, line_fn fn) {
  for (const chain& c : w.curves)
    for (size_t i = 1; i < c.points.size(); i++) {
      const uint32_t g = c.greys[i];
      const uint8_t rgb[3] = {uint8_t(g >> 16), uint8_t(g >> 8), uint8_t(g)};
      const line_point a = c.points[i - 1], b = c.points[i];
      fn(w.frame.data(), a.x, a.y, b.x, b.y, rgb, 64, 1);
    }
}

void curves_whole(workload& w) {
  for (const chain& c : w.curves)
    gfx_polyline_aa_shaded(w.frame.data(), c.points.data(), c.greys.data(), int32_t(c.points.size()), 64, 1);
}

int register_all() {
  register_new_old<workload>(
      {
          {"line_aa_walk_chains", [](workload& w) { walks_each(w, gfx_line_aa); },
           [](workload& w) { walks_each(w, reference::line_aa); }},
          {"polyline_aa_walk_chains", [](workload& w) { walks_whole(w); },
           [](workload& w) { walks_each(w, reference::line_aa); }},
          {"line_aa_curve_pieces", [](workload& w) { curves_each(w, gfx_line_aa); },
           [](workload& w) { curves_each(w, reference::line_aa); }},
          {"polyline_aa_shaded_curve_pieces", [](workload& w) { curves_whole(w); },
           [](workload& w) { curves_each(w, reference::line_aa); }},
      },
      work);
  benchmark::RegisterBenchmark("memcpy_frame", [](benchmark::State& s) {
    workload& w = work();
    for (auto _ : s) {
      memcpy(w.copy.data(), w.frame.data(), size_t(W) * H * 4);
      benchmark::ClobberMemory();
    }
  })->Unit(benchmark::kMicrosecond);
  return 0;
}

const int registered = register_all();

}  // namespace
