// The fast anti-aliased lines, discs and outlines against their old forms
// (reference_primitives.h), byte for byte: odd frame sizes, frames of one and
// two pixels, segments crossing every edge, wholly outside, degenerate,
// steep and shallow in every octant, with every step and alpha kind; circles
// centred inside, on and beyond every edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/crand.h"
#include "core/frames.h"
#include "draw/circles.h"
#include "draw/curves.h"
#include "draw/lines.h"
#include "draw/triangles.h"
#include "draw_fixture.h"
#include "reference_primitives.h"

namespace {

class FastPrimitives : public DrawTest {};

struct frame_size {
  int32_t w, h;
};

const frame_size kSizes[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 3}, {7, 5}, {5, 7}, {17, 13}, {33, 2}, {2, 33}, {64, 48}, {131, 67}};

const uint8_t kColours[][3] = {{255, 255, 255}, {0, 0, 0}, {200, 40, 90}, {1, 254, 128}};
const int32_t kAlphas[] = {255, 0, 1, 128, 200, 300, -1};

// Coordinates around the frame's edges and beyond them.
std::vector<int32_t> edge_values(int32_t size) {
  return {-1000, -37, -2, -1, 0, 1, size / 2, size - 2, size - 1, size, size + 1, size + 29, 4000};
}

// A frame of seeded pixels (every byte, the fourth included, varies).
frame_buffer noise(int32_t w, int32_t h, uint32_t seed) {
  frame_buffer f(w, h);
  std::vector<uint32_t> px = random_pixels(seed, f.pixels.size());
  f.pixels = px;
  return f;
}

// The first pixel where two frames differ, as text; empty when none does.
std::string first_difference(const frame_buffer& a, const frame_buffer& b) {
  for (size_t i = 0; i < a.pixels.size(); i++)
    if (a.pixels[i] != b.pixels[i]) {
      char text[96];
      snprintf(text, sizeof text, "pixel (%zu, %zu): new %08X, old %08X", i % size_t(a.width), i / size_t(a.width),
               a.pixels[i], b.pixels[i]);
      return text;
    }
  return "";
}

std::string describe(const char* what, frame_size s, const std::vector<int32_t>& args) {
  std::string t = std::string(what) + " in " + std::to_string(s.w) + "x" + std::to_string(s.h) + ":";
  for (int32_t a : args) t += " " + std::to_string(a);
  return t;
}

// Draws with the new and the old form into two copies of one frame and
// compares every pixel, the spare row included.
template <typename New, typename Old>
void same_bytes(frame_size s, uint32_t seed, const std::string& what, New fresh, Old old) {
  frame_buffer a = noise(s.w, s.h, seed), b = a;
  fresh(a.data());
  old(b.data());
  ASSERT_EQ(first_difference(a, b), "") << what;
}

TEST_F(FastPrimitives, AntiAliasedLinesMatchTheOldFormInEveryCase) {
  std::mt19937 gen(48);
  int cases = 0;
  for (frame_size s : kSizes) {
    set_size(s.w, s.h);
    std::vector<int32_t> xs = edge_values(s.w), ys = edge_values(s.h);
    std::vector<std::vector<int32_t>> segments;
    // Every octant and both axes from the middle, short and long.
    int32_t mx = s.w / 2, my = s.h / 2;
    for (int32_t len : {1, 3, 10, 200})
      for (int dx = -2; dx <= 2; dx++)
        for (int dy = -2; dy <= 2; dy++) segments.push_back({mx, my, mx + dx * len, my + dy * len});
    // Degenerate, along the edges, and wholly outside.
    segments.push_back({mx, my, mx, my});
    segments.push_back({0, 0, s.w - 1, 0});
    segments.push_back({0, s.h - 1, s.w - 1, s.h - 1});
    segments.push_back({s.w - 1, 0, s.w - 1, s.h - 1});
    segments.push_back({-5, -5, -1, -100});
    segments.push_back({s.w + 3, 0, s.w + 50, s.h});
    // Ends drawn from the edge values: every edge crossed, corners cut.
    for (int k = 0; k < 300; k++)
      segments.push_back({xs[gen() % xs.size()], ys[gen() % ys.size()], xs[gen() % xs.size()], ys[gen() % ys.size()]});
    for (const auto& g : segments) {
      const uint8_t* rgb = kColours[cases % 4];
      int32_t alpha = kAlphas[cases % 7];
      uint8_t skip = uint8_t(cases % 3 == 0);
      int32_t step = 1 + cases % 4;
      uint32_t seed = uint32_t(cases);
      same_bytes(
          s, seed, describe("gfx_line_aa", s, {g[0], g[1], g[2], g[3], alpha, skip}),
          [&](uint32_t* f) { gfx_line_aa(f, g[0], g[1], g[2], g[3], rgb, alpha, skip); },
          [&](uint32_t* f) { reference::line_aa(f, g[0], g[1], g[2], g[3], rgb, alpha, skip); });
      same_bytes(
          s, seed, describe("gfx_line_aa_alpha", s, {g[0], g[1], g[2], g[3], step, alpha, skip}),
          [&](uint32_t* f) { gfx_line_aa_alpha(f, g[0], g[1], g[2], g[3], step, rgb, alpha, skip); },
          [&](uint32_t* f) { reference::line_aa_alpha(f, g[0], g[1], g[2], g[3], step, rgb, alpha, skip); });
      cases++;
    }
  }
  EXPECT_GT(cases, 3000);
}

// Every short segment from every point of the frame and of the ring of
// pixels around it, in every direction up to nine pixels long and about
// sixteen: the lengths the curves and meshes draw most, on both sides of the
// longest one drawn two steps at a time, ends on the last column and row
// (which the pull-in moves) and beyond them.
TEST_F(FastPrimitives, ShortLinesFromEveryPointMatchTheOldForm) {
  const frame_size sizes[] = {{1, 1}, {2, 1}, {1, 2}, {2, 2}, {3, 3}, {5, 7}, {19, 18}};
  const int32_t offsets[] = {-17, -16, -15, -9, -8, -7, -6, -5, -4, -3, -2, -1, 0,
                             1,   2,   3,   4,  5,  6,  7,  8,  9,  15, 16, 17};
  int cases = 0;
  for (frame_size s : sizes) {
    set_size(s.w, s.h);
    for (int32_t y0 = -1; y0 <= s.h; y0++)
      for (int32_t x0 = -1; x0 <= s.w; x0++)
        for (int32_t dy : offsets)
          for (int32_t dx : offsets) {
            const int32_t x1 = x0 + dx, y1 = y0 + dy;
            const uint8_t* rgb = kColours[cases % 4];
            const int32_t alpha = kAlphas[cases % 7];
            const uint8_t skip = uint8_t(cases & 1);
            same_bytes(
                s, uint32_t(cases), describe("gfx_line_aa", s, {x0, y0, x1, y1, alpha, skip}),
                [&](uint32_t* f) { gfx_line_aa(f, x0, y0, x1, y1, rgb, alpha, skip); },
                [&](uint32_t* f) { reference::line_aa(f, x0, y0, x1, y1, rgb, alpha, skip); });
            cases++;
          }
  }
  EXPECT_GT(cases, 100000);
}

// Lines past the short length with both ends inside the frame, which skip
// the clipper: every length from the shortest such line to a few groups of
// four steps past it, steep and shallow, one end on a corner of the frame
// (or on the last column and row the pull-in keeps) and the other inward,
// drawn from either end, with each step and a step left over of every count.
TEST_F(FastPrimitives, LongLinesWithBothEndsInsideMatchTheOldForm) {
  const frame_size s{53, 47};
  set_size(s.w, s.h);
  int cases = 0;
  for (int32_t n = 15; n <= 42; n++)
    for (int32_t minor : {0, 1, n / 3, n - 1, n})
      for (bool steep : {false, true})
        for (int32_t cx : {0, s.w - 2, s.w - 1})
          for (int32_t cy : {0, s.h - 2, s.h - 1})
            for (bool backwards : {false, true}) {
              const int32_t a = steep ? minor : n, b = steep ? n : minor;
              const int32_t ox = cx == 0 ? cx + a : cx - a, oy = cy == 0 ? cy + b : cy - b;
              const int32_t x0 = backwards ? ox : cx, y0 = backwards ? oy : cy;
              const int32_t x1 = backwards ? cx : ox, y1 = backwards ? cy : oy;
              const uint8_t* rgb = kColours[cases % 4];
              const int32_t alpha = kAlphas[cases % 7], step = 1 + cases % 3;
              const uint8_t skip = uint8_t(cases & 1);
              same_bytes(
                  s, uint32_t(cases), describe("gfx_line_aa", s, {x0, y0, x1, y1, alpha, skip}),
                  [&](uint32_t* f) { gfx_line_aa(f, x0, y0, x1, y1, rgb, alpha, skip); },
                  [&](uint32_t* f) { reference::line_aa(f, x0, y0, x1, y1, rgb, alpha, skip); });
              same_bytes(
                  s, uint32_t(cases), describe("gfx_line_aa_alpha", s, {x0, y0, x1, y1, step, alpha, skip}),
                  [&](uint32_t* f) { gfx_line_aa_alpha(f, x0, y0, x1, y1, step, rgb, alpha, skip); },
                  [&](uint32_t* f) { reference::line_aa_alpha(f, x0, y0, x1, y1, step, rgb, alpha, skip); });
              cases++;
            }
  EXPECT_EQ(cases, 28 * 5 * 2 * 9 * 2);
}

// A polyline, one-coloured or shaded, is its segments drawn one by one in
// order: chains of short steps (many of no length, as curve samples landing
// on one pixel give), long jumps across and beyond every edge, on frames of
// every kind.
TEST_F(FastPrimitives, PolylinesDrawTheirSegmentsInOrderAsSeparateLines) {
  std::mt19937 gen(49);
  int cases = 0;
  for (frame_size s : kSizes) {
    set_size(s.w, s.h);
    std::vector<int32_t> xs = edge_values(s.w), ys = edge_values(s.h);
    for (int k = 0; k < 60; k++) {
      std::vector<line_point> points;
      const int count = int(gen() % 40);
      int32_t x = int32_t(gen() % uint32_t(s.w + 4)) - 2, y = int32_t(gen() % uint32_t(s.h + 4)) - 2;
      for (int i = 0; i < count; i++) {
        points.push_back({x, y});
        if (gen() % 8 == 0) {
          x = xs[gen() % xs.size()], y = ys[gen() % ys.size()];  // a jump
        } else {
          x += int32_t(gen() % 5) - 2, y += int32_t(gen() % 5) - 2;
        }
      }
      const uint8_t* rgb = kColours[cases % 4];
      const int32_t alpha = kAlphas[cases % 7];
      const uint8_t skip = uint8_t(k % 3 != 0);
      std::vector<int32_t> args = {count, alpha, skip};
      for (const line_point& p : points) args.push_back(p.x), args.push_back(p.y);
      same_bytes(
          s, uint32_t(cases), describe("gfx_polyline_aa", s, args),
          [&](uint32_t* f) { gfx_polyline_aa(f, points.data(), int32_t(points.size()), rgb, alpha, skip); },
          [&](uint32_t* f) {
            for (size_t i = 1; i < points.size(); i++)
              reference::line_aa(f, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, rgb, alpha, skip);
          });
      // Shaded: a colour a segment, runs of one colour among them, the
      // fourth byte of each word set and not read.
      std::vector<uint32_t> colours;
      for (size_t i = 0; i < points.size(); i++)
        colours.push_back(i % 5 == 3 && i > 0 ? colours.back() : uint32_t(gen()));
      same_bytes(
          s, uint32_t(cases), describe("gfx_polyline_aa_shaded", s, args),
          [&](uint32_t* f) {
            gfx_polyline_aa_shaded(f, points.data(), colours.data(), int32_t(points.size()), alpha, skip);
          },
          [&](uint32_t* f) {
            for (size_t i = 1; i < points.size(); i++) {
              const uint8_t c[3] = {uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i])};
              reference::line_aa(f, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, c, alpha, skip);
            }
          });
      cases++;
    }
  }
  // A full-size frame: a few thousand chains of steps of up to two pixels.
  set_size(1920, 1080);
  frame_buffer a = noise(1920, 1080, 5), b = a;
  for (int k = 0; k < 3000; k++) {
    std::vector<line_point> points;
    int32_t x = int32_t(gen() % 2000) - 40, y = int32_t(gen() % 1160) - 40;
    for (int i = 0; i < 20; i++) {
      points.push_back({x, y});
      x += int32_t(gen() % 5) - 2, y += int32_t(gen() % 5) - 2;
    }
    gfx_polyline_aa(a.data(), points.data(), 20, kColours[k % 4], 100, 1);
    for (int i = 1; i < 20; i++)
      reference::line_aa(b.data(), points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, kColours[k % 4], 100, 1);
  }
  EXPECT_EQ(first_difference(a, b), "");
}

// Long chains, hundreds of segments each, against the segments drawn one by
// one, in one colour and shaded: every short length up to sixteen steps and a few past it, chains
// doubling back on themselves (the steps on either side of a turn share
// pixels and must be blended in order), steps of no length, and chains
// running along the last column and row and off the frame.
TEST_F(FastPrimitives, LongPolylineChainsMatchTheirSegmentsDrawnInOrder) {
  struct chain_case {
    const char* name;
    frame_size size;
    int32_t reach;     // the longest step of the chain, in either axis
    bool doubles_back; // every other segment returns to its start
    bool hugs_edges;   // the points are pushed onto the last column and row
  };
  const chain_case cases[] = {
      {"unit steps", {64, 48}, 1, false, false},
      {"steps to sixteen", {131, 67}, 16, false, false},
      {"steps past sixteen", {131, 67}, 24, false, false},
      {"back and forth", {64, 48}, 3, true, false},
      {"back and forth, long", {131, 67}, 16, true, false},
      {"along the edges", {33, 17}, 4, false, true},
      {"two rows", {33, 2}, 3, false, false},
      {"two columns", {2, 33}, 3, true, false},
  };
  std::mt19937 gen(4096);
  for (const chain_case& c : cases) {
    set_size(c.size.w, c.size.h);
    for (int k = 0; k < 12; k++) {
      std::vector<line_point> points;
      int32_t x = int32_t(gen() % uint32_t(c.size.w)), y = int32_t(gen() % uint32_t(c.size.h));
      const int32_t count = 300 + int32_t(gen() % 400);
      for (int32_t i = 0; i < count; i++) {
        if (c.hugs_edges && gen() % 3 == 0) (gen() & 1 ? x : y) = gen() & 1 ? c.size.w - 1 : c.size.h - 1;
        points.push_back({x, y});
        if (c.doubles_back && i % 2 == 1) {
          x = points[size_t(i) - 1].x, y = points[size_t(i) - 1].y;
          continue;
        }
        const uint32_t span = uint32_t(2 * c.reach + 1);
        x = std::clamp(x + int32_t(gen() % span) - c.reach, -3, c.size.w + 2);
        y = std::clamp(y + int32_t(gen() % span) - c.reach, -3, c.size.h + 2);
      }
      const uint8_t* rgb = kColours[k % 4];
      const int32_t alpha = kAlphas[k % 7];
      const uint8_t skip = uint8_t(k & 1);
      same_bytes(
          c.size, uint32_t(k), describe(c.name, c.size, {k, alpha, skip}),
          [&](uint32_t* f) { gfx_polyline_aa(f, points.data(), int32_t(points.size()), rgb, alpha, skip); },
          [&](uint32_t* f) {
            for (size_t i = 1; i < points.size(); i++)
              reference::line_aa(f, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, rgb, alpha, skip);
          });
      // Shaded: runs of a few segments in one colour, the fourth byte set
      // and not read.
      std::vector<uint32_t> colours;
      for (size_t i = 0; i < points.size(); i++) colours.push_back(i % 3 != 0 && i > 0 ? colours.back() : uint32_t(gen()));
      same_bytes(
          c.size, uint32_t(k), describe(c.name, c.size, {k, alpha, skip, 1}),
          [&](uint32_t* f) {
            gfx_polyline_aa_shaded(f, points.data(), colours.data(), int32_t(points.size()), alpha, skip);
          },
          [&](uint32_t* f) {
            for (size_t i = 1; i < points.size(); i++) {
              const uint8_t g[3] = {uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i])};
              reference::line_aa(f, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, g, alpha, skip);
            }
          });
    }
  }
}

TEST_F(FastPrimitives, LongLinesInAFullSizeFrameMatchTheOldForm) {
  set_size(1920, 1080);
  std::mt19937 gen(1080);
  frame_buffer a = noise(1920, 1080, 3), b = a;
  for (int k = 0; k < 400; k++) {
    int32_t x0 = int32_t(gen() % 2400) - 240, y0 = int32_t(gen() % 1400) - 160;
    int32_t x1 = int32_t(gen() % 2400) - 240, y1 = int32_t(gen() % 1400) - 160;
    const uint8_t* rgb = kColours[k % 4];
    int32_t alpha = kAlphas[k % 7];
    gfx_line_aa_alpha(a.data(), x0, y0, x1, y1, 1 + k % 3, rgb, alpha, uint8_t(k & 1));
    reference::line_aa_alpha(b.data(), x0, y0, x1, y1, 1 + k % 3, rgb, alpha, uint8_t(k & 1));
  }
  EXPECT_EQ(first_difference(a, b), "");
}

TEST_F(FastPrimitives, EdgeWalksRecordTheOldRowExtremes) {
  std::mt19937 gen(7);
  const int32_t values[] = {-3000, -40, -1, 0, 1, 2, 5, 6, 7, 12, 13, 30, 200, 5000};
  for (int32_t rows : {1, 2, 3, 13, 64}) {
    for (int k = 0; k < 3000; k++) {
      int32_t e[4];
      for (int32_t& v : e) v = k % 2 ? values[gen() % 14] : int32_t(gen() % 90) - 20;
      std::vector<int32_t> mins(static_cast<size_t>(rows)), maxs(static_cast<size_t>(rows));
      for (int32_t y = 0; y < rows; y++) mins[y] = int32_t(gen() % 50) - 10, maxs[y] = int32_t(gen() % 50) - 10;
      std::vector<int32_t> old_mins = mins, old_maxs = maxs;
      edge_walk(e[0], e[1], e[2], e[3], mins.data(), maxs.data(), rows);
      reference::edge_walk(e[0], e[1], e[2], e[3], old_mins.data(), old_maxs.data(), rows);
      ASSERT_EQ(mins, old_mins) << e[0] << "," << e[1] << " to " << e[2] << "," << e[3] << " rows " << rows;
      ASSERT_EQ(maxs, old_maxs) << e[0] << "," << e[1] << " to " << e[2] << "," << e[3] << " rows " << rows;
    }
  }
  // Long edges over a full-height table: shallow ones (many steps a row),
  // steep ones, ones entering and leaving through the top and bottom, and
  // ones wholly above or below.
  const int32_t edges[][4] = {{-3840, 5, 5760, 1070},  {5760, 1070, -3840, 5},   {-3840, -500, 5760, 1600},
                              {0, 1079, 1919, 0},       {-7, 540, 9000, 541},      {100, -2000, 2000, 3000},
                              {2000, 3000, 100, -2000}, {-3840, -2160, 5760, -1}, {-3840, 1080, 5760, 3000},
                              {5, -1, 3000, 1080},      {3000, 1080, 5, -1},       {960, -2160, 961, 3240}};
  for (const auto& e : edges) {
    std::vector<int32_t> mins(1080, 777777), maxs(1080, -777777), old_mins = mins, old_maxs = maxs;
    edge_walk(e[0], e[1], e[2], e[3], mins.data(), maxs.data(), 1080);
    reference::edge_walk(e[0], e[1], e[2], e[3], old_mins.data(), old_maxs.data(), 1080);
    EXPECT_EQ(mins, old_mins) << e[0] << "," << e[1] << " to " << e[2] << "," << e[3];
    EXPECT_EQ(maxs, old_maxs) << e[0] << "," << e[1] << " to " << e[2] << "," << e[3];
  }
}

TEST_F(FastPrimitives, FlatTrianglesMatchTheOldEdgeWalk) {
  // The filler over the new walk against the same scan over the old one.
  for (frame_size s : kSizes) {
    set_size(s.w, s.h);
    std::mt19937 gen(uint32_t(s.w * 131 + s.h));
    for (int k = 0; k < 200; k++) {
      auto coord = [&](int32_t size) { return int32_t(gen() % uint32_t(size * 3 + 8)) - size - 4; };
      test_triangle t(coord(s.w), coord(s.h), coord(s.w), coord(s.h), coord(s.w), coord(s.h));
      const uint8_t* rgb = kColours[k % 4];
      frame_buffer a = noise(s.w, s.h, uint32_t(k)), b = a;
      poly_fill_flat(a.data(), 0, &t.face, rgb);
      reference::fill_flat(b.data(), &t.face, rgb);
      ASSERT_EQ(first_difference(a, b), "") << "triangle " << k << " in " << s.w << "x" << s.h;
    }
  }
}

TEST_F(FastPrimitives, RotationsTakenOnceTurnPointsAsBefore) {
  std::mt19937 gen(3);
  std::uniform_real_distribution<float> coord(-3000.0f, 3000.0f), angle(-10.0f, 10.0f);
  for (int k = 0; k < 20000; k++) {
    float x = coord(gen), y = coord(gen), z = coord(gen), a = angle(gen), b = angle(gen), c = angle(gen);
    if (k % 4 == 0) a = 0.0f, c = 0.0f;  // the logo's one turning axis
    float n[3], o[3];
    rotate_point3_by(&n[0], &n[1], &n[2], x, y, z, rotation3_of(a, b, c));
    reference::rotate_point3(&o[0], &o[1], &o[2], x, y, z, a, b, c);
    ASSERT_EQ(memcmp(n, o, sizeof n), 0) << k;
    rotate_point2_by(&n[0], &n[1], x, y, z, c, rotation2_of(a));
    reference::rotate_point2(&o[0], &o[1], x, y, z, c, a);
    ASSERT_EQ(memcmp(n, o, 2 * sizeof(float)), 0) << k;
  }
}

TEST_F(FastPrimitives, DiscsAndOutlinesMatchTheOldFormInEveryCase) {
  int cases = 0;
  for (frame_size s : kSizes) {
    set_size(s.w, s.h);
    std::vector<int32_t> xs = edge_values(s.w), ys = edge_values(s.h);
    for (size_t ix = 0; ix < xs.size(); ix++)
      for (size_t iy = 0; iy < ys.size(); iy++) {
        if (std::abs(xs[ix]) >= 1000 || std::abs(ys[iy]) >= 1000) continue;
        for (int32_t r : {-1, 0, 1, 2, 3, 5, 8, 13, 40, 101}) {
          int32_t cx = xs[ix], cy = ys[iy];
          const uint8_t* rgb = kColours[cases % 4];
          int32_t alpha = kAlphas[cases % 7];
          uint32_t seed = uint32_t(cases);
          // Every fifth case moves the clip window's top-left corner in.
          int32_t clip = cases % 5 == 0 ? 2 : 0;
          frame_clip_x_min = frame_clip_y_min = clip;
          std::vector<int32_t> args = {cx, cy, r, alpha, clip};
          same_bytes(
              s, seed, describe("gfx_circle", s, args), [&](uint32_t* f) { gfx_circle(f, cx, cy, r, rgb, alpha); },
              [&](uint32_t* f) { reference::circle(f, cx, cy, r, rgb, alpha); });
          same_bytes(
              s, seed, describe("gfx_circle_aa", s, args), [&](uint32_t* f) { gfx_circle_aa(f, cx, cy, r, rgb, alpha); },
              [&](uint32_t* f) { reference::circle_aa(f, cx, cy, r, rgb, alpha); });
          same_bytes(
              s, seed, describe("gfx_circle_alpha", s, args),
              [&](uint32_t* f) { gfx_circle_alpha(f, cx, cy, r, rgb, alpha); },
              [&](uint32_t* f) { reference::circle_alpha(f, cx, cy, r, rgb, alpha); });
          same_bytes(
              s, seed, describe("gfx_circle_plain", s, args), [&](uint32_t* f) { gfx_circle_plain(f, cx, cy, r, rgb); },
              [&](uint32_t* f) { reference::circle_plain(f, cx, cy, r, rgb); });
          same_bytes(
              s, seed, describe("gfx_circle_aa_sparse", s, args),
              [&](uint32_t* f) {
                csrand(seed);
                gfx_circle_aa_sparse(f, cx, cy, r, 128, rgb, alpha);
              },
              [&](uint32_t* f) {
                csrand(seed);
                uint8_t gates[8];
                for (int k = 0; k < 8; k++) gates[k] = 128 > (crand() & 255);
                reference::aa_outline(f, cx, cy, r, rgb, alpha, gates);
              });
          cases++;
        }
      }
  }
  frame_clip_x_min = frame_clip_y_min = 0;
  EXPECT_GT(cases, 10000);
}

// A tile gate over a frame: tiles of tw x th pixels (the last tile column
// takes the columns beyond 64 tiles), each on when its bit of `pattern`,
// taken tile by tile, is set.
struct test_gate {
  std::vector<uint8_t> col_tile;
  std::vector<int32_t> col_end, row_tile;
  std::vector<uint64_t> on;
  tile_gate gate;
  test_gate(int32_t w, int32_t h, int32_t tw, int32_t th, uint64_t pattern) {
    for (int32_t x = 0; x < w; x++) col_tile.push_back(uint8_t(std::min(x / tw, 63)));
    for (int c = 0; c <= col_tile.back(); c++) col_end.push_back(c == col_tile.back() ? w : (c + 1) * tw);
    for (int32_t y = 0; y < h; y++) row_tile.push_back(y / th);
    for (int32_t r = 0; r <= row_tile.back(); r++) on.push_back(pattern * (uint64_t(r) * 2 + 1) ^ (pattern >> (r % 7)));
    gate = {col_tile.data(), col_end.data(), row_tile.data(), on.data()};
  }
  bool takes_part(int32_t x, int32_t y) const { return (on[size_t(row_tile[size_t(y)])] >> col_tile[size_t(x)]) & 1; }
};

// A gated disc and outline give the pixels of their on tiles the bytes of
// the whole old drawing and leave every other pixel alone.
TEST_F(FastPrimitives, GatedDiscsAndOutlinesChangeOnlyTheirTilesAsTheOldForm) {
  const frame_size sizes[] = {{1, 1}, {2, 1}, {2, 2}, {3, 3}, {17, 13}, {131, 67}, {200, 9}};
  const int32_t tiles[][2] = {{1, 1}, {3, 2}, {5, 7}, {16, 16}};
  const uint64_t patterns[] = {~0ull, 0, 0x5555555555555555ull, 0x0F0F00FF3C3C9E71ull};
  int cases = 0;
  for (frame_size s : sizes) {
    set_size(s.w, s.h);
    std::vector<int32_t> xs = edge_values(s.w), ys = edge_values(s.h);
    for (const auto& t : tiles)
      for (uint64_t pattern : patterns) {
        test_gate g(s.w, s.h, t[0], t[1], pattern);
        for (int32_t cx : {xs[1], xs[4], xs[6], xs[8], xs[10]})
          for (int32_t cy : {ys[2], ys[5], ys[6], ys[9]})
            for (int32_t r : {0, 1, 2, 7, 40, 150}) {
              const uint8_t* rgb = kColours[cases % 4];
              int32_t alpha = kAlphas[cases % 7];
              frame_buffer a = noise(s.w, s.h, uint32_t(cases)), b = a, want = a;
              gfx_circle_gated(a.data(), cx, cy, r, rgb, alpha, &g.gate);
              gfx_circle_aa_gated(a.data(), cx, cy, r, rgb, alpha, &g.gate);
              reference::circle(b.data(), cx, cy, r, rgb, alpha);
              reference::circle_aa(b.data(), cx, cy, r, rgb, alpha);
              for (int32_t y = 0; y < s.h; y++)
                for (int32_t x = 0; x < s.w; x++)
                  if (g.takes_part(x, y)) want.pixels[size_t(y) * s.w + x] = b.pixels[size_t(y) * s.w + x];
              ASSERT_EQ(first_difference(a, want), "")
                  << describe("gated disc", s, {cx, cy, r, alpha, t[0], t[1], int32_t(pattern & 0xFFFF)});
              cases++;
            }
      }
  }
  EXPECT_GT(cases, 2000);
}

// What the logo's tiles rely on: an opaque disc paints every pixel within
// its radius less two of the centre (each one lies on one of its runs), so
// what lay there before no longer shows.
TEST_F(FastPrimitives, OpaqueDiscsPaintEveryPixelWithinTheirRadiusLessTwo) {
  set_size(701, 699);
  const uint8_t white[3] = {255, 255, 255};
  for (int32_t r = 3; r <= 345; r += r < 40 ? 1 : 7) {
    for (const auto& centre : {std::pair<int32_t, int32_t>{350, 349}, {351, 348}}) {
      frame_buffer f(701, 699);
      std::fill(f.pixels.begin(), f.pixels.end(), 0u);
      gfx_circle(f.data(), centre.first, centre.second, r, white, 255);
      int64_t reach = int64_t(r - 2) * (r - 2);
      for (int32_t y = 0; y < 699; y++)
        for (int32_t x = 0; x < 701; x++) {
          int64_t dx = x - centre.first, dy = y - centre.second;
          if (dx * dx + dy * dy > reach) continue;
          ASSERT_NE(f.pixels[size_t(y) * 701 + x] & 0xFFFFFFu, 0u) << "r " << r << " at " << dx << "," << dy;
        }
    }
  }
}

TEST_F(FastPrimitives, LargeDiscsInAFullSizeFrameMatchTheOldForm) {
  set_size(1920, 1080);
  frame_buffer a = noise(1920, 1080, 5), b = a;
  const int32_t discs[][3] = {{960, 540, 500}, {10, 10, 300}, {1900, 1000, 260}, {-100, 540, 400}, {960, -200, 700},
                              {960, 540, 1500}, {300, 700, 64}};
  int k = 0;
  for (const auto& d : discs) {
    const uint8_t* rgb = kColours[k % 4];
    int32_t alpha = kAlphas[k++ % 7];
    gfx_circle(a.data(), d[0], d[1], d[2], rgb, alpha);
    reference::circle(b.data(), d[0], d[1], d[2], rgb, alpha);
    gfx_circle_aa(a.data(), d[0], d[1], d[2], rgb, alpha);
    reference::circle_aa(b.data(), d[0], d[1], d[2], rgb, alpha);
    gfx_circle_alpha(a.data(), d[0], d[1], d[2] / 2, rgb, alpha);
    reference::circle_alpha(b.data(), d[0], d[1], d[2] / 2, rgb, alpha);
  }
  EXPECT_EQ(first_difference(a, b), "");
}

}  // namespace
