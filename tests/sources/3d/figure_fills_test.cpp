// The face callbacks and mesh walks shared by the star and figure scenes:
// subdivision counts, walk rules against a brute-force builder, face windows
// and time stamps, shard lives, the one-sided tests and hostile coordinates.
#include "sources/3d/figure_fills.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "core/crand.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "draw/triangles.h"
#include "picture/colour_tables.h"
#include "render3d/matrix4.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"
#include "reference_figure_fills.h"
#include "scene3d_models.h"

namespace {

using scene3d_fixture::loaded;

class FigureFills : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_w_ = frame_width, saved_h_ = frame_height, saved_now_ = engine_now;
    frame_width = 320, frame_height = 180;
    gfxlib_init();
    frame_.assign(size_t(320) * 181, 0);
    state_ = {};
    face_fx_slot[0] = &state_;
  }
  void TearDown() override {
    face_fx_slot[0] = nullptr;
    frame_width = saved_w_, frame_height = saved_h_, engine_now = saved_now_;
  }
  // Puts the object at depth z before an identity camera and projects it.
  static void place(object3d* o, float z) {
    static float camera[16];
    mat4_identity(camera);
    mat4_identity(o->matrix);
    mat4_translate(o->matrix, 0, 0, z);
    set_near_plane(0, 0);
    set_far_plane(0, 100000);
    render_object3d_b(0, o, camera);
    object3d_transform_b(o, camera);
    object3d_project_b(o);
  }
  size_t lit() const {
    size_t n = 0;
    for (size_t i = 0; i < size_t(320) * 180; ++i) n += (frame_[i] & 0xFFFFFF) != 0;
    return n;
  }
  void clear() { std::fill(frame_.begin(), frame_.end(), 0u); }
  size_t draw(fill_fn fn, face3d* face) {
    clear();
    fn(frame_.data(), 0, face);
    return lit();
  }

  face_fx_state state_{};
  std::vector<uint32_t> frame_;
  int32_t saved_w_ = 0, saved_h_ = 0, saved_now_ = 0;
};

// A flat welded grid of 4 x 4 cells (32 faces), 10 units a cell.
model_writer::mesh grid() { return model_writer::flat_grid(4, 10.0f); }

TEST_F(FigureFills, SubdivisionLeavesByMaxDepth) {
  const uint8_t white[3] = {255, 255, 255};
  fx_corner a{10, 10, 255}, b{200, 20, 128}, c{60, 170, 0};
  const struct {
    int32_t max_depth, leaves;
  } cases[] = {{1, 2}, {2, 2}, {3, 4}, {5, 16}, {8, 128}, {9, 128}, {100, 128}};
  for (const auto& k : cases)
    EXPECT_EQ(tri_split_fill(frame_.data(), 0, a, b, c, 143, white, k.max_depth), k.leaves) << k.max_depth;
  // A leaf takes its first corner's shade: 255 x 128 >> 8 in (A, B, M).
  clear();
  EXPECT_EQ(tri_split_fill(frame_.data(), 0, {0, 0, 128}, {300, 0, 0}, {0, 170, 255}, 191, white, 1), 2);
  EXPECT_EQ(frame_[size_t(20) * 320 + 20] & 0xFFFFFF, 0x7F7F7Fu);
}

// Opaque passes drawn nearest first against the far-first order, byte for
// byte: a tilted torus (faces behind faces, silhouettes, the hole) near and
// far, over tiny, odd and full frames, crossing their edges, through every
// callback that fills faces; the depth front at the torus's centre and part
// way (faces fully, partly and not yet subdivided, flat dark ones).
TEST_F(FigureFills, NearestFirstPassesMatchTheFarFirstOrder) {
  struct point {
    float x, y, z;
  };
  loaded torus(model_writer::torus(40.0f, 15.0f, 24, 12));
  object3d* o = torus.object();
  ASSERT_NE(o, nullptr);
  const struct {
    int32_t w, h;
  } sizes[] = {{1, 1}, {2, 1}, {7, 5}, {321, 179}, {1920, 1080}};
  const fill_fn fills[] = {fill_depth_front, fill_band_grey, fill_band_pulse, fill_flat_tinted, fill_black};
  static float camera[16];
  mat4_identity(camera);
  set_near_plane(0, 0);
  set_far_plane(0, 100000);
  engine_now = 777;
  for (const auto& size : sizes) {
    frame_width = size.w, frame_height = size.h;
    const size_t n = size_t(size.w) * size.h;
    std::vector<uint32_t> far_first(n), nearest_first(n);
    // The last placements put the far torus near the frame's right and
    // bottom edges: whole faces reach within a few pixels of its last
    // columns and rows.
    std::vector<point> places = {{0.3f * 60.0f / 10.0f, -2.0f, 60.0f},
                                 {0.3f * 150.0f / 10.0f, -2.0f, 150.0f},
                                 {0.3f * 600.0f / 10.0f, -2.0f, 600.0f}};
    for (float inset : {200.0f, 230.0f, 260.0f})
      places.push_back({(float(size.w / 2) - inset) * 600.0f / 4096.0f,
                        -(float(size.h / 2) - inset) * 600.0f / 4096.0f, 600.0f});
    for (const auto& place : places) {
      const float z = place.z;
      mat4_identity(o->matrix);
      mat4_translate(o->matrix, place.x, place.y, z);
      mat4_rotate_x(o->matrix, 0.45f);
      mat4_rotate_y(o->matrix, 0.3f);
      render_object3d_b(0, o, camera);
      object3d_transform_b(o, camera);
      object3d_project_b(o);
      for (float front : {z, z - 14.5f})
        for (size_t f = 0; f < std::size(fills); ++f) {
          state_.depth_front = front;
          state_.osc = 3.0f;
          for (size_t i = 0; i < n; ++i) far_first[i] = nearest_first[i] = uint32_t(i * 2654435761u);
          set_fill_fn(0, fills[f]);
          object3d_draw_sorted(far_first.data(), 0, o);
          draw_nearest_first(nearest_first.data(), 0, o, fills[f]);
          ASSERT_TRUE(far_first == nearest_first)
              << size.w << "x" << size.h << " depth " << z << " front " << front << " fill " << f;
        }
    }
  }
}

// The walk rules as written, scanning every face at every step: the reference
// the adjacency build must agree with.
void brute_walks(const object3d* o, int32_t* out) {
  auto has = [](const face3d& f, const vertex3d* v) { return f.a == v || f.b == v || f.c == v; };
  size_t w = 0;
  for (int32_t f = 0; f < o->face_num; ++f)
    for (int corner = 0; corner < 3; ++corner, ++w) {
      const face3d& start = o->faces[f];
      const vertex3d* v = corner == 0 ? start.a : corner == 1 ? start.b : start.c;
      int32_t* walk = out + w * 32;
      walk[0] = v->index;
      int32_t previous = -1;
      for (int step = 1; step < 32; ++step) {
        int32_t found[8], n = 0;
        for (int32_t g = 0; g < o->face_num && n < 8; ++g)
          if (has(o->faces[g], v)) found[n++] = g;
        int32_t pick = crand() % n;
        for (int tries = 0; tries < 7 && found[pick] == previous; ++tries) pick = crand() % n;
        previous = found[pick];
        const face3d& face = o->faces[previous];
        const vertex3d* corners[3] = {face.a, face.b, face.c};
        const vertex3d* next = v;
        while (next == v) next = corners[crand() % 3];
        v = next;
        walk[step] = v->index;
      }
    }
}

bool share_face(const object3d* o, int32_t v, int32_t w) {
  for (int32_t f = 0; f < o->face_num; ++f) {
    const face3d& face = o->faces[f];
    bool hv = face.a->index == v || face.b->index == v || face.c->index == v;
    bool hw = face.a->index == w || face.b->index == w || face.c->index == w;
    if (hv && hw) return true;
  }
  return false;
}

TEST_F(FigureFills, WalksMatchTheBruteForceBuildAndStepAlongFaces) {
  const model_writer::mesh meshes[] = {scene3d_shapes::star_prism(), scene3d_shapes::head(0), grid()};
  for (const auto& m : meshes) {
    loaded model(m);
    object3d* o = model.object();
    ASSERT_NE(o, nullptr);
    size_t n = size_t(o->face_num) * WALKS_PER_FACE;
    std::vector<int32_t> fast(n, -1), slow(n, -2);
    csrand(1);
    mesh_walks_build(fast.data(), o);
    csrand(1);
    brute_walks(o, slow.data());
    ASSERT_EQ(fast, slow) << m.name;
    for (size_t w = 0; w < n / 32; w += 7)
      for (int j = 0; j < 31; ++j) {
        int32_t v = fast[w * 32 + j], next = fast[w * 32 + j + 1];
        ASSERT_NE(v, next) << m.name << " walk " << w;
        ASSERT_TRUE(share_face(o, v, next)) << m.name << " walk " << w;
      }
    // Walk k of face f starts at its corner k.
    EXPECT_EQ(fast[size_t(5) * 96 + 64], o->faces[5].c->index);
  }
}

TEST_F(FigureFills, OneTriangleWalksStayOnIt) {
  model_writer::mesh tri{"tri", {{0, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0}}, {{0, 1, 2}}};
  loaded model(tri);
  std::vector<int32_t> table(96, -1);
  csrand(3);
  mesh_walks_build(table.data(), model.object());
  for (int w = 0; w < 3; ++w)
    for (int j = 0; j < 32; ++j) {
      int32_t v = table[size_t(w) * 32 + j];
      EXPECT_TRUE(v >= 0 && v <= 2);
      if (j) {
        EXPECT_NE(v, table[size_t(w) * 32 + j - 1]);
      }
    }
}

// A fan of ten faces round vertex 0: from the hub only its first eight faces
// (rims 1..9) are taken; a face of one repeated vertex ends its walks.
TEST_F(FigureFills, HubUsesItsFirstEightFacesAndOneVertexFacesEnd) {
  object3d o{};
  ASSERT_EQ(object3d_alloc(&o, 13, 11), 1);
  for (int i = 0; i < 13; ++i) o.vertices[i].index = i;
  for (int f = 0; f < 10; ++f)
    o.faces[f].a = &o.vertices[0], o.faces[f].b = &o.vertices[f + 1], o.faces[f].c = &o.vertices[f + 2];
  o.faces[10].a = o.faces[10].b = o.faces[10].c = &o.vertices[12];
  std::vector<int32_t> table(size_t(11) * 96, -1);
  csrand(7);
  mesh_walks_build(table.data(), &o);
  for (int w = 0; w < 30; ++w)
    for (int j = 0; j < 31; ++j)
      if (table[size_t(w) * 32 + j] == 0) {
        EXPECT_LE(table[size_t(w) * 32 + j + 1], 9);
      }
  for (int j = 0; j < 96; ++j) EXPECT_EQ(table[size_t(10) * 96 + j], 12);
  object3d_free(&o);
}

// A grid at depth 1600 with walks, drawn through state_ on slot 0.
class FigureFillsOnGrid : public FigureFills {
 protected:
  void SetUp() override {
    FigureFills::SetUp();
    model_ = std::make_unique<loaded>(grid());
    o_ = model_->object();
    ASSERT_NE(o_, nullptr);
    walks_.assign(size_t(o_->face_num) * WALKS_PER_FACE, 0);
    csrand(5);
    mesh_walks_build(walks_.data(), o_);
    place(o_, 1600);
    times_.assign(size_t(o_->face_num), 0);
    state_.objects[0] = o_;
    state_.walks[0] = walks_.data();
    state_.face_times = times_.data();
    state_.face_time_count = o_->face_num;
    state_.trails[0] = 1.0f;
  }
  face3d* face(int i) { return &o_->faces[i]; }
  std::unique_ptr<loaded> model_;
  object3d* o_ = nullptr;
  std::vector<int32_t> walks_, times_;
};

TEST_F(FigureFillsOnGrid, WalkWindowStampsItsFacesOnce) {
  state_.window_start = 2, state_.window_len = 5;
  engine_now = 1000;
  for (int i = 0; i < o_->face_num; ++i) fill_walks_window(frame_.data(), 0, face(i));
  for (int i = 0; i < o_->face_num; ++i) EXPECT_EQ(times_[i], i >= 2 && i <= 7 ? 1000 : 0) << i;
  engine_now = 2000;
  for (int i = 0; i < o_->face_num; ++i) fill_walks_window(frame_.data(), 0, face(i));
  EXPECT_EQ(times_[4], 1000);
  EXPECT_GT(draw(fill_walks_window, face(3)), 0u);
  EXPECT_EQ(draw(fill_walks_window, face(8)), 0u);
}

TEST_F(FigureFillsOnGrid, ShardLivesFiftyLifeUnits) {
  // life_base 200 and t0 mod 7 = 6: (200 - 18) x 50 ms.
  state_.life_base = 200;
  times_[3] = 13;
  auto facing = [this] { face(3)->normal->tz = 0.5f; };
  const struct {
    int32_t now;
    bool drawn;
  } cases[] = {{13, true}, {13 + 9100, true}, {13 + 9101, false}, {100000, false}};
  for (const auto& c : cases) {
    engine_now = c.now;
    place(o_, 1600);
    facing();
    EXPECT_EQ(draw(fill_shard_outline, face(3)) > 0, c.drawn) << c.now;
  }
  // Needles live a hundred units.
  times_[4] = 13;
  engine_now = 13 + 182 * 100;
  place(o_, 1600);
  face(4)->normal->tz = 0.5f;
  EXPECT_GT(draw(fill_needles, face(4)), 0u);
  engine_now = 13 + 182 * 100 + 1;
  EXPECT_EQ(draw(fill_needles, face(4)), 0u);
}

TEST_F(FigureFillsOnGrid, OneSidedCallbacksSkipOnlyNegativeNormalDepth) {
  state_.osc = 0;
  state_.window_start = 0, state_.window_len = 100;
  const fill_fn one_sided[] = {fill_band_pulse, fill_band_grey, fill_walks_lit, fill_shard_outline_front};
  // A model normal that lights the face at engine time 0.
  face(2)->normal->x = 0.6f, face(2)->normal->y = 0.0f, face(2)->normal->z = 0.8f;
  for (fill_fn fn : one_sided) {
    face(2)->normal->tz = 0.0f;
    EXPECT_GT(draw(fn, face(2)), 0u);
    face(2)->normal->tz = -0.01f;
    EXPECT_EQ(draw(fn, face(2)), 0u);
  }
  // The two-sided outline still draws a face seen from behind, dimly.
  EXPECT_GT(draw(fill_shard_outline, face(2)), 0u);
}

TEST_F(FigureFillsOnGrid, BlinkNeverLightsFacesOfLowBitsFifteen) {
  std::set<int> lit_faces;
  for (int32_t now = 0; now < 64 * 16; now += 64) {
    engine_now = now;
    for (int i = 0; i < o_->face_num; ++i)
      if (draw(fill_walk_blink, face(i))) lit_faces.insert(i);
  }
  EXPECT_FALSE(lit_faces.count(15));
  EXPECT_FALSE(lit_faces.count(31));
  EXPECT_TRUE(lit_faces.count(0) && lit_faces.count(14) && lit_faces.count(16));
}

TEST_F(FigureFillsOnGrid, ShortOrCutWalksDrawNothing) {
  int32_t walk[32];
  for (int j = 0; j < 32; ++j) walk[j] = walks_[j];
  EXPECT_GT(walk_curve_draw(frame_.data(), o_, walk, 32, 255, 0.0f), 0);
  EXPECT_EQ(walk_curve_draw(frame_.data(), o_, walk, 3, 255, 0.0f), 0);  // three points, no segment
  o_->vertices[walk[1]].outside = 1;                                     // second vertex out of view
  EXPECT_EQ(walk_curve_draw(frame_.data(), o_, walk, 32, 255, 0.0f), 0);
  o_->vertices[walk[1]].outside = 0;
  walk[5] = 1 << 30;  // an index past the vertices ends the walk there
  EXPECT_GE(walk_curve_draw(frame_.data(), o_, walk, 32, 255, 0.0f), 0);
}

TEST_F(FigureFillsOnGrid, NonFiniteAndHugeCoordinatesAreSkippedOrClamped) {
  const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e38f,
                       -3e38f};
  state_.window_start = 0, state_.window_len = 100, state_.life_base = 60, state_.depth_front = 1e9f;
  times_[0] = 1;
  engine_now = 5;
  const fill_fn all[] = {fill_band_pulse,  fill_band_grey, fill_curve_outline, fill_shard_outline,
                         fill_walks_window, fill_walks_band, fill_walks_lit,    fill_walk_blink,
                         fill_rays,         fill_depth_front, fill_flat_tinted, fill_black, fill_needles};
  for (float v : bad) {
    place(o_, 1600);
    for (int i = 0; i < o_->vertex_num; ++i) o_->vertices[i].tx = v, o_->vertices[i].tz = v;
    for (fill_fn fn : all) fn(frame_.data(), 0, face(0));
  }
  state_.depth_front = std::numeric_limits<float>::quiet_NaN();
  for (fill_fn fn : all) fn(frame_.data(), 0, face(0));
  SUCCEED();
}

// The curves sampled with their weights taken once and the projection done
// in line, against the plain form byte for byte: tiny and odd frames, walks
// and outlines crossing every edge, the three sample counts (near, middle and
// far walks), points behind the walks' near depth or the eye, and huge or
// not-finite coordinates.
TEST(FigureFillsCurves, SampledCurvesMatchThePlainForm) {
  const int32_t saved_w = frame_width, saved_h = frame_height;
  gfxlib_init();
  const struct {
    int32_t w, h;
  } sizes[] = {{1, 1}, {2, 1}, {7, 5}, {321, 179}, {1920, 1080}};
  const struct {
    float z, spread;  // depth of the walk and its reach in frame widths
  } depths[] = {{300, 0.6f}, {300, 2.0f}, {2500, 1.5f}, {9000, 2.0f}, {45, 0.5f}};
  const float odd[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3e38f,
                       -3e38f, 0.00005f, -5.0f};
  face_fx_state state{};
  face_fx_slot[0] = &state;
  csrand(7);
  for (const auto& size : sizes) {
    frame_width = size.w, frame_height = size.h;
    const size_t n = size_t(size.w) * (size.h + 1);
    std::vector<uint32_t> fast(n), plain(n);
    for (const auto& d : depths) {
      for (int variant = 0; variant < 8; ++variant) {
        std::vector<vertex3d> v(40);
        const float reach = d.spread * static_cast<float>(size.w) * d.z / 4096.0f;
        for (size_t i = 0; i < v.size(); ++i) {
          v[i].tx = reach * static_cast<float>(crand() % 2001 - 1000) / 1000.0f;
          v[i].ty = reach * static_cast<float>(crand() % 2001 - 1000) / 1000.0f;
          v[i].tz = d.z * (0.8f + 0.4f * static_cast<float>(crand() % 1000) / 1000.0f);
          v[i].index = int32_t(i);
        }
        // Later variants carry one odd coordinate somewhere along the walk.
        if (variant >= 2) {
          vertex3d& bad = v[size_t(3 + variant * 3)];
          float value = odd[variant - 2];
          (variant % 2 ? bad.tz : bad.tx) = value;
        }
        object3d o{};
        o.vertices = v.data();
        o.vertex_num = int32_t(v.size());
        int32_t walk[32];
        for (int k = 0; k < 32; ++k) walk[k] = (k * 7 + variant) % 40;
        for (size_t i = 0; i < n; ++i) fast[i] = plain[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
        const float w = static_cast<float>(variant) * 0.7f;
        for (int32_t count : {32, 16, 5}) {
          const int32_t level = 40 + 30 * variant;
          EXPECT_EQ(walk_curve_draw(fast.data(), &o, walk, count, level, w),
                    reference_fx::walk_curve_draw(plain.data(), &o, walk, count, level, w));
        }
        // The outlines of the walk's first faces, as the outline callback
        // draws them.
        vertex3d normal{};
        normal.tz = 0.25f * static_cast<float>(variant % 4);
        for (int f = 0; f + 2 < 12; ++f) {
          face3d face{};
          face.a = &v[size_t(walk[f])], face.b = &v[size_t(walk[f + 1])], face.c = &v[size_t(walk[f + 2])];
          face.normal = &normal;
          fill_curve_outline(fast.data(), 0, &face);
          int32_t alpha = reference_fx::to_int(255.0f * (1.0f - normal.tz)) & 255;
          reference_fx::curve_outline(plain.data(), reference_fx::camera_of(face.a),
                                      reference_fx::camera_of(face.b), reference_fx::camera_of(face.c), alpha);
        }
        ASSERT_TRUE(fast == plain) << size.w << "x" << size.h << " depth " << d.z << " variant " << variant;
      }
    }
  }
  face_fx_slot[0] = nullptr;
  frame_width = saved_w, frame_height = saved_h;
}

// Subdivided faces against the form that draws every leaf with the flat
// triangle filler, byte for byte: tiny and odd frames, faces inside, across
// every edge and corner, wholly off the frame, beyond the filler's reach,
// taller than a leaf's row tables, thin and degenerate, at every depth.
TEST(FigureFillsSubdivision, LeavesMatchTheFlatFiller) {
  const int32_t saved_w = frame_width, saved_h = frame_height;
  const struct {
    int32_t w, h;
  } sizes[] = {{1, 1}, {2, 1}, {1, 2}, {7, 5}, {33, 17}, {321, 179}, {1920, 1080}};
  // Corners in frame widths and heights: a face is these scaled to the frame.
  const struct {
    float ax, ay, bx, by, cx, cy;
  } faces[] = {{0.1f, 0.1f, 0.9f, 0.2f, 0.3f, 0.95f},    {-0.5f, -0.4f, 1.5f, 0.5f, 0.4f, 1.6f},
               {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f},     {0.99f, 0.99f, 1.0f, 1.0f, 0.98f, 1.0f},
               {1.2f, 0.1f, 1.9f, 0.5f, 1.4f, 0.9f},     {-1.9f, -1.9f, 1.99f, -1.5f, 0.5f, 1.99f},
               {-2.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.6f},    {0.2f, -3.0f, 0.8f, 0.5f, 0.3f, 0.5f},
               {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f},     {0.1f, 0.5f, 0.9f, 0.5f, 0.5f, 0.5f},
               {0.5f, -0.9f, 0.5f, 1.9f, 0.51f, 0.5f},   {0.0f, 0.3f, 1.0f, 0.31f, 0.02f, 0.32f},
               {-0.01f, -0.01f, 0.02f, 1.01f, 1.01f, 0.4f},
               // Wholly on the frame, reaching its last column and row.
               {0.9f, 0.05f, 0.9999f, 0.5f, 0.6f, 0.9999f},  {0.0f, 0.9f, 0.9999f, 0.0f, 0.9999f, 0.9999f}};
  const uint8_t rgb[3] = {250, 130, 9};
  for (const auto& size : sizes) {
    frame_width = size.w, frame_height = size.h;
    const size_t n = size_t(size.w) * size.h;
    std::vector<uint32_t> fast(n), plain(n);
    const float w = float(size.w), h = float(size.h);
    for (size_t f = 0; f < std::size(faces); ++f) {
      const auto& q = faces[f];
      fx_corner a{q.ax * w, q.ay * h, 32}, b{q.bx * w, q.by * h, 128}, c{q.cx * w, q.cy * h, 255};
      for (int32_t depth : {1, 2, 4, 8}) {
        for (size_t i = 0; i < n; ++i) fast[i] = plain[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
        EXPECT_EQ(tri_split_fill(fast.data(), 3, a, b, c, 143, rgb, depth),
                  reference_fx::plain_split_fill(plain.data(), 3, a, b, c, 143, rgb, depth));
        ASSERT_TRUE(fast == plain) << size.w << "x" << size.h << " face " << f << " depth " << depth;
      }
      // The whole face filled flat, as the black fill draws it.
      vertex3d v[3] = {}, normal{};
      const fx_corner* corners[3] = {&a, &b, &c};
      for (int k = 0; k < 3; ++k) v[k].sx = int32_t(corners[k]->x), v[k].sy = int32_t(corners[k]->y);
      face3d face{};
      face.a = &v[0], face.b = &v[1], face.c = &v[2], face.normal = &normal;
      for (size_t i = 0; i < n; ++i) fast[i] = plain[i] = uint32_t(i * 2654435761u) | 0xFF000000u;
      face_fx_state state{};
      face_fx_slot[3] = &state;
      fill_black(fast.data(), 3, &face);
      face_fx_slot[3] = nullptr;
      const uint8_t black[3] = {0, 0, 0};
      poly_fill_flat(plain.data(), 3, &face, black);
      ASSERT_TRUE(fast == plain) << size.w << "x" << size.h << " face " << f << " flat";
    }
  }
  // A slot outside the filler's tables draws nothing.
  frame_width = 7, frame_height = 5;
  std::vector<uint32_t> frame(35, 1u);
  tri_split_fill(frame.data(), FILL_SLOTS, {0, 0, 255}, {6, 0, 255}, {0, 4, 255}, 255, rgb, 8);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 1u), 35);
  frame_width = saved_w, frame_height = saved_h;
}

}  // namespace
