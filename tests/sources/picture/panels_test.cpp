// The panels the seven sources build: title, every item's place and kind in
// order, the shared header first, and the picture number's range from the
// list's count.
#include <gtest/gtest.h>

#include <tuple>

#include "gui/gui_windows.h"
#include "picture_source_fixture.h"
#include "gui/panel_parts.h"
#include "engine/registry.h"
#include "gui/source_panel.h"

namespace {

using place = std::tuple<int, int, uint32_t>;  // cell x, y, item type

// The name serves twice: start() receives it, and the suite's name generator at the bottom turns
// it into the test's suffix, so names must stay distinct after '-' becomes '_'.
struct panel_case {
  const char* name;
  source_dispatch_fn fn;
  const char* title;
  std::vector<place> items;
};

constexpr uint32_t C = item_custom, S = item_slider, N = item_number, T = item_toggle, P = item_xy_pad,
                   M = item_text_menu, L = item_link, K = item_colour_picker;

// The test compares the whole vector, so an item inserted into a panel has to be inserted here at
// the same position. Each row opens with {0, 0, C}, the shared header.
const panel_case cases[] = {
    {"alfapic", alfapic_dispatch, "BLACK",
     {{0, 0, C},   {40, 0, T},  {1, 0, P},   {10, 0, S},  {1, 11, P},  {10, 11, S}, {30, 0, S},  {31, 0, S},
      {33, 0, S},  {34, 0, S},  {36, 0, S},  {37, 0, S},  {30, 11, S}, {31, 11, S}, {33, 11, S}, {34, 11, S},
      {36, 11, S}, {37, 11, S}, {15, 10, T}, {13, 0, S},  {16, 0, S},  {19, 0, S},  {22, 0, S},  {25, 0, S},
      {15, 21, T}, {13, 11, S}, {16, 11, S}, {19, 11, S}, {22, 11, S}, {25, 11, S}, {1, 21, T},  {40, 11, S}}},
    {"genetron", genetron_dispatch, "genetron",
     {{0, 0, C},   {1, 0, N},   {1, 2, N},   {1, 3, N},   {1, 5, P},   {11, 1, S},  {14, 1, S},  {18, 1, S},
      {21, 1, S},  {25, 1, P},  {35, 1, P},  {35, 10, P}, {10, 12, P}, {15, 12, P}, {10, 17, P}, {15, 17, P},
      {1, 13, S},  {4, 13, S},  {1, 11, T},  {1, 10, T},  {20, 12, M}, {30, 12, N}, {20, 13, M}, {30, 13, N},
      {30, 15, K}}},
    {"lumatron", lumatron_dispatch, "lumatron",
     {{0, 0, C}, {1, 2, N}, {1, 3, N}, {1, 4, S}, {4, 4, S}, {6, 2, N}, {6, 3, N}, {6, 4, S}, {10, 4, S},
      {1, 11, T}, {1, 10, T}, {20, 10, M}, {30, 10, N}, {20, 11, M}, {30, 11, N}, {43, 21, L}}},
    {"mtadist", mtadist_dispatch, "BLACK",
     {{0, 0, C}, {1, 0, S}, {5, 0, S}, {9, 0, S}, {13, 0, S}, {17, 0, S}, {21, 0, S}, {25, 0, S}, {29, 0, S},
      {33, 0, S}, {37, 0, S}, {1, 10, S}, {5, 10, S}, {20, 10, N}}},
    {"zt-schm", scheme_dispatch, "BLACK",
     {{0, 0, C}, {1, 0, S}, {6, 0, S}, {11, 0, S}, {16, 0, S}, {21, 0, S}, {26, 0, S}, {31, 0, S}, {36, 0, S},
      {41, 0, S}, {1, 10, T}, {20, 10, M}, {30, 10, N}, {20, 12, M}}},
    {"noise", noise_dispatch, "NOISE",
     {{0, 0, C}, {1, 0, S}, {6, 0, S}, {11, 0, S}, {16, 0, S}, {21, 0, S}, {26, 0, S}, {31, 0, S}, {36, 0, S},
      {31, 10, S}, {36, 10, S}, {1, 10, T}, {2, 11, T}, {20, 17, T}, {20, 10, N}, {6, 9, M}}},
    {"picblock", picblock_dispatch, "PICBLOCK",
     {{0, 0, C},   {1, 0, S},   {6, 0, S},   {11, 0, S},  {16, 0, S},  {21, 0, S},  {26, 0, S},  {31, 0, S},
      {36, 0, S},  {41, 0, S},  {41, 10, S}, {36, 10, S}, {31, 10, S}, {1, 10, T},  {1, 12, T},  {1, 14, T},
      {1, 16, T},  {1, 18, T},  {1, 20, T},  {20, 20, T}, {20, 10, M}, {20, 11, N}, {43, 21, L}}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// panel_case. Without it a failure would print the struct's raw bytes.
void PrintTo(const panel_case& c, std::ostream* os) { *os << c.name; }

class EveryPanel : public PictureSourceTest, public ::testing::WithParamInterface<panel_case> {};

TEST_P(EveryPanel, BuildsItsItemsInOrder) {
  size(64, 48);
  // Pictures q0 to q4 take the indexes 0 to 4, which is where the maximum of 4 expected below
  // comes from.
  for (int i = 0; i < 5; ++i) add_pattern("q" + std::to_string(i), i);
  use(GetParam().fn);
  ASSERT_TRUE(start(GetParam().name));
  defaults(0);
  for (int round = 0; round < 2; ++round) {  // built twice: the second replaces the first
    const source_ctx ctx = command(0, cmd_panel);
    // Stops the test before the lines below read through a null panel.
    ASSERT_NE(ctx.panel, nullptr);
    EXPECT_STREQ(ctx.panel->title, GetParam().title);
    std::vector<place> got;
    for (gui_item* it = ctx.panel->first; it; it = it->next) got.emplace_back(it->x, it->y, it->type);
    EXPECT_EQ(got, GetParam().items);
    // The cast relies on the first item being a custom one, as each row of the table demands.
    const auto* header = static_cast<const widget_custom*>(ctx.panel->first->data);
    EXPECT_EQ(header->update, source_panel_frame_draw);
    EXPECT_EQ(header->draw, source_panel_cells_clear);
    // Every picture number reaches from -4 to the last of the five pictures.
    int numbers = 0;
    for (gui_item* it = ctx.panel->first; it; it = it->next) {
      if (it->type != item_number) continue;
      const auto* n = static_cast<const widget_number*>(it->data);
      // A minimum of -4 is what marks a number item as a picture number. Other number items are
      // passed over, so a picture number with a different minimum is not checked against the
      // count.
      if (n->min != -4) continue;
      EXPECT_EQ(n->max, 4);
      ++numbers;
    }
    if (std::string(GetParam().name) != "alfapic") {  // alfapic has none
      // Keeps the loop above from passing on a panel where no picture number was met at all.
      EXPECT_GE(numbers, 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(PictureSources, EveryPanel, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<panel_case>& i) {
                           // GoogleTest accepts just letters, digits and underscores in a
                           // parameter name, so "zt-schm" becomes "zt_schm".
                           std::string n = i.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

TEST(PanelPad, BackdropDrawsAGreyCross) {
  widget_xy_pad pad{};
  // An odd side gives one exact middle: 32 pixels, the middle at index 32, then 32 more.
  pad.w = pad.h = 65;
  picture_alloc8(&pad.face, 65, 65);
  memset(pad.face.pixels, 64, 65 * 65);
  alfapic_pad_backdrop(&pad);
  for (int i = 0; i < 65; ++i) {
    EXPECT_EQ(pad.face.pixels[i * 65 + 32], 128);
    EXPECT_EQ(pad.face.pixels[32 * 65 + i], 128);
  }
  // The corner and the diagonal neighbour of the centre keep the 64 they were filled with, so the
  // backdrop leaves the rest of the face alone and the lines do not spread up and left.
  EXPECT_EQ(pad.face.pixels[0], 64);
  EXPECT_EQ(pad.face.pixels[31 * 65 + 31], 64);
  picture_free(&pad.face);
}

}  // namespace

namespace {

TEST(PictureSourceRows, EachSourceReachesItsRow) {
  sources_register_modules();
  const struct {
    const char* row;
    source_dispatch_fn fn;
  } rows[] = {{"alfapic", alfapic_dispatch},   {"genetron", genetron_dispatch}, {"lumatron", lumatron_dispatch},
              {"mtadist", mtadist_dispatch},   {"zt-schm", scheme_dispatch},    {"noise", noise_dispatch},
              {"picblock", picblock_dispatch}};
  for (const auto& r : rows) {
    const int i = source_row_find(r.row);
    // A negative index means the name has no row. The assertion ends the test before that index
    // reaches sources_table.
    ASSERT_GE(i, 0) << r.row;
    EXPECT_EQ(sources_table[i].dispatch, r.fn) << r.row;
  }
  // The table is global, so the dispatch pointers are cleared to keep this registration from
  // reaching tests that run later in the same process.
  for (auto& row : sources_table) row.dispatch = nullptr;
}

}  // namespace
