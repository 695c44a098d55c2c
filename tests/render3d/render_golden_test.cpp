// The renderer's pipelines drawing a known cube into a small frame through the
// real polygon fillers, checked at pixels worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "../../devtools/model_writer.h"
#include "draw/triangles.h"
#include "object_fixture.h"
#include "picture/picture.h"
#include "render3d/renderer.h"
#include "render3d/transform.h"

namespace {

// Side s of the sample cube is faces 2s and 2s + 1: side 0 is the far side
// (z = +half), side 1 the near side (z = -half).
uint32_t side_colour(int side) { return 0x00101010u * static_cast<uint32_t>(side + 1); }

void fill_by_side(uint32_t* target, int slot, face3d* f) {
  uint32_t c = side_colour(f->index / 2);
  const uint8_t rgb[3] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
  poly_fill_flat(target, slot, f, rgb);
}

void fill_textured(uint32_t* target, int slot, face3d* f) { poly_fill_textured(target, slot, f, 0); }

class RenderGolden : public FrameSize {
 protected:
  void SetUp() override {
    FrameSize::SetUp();
    frame_width = 160;
    frame_height = 120;
    pixels_.assign(160 * 121, 0);
    // A cube of half size 100 at depth 20000: its near side spans columns
    // trunc(80 ± 100·4096/19900) = 59..100 and rows trunc(60 ∓ 20.58) = 39..80.
    auto bytes = model_writer::write_3d({model_writer::cube(100)});
    ASSERT_EQ(load_3d_model_bytes(bytes.data(), bytes.size(), &scene_), 1);
    obj_ = &scene_.objects[0];
    mat4_translate(obj_->matrix, 0, 0, 20000);
    set_near_plane(0, 100);
    set_far_plane(0, 30000);
    set_fill_fn(0, fill_by_side);
  }
  void TearDown() override {
    scene3d_free(&scene_);
    FrameSize::TearDown();
  }
  uint32_t at(int x, int y) const { return pixels_[y * 160 + x]; }
  void draw_clipped(int mode, int fraction) {
    render_object3d(0, obj_, identity_);
    object3d_transform(obj_, identity_);
    object3d_project(obj_);
    render_object3d_clipped(pixels_.data(), 0, obj_, mode, fraction);
  }
  void draw_unclipped() {
    render_object3d_b(0, obj_, identity_);
    object3d_transform_b(obj_, identity_);
    object3d_project_b(obj_);
    object3d_draw_sorted(pixels_.data(), 0, obj_);
  }
  scene3d scene_{};
  object3d* obj_ = nullptr;
  std::vector<uint32_t> pixels_;
};

}  // namespace

TEST_F(RenderGolden, EveryModeDrawsTheKnownCube) {
  const uint32_t near = side_colour(1), far = side_colour(0);
  struct row {
    const char* what;
    int pipeline;  // 0 unclipped, 1 clipped
    int mode, fraction;
    uint32_t centre, inner_corner, outside;
  };
  const row rows[] = {
      {"sorted, unclipped", 0, 0, 0, near, near, 0},
      {"clipped, all faces", 1, 0, 0, near, near, 0},
      // 12 faces: 12·8334/10000 = 10 farthest, everything but the near side.
      {"clipped, farthest share", 1, 1, 8334, far, far, 0},
      {"clipped, other mode", 1, 2, 10000, 0, 0, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::fill(pixels_.begin(), pixels_.end(), 0u);
    if (r.pipeline == 0)
      draw_unclipped();
    else
      draw_clipped(r.mode, r.fraction);
    EXPECT_EQ(at(80, 60), r.centre);
    EXPECT_EQ(at(60, 40), r.inner_corner);
    EXPECT_EQ(at(99, 79), r.inner_corner);
    EXPECT_EQ(at(0, 0), r.outside);
    EXPECT_EQ(at(57, 60), r.outside);
    EXPECT_EQ(at(102, 60), r.outside);
    EXPECT_EQ(at(80, 37), r.outside);
    EXPECT_EQ(at(80, 82), r.outside);
  }
}

TEST_F(RenderGolden, FacesCrossingTheViewAreCutByOnePipelineAndLeftOutByTheOther) {
  // Moved left by 400 the near side spans x -500..-300, past the left plane
  // (x ≈ -368.8 at that depth); its right edge lands at column 18.
  mat4_identity(obj_->matrix);
  mat4_translate(obj_->matrix, -400, 0, 20000);
  draw_clipped(0, 0);
  // The view is narrowed by 0.001 radian, about four pixels at each side.
  EXPECT_EQ(at(5, 60), side_colour(1));
  EXPECT_EQ(at(17, 60), side_colour(1));
  EXPECT_EQ(at(3, 60), 0u);
  EXPECT_EQ(at(21, 60), 0u);
  std::fill(pixels_.begin(), pixels_.end(), 0u);
  draw_unclipped();
  // Only the right side (x = -300, wholly inside) is drawn: a sliver at 18.
  for (int x = 0; x < 17; x++) EXPECT_EQ(at(x, 60), 0u) << x;
}

TEST_F(RenderGolden, TexturedPlaneShowsItsFourQuadrants) {
  // A plane facing the camera with a 3x3 texture: u·2 and v·2 pick texel 0
  // below one half and texel 1 above, so each quarter shows one texel.
  picture tex{};
  ASSERT_EQ(picture_alloc32(&tex, 3, 3), 1);
  const uint32_t texels[9] = {0x11, 0x22, 0x99, 0x33, 0x44, 0x99, 0x99, 0x99, 0x99};
  memcpy(tex.pixels, texels, sizeof(texels));
  model_writer::mesh quad{"quad", {{-100, -100, 0, 0, 0}, {100, -100, 0, 1, 0}, {100, 100, 0, 1, 1}, {-100, 100, 0, 0, 1}},
                          {{0, 1, 2}, {0, 2, 3}}};
  auto bytes = model_writer::write_3d({quad});
  scene3d plane{};
  ASSERT_EQ(load_3d_model_bytes(bytes.data(), bytes.size(), &plane), 1);
  object3d* o = &plane.objects[0];
  mat4_translate(o->matrix, 0, 0, 20000);
  object3d_set_texture(o, &tex);
  set_fill_fn(0, fill_textured);
  render_object3d(0, o, identity_);
  object3d_transform(o, identity_);
  object3d_project(o);
  render_object3d_clipped(pixels_.data(), 0, o, 0, 0);
  // v grows with y in object space, which is up on the screen.
  EXPECT_EQ(at(68, 72), 0x11u);
  EXPECT_EQ(at(92, 72), 0x22u);
  EXPECT_EQ(at(68, 48), 0x33u);
  EXPECT_EQ(at(92, 48), 0x44u);
  EXPECT_EQ(at(2, 60), 0u);
  scene3d_free(&plane);
  picture_free(&tex);
}
