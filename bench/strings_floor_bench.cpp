// What the strings' hairy look costs at the least, part by part, at
// 1920x1080 beside a memcpy of one frame: the hair fills' spans stored in
// the order the hairs are drawn, in bands of 64 rows, and all inside 16 rows
// (no cache misses at all); the hair edges' anti-aliased lines, once and
// each drawn twice over (the second time from the cache); and one frame's tube of black
// rings and its white rings. The hairs are stand-ins of the look's size (long
// thin wedges in every direction); the rings are walked from a string as
// the look walks it. Beside them, the look itself (mesh and hairy string).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <utility>
#include <random>
#include <vector>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "draw/lines.h"
#include "frame_memcpy.h"
#include "picture/colour_tables.h"
#include "sources/generated/strings.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr int HAIRS = 1980;

struct span {
  int32_t y, l, r;
};
struct hair_spans {
  int32_t first, count;  // its spans, top row first
};
struct segment {
  int32_t x0, y0, x1, y1;
};
struct ring {
  int32_t x, y, r, opacity;
};

struct workload {
  std::vector<uint32_t> frame = std::vector<uint32_t>(size_t(W) * (H + 1), 0x00102030u);
  std::vector<span> spans;
  std::vector<hair_spans> hairs;
  std::vector<segment> edges;
  std::vector<ring> black, white;
  workload() {
    log_set_stderr(false);
    frame_width = W, frame_height = H;
    gfxlib_init();
    std::mt19937 gen(48);
    for (int i = 0; i < HAIRS; ++i) {
      // A wedge from a base in the frame, 60..300 rows long, widening to
      // 10..45 pixels, in any direction.
      const double bx = gen() % W, by = gen() % H, rows = 60 + gen() % 240, angle = (gen() % 6283) / 1000.0;
      const double dx = std::cos(angle) / std::max(0.2, std::fabs(std::sin(angle)));
      const double dir = std::sin(angle) < 0 ? -1 : 1, widest = 10 + gen() % 36;
      hair_spans h{int32_t(spans.size()), 0};
      for (int k = 0; k < rows; ++k) {
        const int y = int(by + dir * k);
        if (y < 0 || y >= H) continue;
        const double cx = bx + dx * k, half = widest * k / rows / 2 + 0.5;
        const int l = std::max(0, int(cx - half)), r = std::min(W - 1, int(cx + half));
        if (l <= r) spans.push_back({y, l, r});
      }
      std::sort(spans.begin() + h.first, spans.end(), [](const span& a, const span& b) { return a.y < b.y; });
      h.count = int32_t(spans.size()) - h.first;
      hairs.push_back(h);
      // Its two edges to a shared tip, 100..451 steps long.
      const int n = 100 + gen() % 352;
      const int tx = int(bx + n * std::cos(angle)), ty = int(by + n * std::sin(angle));
      edges.push_back({int(bx), int(by), tx, ty});
      edges.push_back({int(bx) + 2, int(by) + 1, tx, ty});
    }
    // The single string of a quiet song, walked as the look walks it.
    std::vector<float> history(STRINGS_HISTORY);
    for (int i = 0; i < STRINGS_HISTORY; ++i) history[size_t(i)] = 0.05f + 0.4f / float(1 + i % 32);
    string_curve curve{};
    strings_make(history.data(), -30.0f, -7.0f, 0.2f, STRING_VARIANT_A, &curve);
    auto radius = [](float z) { return static_cast<int32_t>(1536.0f / z); };
    string_walk(curve, 0.005f, [&](const string_walk_point& q, bool first) {
      const ring r{static_cast<int32_t>(q.sx), static_cast<int32_t>(q.sy), radius(q.sz), 255};
      if (!first && (black.empty() || black.back().x != r.x || black.back().y != r.y || black.back().r != r.r))
        black.push_back(r);
    });
    string_walk(curve, 0.01f, [&](const string_walk_point& q, bool first) {
      if (!first)
        white.push_back({static_cast<int32_t>(q.sx), static_cast<int32_t>(q.sy), radius(q.sz),
                         (static_cast<int32_t>(q.sy * 255.0f / 1080.0f) & 255) >> 1});
    });
  }
};

workload& work() {
  static workload w;
  return w;
}

void fill(uint32_t* row, const span& s) { std::fill(row + s.l, row + s.r + 1, 0u); }

void fills_in_draw_order(benchmark::State& state) {
  workload& w = work();
  for (auto _ : state) {
    for (const span& s : w.spans) fill(w.frame.data() + size_t(s.y) * W, s);
    benchmark::ClobberMemory();
  }
  state.counters["pixels"] = [&] {
    double n = 0;
    for (const span& s : w.spans) n += s.r - s.l + 1;
    return n;
  }();
  state.counters["spans"] = double(w.spans.size());
}

void fills_in_bands(benchmark::State& state) {
  workload& w = work();
  std::vector<int32_t> next(w.hairs.size());
  for (auto _ : state) {
    std::fill(next.begin(), next.end(), 0);
    for (int top = 0; top < H; top += 64)
      for (size_t i = 0; i < w.hairs.size(); ++i)
        for (int32_t& k = next[i]; k < w.hairs[i].count && w.spans[size_t(w.hairs[i].first + k)].y < top + 64; ++k) {
          const span& s = w.spans[size_t(w.hairs[i].first + k)];
          fill(w.frame.data() + size_t(s.y) * W, s);
        }
    benchmark::ClobberMemory();
  }
}

void fills_in_16_rows(benchmark::State& state) {
  workload& w = work();
  for (auto _ : state) {
    for (const span& s : w.spans) fill(w.frame.data() + size_t(s.y & 15) * W, s);
    benchmark::ClobberMemory();
  }
}

// Each line drawn `times` times over before the next: the draws after the
// first find its pixels in the cache, so twice less once is what the steps'
// arithmetic costs alone.
void edges(benchmark::State& state, int times) {
  workload& w = work();
  const uint8_t white[3] = {255, 255, 255};
  for (auto _ : state) {
    for (const segment& s : w.edges)
      for (int k = 0; k < times; ++k) gfx_line_aa(w.frame.data(), s.x0, s.y0, s.x1, s.y1, white, 100, 0);
    benchmark::ClobberMemory();
  }
}

void rings(benchmark::State& state, bool tube) {
  workload& w = work();
  const uint8_t black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
  for (auto _ : state) {
    for (const ring& r : tube ? w.black : w.white)
      strings_ring(w.frame.data(), r.x, r.y, r.r, tube ? black : white, r.opacity);
    benchmark::ClobberMemory();
  }
  state.counters["rings"] = double((tube ? w.black : w.white).size());
}

// The look itself beside its floor: the wave mesh and the hairy string of a
// quiet song with the hairs growing, at moments 2.0 .. 2.3 s after the type
// line (as the frame-share table plays it), one frame each.
void whole_look(benchmark::State& state) {
  workload& w = work();
  static strings_params p{};
  p.type = 1, p.fade = 1, p.type_time = 0;
  for (int i = 0; i < STRINGS_HISTORY; ++i) p.spectrum_history[0][i] = 0.05f + 0.4f / float(1 + i % 32);
  strings_make(p.spectrum_history[0], -30.0f, -7.0f, 0.2f, STRING_VARIANT_A, &p.string_curves[0]);
  int32_t k = 0;
  for (auto _ : state) {
    engine_now = 2000 + 40 * (k++ % 8);
    std::fill(w.frame.begin(), w.frame.end(), 0u);
    strings_mesh_render(w.frame.data(), 1, p);
    benchmark::ClobberMemory();
  }
}

int register_all() {
  const std::vector<std::pair<const char*, std::function<void(benchmark::State&)>>> rows = {
      {"memcpy_one_frame", [](benchmark::State& s) { memcpy_frames(s, 1.0, size_t(W) * H * 4); }},
      {"hair_fills/draw_order", fills_in_draw_order},
      {"hair_fills/bands_of_64_rows", fills_in_bands},
      {"hair_fills/all_in_16_rows", fills_in_16_rows},
      {"hair_edges/once", [](benchmark::State& s) { edges(s, 1); }},
      {"hair_edges/each_twice", [](benchmark::State& s) { edges(s, 2); }},
      {"rings/black_tube", [](benchmark::State& s) { rings(s, true); }},
      {"rings/white", [](benchmark::State& s) { rings(s, false); }},
      {"look/hairy_string_and_mesh", whole_look},
  };
  for (const auto& r : rows) benchmark::RegisterBenchmark(r.first, r.second)->Unit(benchmark::kMicrosecond);
  return 0;
}

const int registered = register_all();

}  // namespace
