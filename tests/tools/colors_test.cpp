// The colors tool: its panel works on the same shared colours and dot styles
// that the model viewer's lines write, and no other command touches them.
#include "tools/colors/colors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "sources/3d/model3d_fixture.h"
#include "gui/shared_colours.h"

namespace {

class ColorsTool : public Model3dTest {
 protected:
  gui_window* panel() {
    source_ctx ctx{};
    ctx.slot = 4;
    colors_dispatch(cmd_panel, &ctx);
    EXPECT_EQ(ctx.param_size, 1);
    return ctx.panel;
  }
  // The number item whose label ends in `label`.
  static widget_number* number(gui_window* w, const std::string& label) {
    for (gui_item* item = w->first; item; item = item->next) {
      if (item->type != item_number) continue;
      auto* n = static_cast<widget_number*>(item->data);
      const std::string l = n->label;
      if (l.size() >= label.size() && l.compare(l.size() - label.size(), label.size(), label) == 0) return n;
    }
    return nullptr;
  }
};

TEST_F(ColorsTool, AModelViewerLineChangesTheShownDotValue) {
  ASSERT_TRUE(start());
  defaults(1);
  gui_window* w = panel();
  ASSERT_NE(w, nullptr);
  EXPECT_STREQ(w->title, "ZT-COLORS");
  widget_number* size2 = number(w, "dot2 size");
  widget_number* colour3 = number(w, "dot3 col");
  ASSERT_NE(size2, nullptr);
  ASSERT_NE(colour3, nullptr);
  EXPECT_EQ(*size2->value, 8);
  load(1, "dot2_size,17");
  load(1, "dot3_col,5");
  EXPECT_EQ(*size2->value, 17);
  EXPECT_EQ(*colour3->value, 5);
  EXPECT_EQ(size2->max, 39);
  // Five colour pickers over the five shared colours, in order.
  int pickers = 0;
  for (gui_item* item = w->first; item; item = item->next)
    if (item->type == item_colour_picker) {
      auto* p = static_cast<widget_colour_picker*>(item->data);
      EXPECT_EQ(p->r, &shared_colours[pickers].r);
      EXPECT_EQ(item->x, 1 + 6 * pickers);
      ++pickers;
    }
  EXPECT_EQ(pickers, 5);
  panel();  // a second build releases the first
}

TEST_F(ColorsTool, CommandsOtherThanThePanelChangeNothing) {
  shared_colours[2] = {1, 2, 3};
  dot_styles[1].zsub = 99;
  shared_colour colours[SHARED_COLOUR_COUNT];
  dot_style dots[DOT_STYLE_COUNT];
  memcpy(colours, shared_colours, sizeof colours);
  memcpy(dots, dot_styles, sizeof dots);
  uint8_t buffer[8] = {};
  for (uint8_t cmd = cmd_startup; cmd <= cmd_refresh; ++cmd) {
    if (cmd == cmd_panel) continue;
    source_ctx ctx{};
    ctx.slot = 4;
    ctx.slot_buffer = buffer;
    ctx.input = &input[4];
    colors_dispatch(cmd, &ctx);
    EXPECT_EQ(ctx.param_size, 1) << int(cmd);
    EXPECT_EQ(memcmp(colours, shared_colours, sizeof colours), 0) << int(cmd);
    EXPECT_EQ(memcmp(dots, dot_styles, sizeof dots), 0) << int(cmd);
  }
}

}  // namespace
