// The post-effect windows, effect sets, pipeline and combo panels driven
// through gui_mouse_dispatch on chains of their own, and golden pictures of
// each sub-window.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "control/combos.h"
#include "core/frames.h"
#include "gui/gui_draw.h"
#include "draw/gui_fonts.h"
#include "gui/panels/pfx_sets.h"
#include "gui/panels/pfx_windows.h"
#include "gui/panels/slot_select.h"
#include "posteffects/autochange.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"
#include "performer_test_support.h"
#include "support/temp_folder.h"

namespace {

// Gives each test four parameter chains of its own. As the tests use them, slot_posteffect_save
// copies a chain into pfx_edit_block, which the panels edit, and slot_posteffect_restore writes
// the edit block back to the chain. A test that changes one side directly has to call the matching
// function before it drives the panels.
class PfxWindowsTest : public PerformerTest {
 protected:
  pfx_params chains_[4];
  uint8_t* saved_chains_[4] = {};
  void* saved_static_ = nullptr;
  int32_t saved_size_ = 0;
  void SetUp() override {
    PerformerTest::SetUp();
    use_frame(1920, 1080);
    for (int i = 0; i < 4; i++) {
      // The global pointers are kept before they are redirected, because TearDown has to put back
      // exactly what was there.
      saved_chains_[i] = pfx_chains[i];
      pfx_reset(&chains_[i]);
      pfx_chains[i] = reinterpret_cast<uint8_t*>(&chains_[i]);
    }
    saved_static_ = pfx_static;
    saved_size_ = pfx_static_size;
    pfx_static = &pfx_edit_block;
    pfx_static_size = sizeof(pfx_params);
    slot_lock = 0;
    gui_chain = 0;
    combos_clear();
    for (auto& a : autochange_states) a = autochange_state{};
    pfx_windows_open();
    // Loads the freshly reset chain 0 into the edit block, so values left there by an earlier test
    // do not reach the panels or the chain.
    slot_posteffect_save(0);
    settle();
  }
  void TearDown() override {
    combos_clear();
    // chains_ dies with the fixture, so the globals must stop pointing into it here, before the
    // base class tears down the rest.
    for (int i = 0; i < 4; i++) pfx_chains[i] = saved_chains_[i];
    pfx_static = saved_static_;
    pfx_static_size = saved_size_;
    PerformerTest::TearDown();
  }
  // GUI pixel of a cell (x, y) of the shown sub-window (holder at (0, 1) of
  // the window at (81, 5)).
  static int sx(int cx) { return 8 * (81 + cx) + 2; }
  static int sy(int cy) { return 8 * (5 + 1 + cy) + 2; }
};

TEST_F(PfxWindowsTest, AltKeysPickTabsOfTheShownWindow) {
  key(0x58, true);  // Alt+F12
  EXPECT_EQ(pfx_selected_tab[0], 4);
  EXPECT_EQ(pfx_holders[0].window, &pfx_sub_windows[PFX_COMBO]);
  key(0x43, false);  // F9 without Alt
  EXPECT_EQ(pfx_selected_tab[0], 4);
  key(0x43, true);  // Alt+F9
  EXPECT_EQ(pfx_selected_tab[0], 0);
  EXPECT_EQ(pfx_holders[0].window, &pfx_sub_windows[PFX_SET1]);
  // The empty holder acts as a marker: choosing a tab again would fill it, so a pointer that is
  // still null shows the key press was ignored.
  pfx_holders[0].window = nullptr;
  key(0x43, true);  // already SET 1: nothing
  EXPECT_EQ(pfx_holders[0].window, nullptr);
  pfx_holders[0].window = &pfx_sub_windows[PFX_SET1];
  // A click on the PIPELINE tab (x 132..191 of the strip, at column 16 + 4 pixels).
  click(8 * (81 + 16) + 4 + 140, 8 * 5 + 3);
  EXPECT_EQ(pfx_selected_tab[0], 3);
  EXPECT_EQ(pfx_holders[0].window, &pfx_sub_windows[PFX_PIPELINE]);
}

TEST_F(PfxWindowsTest, SelectingChainTwoShowsItsWindowWithItsOwnTab) {
  pfx_selected_tab[2] = 3;
  pfx_holders[2].window = &pfx_sub_windows[PFX_PIPELINE];
  // The change exists only in the edit block at this point. Selecting another chain has to write
  // it to chain 0 first, or the edit would be lost.
  pfx_edit_block.nega = 1;
  pfx_window_select(2);
  EXPECT_EQ(chains_[0].nega, 1);
  EXPECT_EQ(ink_palette[14], 0xd8d8ffu);
  EXPECT_TRUE(pfx_windows[2].shown);
  for (int w : {0, 1, 3}) EXPECT_FALSE(pfx_windows[w].shown) << w;
  EXPECT_EQ(pfx_holders[2].window, &pfx_sub_windows[PFX_PIPELINE]);
}

// The chain choices no layout places: Alt+F5..F8 through the hotspot's
// callback, and the four picture tabs' callback with the tab index.
TEST_F(PfxWindowsTest, UnplacedChainChoicesSelectChains) {
  EXPECT_EQ(pfx_select_key_item.handler, &pfx_window_select_key);
  EXPECT_EQ(pfx_select_tabs.count, 4);
  EXPECT_EQ(pfx_select_tabs.changed, &pfx_window_select);
  EXPECT_EQ(pfx_select_tabs.tabs[3].x0, 288);
  EXPECT_EQ(pfx_select_tabs.tabs[3].x1, 317);
  // Calls the handler directly, since no window places its hotspot, and sets the event kind back
  // to pointer so that later input is not taken for a key.
  auto press = [](uint8_t scan, bool alt) {
    gui_state.event_kind = GUI_EVENT_KEY;
    gui_state.scan_code = scan;
    gui_state.key_alt = alt ? 1 : 0;
    pfx_window_select_key();
    gui_state.key_alt = 0;
    gui_state.event_kind = GUI_EVENT_POINTER;
  };
  // The rows run in order and each starts from the chain the row before left. With Alt the chain
  // is the scan code minus 0x3F, so 0x41 gives 2; 0x3E and 0x43 lie just outside the range and
  // leave chain 3 selected.
  struct {
    uint8_t scan;
    bool alt;
    int32_t chain;
  } cases[] = {{0x41, true, 2}, {0x41, false, 2}, {0x42, true, 3}, {0x3E, true, 3}, {0x43, true, 3}, {0x3F, true, 0}};
  for (const auto& c : cases) {
    press(c.scan, c.alt);
    EXPECT_EQ(gui_chain, c.chain) << int(c.scan) << " alt " << c.alt;
    EXPECT_TRUE(pfx_windows[gui_chain].shown);
  }
  pfx_select_tabs.changed(1);
  EXPECT_EQ(gui_chain, 1);
  EXPECT_TRUE(pfx_windows[1].shown);
  EXPECT_FALSE(pfx_windows[0].shown);
}

TEST_F(PfxWindowsTest, ResetOnChainOneTouchesChainOneOnly) {
  pfx_window_select(1);
  chains_[1].nega = chains_[0].nega = 1;
  chains_[1].gray = 1;
  // The values above were written straight into the chain, so they are loaded into the edit block
  // before the button is pressed.
  slot_posteffect_save(1);
  click(sx(41), sy(52));  // RST
  pfx_params defaults;
  pfx_reset(&defaults);
  EXPECT_EQ(chains_[1].nega, defaults.nega);
  EXPECT_EQ(chains_[1].gray, defaults.gray);
  EXPECT_EQ(chains_[0].nega, 1);
}

TEST_F(PfxWindowsTest, ToggleAndBlurChoiceEditTheShownChain) {
  click(sx(33), sy(3));  // NEGA
  EXPECT_EQ(chains_[0].nega, 1);
  click(sx(38 + 3), sy(13 + 2));  // BLUR "124"
  EXPECT_EQ(chains_[0].blur_size, 6);
}

TEST_F(PfxWindowsTest, Zoom2xViewFollowsThePressUnlessTheMouseDrivesIt) {
  pfx_edit_block.zoom2x_mouse = 0;
  slot_posteffect_restore(0);
  // Taking 2 off undoes the inset of sx and sy, so the press lands on pixel (31, 23) of the view,
  // which stands for the last frame pixel, (1919, 1079).
  click(sx(1) - 2 + 31, sy(13) - 2 + 23);
  EXPECT_EQ(chains_[0].zoom2x_pos_x, 1919);
  EXPECT_EQ(chains_[0].zoom2x_pos_y, 1079);
  // With the mouse in control a press on the view must not write the position, so the 5 set next
  // has to survive the click.
  chains_[0].zoom2x_mouse = 1;
  chains_[0].zoom2x_pos_x = 5;
  click(sx(1), sy(13));
  EXPECT_EQ(chains_[0].zoom2x_pos_x, 5);
  // A position outside the frame is drawn clamped (no write outside the view).
  pfx_edit_block.zoom2x_pos_x = 1 << 30;
  pfx_edit_block.zoom2x_pos_y = -50;
  windows_update_all();
  // The x far to the right and the negative y are held to the top right corner, so the mark is
  // looked for in row 0, two pixels in from column 31.
  EXPECT_EQ(pfx_zoom_view.pixels[0 * 32 + 31 - 2], 255);
}

TEST_F(PfxWindowsTest, ThumbnailWheelsWrapAndDoNothingWithoutItems) {
  const int32_t saved = pfx_offset_map_count;
  // Steps wrap modulo the count: from 2, 13 steps over 5 maps reach 15, which is 0 again, and one
  // step back from 0 gives 4. A count of 0 has no modulus and must leave the index alone.
  const struct {
    int32_t count, from, steps, want;
  } cases[] = {{5, 0, -1, 4}, {5, 4, 1, 0}, {0, 0, 1, 0}, {0, 0, -3, 0}, {5, 2, 13, 0}};
  for (const auto& c : cases) {
    pfx_offset_map_count = c.count;
    chains_[0].offset_map = c.from;
    wheel(sx(5) + 4, sy(41) + 4, c.steps);
    EXPECT_EQ(chains_[0].offset_map, c.want) << c.count << " maps from " << c.from;
  }
  // An index outside the list shows an empty thumbnail.
  pfx_offset_map_count = 0;
  pfx_edit_block.offset_map = 7;
  // Nothing is compared afterwards; this part passes when drawing gets through with index 7 and an
  // empty list.
  windows_update_all();
  pfx_offset_map_count = saved;
}

TEST_F(PfxWindowsTest, LimitsFollowFrameAndResources) {
  const int32_t fonts = pfx_font_count, maps = pfx_offset_map_count;
  pfx_offset_map_count = 0;
  pfx_font_count = 12;
  pfx_panel_limits_update();
  // An empty list gives a maximum of 0, not -1, while the font item takes the count itself and the
  // zoom position ends at the frame width minus one.
  EXPECT_EQ(pfx_offset_map_item->max, 0);
  EXPECT_EQ(pfx_font_item->count, 12);
  EXPECT_EQ(pfx_zoom2x_x_item->max, 1919);
  pfx_font_count = fonts;
  pfx_offset_map_count = maps;
}

TEST(PfxSetCallbacks, BlockSwapFit) {
  const int32_t w = frame_width, h = frame_height;
  frame_width = 1920;
  frame_height = 1080;
  // Type 0 goes down to a size that divides both frame sides (100 to 60), type 1 looks at the
  // width (17 to 16, as 1920 / 16 = 120) and type 2 at the height (100 to 90, as 1080 / 90 = 12).
  // Type 7 changes nothing. Size 16 stays at type 0 although it does not divide 1080.
  const struct {
    int32_t size;
    uint8_t type;
    int32_t want;
  } cases[] = {{100, 0, 60}, {17, 1, 16}, {60, 0, 60}, {16, 0, 16}, {100, 2, 90}, {100, 7, 100}, {20, 0, 20}};
  for (const auto& c : cases) {
    pfx_edit_block.block_swap_size = c.size;
    pfx_edit_block.block_swap_type = c.type;
    block_swap_fit();
    EXPECT_EQ(pfx_edit_block.block_swap_size, c.want) << c.size << " type " << int(c.type);
  }
  frame_width = w;
  frame_height = h;
}

TEST(PfxSetCallbacks, GammaTextAndCurve) {
  pfx_edit_block.gamma_level = 128;
  EXPECT_STREQ(gamma_value_text(0, nullptr), "#02#~231~=#00#1.000");
  picture p{};
  picture_alloc8(&p, 24, 24);
  gamma_curve_draw(p, 128);
  // Level 128 is gamma 1, so the curve is the straight diagonal. Row 0 is the top, hence 23 - x:
  // column 0 is lit in the bottom row.
  for (int x = 0; x < 24; x++) EXPECT_EQ(p.pixels[(23 - x) * 24 + x], 255) << x;
  pfx_edit_block.gamma_level = 255;
  // Above 128 the gamma rises by 2 / 128 per level: 255 gives 1 + 254 / 128 = 2.984375, shown as
  // 2.984.
  EXPECT_NEAR(gamma_of(255), 1.0 + 2.0 * 127.0 / 128.0, 1e-6);
  EXPECT_STREQ(gamma_value_text(0, nullptr), "#02#~231~=#00#2.984");
  gamma_curve_draw(p, 255);
  // The curve stays connected: every column holds a lit pixel.
  for (int x = 0; x < 24; x++) {
    int lit = 0;
    for (int y = 0; y < 24; y++) lit += p.pixels[y * 24 + x] == 255;
    EXPECT_GT(lit, 0) << x;
  }
  picture_free(&p);
}

TEST(PfxSetCallbacks, FontFaceLabelsAndShiftClear) {
  const int32_t saved = pfx_font_count;
  char saved_names[2][9];
  // The font names are global, in rows of 9 bytes: eight characters and the terminator. Both rows
  // overwritten below are kept here.
  memcpy(saved_names, pfx_font_names, sizeof saved_names);
  pfx_font_count = 2;
  snprintf(pfx_font_names[0], 9, "abcd");
  snprintf(pfx_font_names[1], 9, "abcdefgh");
  // Names are centred in eight cells by filler glyphs: "abcd" is four short and gets two on each
  // side, a full name gets none, and an index past the count is an empty name with four on each
  // side.
  EXPECT_STREQ(font_face_label(0), "#0a#~183~~182~#00#abcd#0a#~183~~182~");
  EXPECT_STREQ(font_face_label(1), "#0a##00#abcdefgh#0a#");
  EXPECT_STREQ(font_face_label(5), "#0a#~183~~182~~183~~182~#00##0a#~183~~182~~183~~182~");
  pfx_font_count = saved;
  memcpy(pfx_font_names, saved_names, sizeof saved_names);
  pfx_edit_block.pos_x = pfx_edit_block.pos_y = pfx_edit_block.shift_x = pfx_edit_block.shift_y = 9;
  // Entry 3 clears shift_x alone; entry 0 clears all four fields, so the sum below checks the
  // three that still held 9.
  shift_clear_menu(3);
  EXPECT_EQ(pfx_edit_block.shift_x, 0);
  EXPECT_EQ(pfx_edit_block.pos_x, 9);
  shift_clear_menu(0);
  EXPECT_EQ(pfx_edit_block.pos_x + pfx_edit_block.pos_y + pfx_edit_block.shift_y, 0);
}

TEST_F(PfxWindowsTest, LensTwirlRebindsItsSlider) {
  const int32_t lens = pfx_lens_level, twirl = pfx_twirl_level;
  pfx_lens_level = 10;
  pfx_twirl_level = 20;
  pfx_edit_block.lens_twirl_mode = 1;
  EXPECT_EQ(lens_twirl_bind(), 1);
  // The slider and the number hold a pointer to the level they edit, and binding swaps that
  // pointer. A write through it must therefore change the twirl level and leave the lens level at
  // 10.
  EXPECT_EQ(pfx_lens_slider->value, &pfx_twirl_level);
  EXPECT_EQ(pfx_lens_number->value, &pfx_twirl_level);
  *pfx_lens_slider->value = 33;
  EXPECT_EQ(pfx_lens_level, 10);
  pfx_edit_block.lens_twirl_mode = 0;
  // Changing the mode field does not move the pointers by itself; the bind call has to follow it.
  lens_twirl_bind();
  EXPECT_EQ(pfx_lens_slider->value, &pfx_lens_level);
  pfx_lens_level = lens;
  pfx_twirl_level = twirl;
}

TEST_F(PfxWindowsTest, EffectLabelsAreTheNameWidthPlusThree) {
  for (int i = 0; i < PFX_ROW_COUNT; i++) {
    int32_t w = 0, h = 0;
    font_text_size(&w, &h, 0, "%s", pfx_effects_table[i].name);
    ASSERT_EQ(effect_label[i].width, w + 3) << i;
    EXPECT_EQ(effect_label[i].normal.height, 9);
    EXPECT_EQ(effect_label[i].normal.pixels[0], 200) << "the frame";
    EXPECT_EQ(effect_label[i].active.pixels[0], 255);
  }
}

TEST_F(PfxWindowsTest, DefaultBoardAndDrags) {
  // The layout sets the default positions in the edit block, with a as x and b as y, and the sort
  // then derives order from them, listing effects by rising y.
  pfx_grid_layout();
  pfx_order_sort(&pfx_edit_block);
  const pfx_params& r = pfx_edit_block;
  EXPECT_EQ(r.pipeline[0].b, 0);
  EXPECT_EQ(r.pipeline[59].b, 353);
  // The column's centre is at 74 * 2 + 30 = 178, and half the label's width is taken off to centre
  // the label there.
  EXPECT_EQ(r.pipeline[0].a, 74 * 2 + 30 - effect_label[0].width / 2) << "column 2";
  EXPECT_EQ(r.pipeline[2].a, 360 - effect_label[2].width) << "column 4: right-aligned";
  EXPECT_EQ(r.pipeline[3].a, 0) << "column 0";
  for (int i = 0; i < PFX_ROW_COUNT; i++) EXPECT_EQ(r.order[i], i);
  // Effect 5 to (0, 2): between effects 0 (y 0) and 1 (y 5).
  EXPECT_EQ(pfx_pipeline_move(5, 0, 2), 1);
  // No sort is called after the move, so these checks also show that a successful move updates
  // order itself.
  EXPECT_EQ(r.order[0], 0);
  EXPECT_EQ(r.order[1], 5);
  EXPECT_EQ(r.order[2], 1);
  // Equal y refused even far apart; overlap refused; edges clamp.
  const int32_t y10 = r.pipeline[10].b;
  // Only y decides the order, so two effects on the same y would have no defined sequence. The
  // refused move leaves effect 5 at y 2.
  EXPECT_EQ(pfx_pipeline_move(5, 0, y10), 0);
  EXPECT_EQ(r.pipeline[5].b, 2);
  EXPECT_EQ(pfx_pipeline_move(5, 1000, 1000), 0) << "the corner holds effect 59";
  // Labels are 9 pixels high, so a place 2 pixels below effect 30 at the same x overlaps its
  // label.
  EXPECT_EQ(pfx_pipeline_move(5, r.pipeline[30].a, r.pipeline[30].b + 2), 0);
}

TEST_F(PfxWindowsTest, BoardDragThroughThePointer) {
  pfx_tab_select_in(0, PFX_PIPELINE);
  pfx_grid_layout();
  pfx_order_sort(&pfx_edit_block);
  // The layout changed only the edit block; this writes it to chain 0, which r reads for the label
  // positions below.
  slot_posteffect_restore(0);
  settle();
  const pfx_params& r = chains_[0];
  // Press on effect 5's label and drag it to board (0, 2).
  const int bx = 8 * 81 + 8, by = 8 * 6 + 31;
  gui_state.event_kind = GUI_EVENT_POINTER;
  gui_state.pointer_x = bx + r.pipeline[5].a + 1;
  gui_state.pointer_y = by + r.pipeline[5].b + 1;
  // click_left marks the press itself and button_left that the button is held. The three
  // dispatches are thus press, drag and release, and click_left has to be cleared before the
  // second.
  gui_state.button_left = gui_state.click_left = 1;
  gui_mouse_dispatch();
  gui_state.click_left = 0;
  // The label was grabbed 1 pixel in from its corner, so the same offset is added here to make the
  // corner land on (0, 2).
  gui_state.pointer_x = bx + 0 + 1;
  gui_state.pointer_y = by + 2 + 1;
  gui_mouse_dispatch();
  gui_state.button_left = 0;
  gui_mouse_dispatch();
  EXPECT_EQ(r.pipeline[5].a, 0);
  EXPECT_EQ(r.pipeline[5].b, 2);
  EXPECT_EQ(r.order[1], 5);
}

TEST_F(PfxWindowsTest, ComboGridFlipsTheShownPagesEntryAndDeletesOnItsPage) {
  pfx_tab_select_in(0, PFX_COMBO);
  // A page holds 50 slots, so slot 73 is cell 23 of page 1: column 23 % 5 = 3, row 23 / 5 = 4.
  autochange_states[0].page = 1;
  combo_slot[73].used = 1;
  snprintf(combo_slot[73].name, COMBO_TEXT, "%s", "SEVENTYTHREE");
  combo_name_image(73);
  int32_t w = 0, h = 0;
  font_text_size(&w, &h, 0, "%s", "SEVENTYTHREE");
  EXPECT_EQ(combo_slot[73].name_picture.width, w);
  EXPECT_EQ(combo_slot[73].name_picture.height, 7);
  combo_slot[3].used = 1;
  settle();
  // Cell 23 (column 3, row 4) of the grid at (1, 1).
  click(8 * 82 + 3 * 72 + 5, 8 * 7 + 4 * 36 + 5, true);
  EXPECT_EQ(autochange_states[0].selected[73], 1);
  click(8 * 82 + 3 * 72 + 5, 8 * 7 + 4 * 36 + 5, true);
  EXPECT_EQ(autochange_states[0].selected[73], 0);
  autochange_states[0].marks[73] = 1;
  // Slot 3 is marked too but belongs to page 0, so deleting while page 1 is shown must leave it in
  // use.
  autochange_states[0].marks[3] = 1;
  combos_delete_selected(0);
  EXPECT_EQ(combo_slot[73].used, 0);
  EXPECT_EQ(combo_slot[73].name_picture.pixels, nullptr);
  EXPECT_EQ(combo_slot[3].used, 1) << "the delete acts on the page shown";
}

// The COMBO panel around a save, in a working folder of its own (the save
// writes its files under dat/): the name typed into the entry, SAVE pressed.
class ComboPanelTest : public PfxWindowsTest {
 protected:
  static constexpr uint32_t ICON_COLOUR = 0x00C08040;
  std::filesystem::path root_, old_cwd_;
  void SetUp() override {
    PfxWindowsTest::SetUp();
    root_ = temp_folder_make("vexaline-combo-");
    ASSERT_FALSE(root_.empty());
    old_cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
    std::filesystem::create_directory("dat");
    // The icon of a saved combo is expected in this colour. A uniform fill lets one pixel identify
    // it, wherever in the icon it is read.
    std::fill(work_.begin(), work_.end(), ICON_COLOUR);
    input_event.x = input_event.y = 0;
    pfx_tab_select_in(0, PFX_COMBO);
    settle();
  }
  void TearDown() override {
    // The working folder is left before it is removed, and the error_code form keeps a failed
    // removal from throwing out of TearDown.
    std::filesystem::current_path(old_cwd_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
    PfxWindowsTest::TearDown();
  }
  // The click gives the entry the input, then each character is dispatched as an event of its own
  // and code 13, Enter, ends the typing. The event kind goes back to pointer for the clicks that
  // follow.
  void type_name(const char* name) {
    click(sx(1), sy(47));  // the name entry
    for (const char* c = name; *c; c++) {
      gui_state.event_kind = GUI_EVENT_CHAR;
      gui_state.character = static_cast<uint8_t>(*c);
      gui_mouse_dispatch();
    }
    gui_state.event_kind = GUI_EVENT_CHAR;
    gui_state.character = 13;
    gui_mouse_dispatch();
    gui_state.event_kind = GUI_EVENT_POINTER;
  }
  void press_save() { click(sx(21) + 8, sy(47)); }
  // Pixel (dx, dy) of the icon of grid cell c (the grid at (1, 1)).
  uint32_t cell_px(int c, int dx = 30, int dy = 12) const {
    // Cells are 72 by 36 pixels, five to a row: cell 7 is column 2, row 1, so its default point is
    // (830, 104). The mask drops the top byte, leaving only the colour.
    return px(8 * 82 + (c % 5) * 72 + dx, 8 * 7 + (c / 5) * 36 + dy) & 0xFFFFFF;
  }
  // The entry's 13 character cells, after its label and opening glyph.
  std::string entry_cells() const { return cells_at(82 + 4 + 1, 53, 13); }
  // The page chooser's label after its two arrow cells: "PAGE " and the
  // page's digit glyph (~1~ to ~9~ are the glyphs 1 to 9).
  std::string page_label() const { return cells_at(81 + 36 + 2, 53, 6); }
};

// A save shows at once: the grid draws the new combo on the page the save
// went to, the page label follows, and the name entry the save emptied is
// drawn empty. The 51st save goes to slot 50, the first of page 2.
TEST_F(ComboPanelTest, ASaveRedrawsTheGridThePageLabelAndTheEmptiedName) {
  const struct {
    int filled;  // slots used before the save
    int slot, page, cell;
  } cases[] = {{0, 0, 0, 0}, {50, 50, 1, 0}, {7, 7, 0, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filled);
    combos_clear();
    autochange_states[0].page = 0;
    for (int i = 0; i < c.filled; i++) {
      combo_slot[i].used = 1;
      snprintf(combo_slot[i].name, COMBO_TEXT, "F%d", i);
    }
    // The slots were filled directly and not through the panel, so the grid has to be told to draw
    // them.
    combo_grid_redraw();
    settle();
    const std::string first_page = page_label();
    // Makes sure the colour is not in the cell beforehand; otherwise the check after the save
    // would prove nothing.
    EXPECT_NE(cell_px(c.cell), ICON_COLOUR);
    type_name("glow");
    settle();
    EXPECT_EQ(entry_cells().substr(0, 4), "glow");
    press_save();
    settle();
    ASSERT_EQ(combo_slot[c.slot].used, 1);
    // The entry shows the name as typed, in lower case, while the slot stores it in capitals.
    EXPECT_STREQ(combo_slot[c.slot].name, "GLOW");
    EXPECT_EQ(autochange_states[0].page, c.page);
    EXPECT_EQ(cell_px(c.cell), ICON_COLOUR) << "the new combo's icon in its cell";
    EXPECT_EQ(cell_px(c.cell + 1), 0u) << "the next cell stays empty";
    EXPECT_EQ(entry_cells(), std::string(13, static_cast<char>(207))) << "the emptied name";
    if (c.page == 0)
      EXPECT_EQ(page_label(), first_page);
    else
      EXPECT_NE(page_label(), first_page);
    EXPECT_EQ(page_label().substr(0, 5), "PAGE ");
    // The digit is a glyph code and not an ASCII character: page 1 is labelled 2 and its cell
    // holds the value 2.
    EXPECT_EQ(page_label()[5], static_cast<char>(1 + c.page));
  }
}

class PfxGoldenTest : public PfxWindowsTest {};

TEST_F(PfxGoldenTest, EachSubWindow) {
  if (!open_pack()) GTEST_SKIP() << "no built pack";
  gui_patterns_load();
  // SetUp opened the windows before the pack and its patterns were loaded, so they are opened
  // again here.
  pfx_windows_open();
  pfx_grid_layout();
  slot_posteffect_restore(0);
  static const char* const NAMES[PFX_SUB_COUNT] = {"pfx_set1", "pfx_set2", "pfx_set3", "pfx_pipeline", "pfx_combo"};
  for (int t = 0; t < PFX_SUB_COUNT; t++) {
    pfx_tab_select_in(0, t);
    window_draw(&pfx_windows[0]);
    for (int i = 0; i < 3; i++) {
      slot_posteffect_save(0);
      windows_update_all();
    }
    cells_render(gui_state.surface, gui_state.pitch);
    // Compares 376 by 432 pixels, which is 47 by 54 cells, from the window's corner at cell (81,
    // 5), or pixel (648, 40).
    expect_golden(NAMES[t], 376, 432, gui_state.surface + 8 * 5 * width + 8 * 81, width);
  }
}

}  // namespace
