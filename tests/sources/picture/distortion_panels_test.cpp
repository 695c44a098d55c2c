// The panels of the distortion and feedback sources: each is built in full
// (title and item count as the source lays it out) and can be built again.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "distortion_fixture.h"

namespace {

// Asks eight picture sources for their control panels and checks title, item counts and the type
// of the first item. Each source is selected with use() before slot 0 gets the panel command. The
// second test drives the shifter's text menu and reads the effect from shifter_static, which the
// menu changes directly.
class DistortionPanels : public DistortionTest {};

// The default item_type_count works as a wildcard that counts the whole list; another value counts
// only items of that type.
int items_of(const gui_window* w, uint32_t type = item_type_count) {
  int n = 0;
  for (const gui_item* item = w->first; item; item = item->next) n += type == item_type_count || item->type == type;
  return n;
}

TEST_F(DistortionPanels, EveryPanelIsBuiltInFullAndAgain) {
  struct panel_case {
    source_dispatch_fn fn;
    const char* title;
    int items, sliders;
  };
  const panel_case cases[] = {{rotozoom_dispatch, "BLACK", 22, 17},  {picplasma_dispatch, "PICPLASMA", 11, 8},
                              {picslicer_dispatch, "BLACK", 30, 22}, {picwave_dispatch, "PICWAVE", 22, 14},
                              {picliner_dispatch, "BLACK", 23, 16},  {picmaze_dispatch, "PICMAZE", 30, 19},
                              {shifter_dispatch, "SHIFTER", 16, 2},  {twister_dispatch, "BLACK", 2, 1}};
  for (const panel_case& c : cases) {
    use(c.fn);
    // The second build exposes a panel that appends to its old items: 22 would become 44.
    for (int build = 0; build < 2; ++build) {
      source_ctx ctx = command(0, cmd_panel);
      ASSERT_NE(ctx.panel, nullptr) << c.title;
      EXPECT_STREQ(ctx.panel->title, c.title);
      EXPECT_EQ(items_of(ctx.panel), c.items) << c.title;
      EXPECT_EQ(items_of(ctx.panel, item_slider), c.sliders) << c.title;
      EXPECT_EQ(ctx.panel->first->type, item_custom) << c.title;
      EXPECT_EQ(ctx.param_block != nullptr, true);
    }
  }
  ASSERT_NE(shifter_preview.pixels, nullptr);
  EXPECT_EQ(shifter_preview.width, 80);
  EXPECT_EQ(shifter_preview.height, 60);
}

TEST_F(DistortionPanels, ShifterZeroingMenu) {
  use(shifter_dispatch);
  source_ctx ctx = command(0, cmd_panel);
  widget_text_menu* zero = nullptr;
  for (gui_item* item = ctx.panel->first; item; item = item->next)
    if (item->type == item_text_menu) zero = static_cast<widget_text_menu*>(item->data);
  ASSERT_NE(zero, nullptr);
  // Both shifts return to 5 before each choice, so every entry is judged alone: entry 1 clears
  // only shift_x, entry 2 only shift_y.
  for (auto [entry, x, y] : {std::tuple{0, 0, 0}, std::tuple{1, 0, 5}, std::tuple{2, 5, 0}}) {
    shifter_static.shift_x = 5;
    shifter_static.shift_y = 5;
    zero->choose(entry);
    EXPECT_EQ(shifter_static.shift_x, x) << entry;
    EXPECT_EQ(shifter_static.shift_y, y) << entry;
  }
}

}  // namespace
