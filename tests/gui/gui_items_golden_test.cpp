// One instance of every drawn item type in one window, drawn and updated
// twice, compared with a golden picture.
#include <gtest/gtest.h>

#include "engine/engine_clock.h"
#include "gui/gui_items.h"
#include "gui_test_support.h"

namespace {

// Shared by the slider, number and knob that go through get_cb, so all three draw 40.
int32_t cb_value = 40;
int32_t get_cb() { return cb_value; }
void set_cb(int32_t v) { cb_value = v; }
const char* fn_label(int32_t i) { return i == 0 ? "fn0" : "fn1"; }
// Both arguments are ignored. The leading #03# is a colour code and takes no cell, so the text
// fills eight cells.
const char* produce_text(int32_t, uint8_t*) { return "#03#produced"; }
// The pad reads its position here instead of from bound variables. The values are fixed, so both
// passes draw the same spot.
void pad_get(widget_xy_pad_cb* p) {
  p->x = 10;
  p->y = -10;
}
// With a count of zero the ruler has no entries to show, which is why ruler_get can leave its
// entry unwritten.
int32_t ruler_count() { return 0; }
void ruler_get(int32_t, time_ruler_entry*) {}
void ruler_move(int32_t, int32_t) {}

TEST_F(GuiSurfaceTest, GoldenPictureOfEveryDrawnItemType) {
  open_surface(480, 320);
  // The clock stands still for the whole test, so nothing that depends on time can change the
  // picture between runs.
  engine_now = 0;
  test_window w;
  window_init(&w, "ALL", 0, 0, 60, 40);
  window_register(&w);

  int32_t v1 = 100, v2 = 7, v3 = 42, rr = 200, gg = 40, bb = 90, knob = 30, jog_out = 0, jog_shown = 30;
  // 3723456 ms is 1 h 2 min 3 s 456 ms (3600000 + 120000 + 3000 + 456), so each field of the
  // timecode has its own value.
  int32_t px = 20, py = -20, ms = 3723456, zoom = 100, scroll = 0, length = 600000;
  float f = 2.5f;
  uint8_t flag = 1, index = 1, sel = 1, tsel = 0;
  char entry_text[14] = "name";
  // The vertical and the horizontal slider are both bound to v1, so they show 100 in the range 0
  // to 255.
  widget_slider vs{0, "vert", 2, 6, 0, 255, &v1, -1, "", 0, nullptr, {}, 0, 0, 0, 0, 0};
  widget_slider hs{1, "hor", 6, 1, 0, 255, &v1, -1, "", 0, nullptr, {}, 0, 0, 0, 0, 0};
  widget_slider_cb scb{0, "cb", 1, 4, 0, 100, get_cb, set_cb, -1, "", 0, nullptr, {}};
  widget_number num{" num", 0, 999, &v2, -1, "", -1};
  widget_number_cb ncb{" ncb", 0, 999, get_cb, set_cb, -1, ""};
  widget_number_fmt nf{"#02#%04d~169~x%d", 0, 999, 6, &v3, -1, "", 0};
  widget_float fl{" flt", 0.1f, 6.283f, 0.01f, &f, -1.0f, "", 0, 0};
  widget_toggle tg{&flag, -1, {"mix~166~#05#~160~~161~", ""}, {"mix~166~#01#~162~~163~", ""}};
  widget_spinner sp{3, &index, -1, {{"LUM", ""}, {"LSH", ""}, {"COL", ""}}};
  widget_spinner_fn sfn{2, &index, -1, fn_label};
  // The get function returns 1, which picks the second entry, "on!". The set function can be null
  // because this test sends no clicks.
  widget_choice_cb ch{2, -1, [] { return int32_t(1); }, nullptr, {{"off", ""}, {"on!", ""}}};
  widget_colour_choice cc{0, 3, -1, [] { return int32_t(1); }, nullptr, 0x01, 0x00,
                                 {{0, 0, "lum", ""}, {5, 0, "8in", ""}, {10, 0, "add", ""}}};
  widget_link ln{"#04#link", nullptr, ""};
  widget_text tx{"#0a#static ~251~ text"};
  widget_text_cb tcb{};
  tcb.produce = produce_text;
  widget_text_menu tm{2, nullptr, {{0, 0, "menu-a", ""}, {8, 0, "menu-b", ""}}};
  widget_knob kn{"", 0, 100, &knob, -1, "", 0, {}};
  widget_knob_cb kcb{"", 0, 100, get_cb, set_cb, -1, "", 0, {}};
  widget_jog jg{2, 5, &jog_out, &jog_shown, 10, "", {}};
  widget_xy_pad pad{33, 33, -64, 64, -64, 64, 0, 0, &px, &py, -1, -1, "", nullptr, 0, {}};
  widget_xy_pad_cb pcb{25, 25, -32, 32, -32, 32, 0, 0, pad_get, nullptr, "", nullptr, 0, {}, 0, 0, -1, -1};
  widget_gen_select gs{1, 2, &sel, "", 0, 0, -1, -1};
  widget_touchpad_axis ta{"#03#own", "#03#two", 5, 6, &tsel, "", 0, 0, -1, -1};
  widget_timecode tc{&ms, " tc", -1, 0, nullptr, "", -1, 0, 0, 0, 0};
  widget_time_ruler ru{30, 3, 0, &length, &zoom, &scroll, ruler_count, ruler_get, ruler_move, nullptr, nullptr, "",
                              0, -1, -1, -1, 0, 0, 0, {}};
  widget_colour_picker cp{&rr, &gg, &bb, -1, "", 0, {}, 0, 0};
  // The buffer has 14 bytes, one more than the 13 given here, which leaves room for the closing
  // zero.
  widget_text_entry te{"file ", entry_text, 13, 13, nullptr, "", nullptr, 0, 0};
  menu_item mi[] = {{"alpha", "a"}, {"-", ""}, {"beta", "b"}, {nullptr, nullptr}};
  menu_record mr{"menu", "m", nullptr, "", 0, mi};
  menu_record* ml[] = {&mr, nullptr};
  menu_bar mb{&mr, nullptr, 0, 0, ml};

  // Each row holds column, row, data and type. The data pointer carries no type of its own, so the
  // item_ constant must match the struct behind it. The row with null data and type -1 ends the
  // table.
  const layout_row rows[] = {
      {0, 0, &vs, item_slider},        {8, 0, &hs, item_slider},         {3, 0, &scb, item_slider_cb},
      {8, 2, &num, item_number},       {8, 3, &ncb, item_number_cb},     {8, 4, &nf, item_number_fmt},
      {8, 5, &fl, item_float},         {20, 0, &tg, item_toggle},        {20, 1, &sp, item_spinner},
      {20, 2, &sfn, item_spinner_fn},  {20, 3, &ch, item_choice_cb},     {20, 4, &cc, item_colour_choice},
      {20, 5, &ln, item_link},         {20, 6, &tx, item_text},          {20, 7, &tcb, item_text_cb},
      {20, 8, &tm, item_text_menu},    {0, 10, &kn, item_knob},          {4, 10, &kcb, item_knob_cb},
      {8, 10, &jg, item_jog},          {12, 10, &pad, item_xy_pad},      {18, 10, &pcb, item_xy_pad_cb},
      {24, 10, &gs, item_gen_select},  {24, 11, &ta, item_touchpad_axis}, {24, 12, &tc, item_timecode},
      {0, 17, &ru, item_time_ruler},   {40, 10, &cp, item_colour_picker}, {24, 14, &te, item_text_entry},
      {40, 0, &mb, item_menu_bar},     {0, 0, nullptr, -1},
  };
  window_add_layout(&w, rows);
  window_create_items(&w);
  window_draw(&w);
  // A pass renders the cells that the pass before it printed, so text printed by an update needs
  // one more pass to reach the pixels.
  present();
  present();
  present();
  expect_golden("items_all", width, height, gui_state.surface, width);
  EXPECT_TRUE(guards_intact());
  // The items are freed while the widgets they point to still exist. Those are declared after w
  // and so are destroyed before it. The text entry's saved buffer is released separately, here by
  // the test.
  window_free_items(&w);
  free(te.saved);
  te.saved = nullptr;
}

}  // namespace
