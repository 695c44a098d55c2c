// ROTATE 90, hologram, STRETCH, and the kernel-driven MEDIAN, SHARPEN,
// ANAGLYPH, BLOCK SWAP and PIXEL SORT effects.
#include <algorithm>

#include "picture/colour_tables.h"
#include "posteffects/layer_fixture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/pfx_effects.h"

namespace {

class MoveEffects : public LayerTest {
 protected:
  std::vector<uint32_t> numbered() {
    for (int y = 0; y <= frame_height; y++)
      for (int x = 0; x < frame_width; x++) layer->words[size_t(y) * frame_width + x] = uint32_t(y) << 16 | uint32_t(x);
    layer_ptr = layer->data();
    slot_spare_frame[0] = spare_[0]->data();
    slot_spare_frame2[0] = spare2_[0]->data();
    return {layer->words.begin(), layer->words.end()};
  }
  static uint32_t place(int x, int y) { return uint32_t(y) << 16 | uint32_t(x); }
};

TEST_F(MoveEffects, Rotate90MapsTheSquareAt640x480) {
  use_size(640, 480);
  numbered();
  rec.rotate_90_dir = 0;
  run(pfx_rotate_90_apply);
  EXPECT_EQ(px(80, 0), place(80, 479));
  EXPECT_EQ(px(559, 0), place(80, 0));
  EXPECT_EQ(px(79, 10), 0u);
  EXPECT_EQ(px(560, 10), 0u);
  numbered();
  rec.rotate_90_dir = 1;
  run(pfx_rotate_90_apply);
  EXPECT_EQ(px(80, 0), place(559, 0));  // the top row becomes the left column
  EXPECT_EQ(px(80, 479), place(80, 0));
}

TEST_F(MoveEffects, Rotate90BlacksTheMarginsAt1920x1080) {
  use_size(1920, 1080);
  run(pfx_rotate_90_apply);
  for (int y = 0; y < 1080; y += 9)
    for (int x : {0, 200, 419, 1500, 1700, 1919}) ASSERT_EQ(px(x, y), 0u) << x << "," << y;
}

TEST_F(MoveEffects, Rotate90FitResamplesWithoutExchange) {
  use_size(640, 480);
  rec.rotate_90_fit = 1;
  uint32_t* was = layer_ptr;
  const uint64_t h = layer_hash();
  run(pfx_rotate_90_apply);
  EXPECT_EQ(layer_ptr, was);
  EXPECT_NE(layer_hash(), h);
  EXPECT_EQ(spare_[0]->at(10, 10), 0u);  // the turned picture, margins black
}

// Rows of one grey each turn into columns of one grey; stretched over the
// frame, every column stays that grey from top to bottom (no shear), the
// black margins beside the square are not part of it, and the square's edges
// land on the frame's edges.
TEST_F(MoveEffects, Rotate90FitStretchesTheTurnedSquareOverTheFrame) {
  // The bilinear weights come with the library's start-up, which makes a
  // colour table of its own: the fixture's table is set aside meanwhile, so
  // the start-up neither frees nor keeps it.
  static const bool tables = [] {
    uint8_t* fixture_table = coltab;
    coltab = nullptr;
    gfxlib_init();
    free(coltab);
    coltab = fixture_table;
    return true;
  }();
  ASSERT_TRUE(tables);
  auto near = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= 3; };
  for (const int dir : {0, 1}) {
    SCOPED_TRACE(dir);
    use_size(640, 480);
    numbered();
    auto grey = [](int y) { return uint32_t(8 + y * 240 / 479); };
    for (int y = 0; y < 480; y++)
      for (int x = 0; x < 640; x++) layer->words[size_t(y) * 640 + x] = grey(y) * 0x010101u;
    rec.rotate_90_dir = uint8_t(dir);
    rec.rotate_90_fit = 1;
    run(pfx_rotate_90_apply);
    for (int x = 0; x < 640; x++) {
      const uint32_t top = px(x, 0) & 0xFF;
      ASSERT_GE(top, 7u) << "margin black at column " << x;
      for (int y = 1; y < 480; y++) ASSERT_TRUE(near(px(x, y) & 0xFF, top)) << x << "," << y;
    }
    // Clockwise the square's bottom row becomes its left column; counter-
    // clockwise its top row does.
    auto edge = [](uint32_t got, uint32_t want) { return (got > want ? got - want : want - got) <= 10; };
    EXPECT_TRUE(edge(px(0, 240) & 0xFF, dir == 0 ? grey(479) : grey(0))) << (px(0, 240) & 0xFF);
    EXPECT_TRUE(edge(px(639, 240) & 0xFF, dir == 0 ? grey(0) : grey(479))) << (px(639, 240) & 0xFF);
  }
}

TEST_F(MoveEffects, Rotate90FitOnAWideFrameReadsOnlyTheFrame) {
  use_size(1000, 100);
  // A spare frame of exactly W x (H + 1) pixels: a read past it is caught by
  // the address sanitizer.
  std::vector<uint32_t> exact(size_t(1000) * 101, 0x00808080u);
  slot_spare_frame[0] = exact.data();
  rec.rotate_90_fit = 1;
  run(pfx_rotate_90_apply);
  EXPECT_EQ(layer_ptr, layer->data());
  slot_spare_frame[0] = spare_[0]->data();
}

TEST_F(MoveEffects, NarrowFramesStayUnchanged) {
  use_size(48, 64);
  const uint64_t h = layer_hash();
  for (auto apply : {pfx_rotate_90_apply, pfx_hologram_apply}) {
    run(apply);
    EXPECT_EQ(layer_hash(), h);
    EXPECT_EQ(layer_ptr, layer->data());
  }
}

TEST_F(MoveEffects, HologramRingZeroAt640x480) {
  use_size(640, 480);
  numbered();
  run(pfx_hologram_apply);
  // P(k) = row 0, column 80 + k.
  EXPECT_EQ(px(559, 0), place(80, 0));    // right edge from the top-right corner down
  EXPECT_EQ(px(559, 479), place(559, 0));
  EXPECT_EQ(px(558, 479), place(81, 0));  // bottom edge leftward
  EXPECT_EQ(px(80, 478), place(81, 0));   // left edge upward from row 479
  EXPECT_EQ(px(80, 479), place(559, 0));  // the bottom edge reaches that corner last
  EXPECT_EQ(px(80, 0), place(559, 0));
  EXPECT_EQ(px(300, 0), place(300, 0));   // the top edge keeps its inside
  EXPECT_EQ(px(300, 200), place(300, 200));
  EXPECT_EQ(px(0, 5), 0u);
  EXPECT_EQ(px(639, 5), 0u);
}

TEST_F(MoveEffects, StretchBands) {
  use_size(640, 480);
  layer_fill(0xFFFFFFFFu);
  rec.stretch_type = 0, rec.stretch_level = 0;  // 256 narrower, centred
  run(pfx_stretch_apply);
  // The two triangles meet on the diagonal from (511, 0) to (128, 479),
  // where the filler leaves one pixel a row.
  for (int y : {1, 240, 478}) {
    EXPECT_EQ(px(60, y), 0u);
    EXPECT_EQ(px(126, y), 0u);
    EXPECT_EQ(px(y < 200 ? 200 : 450, y), 0xFFFFFFFFu);
    EXPECT_EQ(px(513, y), 0u);
  }
  layer_fill(0xFFFFFFFFu);
  rec.stretch_type = 1, rec.stretch_level = 255;  // spills past the top and bottom
  run(pfx_stretch_apply);
  guarded_frame* f = owner(layer_ptr);
  ASSERT_NE(f, nullptr);
  EXPECT_LE(f->count_not(0xFFFFFFFFu), frame_height);  // the seam at most
  for (int y = 0; y < 480; y += 53) EXPECT_EQ(px(5, y), 0xFFFFFFFFu);
}

// ---- kernel-driven effects --------------------------------------------------

TEST_F(MoveEffects, MedianLevelZeroSkipsTheKernelAndTheGeneratorIsClamped) {
  const uint64_t h = layer_hash();
  rec.median_level = 0, rec.median_type = 0;
  run(pfx_median_apply);
  EXPECT_EQ(layer_ptr, layer->data());
  EXPECT_EQ(layer_hash(), h);
  rec.median_level_gen = 1;
  rec.generators[0].out_x = -50;
  rec.median_level = 20;  // 20 - 50 -> clamped 0: skipped
  run(pfx_median_apply);
  EXPECT_EQ(layer_ptr, layer->data());
  rec.generators[0].out_x = 500;  // clamped 127
  auto& expect = make_frame();
  median_kernel(expect.data(), layer_ptr, 127, 0);
  run(pfx_median_apply);
  EXPECT_EQ(layer_hash(), expect.hash());
}

TEST_F(MoveEffects, SharpenFilter) {
  layer_fill(0x80646464u);
  layer->at(10, 10) = 0x80707070u;
  run(pfx_sharpen_apply);
  EXPECT_EQ(px(10, 10), 0x80A0A0A0u);  // 5 x 112 - 4 x 100
  EXPECT_EQ(px(11, 10), 0x80585858u);  // 500 - 300 - 112
  EXPECT_EQ(px(30, 30), 0x80646464u);  // flat stays
  fill_fixture(*spare_[1]);
  auto& src = *spare_[1];
  auto& dst = make_frame();
  sharpen_kernel(dst.data(), src.data());
  const int w = frame_width, h = frame_height;
  for (int x = 0; x < w; x++) {
    ASSERT_EQ(dst.at(x, 0), src.at(x, 0));
    ASSERT_EQ(dst.at(x, h - 1), src.at(x, h - 1));
  }
  for (int y = 0; y < h; y++) {
    ASSERT_EQ(dst.at(0, y), src.at(0, y));
    ASSERT_EQ(dst.at(w - 1, y), src.at(w - 1, y));
  }
  for (int y = 1; y < h - 1; y++)
    for (int x = 1; x < w - 1; x++) {
      uint32_t e = src.at(x, y) & 0xFF000000u;
      for (int k = 0; k < 24; k += 8) {
        auto b = [&](int xx, int yy) { return int(src.at(xx, yy) >> k & 255); };
        int v = 5 * b(x, y) - b(x - 1, y) - b(x + 1, y) - b(x, y - 1) - b(x, y + 1);
        e |= uint32_t(std::clamp(v, 0, 255)) << k;
      }
      ASSERT_EQ(dst.at(x, y), e) << x << "," << y;
    }
}

TEST_F(MoveEffects, AnaglyphLevelZeroIsBlack) {
  rec.anaglyph_level = 0;
  run(pfx_anaglyph_apply);
  guarded_frame* f = owner(layer_ptr);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->count_not(0u), 0);
}

TEST_F(MoveEffects, BlockSwapSizeIsClampedAndAmountZeroCopies) {
  use_size(640, 480);
  const uint64_t h = layer_hash();
  rec.block_swap_rand = 0, rec.block_swap_size = 32;
  rec.block_swap_type = 0, rec.block_swap_rand_type = 0, rec.block_swap_rand_seed = 0;
  run(pfx_block_swap_apply);
  EXPECT_EQ(layer_hash(), h);
  EXPECT_NE(layer_ptr, layer->data());
  for (auto [step, size] : {std::pair{-100, 16}, {1000, 512}}) {
    layer_reset();
    rec.block_swap_size = 100, rec.block_swap_size_gen = 1, rec.generators[0].out_x = step;
    rec.block_swap_rand = 300;
    auto& expect = make_frame();
    std::vector<uint32_t> table(640 * 480);
    block_swap_kernel(expect.data(), layer_ptr, table.data(), 0, size, 300, 0, 0);
    run(pfx_block_swap_apply);
    EXPECT_EQ(layer_hash(), expect.hash()) << size;
  }
}

TEST_F(MoveEffects, PixelSortWorksInPlace) {
  const uint64_t spare = spare_[0]->hash(), aux = spare2_[0]->hash();
  for (uint8_t type : {0, 1, 2, 3}) {
    rec.pixel_sort_type = type;
    run(pfx_pixel_sort_apply);
    EXPECT_EQ(layer_ptr, layer->data());
  }
  EXPECT_EQ(spare_[0]->hash(), spare);
  EXPECT_EQ(spare2_[0]->hash(), aux);
}

}  // namespace
