// The mapping page: perspective projection of its triangles, the picture list
// it takes from the image cache, and the edit record with add.
#include "tools/mapping/mapping.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/frames.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/image_cache.h"
#include "sources/source_harness.h"

namespace {

// Runs the mapping page on a 64 by 48 frame and checks its corners, its picture list and its edit
// record. Tests that need pictures put them in the global image cache before start(), because the
// page's list is already built when start() returns. render() then projects the corners of the
// slot's triangles, while the menu, the panel and the tick work on the shared mapping_block.
// Teardown empties the cache, so each test begins with no pictures.
class MappingTest : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    img_cache.count = 0;
    picture_alloc32(&white_, 8, 8);
    memset(white_.pixels, 0xFF, 8 * 8 * 4);
    picture_alloc8(&grey_, 8, 8);
    use(mapping_dispatch);
    frame_size(64, 48);
  }
  void TearDown() override {
    // The entries are freed but not the pictures they point to: one picture may be cached hundreds
    // of times, and white_ and grey_ are freed once below.
    for (int i = 0; i < img_cache.count; ++i) {
      picture_free(&img_cache.entries[i]->thumb);
      free(img_cache.entries[i]->name);
      free(img_cache.entries[i]->owner);
      free(img_cache.entries[i]);
    }
    img_cache.count = 0;
    picture_free(&white_);
    picture_free(&grey_);
    SourceHarness::TearDown();
  }
  // The running count gives each entry its own name: p0, p1 and so on.
  void cache(picture* pic) { ASSERT_EQ(img_cache_add(pic, ("p" + std::to_string(img_cache.count)).c_str(), "t"), 1); }
  mapping_params& p() { return block<mapping_params>(0); }
  // Both end rows are included, and the top byte of a pixel is ignored.
  size_t lit_in_rows(int y0, int y1) const {
    size_t n = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = 0; x < frame_width; ++x) n += (output()[y * frame_width + x] & 0xFFFFFF) != 0;
    return n;
  }

  picture white_{}, grey_{};
};

TEST_F(MappingTest, DefaultsFillTheLowerHalfWithTheGivenCorners) {
  cache(&white_);
  ASSERT_TRUE(start());
  defaults(0);
  EXPECT_EQ(p().count, 1);
  EXPECT_EQ(p().selected, 1);
  render(0);
  const map_triangle& t = p().triangles[1];
  // A corner lands at x * 256 / z from the frame's middle (32, 24), so x = -50 at depth 1 gives 32
  // - 12800.
  EXPECT_EQ(t.a.sx, 32 - 12800);
  EXPECT_EQ(t.a.sy, 24);
  EXPECT_EQ(t.b.sx, 32 + 12800);
  EXPECT_EQ(t.b.sy, 24);
  EXPECT_EQ(t.c.sx, 32);
  EXPECT_EQ(t.c.sy, 24 + 12800);
  EXPECT_EQ(t.c.tz, 1.0f);
  EXPECT_EQ(lit_in_rows(0, 23), 0u);
  // Rows 25 to 47 are 23 full rows of 64 pixels. Row 24, where the edge runs, is in neither count.
  EXPECT_EQ(lit_in_rows(25, 47), static_cast<size_t>(64 * 23));
  EXPECT_TRUE(guard_intact());
}

TEST_F(MappingTest, ZeroDepthAndFarProjectionsStayInRange) {
  ASSERT_TRUE(start());
  defaults(0);
  map_triangle& t = p().triangles[1];
  t.a.x = 1;
  t.a.z = 0;          // projected as if 0.0001, depth kept 0
  t.b.x = 1000;
  t.b.z = 1e-30f;     // far beyond any integer: held at 2^24
  t.c.x = 1000;
  t.c.z = -1e-30f;
  t.c.y = std::numeric_limits<float>::quiet_NaN();
  render(0);
  // This comes to about 2560032, still below the limit of 2^24, so the value is not clamped.
  EXPECT_EQ(t.a.sx, static_cast<int32_t>(1.0f * 256.0f / 0.0001f + 32.0f));
  EXPECT_EQ(t.a.tz, 0.0f);
  EXPECT_EQ(t.b.sx, 1 << 24);
  EXPECT_EQ(t.c.sx, -(1 << 24));
  // Not a number gives 0, not the middle row 24.
  EXPECT_EQ(t.c.sy, 0);
  EXPECT_EQ(count_not(0), 0u);  // no picture listed: nothing drawn over the black
}

TEST_F(MappingTest, PictureListSkipsEightBitPicturesAndIndex256On) {
  cache(&grey_);
  cache(&white_);
  while (img_cache.count < 256) cache(&grey_);
  cache(&white_);  // index 256
  ASSERT_TRUE(start());
  EXPECT_EQ(mapping_picture_count, 1);
  // Only the white picture at cache index 1 qualifies, and it takes list place 0: list places are
  // not cache indices.
  EXPECT_EQ(mapping_pictures[0], &white_);
}

TEST_F(MappingTest, TrianglesWithoutAListedPictureAreNotDrawn) {
  cache(&white_);
  ASSERT_TRUE(start());
  defaults(0);
  // One picture is listed, so 0 is the only valid number. These are one past the end, far past it
  // and negative.
  for (int32_t index : {1, 300, -1}) {
    p().triangles[1].picture = index;
    render(0);
    EXPECT_EQ(count_not(0), 0u) << index;
  }
}

TEST_F(MappingTest, EditRecordAddAndActive) {
  ASSERT_TRUE(start());
  command(0, cmd_defaults);
  mapping_params& m = mapping_block;
  // Triangle 0 is the edit record. Add copies it to the new last place, so real triangles run from
  // 1 to 32.
  m.triangles[0].a.x = 7;
  m.count = 31;
  mapping_menu(0);
  EXPECT_EQ(m.count, 32);
  EXPECT_EQ(m.selected, 32);
  EXPECT_EQ(m.triangles[32].a.x, 7);
  mapping_menu(0);  // full
  mapping_menu(1);  // del and cpy do nothing
  mapping_menu(2);
  EXPECT_EQ(m.count, 32);
  EXPECT_EQ(m.selected, 32);
  // Selecting a triangle loads it into the record, so the 7 gives way to triangle 2's default of
  // -50.
  mapping_active_set(2);
  EXPECT_EQ(mapping_active_get(), 2);
  EXPECT_EQ(m.triangles[0].a.x, -50);
  // Every tick copies the edit record over the triangle being edited.
  m.triangles[0].b.y = 9;
  // The context is all zero, so the tick has to work from mapping_block alone.
  source_ctx bare{};
  mapping_dispatch(cmd_tick, &bare);
  EXPECT_EQ(m.triangles[2].b.y, 9);
  uint8_t force = 0;
  EXPECT_STREQ(mapping_count_text(0, &force), "032#02#~169~count");
}

TEST_F(MappingTest, PanelLimitsThePictureNumberToTheList) {
  cache(&white_);
  cache(&white_);
  ASSERT_TRUE(start());
  defaults(0);
  source_ctx ctx = command(0, cmd_panel);
  ASSERT_NE(ctx.panel, nullptr);
  EXPECT_STREQ(ctx.panel->title, "MAPPING");
  int floats = 0;
  const widget_number* pic = nullptr;
  for (gui_item* item = ctx.panel->first; item; item = item->next) {
    floats += item->type == item_float;
    if (item->type == item_number) pic = static_cast<widget_number*>(item->data);
  }
  EXPECT_EQ(floats, 15);
  ASSERT_NE(pic, nullptr);
  // Two listed pictures are numbered 0 and 1.
  EXPECT_EQ(pic->max, 1);
  EXPECT_EQ(pic->value, &mapping_block.triangles[0].picture);
  command(0, cmd_panel);
}

}  // namespace
