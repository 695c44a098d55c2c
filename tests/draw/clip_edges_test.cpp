// Every clipping primitive drawn across each edge and corner of a small and
// a full-HD frame: pixels on the edges are drawn, nothing outside the rows
// (guard words before the frame, its spare row, guard words after) is.
#include <gtest/gtest.h>

#include <vector>

#include "core/crand.h"
#include "core/frames.h"
#include "draw/blitters.h"
#include "draw/circles.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "draw/triangles.h"
#include "draw_fixture.h"

namespace {

struct frame_size {
  int32_t w, h;
};

// Runs each test once per frame_size. SetUp fills w, h and target, which the helpers depend on;
// target points into block, so block must not be resized afterwards.
class ClipEdges : public DrawTest, public ::testing::WithParamInterface<frame_size> {
 protected:
  static constexpr uint32_t kGuard = 0x5EC0DE5Eu;
  // Counted in words, not bytes: 4096 covers two full rows of the 1920-wide frame on either side.
  static constexpr size_t kPad = 4096;
  std::vector<uint32_t> block;
  uint32_t* target = nullptr;
  int32_t w = 0, h = 0;

  void SetUp() override {
    DrawTest::SetUp();
    w = GetParam().w, h = GetParam().h;
    set_size(w, h);
    // Everything starts as guard words and only the w * h visible pixels are zeroed afterwards. At
    // 64x48 the block is 4096 + 64 * 49 + 4096 = 11328 words.
    block.assign(kPad + size_t(w) * (h + 1) + kPad, kGuard);
    target = block.data() + kPad;
    for (size_t i = 0; i < size_t(w) * h; i++) target[i] = 0;
  }
  uint32_t at(int32_t x, int32_t y) const { return target[size_t(y) * w + x]; }
  void expect_guards_intact(const char* what) {
    // A failed ASSERT only leaves this helper, so a broken guard is reported once and the calling
    // test carries on.
    for (size_t i = 0; i < kPad; i++) ASSERT_EQ(block[i], kGuard) << what << " before the frame";
    // Starts at the spare row, which must be as untouched as the guards behind it.
    for (size_t i = kPad + size_t(w) * h; i < block.size(); i++) ASSERT_EQ(block[i], kGuard) << what << " after";
  }
  void clear() {
    for (size_t i = 0; i < size_t(w) * h; i++) target[i] = 0;
  }
  // Centres on the four edge midpoints and the four corners.
  std::vector<std::pair<int32_t, int32_t>> anchors() const {
    return {{0, h / 2}, {w - 1, h / 2}, {w / 2, 0}, {w / 2, h - 1}, {0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}};
  }
};

const uint8_t kWhite[3] = {255, 255, 255};

TEST_P(ClipEdges, LinesReachEveryEdgeAndStayInside) {
  // Long enough to put line ends beyond the frame from any anchor: 336 pixels at 64x48, 9000 at
  // 1920x1080.
  const int32_t far = 3 * (w + h);
  for (auto [x, y] : anchors()) {
    gfx_line(target, x - far, y - far / 3, x + far, y + far / 2, kWhite);
    gfx_line_step(target, x - far / 2, y + far, x + far / 2, y - far, 2, kWhite);
    gfx_line_aa(target, x - far, y + 7, x + far, y - 7, kWhite, 255, 0);
    gfx_line_aa_alpha(target, x + 3, y - far, x - 3, y + far, 3, kWhite, 200, 1);
    gfx_line_blend(target, x - far, y, x + far, y + 1, kWhite, 64);
    gfx_line_callback(target, x - far, y - 1, x + far, y + 1,
                      [](int32_t, int32_t, int32_t, void*, int32_t) { return 0xFFFFFFFFu; }, nullptr, 0, 0);
    gfx_rect_aa(target, x - 20, y - 20, x + 20, y + 20, kWhite, 255);
  }
  expect_guards_intact("lines");
  EXPECT_NE(at(0, h / 2), 0u);
  EXPECT_NE(at(w / 2, 0), 0u);
  EXPECT_NE(at(w - 1, h / 2), 0u);
  EXPECT_NE(at(w / 2, h - 1), 0u);
}

TEST_P(ClipEdges, TrianglesAreCutAtEveryEdge) {
  picture tex{};
  std::vector<uint32_t> texels(4, 0xFFFFFFFFu);
  tex.type = 2, tex.width = 2, tex.height = 2, tex.pixels = reinterpret_cast<uint8_t*>(texels.data());
  for (auto [x, y] : anchors()) {
    // At 64x48 the corners sit at (-21, -16), (+21, -12) and (0, +16) from the anchor, so the
    // anchor is inside the triangle while part of it hangs off the frame.
    test_triangle t(x - w / 3, y - h / 3, x + w / 3, y - h / 4, x, y + h / 3);
    t.v[1].u = 1, t.v[2].v = 1;
    t.face.texture = &tex;
    const uint8_t rgb[3] = {200, 100, 50};
    poly_fill_flat(target, 0, &t.face, rgb);
    poly_fill_blend(target, 1, &t.face, rgb, 128);
    poly_fill_frame_blend(target, 2, &t.face, target, 77);
    poly_fill_tint(target, 3, &t.face, rgb);
    poly_fill_textured(target, 4, &t.face, 0);
  }
  expect_guards_intact("triangles");
  for (auto [x, y] : anchors()) EXPECT_NE(at(x, y), 0u) << x << "," << y;
}

TEST_P(ClipEdges, CirclesAndBlitsAreCutAtEveryEdge) {
  std::vector<uint32_t> big(size_t(w) * (h + 1), 0x00808080u);
  std::vector<uint32_t> pix(64 * 48, 0x00FFFFFFu);
  std::vector<uint8_t> pix8(64 * 48, 200);
  // Type 2 goes with four-byte pixels and type 1 with single bytes, as the two vectors behind them
  // show.
  picture p32{2, 64, 48, reinterpret_cast<uint8_t*>(pix.data()), nullptr, nullptr, 0};
  picture p8{1, 64, 48, pix8.data(), nullptr, nullptr, 0};
  // Fixes which octants the sparse outlines draw, so that runs are repeatable.
  csrand(3);
  for (auto [x, y] : anchors()) {
    gfx_circle_plain(target, x, y, 30, kWhite);
    gfx_circle_alpha(target, x, y, 31, kWhite, 100);
    gfx_circle_sparse(target, x, y, 32, 200, kWhite);
    gfx_circle(target, x, y, 20, kWhite, 255);
    gfx_circle_frame_blend(target, x, y, 25, big.data(), 200);
    gfx_circle_aa(target, x, y, 33, kWhite, 255);
    gfx_circle_aa_sparse(target, x, y, 34, 200, kWhite, 255);
    blit_copy(target, x - 32, y - 24, -1, -1, &p32, 0, 0);
    blit_add(target, x - 10, y - 10, -1, -1, &p32, 0, 0);
    blit_grey_lut(target, x - 32, y - 24, -1, -1, &p8, 0, 0, 100);
    blit8_colourize(target, x - 5, y - 40, -1, -1, &p8, 0, 0, kWhite);
    // At the bottom right anchor this is one past the last column and row, and at the top left one
    // the next call is at (-1, -1); both points must be dropped.
    put_pixel(target, x + 1, y + 1, 0xFFFFFFFFu);
    put_pixel_alpha(target, x - 1, y - 1, 0xFFFFFF, 255);
  }
  expect_guards_intact("circles and blits");
  for (auto [x, y] : anchors()) EXPECT_NE(at(x, y), 0u) << x << "," << y;
}

// The lambda names the cases 64x48 and 1920x1080; test names may hold only letters, digits and
// underscores, and must differ.
INSTANTIATE_TEST_SUITE_P(Sizes, ClipEdges, ::testing::Values(frame_size{64, 48}, frame_size{1920, 1080}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

}  // namespace
