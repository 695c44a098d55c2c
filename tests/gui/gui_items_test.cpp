/*
 * Drives single GUI items with made-up pointer events and checks the bound values, the printed
 * cells and, in places, the pixels. A test builds a widget on its stack, puts it in the fixture's
 * window with place(), sends presses, drags and wheel notches through the dispatcher, and runs a
 * pass with update() where the screen has to follow. The widgets work on the test's own variables
 * or on small get and set functions over file-level globals, which the tests reset before use.
 * Modifier keys, pointer state and the clock are globals too, so they persist from one event to
 * the next until something changes them.
 */
#include "gui/gui_items.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_clock.h"
#include "core/input_record.h"
#include "posteffects/posteffects.h"
#include "gui_test_support.h"

namespace {

// One item in a window at cell (0, 0); events go through the router.
class ItemTest : public GuiSurfaceTest {
 protected:
  test_window w;
  // Opens a larger surface in place of the base class's 64 x 48 one. The modifier keys and the
  // clock are globals, so they are reset before each test.
  void SetUp() override {
    open_surface(320, 240);
    engine_now = 0;
    input_event.left_ctrl = input_event.left_alt = 0;
  }
  // Some tests end with ctrl still held, NumberDragWheelAndPrint for one, so the keys are released
  // here as well.
  void TearDown() override {
    input_event.left_ctrl = input_event.left_alt = 0;
    GuiSurfaceTest::TearDown();
  }
  // x and y are cells, not pixels: an item placed at column 4 starts at pixel 32. A test that
  // places a second item calls windows_forget_all() first, because the same window record is set
  // up and registered again.
  void place(void* data, int type, int x = 0, int y = 0) {
    window_init(&w, "T", 0, 0, 40, 30);
    window_register(&w);
    window_add_item(&w, x, y, data, type);
    window_create_items(&w);
    window_draw(&w);
  }
  // Sends one event. Position and buttons keep their values afterwards, as a held button must
  // during a drag. The click and the wheel are momentary and are cleared after the dispatch, so
  // the next pass or event doesn't see them again. click_right is left alone, so a test that needs
  // it sets and clears it itself.
  void pointer(int x, int y, int left, int click = 0, int wheel = 0, int right = 0) {
    gui_state.event_kind = GUI_EVENT_POINTER;
    gui_state.pointer_x = x;
    gui_state.pointer_y = y;
    gui_state.button_left = left;
    gui_state.button_right = right;
    gui_state.click_left = click;
    gui_state.wheel = wheel;
    gui_mouse_dispatch();
    gui_state.click_left = 0;
    gui_state.wheel = 0;
  }
  // The second event releases the button at the same spot, so the press doesn't carry on as a drag
  // into the next event.
  void click(int x, int y) {
    pointer(x, y, 1, 1);
    pointer(x, y, 0);
  }
  void wheel(int x, int y, int n) { pointer(x, y, 0, 0, n); }
  void update() { present(); }
  // Reads n characters from column 0 of the cell screen, not from the pixels. It therefore sees
  // what was printed even before a later pass renders it.
  std::string row(int y, int n) const {
    std::string s;
    for (int x = 0; x < n; x++) s += static_cast<char>(cell_screen.chars[y * cell_screen.cols + x]);
    return s;
  }
  void TearDownWindow() { window_free_items(&w); }
};

// One cell wide and eight high, which makes a bar 64 pixels tall. The step counts in the tests
// follow from that height.
widget_slider vertical_slider(int32_t* v, int32_t min = 0, int32_t max = 255) {
  return widget_slider{0, "", 1, 8, min, max, v, -1, "", 0, nullptr, {}, 0, 0, 0, 0, 0};
}

TEST_F(ItemTest, VerticalSliderGlidesAndSteps) {
  int32_t v = 0;
  widget_slider s = vertical_slider(&v);
  place(&s, item_slider);
  pointer(3, 0, 1, 1);  // top row: glide to 255 in 64 steps of 2 ms
  pointer(3, 0, 0);
  EXPECT_EQ(s.glide_steps, 64);
  // After 64 ms at 2 ms a step, 32 of the 64 steps are done: 255 * 32 / 64 is 127.5, cut to 127.
  // The glide ends at 128 ms, so at 130 the value is exactly 255.
  engine_now = 64;
  update();
  EXPECT_EQ(v, 127);
  engine_now = 130;
  update();
  EXPECT_EQ(v, 255);
  wheel(3, 20, 1);
  EXPECT_EQ(v, 255);
  wheel(3, 20, -1);
  EXPECT_EQ(v, 251) << "256 / 64 per notch";
  // Ctrl makes a notch four times as large, 251 - 16 = 235. Alt makes it a single unit, 235 - 1 =
  // 234.
  input_event.left_ctrl = 1;
  wheel(3, 20, -1);
  EXPECT_EQ(v, 235);
  input_event.left_ctrl = 0;
  input_event.left_alt = 1;
  wheel(3, 20, -1);
  EXPECT_EQ(v, 234);
  input_event.left_alt = 0;
  // Dragged above the bar: max at once; below: min; a press on the value sets it at once.
  pointer(3, 30, 1, 1);
  pointer(3, -10, 1);
  EXPECT_EQ(v, 255);
  pointer(3, 100, 1);
  EXPECT_EQ(v, 0);
  pointer(3, 100, 0);
  EXPECT_EQ(gui_state.capture, 0);
  window_free_items(&w);
}

TEST_F(ItemTest, ReadOnlySliderAndNarrowHorizontalBar) {
  int32_t v = 5;
  widget_slider s = vertical_slider(&v, 0, 20);
  // With this flag set neither the wheel nor a press changes the value.
  s.flags = 0x80;
  place(&s, item_slider);
  wheel(3, 20, 1);
  pointer(3, 0, 1, 1);
  EXPECT_EQ(v, 5);
  // The press sent while the slider was read-only left the button down, so a release goes out
  // before the wheel is tried again.
  s.flags = 0;
  pointer(3, 0, 0);
  wheel(3, 20, 1);
  EXPECT_EQ(v, 6) << "a range below the bar's height steps by one";
  window_free_items(&w);
  int32_t h = 3;
  // Two cells make a bar 16 pixels wide. Placed at column 4 it covers pixels 32 to 47, so 32 + 15
  // is its last pixel and gives the maximum. The three-letter label takes cells 1 to 3.
  widget_slider hs{1, "lab", 2, 1, 0, 10, &h, -1, "", 0, nullptr, {}, 0, 0, 0, 0, 0};
  windows_forget_all();
  place(&hs, item_slider, 4, 0);
  wheel(36, 3, 1);
  EXPECT_EQ(h, 3) << "11 / 16 is 0: the wheel changes nothing";
  input_event.left_alt = 1;
  wheel(36, 3, 1);
  EXPECT_EQ(h, 4);
  input_event.left_alt = 0;
  pointer(32 + 15, 3, 1, 1);
  EXPECT_EQ(h, 10);
  EXPECT_EQ(row(0, 4).substr(1), "lab") << "the label ends left of the bar";
  window_free_items(&w);
}

TEST_F(ItemTest, NumberDragWheelAndPrint) {
  int32_t v = 7;
  // The field is three cells wide. A minus sign uses one of them, so 7 prints as "007" and -5 as
  // "-05". The "x" is the label after it.
  widget_number n{"x", -99, 200, &v, -1, "", -1};
  place(&n, item_number);
  EXPECT_EQ(row(0, 4), std::string("007x"));
  pointer(5, 3, 1, 1);
  pointer(5, -7, 1);
  EXPECT_EQ(v, 17) << "ten pixels up";
  pointer(5, -2000, 1);
  EXPECT_EQ(v, 200);
  pointer(5, -2000, 0);
  v = -5;
  update();
  EXPECT_EQ(row(0, 3), "-05");
  input_event.left_ctrl = 1;
  wheel(5, 3, 1);
  // Ctrl gives a step of 4 here too, so -5 becomes -1.
  EXPECT_EQ(v, -1);
}

TEST_F(ItemTest, FloatDigitsDecimalsAndWheel) {
  float v = 2.5f;
  widget_float f{"", 0.1f, 6.283f, 0.01f, &v, -1.0f, "", 0, 0};
  place(&f, item_float);
  EXPECT_EQ(f.digits, 1);
  EXPECT_EQ(f.decimals, 1);
  EXPECT_EQ(row(0, 4), "+2.5");
  wheel(12, 3, 1);
  EXPECT_NEAR(v, 2.51f, 1e-5);
  // Ten notches of 0.01 would only reach 2.61. Landing on the maximum shows that a notch over the
  // sign cell is larger than one over the digit.
  wheel(2, 3, 10);
  EXPECT_NEAR(v, 6.283f, 1e-5) << "clamped to max";
  windows_forget_all();
  // -0.25 lies midway between two one-decimal values, and the expected print is -0.2, not -0.3.
  float n = -0.25f;
  widget_float g{"", -1.0f, 1.0f, 0.01f, &n, -1.0f, "", 0, 0};
  place(&g, item_float);
  EXPECT_EQ(row(0, 4), "-0.2");
}

TEST_F(ItemTest, ToggleSwitchesAnyOnValueOff) {
  // Any value but zero shows the "on" label. The old 2 isn't remembered: switching off writes 0
  // and switching on again writes 1.
  uint8_t flag = 2;
  widget_toggle t{&flag, -1, {"off", ""}, {"on!", ""}};
  place(&t, item_toggle);
  EXPECT_EQ(row(0, 3), "on!");
  click(4, 4);
  EXPECT_EQ(flag, 0);
  update();
  EXPECT_EQ(row(0, 3), "off");
  click(4, 4);
  EXPECT_EQ(flag, 1);
}

TEST_F(ItemTest, SpinnerWrapsAndIgnoresAnEmptyList) {
  uint8_t i = 4;
  // Each arrow takes two cells, so the label starts at cell 2 and, for two letters, the right
  // arrow at cell 4, pixel 32. Stepping wraps both ways: 4 goes to 0, 0 goes to 4, and two notches
  // down from 1 give -1, which wraps to 4.
  widget_spinner s{5, &i, -1, {{"aa", ""}, {"bb", ""}, {"cc", ""}, {"dd", ""}, {"ee", ""}}};
  place(&s, item_spinner);
  update();
  EXPECT_EQ(row(0, 6)[2], 'e');
  click(8 * 2 + 16 + 2, 3);  // right arrow after a 2-cell label
  EXPECT_EQ(i, 0);
  click(3, 3);
  EXPECT_EQ(i, 4);
  i = 1;
  wheel(20, 3, -2);
  EXPECT_EQ(i, 4);
  windows_forget_all();
  uint8_t j = 7;
  // With no entries there is nothing to show or wrap around, so the index must stay as it is, even
  // at 7.
  widget_spinner empty{0, &j, -1, {}};
  place(&empty, item_spinner);
  update();
  click(3, 3);
  wheel(20, 3, 1);
  EXPECT_EQ(j, 7);
}

// Read by both the choice tests and produced_name(), so each test sets it before placing its item.
int32_t choice_index = 0;
int32_t get_choice() { return choice_index; }
void set_choice(int32_t v) { choice_index = v; }
// Logs the calls without changing choice_index, so a test can tell that a click reached the set
// function from what the item shows.
std::vector<int32_t> chosen;
void note_choice(int32_t v) { chosen.push_back(v); }

TEST_F(ItemTest, ChoiceAlternatesThroughItsSetFunction) {
  choice_index = 0;
  widget_choice_cb c{2, -1, get_choice, set_choice, {{"one", ""}, {"two", ""}}};
  place(&c, item_choice_cb);
  click(3, 3);
  EXPECT_EQ(choice_index, 1);
  EXPECT_EQ(row(0, 3), "one") << "the label changes only on the update";
  update();
  EXPECT_EQ(row(0, 3), "two");
  click(3, 3);
  EXPECT_EQ(choice_index, 0);
}

// Labels handed out in one buffer, as a label function of names may do.
const char* shared_label(int32_t i) {
  // Each call overwrites the text of the one before. A pointer kept from an earlier call then
  // reads the new label, so it can't tell how long the old one was.
  static char text[16];
  snprintf(text, sizeof text, "%s", i == 0 ? "output" : "gui");
  return text;
}

// A spinner or a choice going from a long label to a short one: the cells
// the long look took beyond the short one are blank on the screen, no letter
// or arrow of it left ("gui" over "output" never reads "gui> >").
// A produced text, the way a panel shows a file name: colour codes take no cell.
const char* produced_name(int32_t, uint8_t*) { return choice_index == 0 ? "#04#ribbons.vec" : "#0f#torus.vec"; }

TEST_F(ItemTest, AShorterLabelClearsTheCellsTheLongerOneTook) {
  uint8_t index = 0;
  widget_spinner plain{2, &index, -1, {{"output", ""}, {"gui", ""}}};
  widget_spinner_fn named{2, &index, -1, shared_label};
  widget_choice_cb choice{2, -1, get_choice, set_choice, {{"on air", ""}, {"off", ""}}};
  widget_text_cb produced{};
  produced.produce = produced_name;
  // The spinners add two cells of arrow on each side: "output" takes 2 + 6 + 2 = 10 and "gui" 7.
  // The choice has no arrows. The produced names count without their colour code, 11 and 9
  // letters.
  const struct {
    const char* kind;
    void* data;
    int type;
    int before, after;  // cells of the long and the short look
  } cases[] = {{"spinner", &plain, item_spinner, 10, 7},
               {"spinner over a label function", &named, item_spinner_fn, 10, 7},
               {"choice", &choice, item_choice_cb, 6, 3},
               {"produced text", &produced, item_text_cb, 11, 9}};
  // Every glyph but the blank solid, so a cell left over shows in pixels.
  uint8_t font[2048], saved[2048];
  // A font is 256 glyphs of 8 bytes. It is shared by the whole cell screen, so the real one is
  // kept here and put back after the last case.
  memcpy(saved, cell_screen.font, sizeof saved);
  memset(font, 0xFF, sizeof font);
  memset(font + 8 * ' ', 0, 8);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    windows_forget_all();
    open_surface(320, 240);
    cells_font_set(font, sizeof font);
    // index drives the two spinners, choice_index the choice and the produced text. Setting both
    // lets one loop serve all four kinds.
    index = 0;
    choice_index = 0;
    place(c.data, c.type);
    // A pass renders the cells the pass before it printed.
    auto shown = [&] {
      update();
      update();
    };
    shown();
    // Lit pixels in the cells the long look takes beyond the short one.
    auto lit_tail = [&] {
      int n = 0;
      for (int y = 0; y < 8; y++)
        for (int x = 8 * c.after; x < 8 * c.before; x++) n += (px(x, y) & 0xFFFFFF) != 0;
      return n;
    };
    ASSERT_GT(lit_tail(), 0) << "the long look is on the screen";
    index = 1;
    choice_index = 1;
    shown();
    // The pixels are checked first, then the characters behind them, because either could keep a
    // remnant of the long label.
    EXPECT_EQ(lit_tail(), 0) << "row: " << row(0, c.before);
    EXPECT_EQ(row(0, c.before).substr(c.after), std::string(c.before - c.after, ' '));
    // Back to the long label: it is drawn whole again.
    index = 0;
    choice_index = 0;
    shown();
    EXPECT_GT(lit_tail(), 0);
  }
  cells_font_set(saved, sizeof saved);
}

TEST_F(ItemTest, ColourChoiceShowsTheChosenEntryWithDigitGlyphs) {
  choice_index = 0;
  chosen.clear();
  // The digit 8 is stored as glyph number 8, not as the character '8'. The chosen entry is printed
  // in capitals, with glyph 251 in the cell after its three letters. Pixel (10, 10) is in cell row
  // 1, so the click lands on the second entry and reports index 1.
  widget_colour_choice c{0, 2, -1, get_choice, note_choice, 0x01, 0x00, {{0, 0, "8in", ""}, {0, 1, " 8", ""}}};
  place(&c, item_colour_choice);
  EXPECT_EQ(cell_screen.chars[0], 8);
  EXPECT_EQ(cell_screen.chars[1], 'I');
  EXPECT_EQ(cell_screen.chars[3], 251);
  choice_index = 1;
  update();
  EXPECT_EQ(cell_screen.chars[1], 'i');
  EXPECT_EQ(cell_screen.chars[3], ' ') << "the mark is erased";
  click(10, 10);
  EXPECT_EQ(chosen, std::vector<int32_t>({1}));
}

TEST_F(ItemTest, KnobWheelStepsAndEndZone) {
  int32_t v = 0;
  // A plain notch adds 4 in this range and ctrl makes it 16, so the value runs 0, 4, 20.
  widget_knob k{"", 0, 65, &v, -1, "", 0, {}};
  place(&k, item_knob);
  update();
  wheel(11, 11, 1);
  EXPECT_EQ(v, 4);
  input_event.left_ctrl = 1;
  wheel(11, 11, 1);
  EXPECT_EQ(v, 20);
  input_event.left_ctrl = 0;
  v = 10;
  // A press in the end zone takes a value near an end to that end, here 10 to 0, while 30 is left
  // alone. The mask is indexed row first, [y][x].
  pointer(11, 23, 1, 1);  // the bottom gap is the end zone
  EXPECT_EQ(knob_mask[23][11], 255);
  EXPECT_EQ(v, 0);
  pointer(11, 23, 0);
  v = 30;
  pointer(11, 23, 1, 1);
  EXPECT_EQ(v, 30) << "a value far from both ends stays";
  pointer(11, 23, 0);
  window_free_items(&w);
}

TEST_F(ItemTest, PadEdgesAndHomePair) {
  int32_t x = 0, y = 0;
  // The pad measures 33 x 25 pixels, so (32, 24) is its last pixel and has to give exactly 639 and
  // 479. The pair 5, 6 is what the right button writes.
  widget_xy_pad p{33, 25, 0, 639, 0, 479, 5, 6, &x, &y, -1, -1, "", nullptr, 0, {}};
  place(&p, item_xy_pad);
  pointer(32, 24, 1, 1);
  EXPECT_EQ(x, 639);
  EXPECT_EQ(y, 479);
  pointer(10, 10, 1, 0, 0, 1);
  EXPECT_EQ(x, 5) << "the right button wins while the left drags";
  EXPECT_EQ(y, 6);
  pointer(10, 10, 0);
  update();
  window_free_items(&w);
}

TEST_F(ItemTest, JogWritesZeroOnlyOnRelease) {
  int32_t out = 0, shown = 1000;
  // Five cells are 40 pixels, so the top row is 20 above the middle, which at 10 per pixel agrees
  // with the 200 expected. The output is kept until the release, wherever the pointer goes in
  // between.
  widget_jog j{2, 5, &out, &shown, 10, "", {}};
  place(&j, item_jog);
  pointer(3, 0, 1, 1);
  EXPECT_EQ(out, 200);
  pointer(100, 100, 1);
  EXPECT_EQ(out, 200) << "a drag off the bar keeps the output";
  pointer(100, 100, 0);
  EXPECT_EQ(out, 0);
  update();
  // The trace is 16 pixels wide and stored row by row, so index 15 is the right-hand end of its
  // top row.
  EXPECT_EQ(j.trace.pixels[0 * 16 + 15], 255) << "a large shown value reaches row 0";
  window_free_items(&w);
}

TEST_F(ItemTest, GeneratorSelectorCycles) {
  uint8_t sel = 1;
  widget_gen_select g{1, 2, &sel, "", 0, 0, -1, -1};
  place(&g, item_gen_select);
  click(3, 3);
  EXPECT_EQ(sel, 2);
  click(3, 3);
  EXPECT_EQ(sel, 1);
  // With this global at 0 the selector goes between 1 and 2. At 1 it goes on to 3, so two clicks
  // from 1 end there. It is set back before the on/off clicks, and 3 still returns after being
  // switched off.
  posteffects_gens_all = 1;
  click(3, 3);
  click(3, 3);
  EXPECT_EQ(sel, 3);
  posteffects_gens_all = 0;
  click(40, 3);
  EXPECT_EQ(sel, 0) << "switched off, the index stays";
  click(40, 3);
  EXPECT_EQ(sel, 3);
}

TEST_F(ItemTest, TimecodeFieldsAndCarries) {
  int32_t t = 61000;
  widget_timecode s{&t, "", 59999, 1, nullptr, "", -1, 0, 0, 0, 0};
  place(&s, item_timecode);
  update();
  EXPECT_EQ(t, 59999) << "the maximum holds";
  windows_forget_all();
  t = 50;
  widget_timecode l{&t, "", -1, 0, nullptr, "", -1, 0, 0, 0, 0};
  place(&l, item_timecode);
  update();
  input_event.left_ctrl = 1;
  wheel(80, 3, -1);
  EXPECT_EQ(t, 0);
  // t is written behind the widget's back, so an update runs before the wheel is used. With ctrl,
  // 1950 moves up into the next second, 2000. Without it one notch is 1 ms, and 60000 borrows from
  // the minute to give 59999.
  t = 1950;
  update();
  wheel(80, 3, 1);
  EXPECT_EQ(t, 2000);
  input_event.left_ctrl = 0;
  t = 60000;
  update();
  wheel(80, 3, -1);
  EXPECT_EQ(t, 59999);
}

TEST_F(ItemTest, ColourPickerHueFromTheBoundColour) {
  int32_t r = 255, g = 0, b = 0;
  widget_colour_picker p{&r, &g, &b, -1, "", 0, {}, 0, 0};
  place(&p, item_colour_picker);
  EXPECT_EQ(p.hue, 0);
  // The colour is now black, which has no hue of its own, so the picker has to keep the one it
  // had.
  r = 0;
  window_draw(&w);
  EXPECT_EQ(p.hue, 0);
  // The hue wraps over 255 steps, with 255 and 0 as the same place: one up from 255 gives 1, and
  // one down from 0 gives 254.
  p.hue = 255;
  input_event.left_alt = 1;
  wheel(10, 35, 1);
  EXPECT_EQ(p.hue, 1);
  p.hue = 0;
  wheel(10, 35, -1);
  EXPECT_EQ(p.hue, 254);
  input_event.left_alt = 0;
  pointer(20, 20, 1, 1);
  EXPECT_EQ(gui_state.capture, 1);
  pointer(20, 36, 1);
  EXPECT_EQ(p.hue, 254) << "a drag from the square never changes the hue";
  pointer(20, 36, 0);
  window_free_items(&w);
}

// Draws are logged as "d<index>/<lit>" and clicks as "c<index>/<button>", so one list shows both
// what happened and in which order.
std::vector<std::string> grid_log;
int32_t grid_enabled(int32_t) { return 1; }
void grid_draw(int32_t i, int32_t, int32_t, int32_t, int32_t lit) { grid_log.push_back("d" + std::to_string(i) + "/" + std::to_string(lit)); }
void grid_click(int32_t i, int32_t, int32_t button) { grid_log.push_back("c" + std::to_string(i) + "/" + std::to_string(button)); }
int32_t grid_hit(int32_t, int32_t x, int32_t y) {
  return gui_state.pointer_x >= x && gui_state.pointer_x < x + 10 && gui_state.pointer_y >= y && gui_state.pointer_y < y + 10;
}

TEST_F(ItemTest, CellGridClicksBothButtonsLeftFirst) {
  grid_log.clear();
  widget_cell_grid g{2, 2, 0, 0, grid_enabled, 10, 10, grid_draw, grid_click, grid_hit, "", 0, 0, 0};
  place(&g, item_cell_grid);
  update();
  update();
  grid_log.clear();
  // pointer() only sets the left click, so the right one is set by hand and taken away afterwards.
  // With cells of 10 x 10, pixel (12, 3) is in cell 1. The left button reports 0 and comes first.
  gui_state.click_right = 1;
  pointer(12, 3, 1, 1);
  gui_state.click_right = 0;
  EXPECT_EQ(grid_log, std::vector<std::string>({"c1/0", "c1/1"}));
}

int32_t marker = 10;
int32_t marker_get(int32_t) { return marker; }
void marker_set(int32_t p, int32_t) { marker = p; }
int32_t marker_grab(int32_t p, int32_t) { return std::abs(gui_state.pointer_x - p) <= 4; }

TEST_F(ItemTest, DragListClampsAtTheTrackEnds) {
  marker = 10;
  widget_drag_list d{0, 160, marker_get, marker_set, nullptr, marker_grab, nullptr, "", 0, 0, 0};
  place(&d, item_drag_list);
  update();
  // The press lands one pixel right of the marker at 10, and the drag keeps that offset: 31 - 1 =
  // 30. The track is 160 wide, so the last position is 159.
  pointer(11, 2, 1, 1);
  pointer(31, 2, 1);
  EXPECT_EQ(marker, 30);
  pointer(-5, 2, 1);
  EXPECT_EQ(marker, 0);
  pointer(500, 2, 1);
  EXPECT_EQ(marker, 159);
  pointer(500, 2, 0);
  EXPECT_EQ(gui_state.capture, 0);
}

TEST_F(ItemTest, MenuBarOpensAndClosesOnItsTitle) {
  // In an open menu, entry i sits in cell row i + 2: the separator in row 3 and "quit", index 2,
  // in row 4. A list ends with a pair of nulls.
  menu_item file_items[] = {{"new", "n"}, {"-", ""}, {"quit", "q"}, {nullptr, nullptr}};
  menu_item edit_items[] = {{"cut", "c"}, {nullptr, nullptr}};
  menu_record file{"file", "f", nullptr, "", -1, file_items};
  menu_record edit{"edit", "e", nullptr, "", -1, edit_items};
  menu_record* list[] = {&file, &edit, nullptr};
  menu_bar bar{nullptr, nullptr, 0, 0, list};
  place(&bar, item_menu_bar);
  pointer(3, 3, 1, 1);
  EXPECT_EQ(bar.open, &file);
  pointer(3, 8 * 3 + 2, 1);  // the separator row is never highlighted
  EXPECT_EQ(file.highlight, -1);
  pointer(3, 8 * 4 + 2, 1);
  EXPECT_EQ(file.highlight, 2);
  pointer(8 * 6 + 3, 3, 1);  // dragging onto the next title switches menus
  EXPECT_EQ(bar.open, &edit);
  pointer(8 * 6 + 3, 3, 0);
  // The release on the title left the menu open, so this new press on the same title closes it.
  pointer(8 * 6 + 3, 3, 1, 1);
  EXPECT_EQ(bar.open, nullptr);
}

int custom_draws = 0;
void custom_draw(int32_t, int32_t, widget_custom*) { custom_draws++; }

TEST_F(ItemTest, CustomDrawCountAndTextMenuHide) {
  custom_draws = 0;
  widget_custom c{0, nullptr, custom_draw, nullptr, 0};
  place(&c, item_custom);
  EXPECT_EQ(custom_draws, 1);
  // Placing the item has drawn it once. The count then allows three more draws, so the last two of
  // the five updates draw nothing: 1 + 3 = 4.
  c.draw_count = 3;
  for (int i = 0; i < 5; i++) update();
  EXPECT_EQ(custom_draws, 4);
  windows_forget_all();
  widget_text_menu m{2, nullptr, {{0, 0, "ab", ""}, {4, 0, "cd", ""}}};
  place(&m, item_text_menu);
  // The x characters fill the gap between the two entries. Hiding overwrites only the cells of the
  // entries with 0xff, so the gap must survive.
  cells_fill(2, 0, 2, 1, 'x', 0);
  item_hide(&w, &m);
  EXPECT_EQ(row(0, 6), std::string("\xff\xffxx\xff\xff", 6));
}

}  // namespace
