// The point-mesh store: start-up determinism, the geometry every builder
// promises, the fast searches against brute force, and hostile mask pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/crand.h"
#include "core/data_test_folder.h"
#include "picture/tga.h"
#include "sources/3d/tinmesh.h"

namespace {

// Everything the builders write, as bytes.
std::string store_dump() {
  std::string out;
  // Whole arrays are appended in a fixed order, so two dumps match only when every byte does;
  // floats are compared by their bits, which tells 0.0 from -0.0.
  auto add = [&](const void* p, size_t n) { out.append(static_cast<const char*>(p), n); };
  add(tinmesh_points, sizeof tinmesh_points);
  add(tinmesh_facets, sizeof tinmesh_facets);
  add(tinmesh_targets, sizeof tinmesh_targets);
  add(tinmesh_chains, sizeof tinmesh_chains);
  return out;
}

class TinmeshStore : public DataFolderTest {
 protected:
  void TearDown() override {
    // The switch is a global that outlives the test, so it is turned off here even when a test
    // ends early.
    tinmesh_brute_force = false;
    DataFolderTest::TearDown();
  }
  // Reseeding makes each start-up draw the same random numbers; without it a second start in one
  // test would carry on the sequence and build another store. A mask picture has to be written
  // before this call.
  void start() {
    csrand(1);
    tinmesh_startup();
  }
  // An 8-bit mask: free (0) inside the given rectangle, blocked elsewhere.
  static void write_mask(int w, int h, int x0, int y0, int x1, int y1, uint8_t blocked = 255) {
    // The free rectangle leaves out x1 and y1, so equal bounds give a fully blocked picture.
    std::vector<uint8_t> px(size_t(w) * h, blocked);
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) px[size_t(y) * w + x] = 0;
    std::filesystem::create_directories("dat/demos/tinmesh");
    // A failed ASSERT leaves only this helper, and the calling test runs on.
    ASSERT_EQ(tga_write("dat/demos/tinmesh/test_2.tga", px.data(), w, h, 1, 0), 0);
  }
  bool logged_part(const std::string& part) const {
    for (const auto& l : logged_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
};

float set_dist(int s, int a, int b) {
  const tinmesh_point &p = tinmesh_points[a], &q = tinmesh_points[b];
  const float dx = p.x[s] - q.x[s], dy = p.y[s] - q.y[s], dz = p.z[s] - q.z[s];
  // The checks on neighbour order have no tolerance, so the float type and the grouping of this
  // sum matter: another grouping could round two nearly equal distances the other way round.
  return std::sqrt((dx * dx + dy * dy) + dz * dz);
}

TEST_F(TinmeshStore, TwoStartUpsGiveTheSameStore) {
  start();
  const std::string first = store_dump();
  start();
  // Comparing inside EXPECT_TRUE keeps a failure from printing both binary dumps.
  EXPECT_TRUE(first == store_dump());
}

TEST_F(TinmeshStore, FastSearchesGiveTheBruteForceStore) {
  // The mask has 1500 x 800 free pixels, so the masked set is built from a real picture in both
  // runs.
  write_mask(1920, 1080, 200, 100, 1700, 900);
  start();
  const std::string fast = store_dump();
  tinmesh_brute_force = true;
  start();
  EXPECT_TRUE(fast == store_dump());
}

TEST_F(TinmeshStore, SetsKeepTheirGeometry) {
  start();
  EXPECT_EQ(tinmesh_points[0].x[2], -960.0f);
  EXPECT_EQ(tinmesh_points[0].y[2], -540.0f);
  EXPECT_EQ(tinmesh_points[0].z[2], 0.0f);
  for (int s : {1, 4})
    for (const tinmesh_point& p : tinmesh_points) {
      const double r = std::sqrt(double(p.x[s]) * p.x[s] + double(p.y[s]) * p.y[s] + double(p.z[s]) * p.z[s]);
      // Sets 1 and 4 lie in a thin shell with radii from 10240 to 10359; the 0.05 absorbs the
      // rounding of float coordinates.
      EXPECT_GE(r, 10240 - 0.05);
      EXPECT_LE(r, 10359 + 0.05);
    }
  for (const tinmesh_target& t : tinmesh_targets) {
    EXPECT_EQ(t.x[1], t.x[4]);
    EXPECT_EQ(t.y[1], t.y[4]);
    EXPECT_EQ(t.z[1], t.z[4]);
    EXPECT_EQ(t.pivot_z[1], t.pivot_z[4]);
    EXPECT_GE(t.z[1], 0.0f);
    EXPECT_LE(t.z[1], 41918.0f);
    EXPECT_LE(std::fabs(t.pivot_x[0] - t.x[0]), 2560.0f);
  }
  for (const tinmesh_facet& f : tinmesh_facets) {
    EXPECT_GE(f.back_len, 1000.0f);
    EXPECT_LE(f.back_len, 1249.0234375f);
    // The two lengths share 2500, so with back_len at most 1249.02 the front length is at least
    // 1250.98 and stays the longer one.
    EXPECT_EQ(f.front_len, 2500.0f - f.back_len);
  }
  // Sets 1 and 4 differ from each other.
  EXPECT_NE(tinmesh_points[5].x[1], tinmesh_points[5].x[4]);
}

TEST_F(TinmeshStore, NeighboursAreNearestFirstAndInRange) {
  start();
  for (int s = 0; s < TINMESH_SETS; s++)
    for (int i = 0; i < TINMESH_POINTS; i++) {
      const tinmesh_point& p = tinmesh_points[i];
      float last = 0;
      for (int k = 0; k < TINMESH_NEAR; k++) {
        const int n = p.near_index[k][s];
        ASSERT_GE(n, 0);
        ASSERT_LT(n, TINMESH_POINTS);
        // The packed copy the point items read holds the nearest three.
        if (k < TINMESH_NEAR_DRAWN) {
          ASSERT_EQ(tinmesh_near_drawn[s][i][k], n) << "set " << s << " point " << i;
        }
        const float d = set_dist(s, i, n);
        // Equal distances are allowed, as two neighbours may be equally far away.
        EXPECT_GE(d, last) << "set " << s << " point " << i;
        last = d;
      }
      // Nothing nearer than the sixth neighbour was left out.
      int nearer = 0;
      // After the loop above, last is the distance of the sixth neighbour. The five listed before
      // it may be nearer, and a nearer point missing from the list would raise the count to six.
      // The strict comparison leaves out ties.
      for (int j = 0; j < TINMESH_POINTS; j++) nearer += j != i && set_dist(s, i, j) < last;
      EXPECT_LE(nearer, 5);
    }
}

TEST_F(TinmeshStore, FacetsAreWound) {
  start();
  for (int s = 0; s < TINMESH_SETS; s++)
    for (const tinmesh_facet& f : tinmesh_facets) {
      const tinmesh_point &a = tinmesh_points[f.corner[s][0]], &b = tinmesh_points[f.corner[s][1]],
                          &c = tinmesh_points[f.corner[s][2]];
      // The cast turns a negative index into a huge one, so a single comparison checks both ends
      // of the range.
      for (int k = 0; k < 3; k++) ASSERT_LT(unsigned(f.corner[s][k]), unsigned(TINMESH_POINTS));
      const double ux = b.x[s] - a.x[s], uy = b.y[s] - a.y[s], uz = b.z[s] - a.z[s];
      const double vx = c.x[s] - a.x[s], vy = c.y[s] - a.y[s], vz = c.z[s] - a.z[s];
      const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      if (s == 1 || s == 4) {
        // Outward: A + 100 n is not nearer the origin than A - 100 n.
        const double out = std::hypot(a.x[s] + 100 * nx, a.y[s] + 100 * ny, a.z[s] + 100 * nz);
        // The squares of the two lengths differ by 400 times the dot product of A and n, so out >=
        // in means the normal points away from the origin. The small factor forgives rounding when
        // the two are nearly equal.
        const double in = std::hypot(a.x[s] - 100 * nx, a.y[s] - 100 * ny, a.z[s] - 100 * nz);
        EXPECT_GE(out, in * (1 - 1e-6)) << "set " << s;
      } else {
        // A normal z of zero passes, which covers triangles that are edge-on or have no area.
        EXPECT_LE(nz, 0.0) << "set " << s;
      }
    }
}

TEST_F(TinmeshStore, MaskedPointsLieOnFreePixels) {
  // A mask wider than the field is read in rows of its own width.
  const int w = 2000, h = 1100;
  // Rows are 2000 pixels wide here. Reading them as 1920 would slip 80 pixels further with each
  // row, and points would land outside the rectangle.
  write_mask(w, h, 300, 200, 900, 700);
  start();
  // A rejected mask is logged and replaced by an all-free field, so silence shows that this one
  // was used.
  EXPECT_FALSE(logged_part("tinmesh: mask picture"));
  for (const tinmesh_point& p : tinmesh_points) {
    // Set coordinates have their origin at the field's centre with y upward, while pixels count
    // from the top left: the point (-660, 340) is pixel (300, 200).
    const int px = int(p.x[3]) + 960, py = 540 - int(p.y[3]);
    EXPECT_GE(px, 300);
    EXPECT_LT(px, 900);
    EXPECT_GE(py, 200);
    EXPECT_LT(py, 700);
  }
}

// Masks that would stall or mislead the candidate draw count as all free.
struct hostile_mask {
  const char* name;
  int w, h, free_w, kind;  // kind 1: 8-bit, 2: 32-bit, 0: no file
};

class TinmeshHostileMask : public TinmeshStore, public ::testing::WithParamInterface<hostile_mask> {};

TEST_P(TinmeshHostileMask, StartsWithEveryPixelFree) {
  const hostile_mask& m = GetParam();
  std::filesystem::create_directories("dat/demos/tinmesh");
  // Free pixels, if there are any, lie in the first row only; a free_w of 0 gives an empty
  // rectangle and so a fully blocked mask.
  if (m.kind == 1) write_mask(m.w, m.h, 0, 0, m.free_w, m.free_w ? 1 : 0);
  if (m.kind == 2) {
    // Every pixel is zero, which would count as free, so the format alone has to cause the
    // rejection.
    std::vector<uint32_t> px(size_t(m.w) * m.h, 0);
    ASSERT_EQ(tga_write("dat/demos/tinmesh/test_2.tga", px.data(), m.w, m.h, 2, 0), 0);
  }
  start();
  EXPECT_TRUE(logged_part("tinmesh: mask picture")) << m.name;
  // Candidates come from the whole field.
  float min_y = 1e9f, max_y = -1e9f;
  // The free pixels of the 8-bit masks are all in row 0, at y = 540. Points below -400 can
  // therefore only come from the whole field.
  for (const tinmesh_point& p : tinmesh_points) min_y = std::min(min_y, p.y[3]), max_y = std::max(max_y, p.y[3]);
  EXPECT_LT(min_y, -400.0f) << m.name;
  EXPECT_GT(max_y, 400.0f) << m.name;
}

INSTANTIATE_TEST_SUITE_P(Masks, TinmeshHostileMask,
                         ::testing::Values(hostile_mask{"missing", 0, 0, 0, 0}, hostile_mask{"32-bit", 1920, 1080, 0, 2},
                                           hostile_mask{"640x480", 640, 480, 640, 1},
                                           hostile_mask{"all blocked", 1920, 1080, 0, 1},
                                           hostile_mask{"10 free", 1920, 1080, 10, 1}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           // Test names may hold only letters, digits and underscores, so "32-bit"
                           // becomes "32_bit". The cast is needed because isalnum is undefined for
                           // negative char values.
                           for (char& c : n)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST_F(TinmeshStore, BuiltMaskShapesTheMaskedSet) {
  const std::string pack = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
  if (access(pack.c_str(), R_OK) != 0) GTEST_SKIP() << "no built pack";
  // The link puts the pack under its plain name in the test's working folder, and it must exist
  // before the pack is opened.
  std::filesystem::create_symlink(pack, "vexaline.dat");
  ASSERT_EQ(datapack_open(""), 0);
  start();
  EXPECT_FALSE(logged_part("tinmesh: mask picture"));
  int32_t stride = 0;
  const uint8_t* rows = tinmesh_mask_rows(&stride);
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(stride, 1920);
  long free_count = 0;
  for (int i = 0; i < 1920 * 1080; i++) free_count += rows[i] == 0;
  // The picture has 2073600 pixels, so at least about 14 percent of it must be free.
  EXPECT_GE(free_count, 300000);
  for (const tinmesh_point& p : tinmesh_points) {
    const int px = int(p.x[3]) + 960, py = 540 - int(p.y[3]);
    ASSERT_EQ(rows[size_t(py) * stride + px], 0) << px << "," << py;
  }
}

// Pairs go by distance, then by index, with a not-a-number after every number. A plain float
// comparison would call a not-a-number equivalent to every distance, which breaks the ordering
// std::sort requires. The last row checks that no pair comes before itself.
TEST(TinmeshPairs, OrderIsTotalWithNotANumberLast) {
  const float nan = std::nanf("");
  struct row {
    tinmesh_pair a, b;
    bool less;
  } rows[] = {
      {{1, 1.0f}, {0, 2.0f}, true},  {{0, 2.0f}, {1, 1.0f}, false}, {{3, 1.0f}, {4, 1.0f}, true},
      {{4, 1.0f}, {3, 1.0f}, false}, {{0, 5.0f}, {1, nan}, true},   {{1, nan}, {0, 5.0f}, false},
      {{2, nan}, {3, nan}, true},    {{3, nan}, {2, nan}, false},   {{7, 0.0f}, {7, 0.0f}, false},
  };
  for (const row& r : rows) EXPECT_EQ(tinmesh_pair_less(r.a, r.b), r.less) << r.a.index << " " << r.b.index;
}

}  // namespace
