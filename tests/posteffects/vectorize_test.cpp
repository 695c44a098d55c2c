// VECTORIZE: the point pool, the sliding window, the sweep triangulation and
// the colour splits.
#include <cmath>
#include <set>
#include <thread>

#include "core/crand.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

// Every test starts with a 640x480 frame, a freshly seeded pool and buffers for 1000 points. Each
// successful run moves one window along that pool, so a result depends on the runs before it as
// well as on the picture. A test that compares two pictures over the same points has to seed and
// allocate again between them.
class Vectorize : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    set_size(640, 480);
    // The seed comes before the allocation because the pool points are drawn there; in the other
    // order the points would depend on whatever used the generator last.
    csrand(21);
    ASSERT_EQ(vectorize_alloc(1000, 0, 0, 639, 479), 1);
  }
  void TearDown() override {
    vectorize_free();
    KernelTest::TearDown();
  }
  // t and v point into buffers of the slot that ran, and vectorize_free in TearDown releases them.
  // The tests here finish with the mesh before the next run on that slot and keep only counts
  // beyond it.
  struct result {
    vectorize_triangle* t = nullptr;
    vectorize_vertex* v = nullptr;
    int32_t tc = 0, vc = 0;
    bool ok = false;
  };
  // The stride is fixed at 640 pixels, so each picture passed in has to be a full 640x480 frame
  // without row padding.
  result run(const uint32_t* pixels, int n, int slot = 0) {
    result r;
    r.ok = vectorize_triangulate(slot, pixels, 640, &r.t, &r.tc, &r.v, &r.vc, n);
    return r;
  }
};

TEST_F(Vectorize, EnclosingTriangleAndPool) {
  const vectorize_vertex* e = vectorize_enclosing();
  // The triangle is centred on the frame's middle, (319.5, 239.5): its level side and its tip lie
  // 641 away in y, and its other two corners 2 * 641 = 1282 away in x. At y = 479 it is still
  // 401.5 wide on each side of the middle, more than the 319.5 the frame needs.
  EXPECT_FLOAT_EQ(e[0].x, -962.5f);
  EXPECT_FLOAT_EQ(e[0].y, -401.5f);
  EXPECT_FLOAT_EQ(e[1].x, 319.5f);
  EXPECT_FLOAT_EQ(e[1].y, 880.5f);
  EXPECT_FLOAT_EQ(e[2].x, 1601.5f);
  EXPECT_FLOAT_EQ(e[2].y, -401.5f);
  const vectorize_vertex* pool = vectorize_pool();
  bool border = false;
  for (int i = 0; i < 2048; i++) {
    ASSERT_GE(pool[i].x, 0);
    ASSERT_LE(pool[i].x, 639);
    ASSERT_GE(pool[i].y, 0);
    ASSERT_LE(pool[i].y, 479);
    border |= pool[i].x == 0 || pool[i].y == 479;
  }
  EXPECT_TRUE(border) << "margin points land on the border";
  // The first 1024 points are repeated after the 2048, so a window starting near the end of the
  // pool can be read straight on without wrapping inside it.
  for (int i = 0; i < 1024; i++) ASSERT_EQ(pool[2048 + i].x, pool[i].x);
}

TEST_F(Vectorize, WindowStepsAndWraps) {
  std::vector<uint32_t> grey(640 * 480, 0x808080u);
  EXPECT_EQ(vectorize_window_position(), 0);
  run(grey.data(), 1000);
  // The step is an eighth of the point count: 1000 / 8 = 125, then 200 / 8 = 25 brings the
  // position to 150.
  EXPECT_EQ(vectorize_window_position(), 125);
  run(grey.data(), 200);
  EXPECT_EQ(vectorize_window_position(), 150);
  for (int i = 0; i < 16; i++) run(grey.data(), 1000);
  EXPECT_EQ(vectorize_window_position(), 150 + 16 * 125);  // 2150: the next window starts at 102
  const result r = run(grey.data(), 1000);
  // The position may be left past 2048 and is reduced when the next run begins: 2150 - 2048 = 102,
  // and that run adds its own 125.
  EXPECT_EQ(vectorize_window_position(), 102 + 125);
  ASSERT_TRUE(r.ok);
}

TEST_F(Vectorize, UniformPictureGivesTheBareDelaunayMesh) {
  std::vector<uint32_t> grey(640 * 480, 0x336699u);
  for (int n : {1000, 200}) {
    const result r = run(grey.data(), n);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.vc, n) << "no split adds a vertex";
    EXPECT_GT(r.tc, n);
    // The triangles tile the points' hull inside the frame: no overlaps.
    double area = 0;
    for (int i = 0; i < r.tc; i++) {
      const auto& a = r.v[r.t[i].p1];
      const auto& b = r.v[r.t[i].p2];
      const auto& c = r.v[r.t[i].p3];
      area += std::fabs(double(b.x - a.x) * (c.y - a.y) - double(b.y - a.y) * (c.x - a.x)) / 2;
    }
    // Areas are summed without sign, so triangles of opposite winding cannot cancel. Overlaps
    // would push the sum above 639 * 479 = 306081, and holes in the mesh would pull it below nine
    // tenths of that.
    EXPECT_LE(area, 639.0 * 479.0 + 1.0) << n;
    EXPECT_GT(area, 0.9 * 639.0 * 479.0) << n;
    for (int i = 0; i < r.tc; i++) {
      const auto& t = r.t[i];
      ASSERT_LT(t.p1, n);
      ASSERT_LT(t.p2, n);
      ASSERT_LT(t.p3, n);
      ASSERT_EQ(t.colour, 0x336699u);
      // No window point strictly inside the corner disc (in double precision,
      // with room for the single precision the sweep uses).
      const double x1 = r.v[t.p1].x, y1 = r.v[t.p1].y, x2 = r.v[t.p2].x, y2 = r.v[t.p2].y, x3 = r.v[t.p3].x,
                   y3 = r.v[t.p3].y;
      // g is zero for three points on a line, which have no circumcircle and are skipped. For
      // (0,0), (4,0), (0,2): g = 16, e = 16, f = 4, so the centre is (2,1) and r2 = 5.
      const double g = 2 * ((y3 - y2) * (x2 - x1) - (x3 - x2) * (y2 - y1));
      if (std::fabs(g) < 1e-9) continue;
      const double e = (x1 + x2) * (x2 - x1) + (y1 + y2) * (y2 - y1), f = (x1 + x3) * (x3 - x1) + (y1 + y3) * (y3 - y1);
      const double xc = ((y3 - y1) * e - (y2 - y1) * f) / g, yc = ((x2 - x1) * f - (x3 - x1) * e) / g;
      const double r2 = (x1 - xc) * (x1 - xc) + (y1 - yc) * (y1 - yc);
      for (int k = 0; k < n; k++) {
        const double d2 = (r.v[k].x - xc) * (r.v[k].x - xc) + (r.v[k].y - yc) * (r.v[k].y - yc);
        // The triangle's own corners are among the k points and lie on the circle itself, so the
        // margin is needed for them too. With r2 = 10000 a point passes from 9998.999 up.
        ASSERT_GE(d2, r2 * (1 - 1e-4) - 1e-3) << "point " << k << " (" << r.v[k].x << "," << r.v[k].y << ") inside triangle " << i << " (" << x1 << ","
                                            << y1 << " " << x2 << "," << y2 << " " << x3 << "," << y3 << ")";
      }
    }
  }
}

TEST_F(Vectorize, CornerColoursSplitIntoThreeOrSix) {
  // Left half red, right half blue: triangles across the middle split.
  std::vector<uint32_t> two(640 * 480), three(640 * 480);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 640; x++) {
      two[size_t(y) * 640 + x] = x < 320 ? 0xFF0000u : 0x0000FFu;
      three[size_t(y) * 640 + x] = x < 213 ? 0xFF0000u : x < 426 ? 0x00FF00u : 0x0000FFu;
    }
  const result plain = run(two.data(), 200);
  vectorize_alloc(1000, 0, 0, 639, 479);  // the same window again
  (void)plain;
  // Seeding and allocating again before each picture puts the one-colour and two-colour runs on
  // the same 200 points. Their meshes then differ only by the splits, and bare.tc is the triangle
  // count before splitting.
  csrand(21);
  vectorize_alloc(1000, 0, 0, 639, 479);
  std::vector<uint32_t> grey(640 * 480, 0);
  const result bare = run(grey.data(), 200);
  const int32_t m = bare.tc;
  csrand(21);
  vectorize_alloc(1000, 0, 0, 639, 479);
  const result split = run(two.data(), 200);
  // A triangle with two corner colours becomes three, a gain of two, and brings two new vertices,
  // so both counts grow by the same even amount.
  ASSERT_TRUE(split.ok);
  // Every two-colour triangle adds two triangles and two vertices.
  EXPECT_EQ(split.tc - m, split.vc - 200);
  EXPECT_GT(split.vc, 200);
  EXPECT_EQ((split.vc - 200) % 2, 0);
  csrand(21);
  vectorize_alloc(1000, 0, 0, 639, 479);
  const result six = run(three.data(), 1000);
  ASSERT_TRUE(six.ok);
  EXPECT_GT(six.vc, 1000);
}

TEST_F(Vectorize, WithoutBuffersThereIsNoResult) {
  std::vector<uint32_t> grey(640 * 480, 0);
  vectorize_free();
  EXPECT_FALSE(run(grey.data(), 1000).ok);
  EXPECT_FALSE(run(grey.data(), 1000, 4).ok) << "no set for the master slot";
}

TEST_F(Vectorize, SmallCapacityStopsInsertionInsteadOfOverrunning) {
  csrand(22);
  ASSERT_EQ(vectorize_alloc(2, 0, 0, 639, 479), 1);
  std::vector<uint32_t> noise(640 * 480);
  // The multiplier is odd, so no two pixels get the same 32-bit value and practically every
  // triangle asks to be split, which fills the small buffers fastest.
  for (size_t i = 0; i < noise.size(); i++) noise[i] = uint32_t(i * 2654435761u);
  const result r = run(noise.data(), 2);
  EXPECT_TRUE(r.ok);
  EXPECT_LE(r.tc, 36);
  EXPECT_LE(r.vc, 73 * 2 + 3);
}

TEST_F(Vectorize, TwoSlotsAtOnceUseTheirOwnBuffers) {
  std::vector<uint32_t> grey(640 * 480, 0x10u);
  result a, b;
  // Each thread writes only its own result, which is read after the joins. The slots have separate
  // buffers, but the window and pool are shared by both threads.
  std::thread t1([&] { for (int i = 0; i < 20; i++) a = run(grey.data(), 500, 1); });
  std::thread t2([&] { for (int i = 0; i < 20; i++) b = run(grey.data(), 500, 2); });
  t1.join();
  t2.join();
  EXPECT_TRUE(a.ok && b.ok);
  EXPECT_NE(a.t, b.t);
  // An odd count is cut down: 500 / 8 gives 62. Before the last of the 40 runs the position is 39
  // * 62 = 2418, reduced to 370, and the last run leaves 432, whichever thread makes it.
  EXPECT_EQ(vectorize_window_position(), (39 * 62) % 2048 + 62) << "every call moved the one window";
  EXPECT_EQ(a.vc, 500);
  EXPECT_EQ(b.vc, 500);
}

// The mesh in the order it is drawn (which decides the colour on shared
// edges), with its split points, over successive windows, point counts and
// a small capacity that overflows: a checksum recorded from the earlier form
// of the sweep.
TEST_F(Vectorize, MeshOrderIsPinnedOverWindowsAndCounts) {
  std::vector<uint32_t> noise(640 * 480);
  // The shift leaves values 0 to 3 on every third pixel and 0 to 7 on the others, so corners
  // sometimes agree and sometimes differ, and both whole and split triangles enter the checksum.
  for (size_t i = 0; i < noise.size(); i++) noise[i] = uint32_t(i * 2654435761u) >> (i % 3 == 0 ? 30 : 29);
  uint64_t h = 1469598103934665603ull;
  // The multiplication after each exclusive-or makes the result depend on order, so the same
  // triangles listed differently give another checksum.
  auto mix = [&](uint32_t v) { h = (h ^ v) * 1099511628211ull; };
  for (int capacity : {1000, 40}) {
    // Seeding again for each capacity starts both passes on the same points, so only the buffer
    // size separates them.
    csrand(23);
    ASSERT_EQ(vectorize_alloc(capacity, 0, 0, 639, 479), 1);
    for (int n : {1, 2, 3, 17, 200, 1000, 1000, 640}) {
      const result r = run(noise.data(), n);
      ASSERT_TRUE(r.ok);
      mix(uint32_t(r.tc)), mix(uint32_t(r.vc));
      for (int32_t i = 0; i < r.tc; i++)
        mix(uint32_t(r.t[i].p1)), mix(uint32_t(r.t[i].p2)), mix(uint32_t(r.t[i].p3)), mix(r.t[i].colour);
      // Coordinates are scaled by four before the cast so that quarter pixels of the split points
      // count: 100.25 goes in as 401.
      for (int32_t i = 0; i < r.vc; i++) mix(uint32_t(r.v[i].x * 4)), mix(uint32_t(r.v[i].y * 4));
    }
  }
  EXPECT_EQ(h, 0x34fc8183261d0b30ull);
}

}  // namespace
