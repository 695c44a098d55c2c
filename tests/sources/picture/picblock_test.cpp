/*
 * Runs the picblock source through its dispatch function and checks the saved text, the block it
 * cuts and the pixels it draws. A test adds pictures, starts the source, sets slot 0 to its
 * defaults, then changes parameters with load lines. Rendering depends on engine_now: a new value
 * in a new period gives a new block, and the same value keeps the old one. Panel and overlay tests
 * work on the global picblock_params instead of a slot's block, and the round mask, work pictures
 * and picture list are globals too.
 */
#include "sources/picture/picblock.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "picture_source_fixture.h"
#include "gui/shared_colours.h"

namespace {

class Picblock : public PictureSourceTest {
 protected:
  // The pictures go in before the start, so b0, b1 and so on take the list positions 0, 1 and up.
  // The return type is void because ASSERT_TRUE needs it.
  void begin(int pictures) {
    for (int i = 0; i < pictures; ++i) add_pattern("b" + std::to_string(i), i);
    use(picblock_dispatch);
    ASSERT_TRUE(start("picblock"));
    defaults(0);
  }
  picblock_param_block& p(int slot = 0) { return block<picblock_param_block>(slot); }
  // Writes a mask with every byte 200, a value a computed disc would not give at its corner. Four
  // bytes a pixel make a true-colour TGA (type 2) with 8 alpha bits, one byte a grey TGA (type 3).
  static void round_tga(int w, int h, int bytes) {
    std::vector<uint8_t> data(static_cast<size_t>(w) * h * bytes, 200);
    const std::vector<uint8_t> b = tga_bytes(bytes == 4 ? 2 : 3, w, h, bytes * 8, data, 0, bytes == 4 ? 8 : 0);
    write_file("dat/picblock/round.tga", std::string(b.begin(), b.end()));
  }
};

TEST_F(Picblock, SavesTwentyThreeLinesAndClampsWhatItLoads) {
  size(64, 48);
  begin(3);
  const std::vector<std::string> want = {"photo,b0", "v1,20",     "v2,60",      "v3,20",      "v4,60",     "v5,160",
                                         "v6,120",   "v7,0",      "v8,0",       "v9,1",       "v10,255",   "v11,200",
                                         "v12,32",   "overlay,0", "keep_bg,1",  "clear_bg,0", "shad,0",    "shad_dir,0",
                                         "round,0",  "fade_pic,0", "col_r,255", "col_g,255",  "col_b,255"};
  EXPECT_EQ(save(0), want);
  // Numbers are held to their range: v9 stops at 100000 and photo at -4. A photo given by name is
  // looked up in the list, and an empty or unknown name falls back to the first picture, b0.
  struct load_case {
    const char* line;
    const char* saved;
  } cases[] = {{"v9,250000", "v9,100000"}, {"fade_pic,7", "fade_pic,1"}, {"col_g,-3", "col_g,0"},
               {"photo,-2", "photo,-2"},   {"photo,-9", "photo,-4"},     {"photo,b2", "photo,b2"},
               {"photo,", "photo,b0"},     {"photo,zz", "photo,b0"}};
  for (const auto& c : cases) {
    load(0, c.line);
    bool found = false;
    for (const auto& l : save(0)) found = found || l == c.saved;
    EXPECT_TRUE(found) << c.line;
  }
  EXPECT_TRUE(logged("Picblock: image zz not found"));
}

TEST_F(Picblock, PanelStepsAndColour) {
  size(64, 48);
  begin(3);
  // Entry 0 steps back and entry 1 steps on. With three pictures, 0 goes back to 2 and 2 goes on
  // to 0. Below zero, -2 goes on to -1, but -4 goes straight to 0 and -3 goes back to 2.
  struct step_case {
    int32_t entry, from, want;
  } cases[] = {{0, 0, 2}, {1, 2, 0}, {1, -1, 0}, {0, -3, 2}, {1, -4, 0}, {1, -2, -1}};
  for (const auto& c : cases) {
    picblock_params.photo = c.from;
    picblock_photo_step(c.entry);
    EXPECT_EQ(picblock_params.photo, c.want) << c.entry << " from " << c.from;
  }
  // With an empty list there is nothing to step to, so the number must stay as it was.
  picblock_pictures.count.store(0);
  picblock_params.photo = -2;
  picblock_photo_step(1);
  EXPECT_EQ(picblock_params.photo, -2);
  // The colour keeps its low byte: 259 - 256 = 3.
  shared_colours[0] = {1, 2, 259};
  picblock_colour_take();
  EXPECT_EQ(picblock_params.col_b, 3);
  shared_colours[0] = {255, 255, 255};
}

// An input of 150 x 100: the cut rectangle is held to 149 x 99 at (0, 0) and
// every block lands a quarter of itself up and left of the corner.
TEST_F(Picblock, SmallInputCutsItsWholeArea) {
  size(320, 240);
  add32("small", 150, 100, [](int, int) { return 0xFFFFFFFFu; });
  use(picblock_dispatch);
  ASSERT_TRUE(start("picblock"));
  defaults(0);
  load(0, "keep_bg,0");
  load(0, "clear_bg,1");
  for (int k = 1; k <= 4; ++k) {
    // A new time for each round gives a new block, so the bounds are tried on four cuts and not on
    // one.
    engine_now = k;
    render(0);
    EXPECT_EQ(p().src_w, 149);
    EXPECT_EQ(p().src_h, 99);
    EXPECT_EQ(p().src_x, 0);
    EXPECT_EQ(p().src_y, 0);
    const int32_t bw = p().block.width, bh = p().block.height;
    // The width is v1 plus a varying part below v3. The defaults of 20 and 20 give 20 to 39.
    EXPECT_GE(bw, 20);
    EXPECT_LT(bw, 40);
    // The block, opaque, from the frame's corner to three quarters of it.
    const uint32_t* b = reinterpret_cast<const uint32_t*>(p().block.pixels);
    // With a quarter hidden on each side, a 20 x 60 block shows its pixel at column 5, row 15 in
    // the frame's corner. The masks leave the alpha byte out of the comparison.
    EXPECT_EQ(output()[0] & 0xFFFFFF, b[(bh / 4) * bw + bw / 4] & 0xFFFFFF);
    EXPECT_NE(output()[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(output()[(bh - bh / 4 - 1) * 320 + bw - bw / 4 - 1] & 0xFFFFFF, b[bh * bw - 1] & 0xFFFFFF);
    EXPECT_EQ(output()[(bh - bh / 4) * 320] & 0xFFFFFF, 0u);
  }
}

TEST_F(Picblock, RoundAndRampAlpha) {
  size(640, 480);
  // The mask file has to exist before begin(), because the source reads it when it starts.
  round_tga(320, 320, 1);
  begin(1);
  EXPECT_EQ(picblock_round_mask.width, 320);
  const auto alfa_lines = [&] { return std::count(logged_.begin(), logged_.end(), std::string("alfa")); };
  load(0, "round,1");
  engine_now = 5;
  render(0);
  EXPECT_EQ(p().block.width, 320);
  EXPECT_EQ(p().block.height, 320);
  EXPECT_EQ(p().block.pixels[3], 200);  // the mask's value
  // One "alfa" line per round block shaped; a render in the same period
  // shapes none.
  EXPECT_EQ(alfa_lines(), 1);
  render(0);
  EXPECT_EQ(alfa_lines(), 1);
  engine_now = 6;
  render(0);
  EXPECT_EQ(alfa_lines(), 2);
  // Restarts the count, so the check for no "alfa" line at the end covers just the square blocks.
  logged_.clear();
  load(0, "round,0");
  engine_now = 7;
  render(0);
  EXPECT_EQ(p().block.pixels[3], 255);  // square: opaque
  load(0, "shad,1");
  load(0, "v1,40");
  load(0, "v3,1");  // width exactly 40
  engine_now = 8;
  render(0);
  ASSERT_EQ(p().block.width, 40);
  // This pointer is read again after the next render, so it relies on the block keeping the same
  // pixel buffer.
  const uint8_t* px = p().block.pixels;
  // The ramp climbs over half the width, 40 / 2 = 20, and is mirrored from the right edge. Integer
  // division gives 255 / 20 = 12 and 510 / 20 = 25.
  const uint8_t want[] = {0, 12, 25};  // 255 x i / 20
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(px[i * 4 + 3], want[i]) << i;
    EXPECT_EQ(px[(39 - i) * 4 + 3], want[i]) << i;
  }
  EXPECT_EQ(px[19 * 4 + 3], 255 * 19 / 20);
  load(0, "shad_dir,1");
  load(0, "v2,31");
  load(0, "v4,1");  // height 31: the last row stays 0
  engine_now = 9;
  render(0);
  ASSERT_EQ(p().block.height, 31);
  EXPECT_EQ(px[(30 * 40) * 4 + 3], 0);
  // Half of 31 is 15, so row 14 holds 255 x 14 / 15 = 238 at any column.
  EXPECT_EQ(px[(14 * 40 + 7) * 4 + 3], 255 * 14 / 15);
  // Square, ramped across and ramped down: no "alfa" line.
  EXPECT_EQ(alfa_lines(), 0);
}

TEST_F(Picblock, UnusableMasksGiveTheComputedDisc) {
  // Kind 0 writes no file. The log is cleared in each round, so each start has to report its own
  // fallback.
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    if (kind == 1) round_tga(320, 320, 4);  // 32-bit
    if (kind == 2) round_tga(40, 40, 1);    // too small
    logged_.clear();
    begin(1);
    EXPECT_TRUE(logged("Picblock: picblock\\round.tga is not an 8-bit 320x320 mask, using a computed disc"));
    EXPECT_EQ(picblock_round_mask.type, 1);
    EXPECT_EQ(picblock_round_mask.width, 320);
    EXPECT_EQ(picblock_round_mask.pixels[160 * 320 + 160], 255);
    EXPECT_EQ(picblock_round_mask.pixels[0], 0);
  }
}

TEST_F(Picblock, FadeRisesAndFallsOverThePeriod) {
  size(160, 120);
  add32("white", 160, 120, [](int, int) { return 0xFFFFFFFFu; });
  use(picblock_dispatch);
  ASSERT_TRUE(start("picblock"));
  defaults(0);
  for (const char* l : {"keep_bg,0", "clear_bg,1", "fade_pic,1", "v9,1000"}) load(0, l);
  // Weight rows: 0 (nothing), 63 (level 127 or 128) and 127 (level 255).
  struct fade_case {
    // The period is 1000 and its half 500. At 1250 the phase is 250, so the level is 255 x 250 /
    // 500 = 127 and the row 127 / 2 = 63. At 1500 the level peaks at 255, row 127.
    int32_t now;
    int row;
  } cases[] = {{1000, 0}, {1250, 63}, {1500, 127}, {1750, 63}};
  for (const auto& c : cases) {
    engine_now = c.now;
    render(0);
    // The cut's position is stretched to the frame's range, moved back by a quarter block and then
    // on by half a block, which gives the frame pixel over the block's centre.
    const int cx = p().src_x * 160 / (160 - p().src_w) - p().block.width / 4 + p().block.width / 2;
    const int cy = p().src_y * 120 / (120 - p().src_h) - p().block.height / 4 + p().block.height / 2;
    const int v = p().block.pixels[((p().block.height / 2) * p().block.width + p().block.width / 2) * 4];
    EXPECT_EQ(static_cast<int>(output()[cy * 160 + cx] & 255), computed_coltab::at(c.row, v)) << c.now;
  }
  // v9 1: half 1 and phase 0: nothing visible is blended.
  load(0, "v9,1");
  engine_now = 2001;
  render(0);
  EXPECT_EQ(count_not(0), 0u);
}

// A block that travelled with a copied slot names slot 1's work picture: slot
// 2 makes its own instead of reading it.
TEST_F(Picblock, CopiedBlockIsNotReadFromAnotherSlot) {
  size(96, 64);
  begin(1);
  defaults(1);
  defaults(2);
  load(1, "fade_pic,1");
  engine_now = 10;
  render(1);
  ASSERT_EQ(p(1).block.pixels, picblock_work_pictures[1].pixels);
  // Copies the pixel pointer along with the parameters. The time stays at 10, so the copy also
  // describes a block already made for this period.
  memcpy(&p(2), &p(1), sizeof(picblock_param_block));
  render(2);
  EXPECT_EQ(p(2).block.pixels, picblock_work_pictures[2].pixels);
}

TEST_F(Picblock, OverlayRingsOnlyForAListPicture) {
  size(96, 64);
  begin(1);
  picblock_params.overlay = 1;
  picblock_params.overlay_level = 255;
  picblock_params.block.width = 10, picblock_params.block.height = 10;
  picblock_params.photo = -2;
  render(0);  // any frame to draw into
  // One row more than the 64 visible ones. The checks count zero pixels, so a full count means
  // that nothing was drawn.
  std::vector<uint32_t> frame(96 * 65, 0);
  uint32_t* f = frame.data();
  source_ctx ctx{};
  ctx.frame = &f;
  picblock_dispatch(cmd_overlay, &ctx);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0u), 96 * 65);
  picblock_params.photo = 0;
  engine_now = 1111;
  picblock_dispatch(cmd_overlay, &ctx);
  EXPECT_LT(std::count(frame.begin(), frame.end(), 0u), 96 * 65);
  // The frame holds the rings by now, so it is cleared before the overlay is tried switched off.
  picblock_params.overlay = 0;
  std::fill(frame.begin(), frame.end(), 0u);
  picblock_dispatch(cmd_overlay, &ctx);
  EXPECT_EQ(std::count(frame.begin(), frame.end(), 0u), 96 * 65);
}

}  // namespace
