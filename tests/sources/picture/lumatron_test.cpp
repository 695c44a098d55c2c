#include "sources/picture/lumatron.h"

#include <gtest/gtest.h>

#include "draw/frame_convert.h"
#include "picture_source_fixture.h"
#include "gui/shared_colours.h"

namespace {

class Lumatron : public PictureSourceTest {
 protected:
  // Pixel (x, y) of the picture has luma about 4 x (x + y) up to 253.
  picture* ramp_ = nullptr;
  void begin(int extra = 0) {
    ramp_ = add32("ramp", frame_width, frame_height, [](int x, int y) {
      const uint32_t v = static_cast<uint32_t>((x + y) * 4 > 255 ? 255 : (x + y) * 4);
      return 0xFF000000u | v << 16 | v << 8 | v;
    });
    for (int i = 0; i < extra; ++i) add_pattern("l" + std::to_string(i), i);
    use(lumatron_dispatch);
    ASSERT_TRUE(start("lumatron"));
    defaults(0);
  }
  lumatron_param_block& p(int slot = 0) { return block<lumatron_param_block>(slot); }
  uint32_t at(int x, int y) const { return output()[y * frame_width + x] & 0xFFFFFFu; }
  uint32_t ramp_at(int x, int y) const {
    return reinterpret_cast<const uint32_t*>(ramp_->pixels)[y * frame_width + x] & 0xFFFFFFu;
  }
};

TEST_F(Lumatron, WindowsKeepOnlyTheirLuminance) {
  size(40, 30);
  begin();
  struct window_case {
    int32_t start, end;
    size_t lit_min, lit_max;  // pixels not black
  } cases[] = {
      {0, 0, 0, 0},         // the defaults: only luma 0 passes, which is black
      {0, 255, 40 * 30 - 1, 40 * 30 - 1},  // every pixel but the black corner
      {200, 100, 0, 0},     // start above end: nothing
  };
  for (const auto& c : cases) {
    p().luma1_start = p().luma2_start = c.start;
    p().luma1_end = p().luma2_end = c.end;
    render(0);
    EXPECT_GE(count_not(0), c.lit_min) << c.start << ".." << c.end;
    EXPECT_LE(count_not(0), c.lit_max) << c.start << ".." << c.end;
    EXPECT_TRUE(guard_intact());
  }
  // A middle window: a pixel shows exactly when its luma lies inside.
  p().luma1_start = 60, p().luma1_end = 120;
  p().luma2_start = 1, p().luma2_end = 0;
  render(0);
  for (int y = 0; y < 30; y += 3)
    for (int x = 0; x < 40; x += 3) {
      const uint32_t l = pixel_luma(ramp_at(x, y));
      EXPECT_EQ(at(x, y), l >= 60 && l <= 120 ? ramp_at(x, y) : 0u) << x << "," << y;
    }
}

// The direct copy used with the computed colour table and the keyed blit used
// with any other table give the same frame.
TEST_F(Lumatron, DirectCopyMatchesTheKeyedBlit) {
  size(48, 36);
  begin();
  p().luma1_start = 30, p().luma1_end = 150, p().pos1_x = -7, p().pos1_y = 5;
  p().luma2_start = 100, p().luma2_end = 255, p().pos2_x = 20, p().pos2_y = -9;
  render(0);
  const std::vector<uint32_t> direct(output(), output() + 48 * 36);
  coltab[5 * 256 + 3] ^= 1;  // no longer the computed rows (row 5 is never used here)
  render(0);
  coltab[5 * 256 + 3] ^= 1;
  EXPECT_EQ(std::vector<uint32_t>(output(), output() + 48 * 36), direct);
  EXPECT_GT(count_not(0), 100u);
}

// Both keyed passes over busy pictures at odd sizes, offsets either way and
// the kept frame on and off, pinned by hash.
TEST_F(Lumatron, KeyedFramesKeepTheirBytes) {
  struct frame_case {
    int w, h, x1, y1, x2, y2, keep;
    uint64_t hash;
  } cases[] = {{67, 45, -7, 5, 20, -9, 1, 0xbc20db6d1e40597full},
               {67, 45, 3, -4, -30, 11, 0, 0x95e4eaf6cb03f911ull},
               {3, 1, 1, 0, -1, 0, 1, 0x3b4e0df716317bd1ull},
               {1, 1, 0, 0, 0, 0, 1, 0x8d98436cf1688016ull},
               {320, 180, 9, 17, -100, -3, 1, 0xa5762cda74398578ull}};
  for (const frame_case& c : cases) {
    clear_image_cache();
    lumatron_picture_list.count.store(0);
    size(c.w, c.h);
    begin(2);
    ASSERT_EQ(picture_list_count(&lumatron_picture_list), 3);
    load(0, "pic1,l0");
    load(0, "pic2,l1");
    p().luma1_start = 40, p().luma1_end = 200, p().pos1_x = c.x1, p().pos1_y = c.y1;
    p().luma2_start = 90, p().luma2_end = 255, p().pos2_x = c.x2, p().pos2_y = c.y2;
    p().keep_bg = uint8_t(c.keep);
    render(0);
    const uint64_t h = fnv_pixels(output(), size_t(c.w) * c.h);
    EXPECT_EQ(h, c.hash) << c.w << "x" << c.h;
    if (c.w > 3) {
      EXPECT_GT(count_not(0), size_t(c.w) * c.h / 4);
    }
    EXPECT_TRUE(guard_intact());
  }
}

TEST_F(Lumatron, PositionsDriftAndWrapOnce) {
  size(64, 48);
  begin();
  struct drift_case {
    int32_t pos, speed, elapsed, want;
  } cases[] = {{63, 1, 5, 4}, {2, -1, 5, 61}, {10, 32, 255, 10 + 32 * 255 - 64}};
  for (const auto& c : cases) {
    p().pos1_x = c.pos, p().speed1_x = c.speed;
    tick(0, static_cast<uint8_t>(c.elapsed));
    EXPECT_EQ(p().pos1_x, c.want) << c.pos << " + " << c.speed << " x " << c.elapsed;
  }
  // A pass placed at x = 20 leaves the columns left of it black.
  p().pos1_x = 20, p().pos1_y = 0;
  p().luma1_start = 0, p().luma1_end = 255;
  p().luma2_start = 1, p().luma2_end = 0;
  render(0);
  EXPECT_EQ(at(19, 10), 0u);
  EXPECT_EQ(at(25, 10), ramp_at(5, 10));
}

TEST_F(Lumatron, KeysLoadsAndPanelSteps) {
  size(32, 16);
  begin(4);  // five pictures
  p().pic1 = 4;
  key(0, 'X');
  EXPECT_EQ(p().pic1, -4);
  EXPECT_EQ(p().pic2, -4);
  key(0, 'Z');
  EXPECT_EQ(p().pic1, 4);
  key(0, 'Q', true);
  EXPECT_EQ(p().pic1, 4);
  load(0, "pic1,7");
  EXPECT_EQ(p().pic1, 4);
  load(0, "pic1,-9");
  EXPECT_EQ(p().pic1, -4);
  load(0, "pic2,nothing");
  EXPECT_TRUE(logged("lumatron: image nothing not found"));
  EXPECT_EQ(save(0)[0], "pic1,-4");
  lumatron_params.pic1 = -4;
  lumatron_pic1_step(1);
  EXPECT_EQ(lumatron_params.pic1, -3);
  lumatron_pic1_step(0);
  EXPECT_EQ(lumatron_params.pic1, 4);
  shared_colours[0] = {300, 20, 7};
  lumatron_colour_take();
  EXPECT_EQ(lumatron_params.col_r, 300 & 255);
  EXPECT_EQ(lumatron_params.col_b, 7);
  shared_colours[0] = {255, 255, 255};
}

TEST_F(Lumatron, OwnOutputKeepsTheKeptFrame) {
  size(16, 8);
  begin();
  load(0, "pic1,-1");  // slot 0's own output never resolves
  render(0);
  EXPECT_EQ(count_not(0), 0u);  // the kept frame (zero) was copied in
}

}  // namespace
