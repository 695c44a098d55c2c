#include "sources/picture/genetron.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/cpu_ident.h"
#include "core/frames.h"

#include "picture/colour_tables.h"
#include "picture_source_fixture.h"

namespace {

class Genetron : public PictureSourceTest {
 protected:
  void begin(int pictures) {
    for (int i = 0; i < pictures; ++i) add_pattern("g" + std::to_string(i), i);
    use(genetron_dispatch);
    ASSERT_TRUE(start("genetron"));
    defaults(0);
  }
  genetron_param_block& p(int slot = 0) { return block<genetron_param_block>(slot); }
};

TEST_F(Genetron, ListTakesOnlyFrameSize32BitPictures) {
  size(64, 32);
  add_pattern("fits");
  add32("wide", 65, 32, [](int, int) { return 0u; });
  add8("grey", 64, 32, [](int, int) { return uint8_t{1}; });
  add32("own", 64, 32, [](int, int) { return 0u; }, "genetron");
  use(genetron_dispatch);
  ASSERT_TRUE(start("genetron"));
  EXPECT_EQ(picture_list_count(&genetron_picture_list), 1);
  defaults(0);
  load(0, "pic1,wide");
  EXPECT_TRUE(logged("genetron: image wide not found"));
}

TEST_F(Genetron, LoadsClampedValuesAndSavesTheirLines) {
  size(1920, 1080);
  begin(3);
  struct load_case {
    const char* line;
    const char* saved;  // the line cmd_save writes afterwards, by its key
  } cases[] = {
      {"pic1,7", "pic1,g2"},        {"pic1,-9", "pic1,-4"},     {"pic2,-2", "pic2,-2"},
      {"pic2,g1", "pic2,g1"},      {"pos_x,5000", "pos_x,1919"}, {"pos_y,12.75", "pos_y,12"},
      {"rot_time1,3", "rot_time1,250"}, {"len_x,0", "len_x,1"}, {"type,9", "type,2"},
      {"keep_bg,4", "keep_bg,1"},  {"alfa,-3", "alfa,0"},     {"col_r,300", "col_r,255"},
  };
  for (const auto& c : cases) {
    load(0, c.line);
    const std::vector<std::string> lines = save(0);
    const std::string key = std::string(c.saved).substr(0, std::string(c.saved).find(','));
    bool found = false;
    for (const auto& l : lines)
      if (l.substr(0, key.size() + 1) == key + ",") found = (l == c.saved);
    EXPECT_TRUE(found) << c.line << " " << testing::PrintToString(lines);
  }
  EXPECT_EQ(save(0).size(), 34u);
  // An empty list clamps a number into the slot codes.
  picture_list_count(&genetron_picture_list);
  genetron_picture_list.count.store(0);
  load(0, "pic1,7");
  EXPECT_EQ(p().pic1, -1);
}

TEST_F(Genetron, KeysCycleThroughSlotOutputsAndTheList) {
  size(64, 32);
  begin(3);
  struct key_case {
    char key;
    int32_t from1, from2, want1, want2;
  } cases[] = {
      {'W', 2, 0, -4, 0}, {'Q', -4, 0, 2, 0}, {'S', 0, 2, 0, -4}, {'A', 0, -4, 0, 2},
      {'X', 1, 0, 2, 2},  {'Z', -4, 1, 2, 2}, {'W', -1, 0, 0, 0},
  };
  for (const auto& c : cases) {
    p().pic1 = c.from1, p().pic2 = c.from2;
    key(0, c.key);
    EXPECT_EQ(p().pic1, c.want1) << c.key;
    EXPECT_EQ(p().pic2, c.want2) << c.key;
  }
  key(0, '3');
  EXPECT_EQ(p().type, 2);
  key(0, '1', true);
  EXPECT_EQ(p().type, 2);
}

TEST_F(Genetron, PanelStepsStayInTheList) {
  size(64, 32);
  begin(3);
  struct step_case {
    void (*fn)(int32_t);
    int32_t entry, from, want;
  } cases[] = {{genetron_pic1_step, 1, 2, 0}, {genetron_pic1_step, 0, 0, 2}, {genetron_pic1_step, 0, -3, 2},
               {genetron_pic2_step, 1, -4, 0}, {genetron_pic2_step, 1, -3, -2}};
  for (const auto& c : cases) {
    genetron_params.pic1 = genetron_params.pic2 = c.from;
    c.fn(c.entry);
    EXPECT_EQ(c.fn == genetron_pic1_step ? genetron_params.pic1 : genetron_params.pic2, c.want);
  }
  genetron_picture_list.count.store(0);
  genetron_params.pic1 = -2;
  genetron_pic1_step(1);  // "next" with an empty list: nothing
  EXPECT_EQ(genetron_params.pic1, -2);
}

TEST_F(Genetron, TickDriftsAndWrapsOnce) {
  size(1920, 1080);
  begin(1);
  load(0, "cross_x,512");
  p().pos_x = 100;
  tick(0, 20);
  EXPECT_FLOAT_EQ(p().pos_x, 110.0f);
  p().pos_x = 1915;
  tick(0, 20);
  EXPECT_FLOAT_EQ(p().pos_x, 5.0f);
  load(0, "cross_y,-512");
  p().pos_y = 3;
  tick(0, 20);
  EXPECT_FLOAT_EQ(p().pos_y, 1073.0f);
}

// The frames of each drawing mode over busy pictures, pinned by hash: the
// rectangles, the tile rows and their blends must keep their bytes, with the
// computed weight rows and with a colour table of other rows.
TEST_F(Genetron, EveryModeKeepsItsBytes) {
  size(320, 180);
  begin(2);
  load(0, "pic1,g0");
  load(0, "pic2,g1");
  load(0, "row_len,200");
  load(0, "row_wid,24");
  struct mode_case {
    int type, keep_bg, clear_bg;
    bool other_rows;
    uint64_t hash;
  } cases[] = {{0, 0, 1, false, 0xc1da7f8590872812ull}, {1, 0, 1, false, 0x7be9f4425da5b70ull},
               {2, 0, 1, false, 0x6c50cbb16e962fcull},  {1, 0, 1, true, 0x44237de1b4c1b59dull},
               {1, 1, 1, false, 0x7be9f4425da5b70ull},  {1, 1, 0, false, 0x3673d066f22ad579ull},
               {0, 0, 0, false, 0x1962a264457f3985ull}};
  for (const mode_case& c : cases) {
    // Row 63 weighs the tiles at the default level; flipped, the table is no
    // longer the computed rows.
    auto flip = [&] {
      if (c.other_rows)
        for (int v = 0; v < 256; ++v) coltab[63 * 256 + v] ^= 1;
    };
    flip();
    load(0, "type," + std::to_string(c.type));
    load(0, "keep_bg," + std::to_string(c.keep_bg));
    load(0, "clear_bg," + std::to_string(c.clear_bg));
    uint64_t h = 1469598103934665603ull;
    for (int f = 0; f < 3; ++f) {
      tick(0, 40);
      render(0);
      h = fnv_pixels(output(), size_t(frame_width) * frame_height, h);
    }
    flip();
    EXPECT_EQ(h, c.hash) << "type " << c.type << " keep " << c.keep_bg << " clear " << c.clear_bg
                         << (c.other_rows ? " other rows" : "");
  }
}

// Each drawing mode at the show's frame size and its default settings, over
// three frames: the small blits then land in every part of a full frame.
TEST_F(Genetron, EveryModeKeepsItsBytesAtFullFrameSize) {
  size(1920, 1080);
  begin(2);
  load(0, "pic1,g0");
  load(0, "pic2,g1");
  const uint64_t want[3] = {2416318092932593246ull, 12319449345477150476ull, 1013905074700705231ull};
  for (int type = 0; type < 3; ++type) {
    load(0, "type," + std::to_string(type));
    uint64_t h = 1469598103934665603ull;
    for (int f = 0; f < 3; ++f) {
      tick(0, 40);
      render(0);
      h = fnv_pixels(output(), size_t(frame_width) * frame_height, h);
    }
    EXPECT_EQ(h, want[type]) << "type " << type;
  }
}

// The kept frame is the frame just drawn, word for word, in the 16-byte
// lanes and the widest this processor has, at sizes whose rows leave words
// before and after the whole lines the fill and the copy take in lanes (the
// drawn 321x181 frame; at the tiny sizes the pictures no longer fit, and
// every word is the fill).
TEST_F(Genetron, KeptFrameIsTheDrawnFrameInEveryLaneForm) {
  size(321, 181);
  begin(2);
  load(0, "pic1,g0");
  load(0, "pic2,g1");
  load(0, "type,1");
  load(0, "col_r,77");
  struct frame_size_case {
    int w, h;
  } sizes[] = {{321, 181}, {1, 1}, {2, 1}, {5, 3}, {37, 9}};
  for (int lanes : {16, 0})
    for (const frame_size_case& c : sizes) {
      size(c.w, c.h);
      cpu_limit_lanes(lanes);
      render(0);
      cpu_limit_lanes(0);
      const uint32_t* keep = slot_keep_frame(0);
      ASSERT_NE(keep, nullptr);
      const size_t n = size_t(frame_width) * frame_height;
      EXPECT_TRUE(std::equal(output(), output() + n, keep)) << c.w << "x" << c.h << " lanes " << lanes;
      if (c.w != 321) {
        EXPECT_EQ(std::count(output(), output() + n, 0x4D0000u), std::ptrdiff_t(n)) << c.w << "x" << c.h << " lanes " << lanes;
      }
    }
}

// A black layout and a black tile picture: no rectangle and no tile, so the
// frame is the fill colour; the tile picture's alpha is never rewritten.
TEST_F(Genetron, BlackLayoutDrawsOnlyTheFill) {
  size(128, 64);
  add32("black", 128, 64, [](int, int) { return 0u; });
  picture* tiles = add32("tiles", 128, 64, [](int, int) { return 0x7F000000u; });
  use(genetron_dispatch);
  ASSERT_TRUE(start("genetron"));
  defaults(0);
  load(0, "pic2,tiles");
  load(0, "col_g,200");
  for (int type = 0; type < 3; ++type) {
    load(0, "type," + std::to_string(type));
    render(0);
    EXPECT_EQ(count_not(0x00C800u), 0u) << type;
  }
  EXPECT_EQ(tiles->pixels[3], 0x7F);
}

// A tile row of one wide layout cell draws tiles one side apart on one row.
TEST_F(Genetron, TileRowStepsOneSideToTheRight) {
  size(64, 32);
  picture* tiles = add32("tiles", 64, 32, [](int, int) { return 0xFFFFFFFFu; });
  genetron_param_block b{};
  b.row_len = 256, b.row_wid = 9, b.cross3_x = 512, b.cross3_y = 0, b.alfa = 255;
  std::vector<uint32_t> frame(64 * 33, 0);
  genetron_tile_row(frame.data(), tiles, 0, 0, 4, &b, coltab_weights_computed());
  // n = 765 x 256 / 768 = 255 tiles of side 765 x 9 / 768 = 8, wrapping on row 4.
  for (int x = 0; x < 64; ++x) EXPECT_NE(frame[4 * 64 + x], 0u) << x;
  for (int x = 0; x < 64; ++x) EXPECT_EQ(frame[3 * 64 + x], 0u) << x;
  EXPECT_EQ(frame[12 * 64 + 5], 0u);
}

}  // namespace
