#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <thread>
#include <vector>

#include "object_fixture.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"

namespace {

struct drawn_face {
  int slot;
  float depth;
  int index;
  vertex3d corner[3];
};

std::vector<drawn_face> drawn;

void record_fill(uint32_t*, int slot, face3d* f) {
  drawn.push_back({slot, f->depth, f->index, {*f->a, *f->b, *f->c}});
}

int second_fill_calls = 0;
void second_fill(uint32_t*, int, face3d*) { second_fill_calls++; }

class Renderer : public FrameSize {
 protected:
  void SetUp() override {
    FrameSize::SetUp();
    drawn.clear();
    second_fill_calls = 0;
    for (int s = 0; s < RENDER3D_SLOTS; s++) {
      set_near_plane(s, 500);
      set_far_plane(s, 2000);
    }
    for (int s = 0; s < RENDER3D_FILL_SLOTS; s++) set_fill_fn(s, record_fill);
  }
  // The clipped pipeline on one slot.
  void clipped(int slot, object3d* obj, int mode = 0, int fraction = 0) {
    render_object3d(slot, obj, identity_);
    object3d_transform(obj, identity_);
    object3d_project(obj);
    render_object3d_clipped(frame_, slot, obj, mode, fraction);
  }
  // The sorted pipeline's steps before a draw, on one slot.
  void placed(int slot, object3d* obj) {
    render_object3d_b(slot, obj, identity_);
    object3d_transform_b(obj, identity_);
    object3d_project_b(obj);
  }
  uint32_t frame_[4] = {};
};

// A small triangle at depth z about (x, y).
std::vector<point3> small_tri(float x, float y, float z) {
  return {{x - 5, y - 5, z}, {x + 5, y - 5, z}, {x, y + 5, z}};
}

// count small faces on a grid of cols x rows steps of 3 from (x0, y0), face
// k at depth levels[(k * stride) % n] with corners 3k .. 3k + 2.
void depth_grid(int count, int cols, int rows, float x0, float y0, const float* levels, int n, int stride,
                std::vector<point3>& pts, std::vector<tri>& faces) {
  for (int k = 0; k < count; k++) {
    for (const point3& p : small_tri(float(k % cols) * 3 - x0, float(k % rows) * 3 - y0, levels[(k * stride) % n]))
      pts.push_back(p);
    faces.push_back({3 * k, 3 * k + 1, 3 * k + 2});
  }
}

// The perspective span against texel positions worked out in double
// precision at each pixel; pixels whose position lies within a hair of a
// texel edge are not judged (float stepping may land either side).
TEST_F(Renderer, PerspectiveSpanFollowsUOverZAndVOverZ) {
  constexpr int TW = 64, TH = 32, W = 96, GUARD = 16;
  std::vector<uint32_t> texels(TW * TH);
  for (int i = 0; i < TW * TH; i++) texels[i] = uint32_t(i + 1);
  std::vector<const uint32_t*> rows(TH);
  for (int r = 0; r < TH; r++) rows[r] = texels.data() + r * TW;
  frame_width = W;
  struct span {
    const char* name;
    int x0, x1;
    float uz0, vz0, iz0, uz1, vz1, iz1;
  };
  const span spans[] = {
      {"affine", 8, 72, 0.5f, 3.5f, 1, 64.5f, 3.5f, 1},
      {"ends swapped", 72, 8, 64.5f, 3.5f, 1, 0.5f, 3.5f, 1},
      {"equal depths", 8, 72, 1, 7, 2, 129, 7, 2},
      {"clipped left", -40, 24, 0, 0, 1, 63, 31, 1},
      {"clipped right", 60, 200, 10, 2, 1, 50, 30, 1},
      {"clipped both", -100, 300, 0, 0, 1, 63.9f, 31.9f, 1},
      {"deepening", 0, W, 0, 0, 1, 32, 16, 0.5f},
      {"nearing", 90, 10, 60, 30, 0.25f, 0, 0, 1},
  };
  for (const span& c : spans) {
    std::vector<uint32_t> line(GUARD + W + GUARD, 0xDEADBEEFu);
    uint32_t* dest = line.data() + GUARD;
    span_textured_perspective(dest, rows.data(), TW, TH, c.x0, c.x1, c.uz0, c.vz0, c.iz0, c.uz1, c.vz1, c.iz1);
    const bool swap = c.x0 > c.x1;
    const int a = swap ? c.x1 : c.x0, b = swap ? c.x0 : c.x1;
    const double ua = swap ? c.uz1 : c.uz0, va = swap ? c.vz1 : c.vz0, ia = swap ? c.iz1 : c.iz0;
    const double ub = swap ? c.uz0 : c.uz1, vb = swap ? c.vz0 : c.vz1, ib = swap ? c.iz0 : c.iz1;
    int judged = 0;
    for (int x = -GUARD; x < W + GUARD; x++) {
      const uint32_t got = dest[x];
      if (x < 0 || x >= W || x < a || x >= b) {
        ASSERT_EQ(got, 0xDEADBEEFu) << c.name << ": pixel " << x << " is outside the span or the frame";
        continue;
      }
      const double t = double(x - a) / double(b - a);
      const double iz = ia + (ib - ia) * t, u = (ua + (ub - ua) * t) / iz, v = (va + (vb - va) * t) / iz;
      const double eps = 1e-3;
      if (u - std::floor(u) < eps || std::ceil(u) - u < eps || v - std::floor(v) < eps || std::ceil(v) - v < eps) continue;
      const int col = std::clamp(int(u), 0, TW - 1), row = std::clamp(int(v), 0, TH - 1);
      ASSERT_EQ(got, texels[row * TW + col]) << c.name << " at " << x << " (u " << u << ", v " << v << ")";
      ++judged;
    }
    EXPECT_GT(judged, (std::min(b, W) - std::max(a, 0)) / 2) << c.name << ": most pixels were judged";
  }
  // Equal depths give the affine result pixel for pixel.
  std::vector<uint32_t> flat(W), deep(W);
  span_textured_perspective(flat.data(), rows.data(), TW, TH, 4, 68, 0.5f, 5.5f, 1, 64.5f, 5.5f, 1);
  span_textured_perspective(deep.data(), rows.data(), TW, TH, 4, 68, 2, 22, 4, 258, 22, 4);
  EXPECT_EQ(flat, deep);
  // A span of no length writes nothing.
  std::vector<uint32_t> none(W, 7);
  span_textured_perspective(none.data(), rows.data(), TW, TH, 20, 20, 0, 0, 1, 10, 10, 1);
  EXPECT_EQ(std::count(none.begin(), none.end(), 7u), W);
}

}  // namespace

TEST_F(Renderer, ClassificationAgainstEachPlane) {
  // 640x480 at depth 1000: the side planes lie near x = ±77.2 and y = ±57.5.
  struct row {
    const char* what;
    point3 p;
    uint8_t outside;
  };
  const row rows[] = {
      {"centre", {0, 0, 1000}, 0},          {"on the near plane", {0, 0, 500}, 0},
      {"before near", {0, 0, 499}, 1},      {"on the far plane", {0, 0, 2000}, 0},
      {"beyond far", {0, 0, 2001}, 1},      {"left", {-80, 0, 1000}, 1},
      {"inside left", {-75, 0, 1000}, 0},   {"right", {80, 0, 1000}, 1},
      {"bottom", {0, -60, 1000}, 1},        {"top", {0, 60, 1000}, 1},
      {"inside top", {0, 55, 1000}, 0},     {"behind the camera", {0, 0, -1000}, 1},
  };
  std::vector<point3> points;
  for (const row& r : rows) points.push_back(r.p);
  test_object t(points, {});
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 0)
      render_object3d_b(1, &t.obj, identity_);
    else
      render_object3d(1, &t.obj, identity_);
    int inside = 0;
    for (size_t i = 0; i < points.size(); i++) {
      EXPECT_EQ(t.obj.vertices[i].outside, rows[i].outside) << rows[i].what << " pass " << pass;
      inside += rows[i].outside == 0;
    }
    if (pass == 1) {
      EXPECT_EQ(t.obj.rot_vertex_num, inside);
    }
  }
}

TEST_F(Renderer, ViewFollowsTheObjectAndCameraMatrices) {
  test_object t({{0, 0, 0}}, {});
  float camera[16];
  mat4_identity(camera);
  mat4_translate(t.obj.matrix, 0, 0, 1000);
  render_object3d_b(0, &t.obj, camera);
  EXPECT_EQ(t.obj.vertices[0].outside, 0);
  mat4_translate(camera, 0, 0, 800);  // now only 200 in front: before near
  render_object3d_b(0, &t.obj, camera);
  EXPECT_EQ(t.obj.vertices[0].outside, 1);
  mat4_identity(camera);
  mat4_rotate_y(camera, 3.14159265f);  // looking the other way
  render_object3d_b(0, &t.obj, camera);
  EXPECT_EQ(t.obj.vertices[0].outside, 1);
}

TEST_F(Renderer, FacesAreCodedByTheirOutsideCorners) {
  test_object t(
      {
          {-10, 0, 1000}, {10, 0, 1000}, {0, 10, 1000},          // inside
          {0, 0, 1000},   {10, 0, 1000}, {0, 0, 100},            // one corner before near
          {0, 0, 100},    {10, 0, 100},  {0, 10, 100},           // all before near
          {-500, -400, 1000}, {500, -400, 1000}, {0, 900, 1000},  // around the view, corners out
      },
      {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10, 11}});
  render_object3d(0, &t.obj, identity_);
  EXPECT_EQ(t.obj.faces[0].visible, 1);
  EXPECT_EQ(t.obj.faces[1].visible, 2);
  EXPECT_EQ(t.obj.faces[2].visible, 0);
  EXPECT_EQ(t.obj.faces[3].visible, 0);
  EXPECT_EQ(t.obj.face_paint, 1);
  EXPECT_EQ(t.obj.paint_faces[0], &t.obj.faces[0]);
  EXPECT_EQ(t.obj.face_clip, 1);
  EXPECT_EQ(t.obj.rot_normal_num, 2);
  // Inside vertices 0..4, then the outside corner of face 1.
  ASSERT_EQ(t.obj.rot_vertex_num, 6);
  EXPECT_EQ(t.obj.rot_vertices[5], &t.obj.vertices[5]);
  render_object3d_b(0, &t.obj, identity_);
  EXPECT_EQ(t.obj.faces[0].visible, 1);
  EXPECT_EQ(t.obj.faces[1].visible, 0);
}

TEST_F(Renderer, ClippingAtEachPlaneKeepsOnlyTheInsidePart) {
  // Each triangle reaches past one plane with one corner (two pieces) or with
  // two corners (one piece).
  struct row {
    const char* what;
    int plane;  // 0 left, 1 right, 2 bottom, 3 top, 4 near, 5 far
    std::vector<point3> corners;
    size_t pieces;
  };
  const row rows[] = {
      {"left, one corner", 0, {{-200, 0, 1000}, {0, -20, 1000}, {0, 20, 1000}}, 2},
      {"right, two corners", 1, {{200, -10, 1000}, {200, 10, 1000}, {0, 0, 1000}}, 1},
      {"bottom, one corner", 2, {{0, -200, 1000}, {-20, 0, 1000}, {20, 0, 1000}}, 2},
      {"top, two corners", 3, {{-10, 200, 1000}, {10, 200, 1000}, {0, 0, 1000}}, 1},
      {"near, one corner", 4, {{0, 0, 300}, {-20, 0, 1000}, {20, 0, 1000}}, 2},
      {"near, two corners", 4, {{-5, 0, 300}, {5, 0, 300}, {0, 0, 1000}}, 1},
      {"far, one corner", 5, {{0, 0, 3000}, {-20, 0, 1000}, {20, 5, 1000}}, 2},
      {"far, two corners", 5, {{0, 0, 3000}, {10, 0, 3000}, {0, 5, 1000}}, 1},
  };
  const float ax = static_cast<float>(atan2(320.0, 4096.0) - 0.001);
  const float ay = static_cast<float>(atan2(240.0, 4096.0) - 0.001);
  const float planes[6][4] = {{cosf(ax), 0, sinf(ax), 0},  {-cosf(ax), 0, sinf(ax), 0}, {0, cosf(ay), sinf(ay), 0},
                              {0, -cosf(ay), sinf(ay), 0}, {0, 0, 1, -500},             {0, 0, -1, 2000}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    drawn.clear();
    test_object t(r.corners, {{0, 1, 2}});
    t.obj.faces[0].colour[0] = 77;
    clipped(0, &t.obj);
    ASSERT_EQ(drawn.size(), r.pieces);
    for (const drawn_face& d : drawn)
      for (const vertex3d& v : d.corner) {
        const float* pl = planes[r.plane];
        EXPECT_GE(pl[0] * v.tx + pl[1] * v.ty + pl[2] * v.tz + pl[3], -0.01f);
        EXPECT_GE(v.sx, -1);
        EXPECT_LE(v.sx, 640);
      }
  }
}

TEST_F(Renderer, ClippedCopiesKeepTheFaceFieldsAndInterpolateTextureCoordinates) {
  test_object t({{0, 0, 300}, {-20, 0, 1000}, {20, 0, 1000}}, {{0, 1, 2}});
  t.obj.vertices[0].u = 0;
  t.obj.vertices[1].u = 1;
  t.obj.vertices[2].u = 1;
  t.obj.faces[0].value = 4242;
  set_fill_fn(3, [](uint32_t*, int, face3d* f) { drawn.push_back({3, f->depth, f->value, {*f->a, *f->b, *f->c}}); });
  clipped(3, &t.obj);
  ASSERT_EQ(drawn.size(), 2u);
  for (const drawn_face& d : drawn) {
    EXPECT_EQ(d.index, 4242);
    for (const vertex3d& v : d.corner) {
      if (v.tz < 999) {  // a cut corner on the near plane, 2/7 of the way
        EXPECT_NEAR(v.tz, 500, 1e-3);
        EXPECT_NEAR(v.u, 2.0f / 7.0f, 1e-5);
      }
    }
  }
}

TEST_F(Renderer, FacesAreDrawnFarthestFirst) {
  std::vector<point3> pts;
  for (float z : {800.0f, 1600.0f, 1200.0f})
    for (const point3& p : small_tri(0, 0, z)) pts.push_back(p);
  // The middle one also reaches past the far plane, so it is drawn as pieces.
  pts[3] = {0, 0, 2500};
  test_object t(pts, {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}});
  clipped(1, &t.obj);
  ASSERT_EQ(drawn.size(), 4u);
  for (size_t i = 1; i < drawn.size(); i++) EXPECT_GE(drawn[i - 1].depth, drawn[i].depth);
  EXPECT_FLOAT_EQ(drawn.back().depth, 800);

  drawn.clear();
  placed(1, &t.obj);
  object3d_draw_sorted(frame_, 1, &t.obj);
  ASSERT_EQ(drawn.size(), 2u);  // the middle face touches the edge: left out
  EXPECT_EQ(drawn[0].index, 2);
  EXPECT_EQ(drawn[1].index, 0);
}

TEST_F(Renderer, DepthOrderStaysConsistentWithDepthsThatAreNotNumbers) {
  const float nan = std::nanf("");
  const float depths[] = {5, nan, 9, nan, 1, 7};
  std::vector<face3d> faces(6);
  std::vector<depth_sort_entry> entries;
  for (size_t i = 0; i < faces.size(); i++) {
    faces[i].depth = depths[i];
    entries.push_back({nullptr, &faces[i]});
  }
  qsort(entries.data(), entries.size(), sizeof(depth_sort_entry), depth_compare);
  const float want[] = {9, 7, 5, 1};
  for (int i = 0; i < 4; i++) EXPECT_EQ(entries[i].face->depth, want[i]);
  EXPECT_TRUE(std::isnan(entries[4].face->depth));
  EXPECT_TRUE(std::isnan(entries[5].face->depth));
  for (const depth_sort_entry& a : entries)
    for (const depth_sort_entry& b : entries) EXPECT_EQ(depth_compare(&a, &b), -depth_compare(&b, &a));
}

// Many faces at a few depths: drawn farthest first, faces of one depth in
// the order they are listed (as a stable sort leaves them), and faces whose
// depth is not a number last, in list order too.
TEST_F(Renderer, FacesOfEqualDepthAreDrawnInListOrder) {
  const float levels[] = {900, 1200, 1000, 1200, 1100, 900, 1000};
  std::vector<point3> pts;
  std::vector<tri> faces;
  depth_grid(301, 17, 13, 25, 20, levels, 7, 5, pts, faces);
  test_object t(pts, faces);
  placed(1, &t.obj);
  // A few faces whose first corner lost its depth after projection.
  std::vector<bool> lost(faces.size(), false);
  for (int k : {4, 150, 151, 300}) t.obj.vertices[3 * k].tz = std::nanf(""), lost[size_t(k)] = true;
  object3d_draw_sorted(frame_, 1, &t.obj);
  std::vector<int> want;
  for (float d : {1200.0f, 1100.0f, 1000.0f, 900.0f})
    for (int k = 0; k < 301; k++)
      if (!lost[size_t(k)] && levels[(k * 5) % 7] == d) want.push_back(k);
  for (int k = 0; k < 301; k++)
    if (lost[size_t(k)]) want.push_back(k);
  std::vector<int> got;
  for (const drawn_face& f : drawn) got.push_back(f.index);
  EXPECT_EQ(got, want);
}

// Passes sharing one sort hand each fill the faces in the order a sorted
// draw of its own would, pass after pass, to its own target; the last pass's
// fill stays set, also when no face is inside.
std::vector<std::pair<const uint32_t*, int>> target_calls;
void record_target(uint32_t* target, int, face3d* f) { target_calls.push_back({target, f->index}); }
void record_target_too(uint32_t* target, int, face3d* f) { target_calls.push_back({target, 1000 + f->index}); }

TEST_F(Renderer, SortedPassesDrawAsASortedDrawEach) {
  const float levels[] = {900, 1200, 1000, 1200, 1100};
  std::vector<point3> pts;
  std::vector<tri> faces;
  depth_grid(40, 7, 5, 10, 8, levels, 5, 3, pts, faces);
  test_object t(pts, faces);
  placed(1, &t.obj);
  uint32_t other[4] = {};
  const sorted_pass passes[] = {{frame_, record_target}, {other, record_target_too}, {frame_, record_target_too}};
  for (int count = 0; count <= 3; ++count) {
    target_calls.clear();
    for (int i = 0; i < count; ++i) {
      set_fill_fn(1, passes[i].fn);
      object3d_draw_sorted(passes[i].target, 1, &t.obj);
    }
    const auto want = target_calls;
    target_calls.clear();
    set_fill_fn(1, record_fill);
    object3d_draw_sorted_passes(1, &t.obj, passes, count);
    EXPECT_EQ(target_calls, want) << count << " passes";
    EXPECT_EQ(want.size(), 40u * size_t(count));
  }
  // Nothing inside: nothing drawn, the last pass's fill left set.
  for (int k = 0; k < 40; k++) t.obj.faces[k].visible = 0;
  target_calls.clear();
  drawn.clear();
  object3d_draw_sorted_passes(1, &t.obj, passes, 2);
  EXPECT_TRUE(target_calls.empty());
  t.obj.faces[0].visible = 1;
  object3d_draw_sorted(frame_, 1, &t.obj);
  ASSERT_EQ(target_calls.size(), 1u);
  EXPECT_EQ(target_calls[0].second, 1000);
}

TEST_F(Renderer, SortedDrawingKeepsFacesWithinEightFramesOfTheScreen) {
  test_object t(small_tri(0, 0, 1000), {{0, 1, 2}});
  struct row {
    int32_t sx, sy;
    size_t drawn;
  };
  const row rows[] = {{-8 * 640, 0, 1}, {8 * 640, 0, 0}, {8 * 640 - 1, 0, 1}, {0, -8 * 480, 1}, {0, 8 * 480, 0}};
  for (const row& r : rows) {
    drawn.clear();
    t.obj.faces[0].visible = 1;
    t.obj.vertices[1].sx = r.sx;
    t.obj.vertices[1].sy = r.sy;
    object3d_draw_sorted(frame_, 0, &t.obj);
    EXPECT_EQ(drawn.size(), r.drawn) << r.sx << "," << r.sy;
  }
}

TEST_F(Renderer, ModeOneDrawsTheFarthestShareCountedWithoutOverflow) {
  std::vector<point3> pts;
  std::vector<tri> faces;
  for (int i = 0; i < 7; i++) {
    for (const point3& p : small_tri(0, 0, 700.0f + 100 * i)) pts.push_back(p);
    faces.push_back({3 * i, 3 * i + 1, 3 * i + 2});
  }
  test_object t(pts, faces);
  struct row {
    int mode, fraction;
    size_t drawn;
  };
  const row rows[] = {{1, 5000, 3}, {1, 10000, 7}, {1, 0, 0},       {2, 10000, 0},
                      {0, 0, 7},    {1, INT_MAX, 7}, {1, -5000, 0}, {-1, 10000, 0}};
  for (const row& r : rows) {
    drawn.clear();
    clipped(2, &t.obj, r.mode, r.fraction);
    EXPECT_EQ(drawn.size(), r.drawn) << r.mode << " " << r.fraction;
    if (!drawn.empty()) {
      EXPECT_FLOAT_EQ(drawn[0].depth, 1300);
    }
  }
}

TEST_F(Renderer, ToolSlotAndEmptySlotsDrawNothing) {
  test_object t(small_tri(0, 0, 1000), {{0, 1, 2}});
  set_fill_fn(4, second_fill);  // ignored: only slots 0 to 3 hold fill functions
  clipped(4, &t.obj);
  render_object3d_b(4, &t.obj, identity_);
  object3d_draw_sorted(frame_, 4, &t.obj);
  EXPECT_EQ(second_fill_calls, 0);
  EXPECT_TRUE(drawn.empty());
  set_fill_fn(1, nullptr);
  clipped(1, &t.obj);
  EXPECT_TRUE(drawn.empty());
  // Out-of-range slots neither draw nor touch anything.
  clipped(-1, &t.obj);
  clipped(RENDER3D_SLOTS, &t.obj);
  set_near_plane(RENDER3D_SLOTS, 5);
  EXPECT_TRUE(drawn.empty());
}

TEST_F(Renderer, ZeroNearDistanceDrawsACutCornerAtTheCentre) {
  set_near_plane(0, 0);
  test_object t({{0, 0, -100}, {-20, 0, 1000}, {20, 0, 1000}}, {{0, 1, 2}});
  clipped(0, &t.obj);
  ASSERT_FALSE(drawn.empty());  // the corner behind the eye is cut at every side plane too
  bool centre = false;
  for (const drawn_face& d : drawn)
    for (const vertex3d& v : d.corner)
      if (v.tz == 0.0f) centre = centre || (v.sx == 320 && v.sy == 240);
  EXPECT_TRUE(centre);
}

TEST_F(Renderer, EachClippedCallClipsAndDrawsAgain) {
  test_object t({{0, 0, 300}, {-20, 0, 1000}, {20, 0, 1000}}, {{0, 1, 2}});
  render_object3d(0, &t.obj, identity_);
  object3d_transform(&t.obj, identity_);
  object3d_project(&t.obj);
  render_object3d_clipped(frame_, 0, &t.obj, 0, 0);
  set_fill_fn(0, second_fill);
  render_object3d_clipped(frame_, 0, &t.obj, 0, 0);
  EXPECT_EQ(drawn.size(), 2u);
  EXPECT_EQ(second_fill_calls, 2);
}

TEST_F(Renderer, FacesUsingAVertexThatFoundItsListFullAreLeftOut) {
  // More inside vertices than a list holds: the last ones are not transformed
  // this frame, so the face that uses one of them must not be drawn.
  const int count = RENDER3D_LIST_MAX + 10;
  std::vector<point3> pts(count, point3{0, 0, 1000});
  pts[0] = {-10, 0, 1000};
  pts[1] = {10, 0, 1000};
  test_object t(pts, {{0, 1, 2}, {0, 1, count - 1}});
  render_object3d(0, &t.obj, identity_);
  EXPECT_EQ(t.obj.rot_vertex_num, RENDER3D_LIST_MAX);
  EXPECT_EQ(t.obj.faces[0].visible, 1);
  EXPECT_EQ(t.obj.faces[1].visible, 0);
  EXPECT_NE(t.obj.vertices[count - 1].outside, 0);
  object3d_transform(&t.obj, identity_);
  object3d_project(&t.obj);
  render_object3d_clipped(frame_, 0, &t.obj, 0, 0);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].index, 0);
}

TEST_F(Renderer, ScaledFaceCopies) {
  vertex3d a{}, b{}, c{};
  a.sx = 0, a.sy = 0;
  b.sx = 30, b.sy = 0;
  c.sx = 0, c.sy = 30;
  face3d f{};
  f.a = &a, f.b = &b, f.c = &c;
  f.value = 9;
  struct row {
    float factor;
    int32_t want[6];
  };
  const row rows[] = {{0.5f, {5, 5, 20, 5, 5, 20}}, {1.0f, {0, 0, 30, 0, 0, 30}}, {2.0f, {-10, -10, 50, -10, -10, 50}}};
  for (const row& r : rows) {
    face3d* s = poly3_scale_about_centre(&f, r.factor, 1);
    const int32_t got[6] = {s->a->sx, s->a->sy, s->b->sx, s->b->sy, s->c->sx, s->c->sy};
    for (int i = 0; i < 6; i++) EXPECT_EQ(got[i], r.want[i]) << r.factor << " " << i;
    EXPECT_EQ(s->value, 9);
  }
  EXPECT_EQ(b.sx, 30);  // the face itself is untouched
  // Each slot, and each thread without a slot, has its own copy.
  face3d* s1 = poly3_scale_about_centre(&f, 0.5f, 1);
  face3d* s2 = poly3_scale_about_centre(&f, 2.0f, 2);
  EXPECT_NE(s1, s2);
  EXPECT_EQ(s1->b->sx, 20);
  face3d* mine = poly3_scale_about_centre(&f, 0.5f);
  face3d* other = nullptr;
  std::thread([&] { other = poly3_scale_about_centre(&f, 2.0f); }).join();
  EXPECT_NE(mine, other);
  EXPECT_EQ(mine->b->sx, 20);
}
