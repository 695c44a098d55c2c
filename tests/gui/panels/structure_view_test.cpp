// The structure view: node positions of the four graphs, the highlighted
// nodes, the detail texts and drawing on a small surface.
#include <gtest/gtest.h>

#include <cstring>

#include "core/source_host.h"
#include "gui/panels/structure_view.h"
#include "core/mixer_state.h"
#include "panels_test_support.h"

namespace {

// Redraws the structure graph under different options and control targets, then reads the node
// tables, the surface pixels or the detail texts. The fixture saves the control target and the two
// master options before it builds the view and restores them after each test, since they are
// globals. Node positions are read only after structure_graph_draw has run for the options in
// force.
class StructureViewTest : public PanelSurfaceTest {
 protected:
  int32_t saved_target_ = 0;
  uint8_t saved_fx_ = 0, saved_last_ = 0;
  void SetUp() override {
    PanelSurfaceTest::SetUp();
    saved_target_ = control_target;
    saved_fx_ = engine_settings.master_with_fx;
    saved_last_ = engine_settings.master_last;
    structure_open();
  }
  void TearDown() override {
    control_target = saved_target_;
    engine_settings.master_with_fx = saved_fx_;
    engine_settings.master_last = saved_last_;
    PanelSurfaceTest::TearDown();
  }
  // Walks the table up to the row whose node is -1. An unknown number records a failure and
  // returns the first row, so the caller still holds a valid reference.
  const structure_node& node(int table, int n) {
    for (const structure_node* r = structure_graphs[table]; r->node != -1; r++)
      if (r->node == n) return *r;
    ADD_FAILURE() << "no node " << n;
    return structure_graphs[table][0];
  }
  // Clears the surface between the guard areas before drawing, so two results differ only by what
  // each draw put there. The copy stays valid when the next draw overwrites the surface.
  std::vector<uint32_t> drawn() {
    std::fill(mem.begin() + GUARD, mem.end() - GUARD, 0u);
    structure_graph_draw();
    return std::vector<uint32_t>(mem.begin() + GUARD, mem.end() - GUARD);
  }
};

TEST_F(StructureViewTest, TableAPlacesTheNodesAsListed) {
  engine_settings.master_with_fx = 1;
  engine_settings.master_last = 0;
  control_target = -1;
  // Fixed mode names and empty slots keep earlier state out of the golden picture.
  for (int f = 0; f < 3; f++) mixer_text_copy(mixer_state.fader_mode[f].mode_name, "cross");
  int32_t sources[4];
  for (int s = 0; s < 4; s++) {
    sources[s] = source_slots[s].source;
    source_slots[s].source = -1;
  }
  ASSERT_EQ(structure_table_index(), 0);
  structure_graph_draw();
  const struct {
    // Columns stand 68 pixels apart from x 48, so node 12 in column 6 is at 48 + 6 * 68 = 456.
    // Nodes 0 to 3 climb the first column in steps of 48, from y 304 to 160.
    int node, x, y;
  } want[] = {{3, 48, 160},  {2, 48, 208},  {1, 48, 256},   {0, 48, 304},   {7, 116, 160},  {4, 116, 304},
              {8, 184, 280}, {9, 252, 244}, {10, 320, 202}, {11, 388, 202}, {12, 456, 202}};
  for (const auto& w : want) {
    EXPECT_EQ(node(0, w.node).x, w.x) << w.node;
    EXPECT_EQ(node(0, w.node).y, w.y) << w.node;
  }
  expect_golden("structure_table_a", 640, 480, mem.data() + GUARD, width);
  for (int s = 0; s < 4; s++) source_slots[s].source = sources[s];
}

TEST_F(StructureViewTest, OptionsChooseTheTableAndWithoutMasterFxTheOutputMovesToColumnSeven) {
  const struct {
    uint8_t fx, last;
    // With master_with_fx set, master_last picks table 0 or 1; without it the order turns round, 1
    // giving table 2 and 0 giving table 3. Column 7 is 48 + 7 * 68 = 524.
    int table, output_x;
  } cases[] = {{1, 0, 0, 456}, {1, 1, 1, 456}, {0, 1, 2, 524}, {0, 0, 3, 524}};
  for (const auto& c : cases) {
    engine_settings.master_with_fx = c.fx;
    engine_settings.master_last = c.last;
    EXPECT_EQ(structure_table_index(), c.table);
    structure_graph_draw();
    EXPECT_EQ(node(c.table, 12).x, c.output_x) << c.table;
  }
}

TEST_F(StructureViewTest, OnlySlotAndFaderTargetsHighlightNodes) {
  engine_settings.master_with_fx = 1;
  engine_settings.master_last = 0;
  control_target = -1;
  const std::vector<uint32_t> plain = drawn();
  for (int target : {4, 8}) {
    // Targets 4 and 8 must give the same pixels as -1, the picture without a highlight.
    control_target = target;
    EXPECT_TRUE(drawn() == plain) << target;
  }
  control_target = 0;  // Source 1 and PFX 1: the dotted frame around Source 1 at (45, 301)
  const std::vector<uint32_t> lit = drawn();
  EXPECT_FALSE(lit == plain);
  // The frame's corner lies three pixels left of and above the node at (48, 304). The mask drops
  // the top byte, leaving only the colour.
  EXPECT_EQ(lit[301 * width + 45] & 0xFFFFFF, 0xFF0000u);
  control_target = 6;  // Mix 2 with the final stage
  const std::vector<uint32_t> mix = drawn();
  // Node 9 stands at (252, 244), so the same offset of three gives the pixel (249, 241).
  EXPECT_EQ(mix[(244 - 3) * width + 252 - 3] & 0xFFFFFF, 0xB0B0B0u);
}

TEST_F(StructureViewTest, DetailTextsNameTheSlotsSources) {
  const int32_t saved = source_slots[0].source, saved1 = source_slots[1].source;
  int row = -1;
  // Takes the first row with a name that isn't empty, as the expected text is built from it.
  for (int i = 0; i < SOURCE_ROW_COUNT; i++)
    if (sources_table[i].short_name && sources_table[i].short_name[0]) {
      row = i;
      break;
    }
  // Stops here if no row was found, since -1 would index before the start of the table below.
  ASSERT_GE(row, 0);
  source_slots[0].source = -1;
  source_slots[1].source = row;
  char text[256];
  structure_node_detail(0, text, sizeof text);
  EXPECT_STREQ(text, "\n<none>");
  structure_node_detail(1, text, sizeof text);
  std::string upper = std::string("\n") + sources_table[row].short_name;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(std::string(text), upper);
  // Node 11 has no detail text; its wording comes from the label alone.
  structure_node_detail(11, text, sizeof text);
  EXPECT_STREQ(text, "");
  structure_node_label(11, text, sizeof text);
  EXPECT_STREQ(text, "Final Color\nCorrection\n+ Blur\n+Time Dst");
  source_slots[0].source = saved;
  source_slots[1].source = saved1;
}

TEST_F(StructureViewTest, ASmallSurfaceIsNeverWrittenOutOfBounds) {
  // Nodes at x 456 or y 304 fall outside 300 by 200, so the drawing has to clip.
  open_surface(300, 200, false);
  structure_open();
  // The four option pairs select all four tables in turn.
  for (uint8_t fx : {0, 1})
    for (uint8_t last : {0, 1}) {
      engine_settings.master_with_fx = fx;
      engine_settings.master_last = last;
      control_target = 5;
      structure_graph_draw();
    }
  EXPECT_TRUE(guards_intact());
  // Some pixels must be set, or a draw that did nothing would pass the guard check too.
  EXPECT_GT(count_set(), 0);
}

}  // namespace
