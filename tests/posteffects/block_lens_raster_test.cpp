// The block, blur, screenshot, lens/twirl and raster effects and the mosaic
// kernels: the rules at the edges their descriptions name.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "core/crand.h"
#include "posteffects/effect_fixture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/kernels/mosaic.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

namespace {

class Blocks : public EffectTest {};

TEST_F(Blocks, MosaicRepeatRuns) {
  init(640, 480);
  const std::vector<uint32_t> before(first->words.begin(), first->words.begin() + 640 * 480);
  auto in = [&](int x, int y) { return before[size_t(y) * 640 + x]; };
  const struct {
    int type, n;
    int x, y, sx, sy;  // pixel (x, y) takes (sx, sy)
  } cases[] = {
      {0, 255, 639, 479, 510, 255}, {0, 255, 254, 254, 0, 0}, {0, 255, 510, 255, 510, 255},
      {1, 7, 13, 9, 7, 9},          {2, 7, 13, 9, 13, 7},     {0, 1, 77, 55, 77, 55},
      {3, 9, 13, 9, 13, 9},
  };
  for (const auto& c : cases) {
    fill_picture(*first);
    uint32_t* f = first->data();
    mosaic_repeat(&f, c.type, c.n);
    EXPECT_EQ(px(c.x, c.y), in(c.sx, c.sy)) << c.type << " n " << c.n << " at " << c.x << "," << c.y;
  }
  // n = 1 and type 3 change nothing at all.
  for (auto [type, n] : {std::pair{0, 1}, {1, 1}, {2, 1}, {3, 40}}) {
    fill_picture(*first);
    uint32_t* f = first->data();
    const uint64_t h = first->hash();
    mosaic_repeat(&f, type, n);
    EXPECT_EQ(first->hash(), h) << type << " " << n;
  }
}

// The repeat kernel pixel by pixel: (x, y) takes the first pixel of its
// run from this row (type 1), the band's first row (type 2) or both (0).
void plain_repeat(std::vector<uint32_t>& f, int w, int h, int type, int n) {
  const std::vector<uint32_t> in(f);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = type == 2 ? x : x - x % n, sy = type == 1 ? y : y - y % n;
      f[size_t(y) * w + x] = in[size_t(sy) * w + sx];
    }
}

TEST_F(Blocks, MosaicRepeatMatchesPlainForm) {
  // Sizes where the runs end on, just before and just after a four-pixel
  // store, and runs longer than the frame.
  const struct {
    int w, h;
  } frame_sizes[] = {{1, 1}, {2, 1}, {3, 2}, {5, 3}, {7, 7}, {8, 9}, {13, 5}, {64, 48}, {67, 33}};
  for (const auto& sz : frame_sizes) {
    set_size(sz.w, sz.h);
    for (int type : {0, 1, 2})
      for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 255}) {
        auto& f = make_frame();
        f.fill_random(uint32_t(sz.w * 1000 + type * 300 + n));
        std::vector<uint32_t> want(f.words.begin(), f.words.begin() + size_t(sz.w) * sz.h);
        plain_repeat(want, sz.w, sz.h, type, n);
        uint32_t* p = f.data();
        mosaic_repeat(&p, type, n);
        ASSERT_TRUE(std::equal(want.begin(), want.end(), f.words.begin()))
            << sz.w << "x" << sz.h << " type " << type << " n " << n;
      }
    expect_guards();
  }
}

TEST_F(Blocks, Mosaic816UniformBlocksAndWeights) {
  init(64, 48);
  // The table's first row and the sums the weights give.
  EXPECT_EQ(mosaic_weights[0][0], 255);
  EXPECT_EQ(mosaic_weights[0][1], 239);
  EXPECT_EQ(mosaic_weights[0][15], 15);
  for (auto [value, corner, edge, inner] : {std::tuple{255u, 254u, 253u, 251u}, {128u, 127u, 127u, 126u}}) {
    for (int type : {1, 2, 4, 5}) {
      restart();
      first->fill(value * 0x010101u);
      rec.mosaic816 = 1, rec.mosaic816_type = uint8_t(type);
      apply(pfx_mosaic816_apply);
      auto rgb = [&](int x, int y) { return px(x, y) & 0xFF; };
      const int n = type < 3 ? 8 : 16;
      EXPECT_EQ(rgb(n, n), corner) << type;
      EXPECT_EQ(rgb(n + 1, n), edge) << type;
      EXPECT_EQ(rgb(n, n + 3), edge) << type;
      EXPECT_EQ(rgb(n + 2, n + 5), inner) << type;
      EXPECT_EQ(px(n + 2, n + 5) >> 24, 0x11u) << "the spare frame's alpha stays, type " << type;
    }
  }
}

TEST_F(Blocks, Mosaic816EdgeBlocksAreClipped) {
  // Heights 600 and 1080 leave a part block of 16 at the bottom; the odd
  // width a part block at the right.
  for (auto [w, h] : {std::pair{800, 600}, {1917, 1080}}) {
    init(w, h);
    for (int type = 0; type < 6; type++) {
      restart();
      const std::vector<uint32_t> before(first->words.begin(), first->words.begin() + size_t(w) * h);
      rec.mosaic816 = 1, rec.mosaic816_type = uint8_t(type);
      apply(pfx_mosaic816_apply);
      expect_guards();
      if (type == 0 || type == 3) {
        // Plain types keep the columns and rows that make no whole block.
        const int n = type == 0 ? 8 : 16;
        if (w % n || h % n) {
          EXPECT_EQ(px(w - 1, h - 1), before[size_t(h - 1) * w + w - 1]) << type;
        }
        EXPECT_EQ(px((w / n) * n - 1, 0), before[0 + size_t((w / n) * n - n)]) << type;
      } else {
        // The last part block's corner sample is its own top-left pixel.
        const int n = type < 3 ? 8 : 16;
        const int x0 = ((w - 1) / n) * n, y0 = ((h - 1) / n) * n;
        if (type == 1 || type == 4) {
          EXPECT_EQ(px(x0, y0) & 0xFFFFFF, ((before[size_t(y0) * w + x0] & 0xFF) * 255 >> 8) |
                                               (((before[size_t(y0) * w + x0] >> 8) & 0xFF) * 255 >> 8) << 8 |
                                               (((before[size_t(y0) * w + x0] >> 16) & 0xFF) * 255 >> 8) << 16)
              << type;
        }
      }
    }
  }
}

TEST_F(Blocks, GausianAt1280UsesTwoThirds) {
  for (auto [w, n] : {std::pair{1280, 170}, {1920, 255}}) {
    init(w, 32);
    rec.gausian = 1, rec.gausian_type = 0, rec.gausian_size = 255;
    apply(pfx_gausian_apply);
    const uint64_t got = frame().hash();
    fill_picture(*first);
    uint32_t* f = first->data();
    slot_spare_frame[1] = spare_[1]->data();
    box_blur_pass1(&f, n, 1);
    EXPECT_EQ(owner(f)->hash(), got) << w;
  }
}

TEST_F(Blocks, BlurSixMirrorsAFourPixelBorder) {
  init(64, 48);
  rec.blur = 1, rec.blur_size = 6;
  apply(pfx_blur_apply);
  for (int y = 4; y < 44; y++)
    for (int j = 0; j < 4; j++) {
      EXPECT_EQ(px(j, y), px(7 - j, y)) << j << "," << y;
      EXPECT_EQ(px(63 - j, y), px(56 + j, y)) << j << "," << y;
    }
  for (int x = 0; x < 64; x++)
    for (int i = 0; i < 4; i++) EXPECT_EQ(px(x, i), px(x, 7 - i)) << x << "," << i;
}

TEST_F(Blocks, EmbossRebuildsItsLightOnlyAfterAChange) {
  init(64, 48);
  rec.emboss = 1, rec.emboss_level = 100, rec.emboss_x = 3, rec.emboss_y = 4;
  uint8_t* map = pfx_buffers[1].emboss_light_map;
  apply(pfx_emboss_apply);
  EXPECT_EQ(rec.emboss_light_y, 4);
  std::vector<uint8_t> built(map, map + 512 * 512);
  memset(map, 7, 512 * 512);  // a rebuild would overwrite this
  apply(pfx_emboss_apply);
  EXPECT_EQ(map[200 * 512 + 200], 7) << "unchanged settings rebuild nothing";
  rec.emboss_y = 5;
  apply(pfx_emboss_apply);
  EXPECT_EQ(rec.emboss_light_y, 5);
  std::vector<uint8_t> want(512 * 512, 7);
  emboss_light_table(want.data(), 3, 5, 100);
  EXPECT_EQ(0, memcmp(map, want.data(), want.size()));
}

TEST_F(Blocks, VectorizeWireLeavesBlackBetweenOutlines) {
  init(320, 240);
  first->fill(0x00FF8040u);
  rec.vectorize = 1, rec.vectorize_level = 200, rec.vectorize_type = 0;
  apply(pfx_vectorize_apply);
  const int black = frame().count_not(0x00FF8040u);
  EXPECT_GT(black, 320 * 240 / 2);
  rec.vectorize_type = 1;
  first->fill(0x00FF8040u);
  ptr = first->data();
  apply(pfx_vectorize_apply);
  EXPECT_LT(frame().count_not(0x00FF8040u), 320 * 240 / 4) << "filled triangles cover the frame";
}

class Screenshot : public EffectTest {};

TEST_F(Screenshot, FreezesFromTheNextFrameUntilReleased) {
  init(64, 48);
  rec.screenshot_take = 1;
  first->fill(1);
  apply(pfx_screenshot_apply);
  EXPECT_EQ(first->count_not(1), 0) << "the frame of the take shows the live picture";
  EXPECT_EQ(rec.screenshot_held, 1);
  EXPECT_EQ(rec.screenshot_take, 0);
  first->fill(2);
  apply(pfx_screenshot_apply);
  EXPECT_EQ(first->count_not(1), 0) << "frozen";
  rec.screenshot_held = 0;
  EXPECT_FALSE(pfx_row_active(1, &rec));
}

// DIFFERENCE keeps its previous picture in the frame SCREENSHOT holds. After
// SCREENSHOT in the chain it stores the restored picture, so the freeze
// holds; before it, each frame's live picture replaces the held one before
// SCREENSHOT puts it back, so the live picture shows from the second frame.
TEST_F(Screenshot, DifferenceBeforeOrAfterDecidesWhetherTheFreezeHolds) {
  for (const bool difference_first : {false, true}) {
    SCOPED_TRACE(difference_first ? "DIFFERENCE before" : "DIFFERENCE after");
    init(64, 48);
    rec.difference = 1;  // type 0, GRAY off
    rec.screenshot_take = 1;
    std::vector<uint32_t> shown;
    for (const uint32_t live : {0x404040u, 0x606060u, 0x808080u}) {
      frame().fill(live);
      if (difference_first) apply(pfx_difference_apply);
      apply(pfx_screenshot_apply);
      const guarded_frame& f = frame();
      uint32_t rgb = f.words[0] & 0xFFFFFF;
      for (int i = 0; i < 64 * 48; i++) ASSERT_EQ(f.words[size_t(i)] & 0xFFFFFF, rgb) << "uniform at " << i;
      shown.push_back(rgb);
      if (!difference_first) apply(pfx_difference_apply);
    }
    if (difference_first) {
      EXPECT_EQ(shown[1], 0x606060u) << "the live picture shows: no freeze";
      EXPECT_EQ(shown[2], 0x808080u);
    } else {
      EXPECT_EQ(shown, (std::vector<uint32_t>{0x404040u, 0x404040u, 0x404040u})) << "the freeze holds";
    }
    EXPECT_EQ(rec.screenshot_held, 1);
  }
}

class LensTwirl : public EffectTest {};

TEST_F(LensTwirl, TwirlAt128LeavesTheSquareAndLens0MagnifiesSlightly) {
  init(640, 480);
  pfx_twirl_level = 128;
  rec.lens_twirl = 1, rec.lens_twirl_mode = 1;
  const uint64_t before = first->hash();
  apply(pfx_lens_twirl_apply);
  EXPECT_EQ(first->hash(), before);
  EXPECT_EQ(pfx_twirl_built_level[1], 128);
  pfx_lens_level = 0;
  rec.lens_twirl_mode = 0;
  fill_index();
  apply(pfx_lens_twirl_apply);
  EXPECT_EQ(pfx_lens_built_level[1], 0);
  // At 200 pixels right of the centre the lens samples 220 / 221 of the way:
  // 199 pixels.
  EXPECT_EQ(px(320 + 200, 240), uint32_t(240 * 640 + 320 + 199));
  // Outside the disc and the square nothing changes.
  EXPECT_EQ(px(320 + 219, 240 + 219), uint32_t((240 + 219) * 640 + 320 + 219));
  EXPECT_EQ(px(0, 0), 0u);
  pfx_lens_level = pfx_twirl_level = 64;
}

TEST_F(LensTwirl, SquareClippedAtTheFrameEdges) {
  init(640, 480);
  rec.lens_twirl = 1;
  for (auto [x, y] : {std::pair{0, 0}, {630, 240}}) {
    fill_index();
    input.x = x, input.y = y;
    apply(pfx_lens_twirl_apply);
    expect_guards();
    // Pixels outside the square keep their places.
    const int far_x = x < 320 ? 639 : 0;
    EXPECT_EQ(px(far_x, 479), uint32_t(479 * 640 + far_x));
  }
  // Pointer at (0, 0): the centre samples itself; a frame pixel on the
  // square's edge row is untouched.
  fill_index();
  input.x = 0, input.y = 0;
  apply(pfx_lens_twirl_apply);
  EXPECT_EQ(px(0, 0), 0u);
  EXPECT_EQ(px(219, 219), uint32_t(219 * 640 + 219)) << "outside the disc";
}

class Raster : public EffectTest {};

TEST_F(Raster, FixedTypesUndoThemselves) {
  init(1005, 603);  // leftover columns and rows too
  for (int type = 0; type <= 4; type++) {
    fill_picture(*first);
    ptr = first->data();
    const uint64_t before = first->hash();
    rec.raster = 1, rec.raster_type = uint8_t(type);
    apply(pfx_raster_apply);
    EXPECT_NE(frame().hash(), before) << type;
    apply(pfx_raster_apply);
    EXPECT_EQ(frame().hash(), before) << type;
  }
}

TEST_F(Raster, PatternsOfOneBlock) {
  init(8, 8);
  // Pixel (x, y) holds 16 y + x.
  auto load = [&] {
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) first->at(x, y) = uint32_t(16 * y + x);
    ptr = first->data();
    slot_spare_frame[1] = spare_[1]->data();
  };
  const struct {
    int type;
    int x, y, sx, sy;
  } cases[] = {{0, 0, 0, 1, 1}, {0, 1, 0, 1, 0}, {1, 0, 0, 0, 1}, {2, 0, 1, 1, 1}, {3, 2, 3, 3, 2},
               {4, 0, 3, 2, 1}, {5, 0, 0, 2, 0}, {5, 1, 0, 2, 3}, {5, 3, 3, 1, 3}, {5, 6, 5, 5, 6}};
  for (const auto& c : cases) {
    load();
    rec.raster = 1, rec.raster_type = uint8_t(c.type);
    apply(pfx_raster_apply);
    EXPECT_EQ(px(c.x, c.y), uint32_t(16 * c.sy + c.sx)) << "type " << c.type << " at " << c.x << "," << c.y;
  }
  // Type 6: one permutation for every block, a new one next frame.
  csrand(9);
  load();
  rec.raster_type = 6;
  apply(pfx_raster_apply);
  const uint32_t a = px(0, 0), b = px(4, 4);
  EXPECT_EQ(b - a, uint32_t(16 * 4 + 4)) << "the same shuffle in every block";
  std::vector<uint32_t> first_frame(frame().words.begin(), frame().words.begin() + 64);
  load();
  apply(pfx_raster_apply);
  EXPECT_NE(std::vector<uint32_t>(frame().words.begin(), frame().words.begin() + 64), first_frame);
}

// The lane forms against the block-by-block form (16-byte lanes): every
// type, on unique pixel words, at widths with and without whole steps of 16
// pixels, part blocks at the right and bottom, and frames smaller than one
// block.
TEST_F(Raster, LaneFormsPlaceEveryPixelAsTheBlockLoopDoes) {
  struct size_case { int w, h; };
  const size_case sizes[] = {{1, 1}, {2, 1}, {3, 2}, {7, 9}, {16, 8}, {17, 17}, {40, 24}, {63, 10}, {1005, 21}};
  for (const size_case& size : sizes)
    for (int type = 0; type <= 7; type++) {
      const int w = size.w, h = size.h;
      init(w, h);
      auto once = [&](int lanes) {
        restart();
        fill_index();
        rec.raster = 1, rec.raster_type = uint8_t(type);
        csrand(uint32_t(w * 8 + type));
        cpu_limit_lanes(lanes);
        apply(pfx_raster_apply);
        cpu_limit_lanes(0);
        return std::vector<uint32_t>(frame().words.begin(), frame().words.begin() + size_t(w) * h);
      };
      const auto want = once(16);
      for (int lanes : {32, 64}) EXPECT_EQ(once(lanes), want) << "type " << type << " at " << w << "x" << h << ", "
                                                              << lanes << "-byte lanes";
    }
  expect_guards();
}

}  // namespace
