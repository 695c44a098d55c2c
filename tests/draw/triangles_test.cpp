#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "core/frames.h"
#include "draw/triangles.h"
#include "draw_fixture.h"
#include "reference_primitives.h"
#include "picture/picture.h"

namespace {

class Triangles : public DrawTest {
 protected:
  // The filled columns of each row as (left, right), (-1, -1) for none.
  static std::vector<std::pair<int, int>> spans(frame_buffer& f, uint32_t background) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < f.height; y++) {
      int l = -1, r = -1;
      for (int x = 0; x < f.width; x++)
        if (f.at(x, y) != background) {
          if (l < 0) l = x;
          r = x;
        }
      out.push_back({l, r});
    }
    return out;
  }
};

const uint8_t kRed[3] = {200, 0, 0};

TEST_F(Triangles, FlatFillSpansFollowTheEdgeWalk) {
  set_size(16, 12);
  using S = std::vector<std::pair<int, int>>;
  S none(12, {-1, -1});
  struct {
    int32_t v[6];
    S rows;  // rows 0..4; the rest empty
  } cases[] = {
      {{0, 0, 4, 0, 0, 4}, {{0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}}},
      {{-32, 0, 4, 0, 0, 4}, {{0, 4}, {0, 3}, {0, 2}, {0, 1}, {0, 0}}},
      {{31, 0, 4, 0, 0, 4}, {{4, 15}, {3, 15}, {2, 15}, {1, 11}, {0, 3}}},
      {{0, 0, 7, 0, 15, 0}, {{0, 15}}},
      {{-5, -5, -1, -1, -3, -9}, {}},
      {{32, 0, 4, 0, 0, 4}, {}},   // a vertex at 2 x frame_width is rejected
      {{0, 24, 4, 0, 0, 4}, {}},   // a vertex at 2 x frame_height is rejected
  };
  for (const auto& c : cases) {
    frame_buffer f(16, 12, 0xFF000000u);
    test_triangle t(c.v[0], c.v[1], c.v[2], c.v[3], c.v[4], c.v[5]);
    poly_fill_flat(f.data(), 0, &t.face, kRed);
    S want = none;
    for (size_t y = 0; y < c.rows.size(); y++) want[y] = c.rows[y];
    EXPECT_EQ(spans(f, 0xFF000000u), want) << c.v[0] << "," << c.v[1];
    for (int x = 0; x < 16; x++) EXPECT_EQ(f.spare(x), 0xFF000000u);
  }
  frame_buffer one(16, 12, 0xFF000000u);
  test_triangle p(5, 5, 5, 5, 5, 5);
  poly_fill_flat(one.data(), 3, &p.face, kRed);
  EXPECT_EQ(one.count_not(0xFF000000u), 1);
  EXPECT_EQ(one.at(5, 5), 0x00C80000u);  // fourth byte written as 0

  frame_buffer edge(16, 12);
  test_triangle q(-32, -24, 4, 0, 0, 4);
  poly_fill_flat(edge.data(), 0, &q.face, kRed);
  EXPECT_GT(edge.count_not(0), 0);
}

// The flat filler against the old scan over the shared edge walk, with
// vertices at the range limit (two frame sizes out), steep edges entering
// from far above and below, flat edges, single points and slivers, in tiny,
// odd and full-size frames.
TEST_F(Triangles, FlatFillMatchesTheOldEdgeWalkAtTheRangeLimits) {
  const struct {
    int32_t w, h;
  } sizes[] = {{1, 1}, {2, 1}, {1, 2}, {3, 7}, {33, 17}, {1920, 1080}};
  for (const auto& s : sizes) {
    set_size(s.w, s.h);
    const int32_t W = s.w, H = s.h, X = 2 * W - 1, Y = 2 * H - 1;
    const int32_t cases[][6] = {
        {-X, -Y, X, -Y, 0, Y},           {-X, Y, X, Y, W / 2, -Y},      {0, -Y, 0, Y, W - 1, 0},
        {W / 2, -Y, W / 2 + 1, Y, W / 2, 0}, {-X, 0, X, 1, 0, 0},       {-X, H - 1, X, H - 1, X, H - 1},
        {0, 0, 0, 0, 0, 0},              {W - 1, H - 1, W - 1, H - 1, W - 1, H - 1},
        {W, H, W, H, W, H},              {-1, -1, W, H, 0, H - 1},      {W - 1, -Y, 0, Y, -X, 3},
        {1, 0, 0, H, 1, 2 * H - 1},      {X, -Y, -X, Y, X, Y},          {W / 3, H / 3, W / 2, H / 2 + 1, W / 3 + 1, H},
        {2 * W, 0, 0, 0, 0, H - 1},      {0, -2 * H, 1, 0, 2, 1},
    };
    for (size_t k = 0; k < sizeof cases / sizeof cases[0]; k++) {
      const int32_t* v = cases[k];
      // Each corner order: the edges are walked from either end.
      const int orders[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
      for (const auto& o : orders) {
        test_triangle t(v[2 * o[0]], v[2 * o[0] + 1], v[2 * o[1]], v[2 * o[1] + 1], v[2 * o[2]], v[2 * o[2] + 1]);
        frame_buffer a(W, H, 0xFF102030u), b(W, H, 0xFF102030u);
        poly_fill_flat(a.data(), 2, &t.face, kRed);
        reference::fill_flat(b.data(), &t.face, kRed);
        ASSERT_EQ(a.pixels, b.pixels) << W << "x" << H << " case " << k;
      }
    }
  }
}

// Seeded triangles over the whole accepted range against the old scan, each
// in its own colour on one frame so every span end shows: slivers with two
// close corners and a far one (shallow edges crossing many columns per row,
// steep ones many rows per column), edges from far outside the frame, and
// near-diagonal edges whose step is just under one row per column.
TEST_F(Triangles, FlatFillMatchesTheOldEdgeWalkOnSeededSlivers) {
  const struct {
    int32_t w, h, count;
  } sizes[] = {{1, 1, 300}, {2, 1, 300}, {1, 2, 300}, {5, 3, 600}, {37, 23, 1500}, {1920, 1080, 300}};
  uint32_t seed = 12345;
  auto next = [&seed](int32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t((seed >> 8) % uint32_t(n));
  };
  for (const auto& s : sizes) {
    set_size(s.w, s.h);
    const int32_t X = 2 * s.w, Y = 2 * s.h;
    frame_buffer a(s.w, s.h, 0xFF102030u), b(s.w, s.h, 0xFF102030u);
    for (int32_t i = 0; i < s.count; i++) {
      int32_t v[6];
      for (int c = 0; c < 3; c++) v[2 * c] = next(2 * X) - X, v[2 * c + 1] = next(2 * Y) - Y;
      switch (i % 4) {
        case 0: v[2] = v[0] + next(9) - 4, v[3] = v[1] + next(9) - 4; break;  // sliver
        case 1: v[3] = v[1] + (v[2] - v[0]) - 1 + next(3); break;            // near diagonal
        case 2: v[5] = v[1] + next(3) - 1; break;                             // nearly flat
        default: break;
      }
      for (int c = 0; c < 3; c++)
        v[2 * c] = std::clamp(v[2 * c], -X, X - 1), v[2 * c + 1] = std::clamp(v[2 * c + 1], -Y, Y - 1);
      const uint8_t rgb[3] = {uint8_t(i), uint8_t(i >> 8), uint8_t(7 * i)};
      test_triangle t(v[0], v[1], v[2], v[3], v[4], v[5]);
      poly_fill_flat(a.data(), 1, &t.face, rgb);
      reference::fill_flat(b.data(), &t.face, rgb);
      ASSERT_EQ(a.pixels, b.pixels) << s.w << "x" << s.h << " triangle " << i << ": " << v[0] << "," << v[1] << " "
                                    << v[2] << "," << v[3] << " " << v[4] << "," << v[5];
    }
  }
}

// Every edge direction and length from one corner against the old scan:
// lines (a corner given twice) and thin triangles out to 300 columns or rows,
// so short and long, steep and shallow edges, the sizes around the small
// triangles' limits and every divisor a short edge's step is taken from.
TEST_F(Triangles, FlatFillMatchesTheOldEdgeWalkInEveryDirection) {
  for (bool tall : {false, true}) {
    const int32_t W = tall ? 47 : 641, H = tall ? 641 : 47, cx = W / 2, cy = H / 2;
    set_size(W, H);
    frame_buffer a(W, H, 0xFF102030u), b(W, H, 0xFF102030u);
    uint32_t n = 0;
    for (int32_t along = -300; along <= 300; along++) {
      for (int32_t across = -22; across <= 22; across++, n++) {
        const int32_t dx = tall ? across : along, dy = tall ? along : across;
        const uint8_t rgb[3] = {uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16)};
        test_triangle line(cx, cy, cx + dx, cy + dy, cx + dx, cy + dy);
        test_triangle thin(cx + dx, cy + dy, cx, cy, cx + 1, cy + 1);
        for (test_triangle* t : {&line, &thin}) {
          poly_fill_flat(a.data(), 5, &t->face, rgb);
          reference::fill_flat(b.data(), &t->face, rgb);
        }
      }
      ASSERT_EQ(a.pixels, b.pixels) << (tall ? "tall" : "wide") << " along " << along;
    }
  }
}

// Small triangles (the stack-table path: under 64 rows and 128 columns, all
// rows inside the frame) against the old scan at the frame's edges and
// corners, in tiny and odd frames, and just past the size limits.
TEST_F(Triangles, SmallTrianglesMatchTheOldEdgeWalkAtTheFrameEdges) {
  const struct {
    int32_t w, h;
  } sizes[] = {{1, 1}, {2, 1}, {1, 2}, {3, 5}, {29, 17}, {130, 40}, {301, 151}};
  uint32_t seed = 99;
  auto next = [&seed](int32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return int32_t((seed >> 8) % uint32_t(n));
  };
  for (const auto& s : sizes) {
    set_size(s.w, s.h);
    frame_buffer a(s.w, s.h, 0xFF102030u), b(s.w, s.h, 0xFF102030u);
    for (int i = 0; i < 3000; i++) {
      // Anchored at a corner, an edge or inside; sized below, at and past
      // the limits.
      const int32_t span_x = (i % 3 == 0) ? 130 : 8, span_y = (i % 5 == 0) ? 66 : 4;
      const int32_t ax = (i % 4 == 0) ? s.w - 1 : (i % 4 == 1) ? 0 : next(s.w);
      const int32_t ay = (i % 7 < 2) ? s.h - 1 : (i % 7 < 4) ? 0 : next(s.h);
      int32_t v[6] = {ax, ay};
      for (int c = 1; c < 3; c++) v[2 * c] = ax + next(2 * span_x + 1) - span_x, v[2 * c + 1] = ay + next(2 * span_y + 1) - span_y;
      const uint8_t rgb[3] = {uint8_t(i), uint8_t(i >> 8), 77};
      test_triangle t(v[0], v[1], v[2], v[3], v[4], v[5]);
      poly_fill_flat(a.data(), 6, &t.face, rgb);
      reference::fill_flat(b.data(), &t.face, rgb);
      ASSERT_EQ(a.pixels, b.pixels) << s.w << "x" << s.h << " triangle " << i << ": " << v[0] << "," << v[1] << " "
                                    << v[2] << "," << v[3] << " " << v[4] << "," << v[5];
    }
    for (int x = 0; x < s.w; x++) EXPECT_EQ(a.spare(x), 0xFF102030u);
  }
}

// Rows of every length from 1 to 40 pixels at every start column of a
// cache line's first four words (one-row triangles, so each row is one
// span), with their ends at both frame edges: the span writes exactly its
// own pixels, whatever mix of single words, overlapping stores and aligned
// groups fills it.
TEST_F(Triangles, FlatSpansOfEveryLengthWriteExactlyTheirPixels) {
  for (const int32_t w : {1, 2, 5, 43}) {
    set_size(w, 3);
    for (int32_t first = -1; first < 5; first++) {
      for (int32_t length = 1; length <= 40; length++) {
        const int32_t last = first + length - 1;
        frame_buffer a(w, 3, 0xFF102030u), b(w, 3, 0xFF102030u);
        test_triangle t(first, 1, last, 1, last, 1);
        poly_fill_flat(a.data(), 4, &t.face, kRed);
        reference::fill_flat(b.data(), &t.face, kRed);
        ASSERT_EQ(a.pixels, b.pixels) << w << " wide, " << first << ".." << last;
      }
    }
  }
}

// Small triangles whose steep edges run from or to the first and last frame
// rows, in both directions and at every length around the groups of four
// rows they are walked in, with shallow edges of every slope beside them:
// the same bytes as the old walk, and no row beyond the frame touched.
TEST_F(Triangles, SmallTrianglesMatchTheOldEdgeWalkAtTheTopAndBottomRows) {
  for (const int32_t h : {1, 2, 5, 9, 70}) {
    const int32_t w = 37;
    set_size(w, h);
    for (int32_t rows = 0; rows < std::min(h, 64); rows++) {
      for (const int32_t y0 : {0, h - 1 - rows}) {
        const int32_t y1 = y0 + rows;
        const int32_t cases[][6] = {
            {3, y0, 3 + rows / 3, y1, 3, y1},         {20, y1, 20 - rows / 2, y0, 33, y0},
            {0, y0, 36, y1, 18, y0},                  {36, y1, 0, y0, 5, y1},
            {10, y0, 10, y1, 11, y0 + rows / 2},      {5, y0, 5 + rows, y1, 5 + 2 * rows % 30, y0},
        };
        for (const auto& v : cases) {
          const int orders[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
          for (const auto& o : orders) {
            test_triangle t(v[2 * o[0]], v[2 * o[0] + 1], v[2 * o[1]], v[2 * o[1] + 1], v[2 * o[2]],
                            v[2 * o[2] + 1]);
            frame_buffer a(w, h, 0xFF102030u), b(w, h, 0xFF102030u);
            poly_fill_flat(a.data(), 3, &t.face, kRed);
            reference::fill_flat(b.data(), &t.face, kRed);
            ASSERT_EQ(a.pixels, b.pixels) << w << "x" << h << ": " << v[0] << "," << v[1] << " " << v[2] << ","
                                          << v[3] << " " << v[4] << "," << v[5];
          }
        }
      }
    }
  }
}

TEST_F(Triangles, ZeroHeightFrameDrawsNothingAndBadSlotsAreRefused) {
  set_size(16, 0);
  frame_buffer f(16, 1);
  test_triangle t(0, 0, 4, 0, 0, 4);
  poly_fill_flat(f.data(), 0, &t.face, kRed);
  set_size(16, 12);
  frame_buffer g(16, 12);
  poly_fill_flat(g.data(), -1, &t.face, kRed);
  poly_fill_flat(g.data(), FILL_SLOTS, &t.face, kRed);
  EXPECT_EQ(g.count_not(0), 0);
  EXPECT_EQ(f.count_not(0), 0);
}

TEST_F(Triangles, FramesTallerThan2048RowsAreFilledToTheBottom) {
  set_size(16, 2160);
  frame_buffer f(16, 2160);
  test_triangle t(0, 2100, 15, 2159, 0, 2159);
  poly_fill_flat(f.data(), 9, &t.face, kRed);
  EXPECT_NE(f.at(0, 2159), 0u);
  EXPECT_NE(f.at(15, 2159), 0u);
  EXPECT_NE(f.at(0, 2100), 0u);
  for (int x = 0; x < 16; x++) EXPECT_EQ(f.spare(x), 0u);
}

TEST_F(Triangles, SlotsFilledAtOnceShareNoScratch) {
  set_size(64, 64);
  frame_buffer reference(64, 64);
  test_triangle big(0, 0, 63, 10, 5, 63);
  poly_fill_flat(reference.data(), 0, &big.face, kRed);
  std::vector<frame_buffer> frames(4, frame_buffer(64, 64));
  std::vector<std::thread> threads;
  for (int s = 0; s < 4; s++) {
    threads.emplace_back([&, s] {
      test_triangle mine(0, 0, 63, 10, 5, 63), other(60, 60, 62, 60, 61, 62);
      for (int i = 0; i < 300; i++) {
        poly_fill_flat(frames[s].data(), s, &mine.face, kRed);
        frame_buffer scratch(64, 64);
        poly_fill_flat(scratch.data(), s, &other.face, kRed);
      }
    });
  }
  for (auto& t : threads) t.join();
  for (int s = 0; s < 4; s++) EXPECT_EQ(frames[s].pixels, reference.pixels) << s;
}

TEST_F(Triangles, BlendedFillMixesTheColourThroughTheWeightRows) {
  set_size(16, 12);
  const uint8_t rgb[3] = {10, 20, 30};
  test_triangle t(2, 2, 9, 2, 2, 9);
  frame_buffer f(16, 12, 0x00332211u);
  poly_fill_blend(f.data(), 1, &t.face, rgb, 200);
  EXPECT_EQ(f.at(3, 3), 0xFF11161Au);  // B 26, G 22, R 17, fourth byte 255
  EXPECT_EQ(f.at(15, 11), 0x00332211u);
  for (auto [a, b] : {std::pair{254, 255}, {0, 1}, {256, 0}, {100, 101}}) {
    frame_buffer x(16, 12, 0x00332211u), y(16, 12, 0x00332211u);
    poly_fill_blend(x.data(), 1, &t.face, rgb, a);
    poly_fill_blend(y.data(), 1, &t.face, rgb, b);
    EXPECT_EQ(x.pixels, y.pixels) << a << " " << b;
  }
  frame_buffer full(16, 12, 0x00332211u);
  poly_fill_blend(full.data(), 1, &t.face, rgb, 255);
  EXPECT_EQ(full.at(3, 3), 0xFF0A141Eu);
  frame_buffer none(16, 12, 0x00332211u);
  poly_fill_blend(none.data(), 1, &t.face, rgb, 0);
  EXPECT_EQ(none.at(3, 3), 0xFF332211u);
}

TEST_F(Triangles, FrameCrossfadeFillTakesTheOtherFrameAtTheLevel) {
  set_size(16, 12);
  test_triangle t(1, 1, 12, 1, 1, 10);
  frame_buffer target(16, 12, 0x00FFFA64u), other(16, 12, 0x120032C8u);
  poly_fill_frame_blend(target.data(), 2, &t.face, other.data(), 200);
  EXPECT_EQ(target.at(2, 2), 0xFF365CB2u);  // B 178, G 92, R 54, fourth byte 255
  EXPECT_EQ(target.at(14, 11), 0x00FFFA64u);
  EXPECT_EQ(other.count_not(0x120032C8u), 0);
  frame_buffer keep(16, 12, 0x00FFFA64u);
  poly_fill_frame_blend(keep.data(), 2, &t.face, other.data(), 256);
  EXPECT_EQ(keep.at(2, 2), 0xFFFFFA64u);
}

TEST_F(Triangles, TintFillMultipliesByTheColourWithTheWiderRange) {
  set_size(16, 12);
  test_triangle t(1, 1, 12, 1, 1, 10);
  struct {
    uint8_t rgb[3];
    uint32_t want;
  } cases[] = {{{255, 255, 255}, 0x00804020u}, {{0, 0, 0}, 0x00000000u}, {{255, 0, 0}, 0x00800000u},
               {{128, 64, 254}, 0x00400F20u}};
  for (const auto& c : cases) {
    frame_buffer f(16, 12, 0xFF804020u);
    poly_fill_tint(f.data(), 0, &t.face, c.rgb);
    uint32_t want = c.want;
    if (c.rgb[0] == 128)
      want = uint32_t(weight(64, 0x80)) << 16 | uint32_t(weight(32, 0x40)) << 8 | weight(127, 0x20);
    EXPECT_EQ(f.at(2, 2), want);
    EXPECT_EQ(f.at(15, 11), 0xFF804020u);
  }
  const uint8_t white[3] = {255, 255, 255};
  struct {
    int32_t ax;
    bool drawn;
  } range[] = {{8 * 16, false}, {8 * 16 - 1, true}, {3 * 16, true}, {-8 * 16, true}, {-8 * 16 - 1, false}};
  for (const auto& r : range) {
    frame_buffer f(16, 12, 0xFF804020u);
    test_triangle wide(r.ax, 0, 0, 0, 0, 11);
    poly_fill_tint(f.data(), 0, &wide.face, white);
    EXPECT_EQ(f.count_not(0xFF804020u) > 0, r.drawn) << r.ax;
  }
}

class Textured : public DrawTest {
 protected:
  picture tex{};
  std::vector<uint32_t> texels;
  void make_texture(int w, int h) {
    texels.resize(size_t(w) * h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) texels[size_t(y) * w + x] = 0xFF000000u | uint32_t(y) << 12 | uint32_t(x);
    tex.type = 2, tex.width = w, tex.height = h, tex.pixels = reinterpret_cast<uint8_t*>(texels.data());
  }
  void uv(test_triangle& t, float u0, float v0, float u1, float v1, float u2, float v2) {
    t.v[0].u = u0, t.v[0].v = v0, t.v[1].u = u1, t.v[1].v = v1, t.v[2].u = u2, t.v[2].v = v2;
    t.face.texture = &tex;
  }
};

TEST_F(Textured, RowsAreDrawnWithTheNextRowsEdgesAndTheBottomRowIsLeftOut) {
  set_size(32, 24);
  make_texture(8, 8);
  test_triangle t(0, 0, 10, 0, 0, 10);
  uv(t, 0, 0, 0, 0, 0, 0);
  frame_buffer f(32, 24);
  poly_fill_textured(f.data(), 0, &t.face, 0);
  EXPECT_EQ(f.count_not(0), 54);
  for (int y = 0; y <= 8; y++) EXPECT_EQ(f.at(9 - y, y), texels[0]) << y;
  EXPECT_EQ(f.at(0, 9), 0u);

  frame_buffer flat(32, 24);
  test_triangle line(0, 5, 10, 5, 20, 5);
  uv(line, 0, 0, 1, 1, 1, 0);
  poly_fill_textured(flat.data(), 0, &line.face, 0);
  EXPECT_EQ(flat.count_not(0), 0);

  frame_buffer quiet(32, 24);
  poly_fill_textured(quiet.data(), 0, &t.face, 1);
  EXPECT_EQ(quiet.count_not(0), 0);
}

TEST_F(Textured, AffineMappingReadsTexelsByTruncation) {
  set_size(32, 24);
  make_texture(16, 16);
  // A right triangle over the texture's own size: u and v follow the screen.
  test_triangle t(0, 0, 16, 0, 0, 16);
  uv(t, 0, 0, 1, 0, 0, 1);
  frame_buffer f(32, 24);
  poly_fill_textured(f.data(), 0, &t.face, 0);
  // Row 0 is drawn with the edge values of row 1: v = 15 / 16, so the texel
  // row is trunc(15 * 1 / 16) = 0 and the columns rise from the left.
  uint32_t first = f.at(0, 0), next = f.at(8, 0);
  EXPECT_EQ(first >> 12 & 0xFFF, 0u);
  EXPECT_LT(first & 0xFFF, next & 0xFFF);
  for (int y = 0; y < 14; y++) EXPECT_LE(f.at(0, y) >> 12 & 0xFFF, uint32_t(y + 1)) << y;
}

TEST_F(Textured, SpansLeftOfTheFrameAdvanceByTheExactDistance) {
  set_size(64, 48);
  make_texture(64, 1);  // texel = its column
  // Steps of exactly -2 columns and -63/32 texels per row keep the arithmetic exact.
  test_triangle t(-10, 0, 54, 0, -10, 32);
  uv(t, 0, 0, 1, 0, 0, 0);
  frame_buffer f(64, 48);
  poly_fill_textured(f.data(), 0, &t.face, 0);
  // Row 0 uses row 1's ends: x -10 (U 0) and 52 (U 63 - 63/32); the span
  // starts at column 0 with U advanced by 10 pixel steps.
  double n = (1.0 + 10.0) + 52.0, du = (63.0 - 63.0 / 32) / n;
  EXPECT_EQ(f.at(0, 0) & 0xFFF, uint32_t(10 * du));
  EXPECT_EQ(f.at(1, 0) & 0xFFF, uint32_t(11 * du));

  // The same triangle five rows higher starts at row 0 with the values that
  // row 5 of the first one had.
  test_triangle up(-10, -5, 54, -5, -10, 27);
  uv(up, 0, 0, 1, 0, 0, 0);
  frame_buffer g(64, 48);
  poly_fill_textured(g.data(), 0, &up.face, 0);
  for (int x = 0; x < 64; x++) ASSERT_EQ(g.at(x, 0), f.at(x, 5)) << x;
}

TEST_F(Textured, ClippedAtTheFrameEdges) {
  set_size(16, 12);
  make_texture(4, 4);
  test_triangle t(-20, -30, 100, -30, -20, 100);
  uv(t, 0, 0, 0, 0, 0, 0);
  frame_buffer f(16, 12);
  poly_fill_textured(f.data(), 4, &t.face, 0);
  EXPECT_EQ(f.count_not(texels[0]), 0);
  for (int x = 0; x < 16; x++) EXPECT_EQ(f.spare(x), 0u);
}

TEST_F(Textured, InputsOutsideThePreconditionsStayInsideTheTexture) {
  set_size(16, 12);
  make_texture(4, 4);
  test_triangle behind(0, 0, 10, 0, 0, 10);
  uv(behind, 0, 0, 1, 0, 0, 1);
  behind.v[1].tz = 0.0f;
  frame_buffer f(16, 12);
  poly_fill_textured(f.data(), 0, &behind.face, 0);
  behind.v[1].tz = -2.0f;
  poly_fill_textured(f.data(), 0, &behind.face, 0);
  EXPECT_EQ(f.count_not(0), 0);

  test_triangle wild(0, 0, 10, 0, 0, 10);
  uv(wild, 5, -3, 5, -3, 5, -3);
  poly_fill_textured(f.data(), 0, &wild.face, 0);
  EXPECT_EQ(f.at(1, 1), texels[3]);  // column clamped to the last, row to the first

  // Taller than the old 4096-row table: v = 1 reads the true last row.
  make_texture(1, 5000);
  test_triangle tall(0, 0, 10, 0, 0, 10);
  uv(tall, 0, 1, 0, 1, 0, 1);
  frame_buffer g(16, 12);
  poly_fill_textured(g.data(), 0, &tall.face, 0);
  EXPECT_EQ(g.at(1, 1), texels[4999]);
}

}  // namespace
