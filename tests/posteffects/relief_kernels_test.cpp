// VERTICAL 3D, LUMA PIXEL, LUMA BLUR and EMBOSS BLUR, PIX. INTERPOL.
#include "picture/colour_tables.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"

namespace {

class ReliefKernels : public KernelTest {};

using v3d_fn = void (*)(uint32_t**, uint8_t, uint8_t);

TEST_F(ReliefKernels, VerticalLinesAndWiresLiftAWhitePixel) {
  set_size(16, 480);
  // mode 0, amount 255, white at row 300: rows 45..300 white.
  auto& f = make_frame(0xFF000000u);
  f.at(3, 300) = 0xFFFFFFFFu;
  uint32_t* p = f.data();
  vertical3d_mode0(&p, 0, 255);
  auto& o = *owner(p);
  for (int y = 0; y < 480; y++) EXPECT_EQ(o.at(3, y), y >= 45 && y <= 300 ? 0xFFFFFFFFu : 0xFF000000u) << y;
  EXPECT_EQ(o.count_not(0xFF000000u), 256);
  // mode 2: the dot at row 44; from row 301 no dot at all.
  for (int row : {300, 301}) {
    auto& w = make_frame(0);
    w.at(5, row) = 0xFFFFFFFFu;
    uint32_t* q = w.data();
    vertical3d_mode2(&q, 1, 255);
    auto& r = *owner(q);
    EXPECT_EQ(r.count_not(0), row == 300 ? 1 : 0);
    if (row == 300) {
      EXPECT_EQ(r.at(5, 44), 0xFFFFFFFFu);
    }
  }
  // Amount 0: nothing, no exchange.
  auto& z = make_frame(0x12345678u);
  uint32_t* q = z.data();
  vertical3d_mode4(&q, 2, 0);
  EXPECT_EQ(q, z.data());
  // Black frame: mode 0 returns the same picture.
  auto& b = make_frame(0x00000000u);
  uint32_t* r = b.data();
  vertical3d_mode0(&r, 3, 200);
  EXPECT_EQ(owner(r)->count_not(0), 0);
}

TEST_F(ReliefKernels, VerticalPerChannelAndAlfa) {
  set_size(4, 300);
  auto& f = make_frame(0);
  f.at(1, 280) = 0x000000FFu;  // blue only
  uint32_t* p = f.data();
  spare_[0]->fill(0xAB000000u);
  vertical3d_mode1(&p, 0, 255);
  auto& o = *owner(p);
  for (int y = 0; y < 300; y++) EXPECT_EQ(o.at(1, y), (y >= 25 && y <= 280 ? 0xFFu : 0u) | 0xAB000000u) << y;
  // Alfa, black source: own row takes coltab row 127 of the source and row 0
  // of the old value; the row above takes row 127 of the old and row 0 of the source.
  set_size(1, 3);
  auto& a = make_frame(0);
  a.at(0, 1) = 0x00000000u;
  a.at(0, 2) = 0x00102030u;
  uint32_t* q = a.data();
  vertical3d_mode4(&q, 1, 1);
  auto& r = *owner(q);
  const uint8_t* ct = coltab;
  auto px = [&](int fresh_row, uint32_t src, int old_row, uint32_t old) {
    uint32_t v = 0;
    for (int c = 0; c < 24; c += 8) v |= uint32_t(uint8_t(ct[fresh_row * 256 + (src >> c & 255)] + ct[old_row * 256 + (old >> c & 255)])) << c;
    return v;
  };
  // row 2 (source 0x102030, lift 0: n = 1, w = 127): own row, then row 1 above it.
  EXPECT_EQ(r.at(0, 2), px(127, 0x102030, 0, 0));
  const uint32_t row1_before = px(127, 0, 0, px(0, 0, 127, 0));
  EXPECT_EQ(r.at(0, 1), px(0, 0x102030, 127, row1_before));
}

TEST_F(ReliefKernels, LumaPixelCells) {
  set_size(640, 480);
  auto& f = make_frame();
  f.fill_random(8);
  f.at(200, 100) = 0;
  f.at(300, 100) = 0;
  f.at(301, 100) = 0xFFFFFFu;
  const uint32_t at0 = f.at(0, 0), at256 = f.at(256, 0);
  uint32_t* p = f.data();
  luma_pixel_kernel(&p, 0, 0, 255);
  auto& o = *owner(p);
  EXPECT_EQ(o.at(200, 100), at0);
  EXPECT_EQ(o.at(300, 100), at256);
  EXPECT_EQ(o.at(301, 100), 0xFFFFFFu) << "white keeps its own";
  EXPECT_EQ(o.at(0, 0), at0);
  auto& g = make_frame();
  g.fill_random(9);
  const uint64_t before = g.hash();
  uint32_t* q = g.data();
  luma_pixel_kernel(&q, 1, 1, 1);
  EXPECT_EQ(owner(q)->hash(), before) << "mode 1 level 1: every cell 1";
  // Per channel: each byte from its own cell, alpha from the spare.
  auto& h = make_frame(0);
  h.at(0, 0) = 0x00112233u;
  h.at(10, 10) = 0x00FF00FFu;  // blue 255 and red 255 keep; green 0 takes cell 256 -> (0, 0)
  spare_[2]->fill(0x5A000000u);
  uint32_t* r = h.data();
  luma_pixel_kernel_b(&r, 2, 0, 255);
  EXPECT_EQ(owner(r)->at(10, 10), 0x5AFF22FFu);
}

TEST_F(ReliefKernels, LumaBlurRingsAndRadii) {
  auto& f = make_frame();
  f.fill_random(10);
  uint32_t* p = f.data();
  const auto e = [&](int x, int y, int c) { return (f.at(x, y) >> c & 255) >> 3; };
  // Radius 5 at (0, 0) under mode 1 with a level that gives its sum r = 5.
  f.at(0, 0) = 0x00000510u;
  const int sum = 0x10 + 0x05;
  int level = 0;
  for (int l = 1; l < 256; l++)
    if (l * sum / 767 == 5) level = l;
  ASSERT_GT(level, 0);
  uint32_t expect = 0;
  for (int c = 0; c < 24; c += 8) expect |= uint32_t(3 * e(0, 0, c) + 2 * e(5, 0, c) + 2 * e(0, 5, c) + e(5, 5, c)) << c;
  spare_[0]->fill(0x77000000u);
  luma_blur_pass(&p, 0, 1, uint8_t(level));
  EXPECT_EQ(owner(p)->at(0, 0), expect | 0x77000000u);
  // Radius 0 (white in mode 0): low three bits cleared.
  auto& w = make_frame(0x00FFFFFFu);
  w.at(3, 3) = 0x00FFFFFFu;
  uint32_t* q = w.data();
  luma_blur_pass_b(&q, 1, 0, 255);
  EXPECT_EQ(owner(q)->at(3, 3) & 0xFFFFFF, 0xF8F8F8u);
  // Emboss blur on a flat frame: radius 0 everywhere; the border keeps the spare.
  auto& fl = make_frame(0x00808081u);
  spare_[3]->fill(0x99999999u);
  uint32_t* s = fl.data();
  emboss_blur_kernel(&s, 3, 255);
  auto& eb = *owner(s);
  EXPECT_EQ(eb.at(10, 10), 0x99808080u);
  EXPECT_EQ(eb.at(0, 10), 0x99999999u);
  EXPECT_EQ(eb.at(10, 47), 0x99999999u);
}

TEST_F(ReliefKernels, PixelInterpolationBlocks) {
  set_size(640, 480);
  auto& f = make_frame();
  f.fill_random(11);
  std::vector<uint32_t> src(f.words.begin(), f.words.begin() + 640 * 480);
  pixelate_interpol(f.data(), 255);
  for (int by = 0; by < 4; by++)
    for (int bx = 0; bx < 4; bx++)
      for (int c = 0; c < 24; c += 8) {
        uint32_t sum = 0;
        for (int y = 0; y < 120; y++)
          for (int x = 0; x < 160; x++) sum += src[size_t(by * 120 + y) * 640 + bx * 160 + x] >> c & 255;
        EXPECT_EQ(f.at(bx * 160 + 7, by * 120 + 9) >> c & 255, sum / (160 * 120));
      }
  for (int i = 0; i < 640 * 480; i += 997) EXPECT_EQ(f.words[size_t(i)] >> 24, src[size_t(i)] >> 24) << "alpha";
  auto& flat = make_frame(0x11223344u);
  pixelate_interpol(flat.data(), 1);
  EXPECT_EQ(flat.count_not(0x11223344u), 0);
  // Sizes that are not multiples of 4: blocks cut to the frame, none empty.
  for (auto [w, h] : {std::pair{1005, 603}, {3, 3}, {4, 1}, {7, 4}, {9000, 4}}) {
    set_size(w, h);
    auto& o = make_frame();
    o.fill_random(12);
    pixelate_interpol(o.data(), 0);
  }
}

TEST_F(ReliefKernels, OneChannelBlock) {
  auto& f = make_frame(0x40302010u);
  f.at(2, 1) = 0x40FFFFFFu;
  // The green byte of the 4 x 2 block at (1, 1): range 0xDF > level 0, 4 wide:
  // quarters of 2 x 1; the one holding the bright pixel has range > 64 and stays.
  pixelate_block(reinterpret_cast<uint8_t*>(&f.at(1, 1)) + 1, 4, 2, 0);
  EXPECT_EQ(f.at(2, 1), 0x40FFFFFFu);
  EXPECT_EQ(f.at(1, 1), 0x40302010u);
  // At level 255 the block is flattened in green only.
  pixelate_block(reinterpret_cast<uint8_t*>(&f.at(1, 1)) + 1, 4, 2, 255);
  const uint32_t mean = (0x20 * 7 + 0xFF) / 8;
  EXPECT_EQ(f.at(2, 1), 0x40FF00FFu | mean << 8);
  EXPECT_EQ(f.at(4, 2), 0x40300010u | mean << 8);
  EXPECT_EQ(f.at(5, 1), 0x40302010u) << "outside the block";
  pixelate_block(reinterpret_cast<uint8_t*>(&f.at(1, 1)) + 1, 0, 2, 0);  // no columns: nothing
}

TEST_F(ReliefKernels, PixelPairAverage) {
  set_size(6, 4);
  auto& f = make_frame(0x40404040u);
  f.at(0, 0) = 0x00FFFFFFu;
  f.at(1, 0) = 0x00000000u;
  frame_work = f.data();
  pixel_pair_average();
  EXPECT_EQ(f.at(1, 0), 0x007F7F7Fu);
  EXPECT_EQ(f.at(5, 0), 0x40404040u) << "the last pair is not touched";
  EXPECT_EQ(f.at(1, 1) & 0xFFFFFF, ((0x7Fu >> 1) + (0x40u >> 1)) * 0x010101u);
}

}  // namespace
