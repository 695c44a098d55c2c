/*
 * Checks which items of which windows receive a create, draw, hide, pointer, key or character
 * event, and what the cells show afterwards. The fixture's pointer() and key() put one event into
 * gui_state and pass it to gui_mouse_dispatch(), as the text entry test does itself for
 * characters. Callbacks append to the shared calls list, which tests compare and then clear before
 * the next step. Window positions are in cells of 8 pixels while the pointer is in pixels, so a
 * test has to convert between the two.
 */
#include "gui/gui_windows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/gui_items.h"
#include "gui_test_support.h"

namespace {

// An entry is a letter for the callback plus the message bit it was given, so "a4" is note_a
// called with 4. The list outlives a test, hence the clear in SetUp.
std::vector<std::string> calls;

void note_a(int32_t bit) { calls.push_back("a" + std::to_string(bit)); }
void note_b(int32_t bit) { calls.push_back("b" + std::to_string(bit)); }
void hotspot_a() { calls.push_back("hot_a"); }
void hotspot_b() { calls.push_back("hot_b"); }

class GuiWindowsTest : public GuiSurfaceTest {
 protected:
  void SetUp() override {
    open_surface(320, 200);
    calls.clear();
  }
  // The click and wheel are set back to 0 after the dispatch because they are one-time events; the
  // position and the button state stay, as with a held mouse.
  void pointer(int x, int y, int left, int click = 0, int wheel = 0) {
    gui_state.event_kind = GUI_EVENT_POINTER;
    gui_state.pointer_x = x;
    gui_state.pointer_y = y;
    gui_state.button_left = left;
    gui_state.click_left = click;
    gui_state.wheel = wheel;
    gui_mouse_dispatch();
    gui_state.click_left = 0;
    gui_state.wheel = 0;
  }
  void key(uint8_t code) {
    gui_state.event_kind = GUI_EVENT_KEY;
    gui_state.key_code = code;
    gui_mouse_dispatch();
  }
};

TEST_F(GuiWindowsTest, EmptyTypesDoNothing) {
  test_window w;
  window_init(&w, "W", 0, 0, 10, 10);
  window_register(&w);
  // The first field is a mask of the bits to pass on. 15 lets 1, 2, 4 and 8 through, so an empty
  // list is due to the item types 32 and 39, not to the mask.
  widget_callback cb{15, note_a};
  gui_item* none = window_add_item(&w, 0, 0, &cb, 32);
  gui_item* past = window_add_item(&w, 0, 0, &cb, 39);
  window_create_items(&w);
  window_draw(&w);
  present();
  pointer(4, 4, 1, 1);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(none && past);
}

TEST_F(GuiWindowsTest, HiddenItemsGetCreateAndFreeOnly) {
  test_window w;
  window_init(&w, "W", 0, 0, 10, 10);
  window_register(&w);
  widget_callback cb{15, note_a};
  window_add_item(&w, 0, 0, &cb, item_callback);
  item_hide(&w, &cb);
  EXPECT_EQ(calls, std::vector<std::string>({"a8"}));
  item_hide(&w, &cb);
  EXPECT_EQ(calls.size(), 1u) << "hiding twice sends hide once";
  calls.clear();
  // Neither a draw nor a click inside the window may reach the callback while the item is hidden,
  // although its mask accepts both.
  window_draw(&w);
  present();
  pointer(4, 4, 1, 1);
  EXPECT_TRUE(calls.empty());
  item_show(&w, &cb);
  EXPECT_EQ(calls, std::vector<std::string>({"a1"}));
  item_show(&w, &cb);
  EXPECT_EQ(calls.size(), 1u) << "showing a visible item sends nothing";
}

TEST_F(GuiWindowsTest, OverlappingWindowsBothReceiveAClickInOrder) {
  test_window a, b, empty;
  window_init(&empty, "E", 0, 0, 20, 20);
  window_init(&a, "A", 0, 0, 10, 10);
  window_init(&b, "B", 5, 5, 10, 10);
  window_register(&empty);
  window_register(&a);
  window_register(&b);
  widget_callback ca{4, note_a}, cb{4, note_b};
  window_add_item(&a, 0, 0, &ca, item_callback);
  window_add_item(&b, 0, 0, &cb, item_callback);
  window_draw(&empty);
  window_draw(&a);
  window_draw(&b);
  // Pixel 50 is cell 6, inside A (cells 0 to 9) and B (5 to 14). The empty window covers the point
  // too but does not swallow the click. Pixel 100 below is cell 12, which only B and the empty
  // window cover.
  pointer(50, 50, 1, 1);
  EXPECT_EQ(calls, std::vector<std::string>({"a4", "b4"}));
  calls.clear();
  pointer(100, 100, 1, 1);
  EXPECT_EQ(calls, std::vector<std::string>({"b4"}));
}

TEST_F(GuiWindowsTest, DraggedSliderKeepsTheMouseOutsideItsWindow) {
  test_window a, b;
  window_init(&a, "A", 0, 0, 5, 10);
  window_init(&b, "B", 10, 0, 10, 10);
  window_register(&a);
  window_register(&b);
  int32_t value = 0;
  widget_slider s{0, "", 1, 8, 0, 255, &value, -1, "", 0, nullptr, {}, 0, 0, 0, 0, 0};
  window_add_item(&a, 1, 0, &s, item_slider);
  widget_callback cb{4, note_b};
  window_add_item(&b, 0, 0, &cb, item_callback);
  window_create_items(&a);
  window_draw(&a);
  window_draw(&b);
  // The slider is in column 1, pixels 8 to 15, and 8 cells high, so this press lands on it and
  // captures the mouse.
  pointer(10, 30, 1, 1);
  EXPECT_EQ(gui_state.capture, 1);
  EXPECT_EQ(gui_state.captured_item.data, &s);
  pointer(120, -40, 1);  // over window B, above the slider: max at once
  EXPECT_EQ(value, 255);
  EXPECT_TRUE(calls.empty()) << "the other item gets nothing during the drag";
  pointer(120, 300, 1);
  EXPECT_EQ(value, 0);
  pointer(120, 40, 0);
  EXPECT_EQ(gui_state.capture, 0);
  // With the capture gone, the same spot belongs to B again. The total of one call also shows that
  // the drag and the release did not each add one.
  pointer(120, 40, 1, 1);
  EXPECT_EQ(calls.size(), 1u);
  window_free_items(&a);
}

TEST_F(GuiWindowsTest, KeysReachOnlyHotspotsUnlessGrabbed) {
  test_window a, b;
  window_init(&a, "A", 0, 0, 5, 5);
  window_init(&b, "B", 20, 20, 5, 5);
  window_register(&a);
  window_register(&b);
  widget_hotspot ha{hotspot_a, 0}, hb{hotspot_b, 0};
  widget_callback ca{4, note_a};
  window_add_item(&a, 0, 0, &ha, item_hotspot);
  window_add_item(&a, 0, 0, &ca, item_callback);
  window_add_item(&b, 0, 0, &hb, item_hotspot);
  window_draw(&a);
  window_draw(&b);
  // Pixel (300, 190) lies outside both windows, so the hotspots fire without the pointer over
  // them, while A's plain callback item stays silent.
  gui_state.pointer_x = 300;
  gui_state.pointer_y = 190;
  key(65);
  EXPECT_EQ(calls, std::vector<std::string>({"hot_a", "hot_b"}));
  calls.clear();
  gui_keyboard_grab_set(1);
  // Pixel (2, 2) is inside A only: its two items now get the key in the order they were added, and
  // B's hotspot no longer does.
  gui_state.pointer_x = 2;
  gui_state.pointer_y = 2;
  key(65);
  EXPECT_EQ(calls, std::vector<std::string>({"hot_a", "a4"})) << "grabbed keys are routed like the pointer";
  // The grab is global state and would change how keys are routed in later tests.
  gui_keyboard_grab_set(0);
}

TEST_F(GuiWindowsTest, HideClearsCellsOnlyForTopLeftWindows) {
  test_window top, right;
  window_init(&top, "T", 2, 0, 4, 2);
  window_init(&right, "R", 21, 0, 4, 2);
  // The fill covers both windows' cells, so an 'x' left at column 21 proves that hiding R did not
  // touch it, while T's column 2 turns to 255.
  cells_fill(0, 0, 40, 3, 'x', 0);
  window_hide(&top);
  window_hide(&right);
  EXPECT_EQ(cell_screen.chars[2], 255);
  EXPECT_EQ(cell_screen.chars[21], 'x');
}

TEST_F(GuiWindowsTest, SubwindowTakesItsHostsPlaceAndSize) {
  test_window host, nested;
  window_init(&host, "H", 10, 5, 30, 20);
  window_register(&host);
  window_init(&nested, "N", 0, 0, 0, 0);
  widget_subwindow sw{&nested};
  window_add_item(&host, 2, 3, &sw, item_subwindow);
  widget_callback cb{7, note_a};
  window_add_item(&nested, 1, 0, &cb, item_callback);
  // The nested window is never registered: its draw and its clicks come through the host's item.
  // Its place is the host's plus the item's offset, 10 + 2 and 5 + 3, and its size is the host's
  // in full, not reduced by that offset.
  window_draw(&host);
  EXPECT_EQ(nested.x, 12);
  EXPECT_EQ(nested.y, 8);
  EXPECT_EQ(nested.w, 30);
  EXPECT_EQ(nested.h, 20);
  EXPECT_EQ(calls, std::vector<std::string>({"a1"}));
  calls.clear();
  // The callback is in column 1 of the nested window, so at cell 12 + 1 = 13 across and 8 down;
  // the extra 1 puts the pointer inside that cell.
  pointer(8 * 13 + 1, 8 * 8 + 1, 1, 1);
  EXPECT_EQ(calls, std::vector<std::string>({"a4"}));
}

TEST_F(GuiWindowsTest, TextEntryEditsCommitsAndEscapeRestores) {
  test_window w;
  window_init(&w, "W", 0, 0, 40, 5);
  window_register(&w);
  char text[14] = "abc";
  // Static, so that the lambda can use it without a capture and still convert to a plain function
  // pointer.
  static int commits = 0;
  commits = 0;
  widget_text_entry e{"name ", text, 13, 13, [] { commits++; }, "", nullptr, 0, 0};
  window_add_item(&w, 0, 1, &e, item_text_entry);
  window_draw(&w);
  present();
  // Three characters, then ten empty-field glyphs between the end glyphs.
  EXPECT_EQ(cell_screen.chars[1 * cell_screen.cols + 5], 208);
  // The label takes columns 0 to 4 and the left end glyph column 5, so the 13 characters of the
  // field run from column 6 to 18.
  EXPECT_EQ(cell_screen.chars[1 * cell_screen.cols + 6], 'a');
  EXPECT_EQ(cell_screen.chars[1 * cell_screen.cols + 9], 207);
  EXPECT_EQ(cell_screen.chars[1 * cell_screen.cols + 18], 207);
  EXPECT_EQ(cell_screen.chars[1 * cell_screen.cols + 19], 209);
  pointer(60, 12, 1, 1);
  ASSERT_EQ(gui_state.capture, 1);
  EXPECT_EQ(gui_keyboard_grab, 1);
  auto type = [&](uint8_t c) {
    gui_state.event_kind = GUI_EVENT_CHAR;
    gui_state.character = c;
    gui_mouse_dispatch();
  };
  // The capital arrives in the text as a small 'x'.
  type('X');
  type('#');
  EXPECT_STREQ(text, "abcx#");
  present();
  EXPECT_EQ(cell_screen.chars[1 * cell_screen.cols + 10], '#') << "typed signs print as themselves";
  type(27);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(gui_state.capture, 0);
  present();
  EXPECT_EQ(commits, 1) << "Escape still commits";
  EXPECT_EQ(gui_keyboard_grab, 0);
  pointer(60, 12, 1, 1);
  // The text is back to "abc", so only ten of the twenty letters fit.
  for (int i = 0; i < 20; i++) type('z');
  EXPECT_EQ(std::string(text).size(), 13u) << "typing stops at the capacity";
  type(13);
  present();
  EXPECT_EQ(commits, 2);
  char long_text[32] = "abcdefghijklmnopqrst";
  e.text = long_text;
  // The text was swapped without the widget's knowledge, so it must be marked for redrawing. Of 20
  // letters the last 13 show, which skips seven and starts at 'h'.
  e.dirty = 1;
  present();
  EXPECT_EQ(cell_screen.chars[1 * cell_screen.cols + 5], 203) << "a longer text scrolls";
  EXPECT_EQ(cell_screen.chars[1 * cell_screen.cols + 6], 'h') << "its last 13 characters show";
  // The entry's saved copy is heap memory that outlasts the edit; the test has to release it.
  free(e.saved);
}

}  // namespace
