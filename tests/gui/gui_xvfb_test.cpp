// The GUI in a real window on a virtual X server: xdotool moves, presses,
// drags and turns the wheel, and the bound values change as a performer
// expects; what the window shows matches what the GUI drew.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "../platform/xvfb_server.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "core/frames.h"
#include "engine/gui_surface.h"
#include "engine/window_events.h"
#include "gui/cells.h"
#include "gui/gui_items.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"
#include "gui_test_support.h"
#include "platform/platform.h"

namespace {

class GuiXvfb : public ::testing::Test {
 protected:
  // The skips come before any global is changed, and DISPLAY is set before platform_init so that
  // the platform connects to the virtual server. SDL_VIDEODRIVER is removed because a value such
  // as dummy would keep SDL from opening a real X window.
  void SetUp() override {
    if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "xdotool missing";
    if (!server_.start()) GTEST_SKIP() << "Xvfb or import missing, or the virtual X server did not start";
    setenv("DISPLAY", server_.display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
    // TearDown also runs after a skip or a failed init; this flag keeps it from restoring values
    // that were never saved.
    started_ = true;
    saved_w_ = frame_width;
    saved_h_ = frame_height;
    frame_width = 320;
    frame_height = 240;
    saved_settings_ = engine_settings;
    engine_settings.gui_windowed = 1;
    engine_settings.gui_on_display = 1;
    engine_settings.gui_only = 1;
    engine_settings.in_tray = 0;
    mouse_poll_reset();
  }
  void TearDown() override {
    if (!started_) return;
    // The test's windows and widgets were locals of the test body and no longer exist, so they are
    // dropped before anything else. The window goes while the platform is still up.
    windows_forget_all();
    gui_surface_release();
    if (window_) platform_window_destroy(window_);
    platform_shutdown();
    frame_width = saved_w_;
    frame_height = saved_h_;
    engine_settings = saved_settings_;
    gui_state.surface = nullptr;
  }
  // Passes of the setup screen's loop.
  void frames(int n) {
    for (int i = 0; i < n; i++) {
      // Engine time moves 5 ms a pass, whatever the machine's speed; the sleep below gives the X
      // server real time to deliver events.
      engine_now += 5;
      {
        std::lock_guard<std::recursive_mutex> lock(event_lock);
        platform_pump_events();
      }
      window_events_frame();
      // Emptied on every pass so that the window update handles just the rectangles this pass
      // marks.
      gui_surface.dirty_count = 0;
      gui_present(reinterpret_cast<uint32_t*>(gui_surface.pixels), 0, gui_surface.width * 4);
      gui_window_update();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The six passes after each command let the GUI see one input state before the next. That is why
  // click_at sends press and release as separate commands: sent together, both could fall into one
  // pass.
  void xdo(const std::string& args) {
    server_.run("xdotool " + args);
    frames(6);
  }
  void click_at(int x, int y) {
    xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
    xdo("mousedown 1");
    xdo("mouseup 1");
  }
  // X reports the wheel as buttons: 4 is one notch up, 5 one notch down.
  void wheel_at(int x, int y, int button) {
    xdo("mousemove " + std::to_string(x) + " " + std::to_string(y));
    xdo("click " + std::to_string(button));
  }

  XvfbServer server_;
  bool started_ = false;
  uint32_t window_ = 0;
  int32_t saved_w_ = 0, saved_h_ = 0;
  engine_settings_record saved_settings_{};
};

TEST_F(GuiXvfb, PointerDragsClicksAndWheelChangeTheBoundValues) {
  platform_window_desc d{};
  d.title = "gui test";
  d.x = 0;
  d.y = 0;
  d.width = 320;
  d.height = 240;
  d.kind = WINDOW_SETUP;
  d.visible = 1;
  // Without a border and placed at (0, 0), the window's pixels have the same coordinates as the
  // screen positions xdotool uses.
  d.borderless = 1;
  window_ = platform_window_create(&d);
  ASSERT_NE(window_, 0u);
  ASSERT_TRUE(gui_surface_create(window_));
  engine_now = 1000;
  // The GUI alone, without the setup screen's windows; updated by dirty
  // rectangles as the setup screen's surface is.
  gui_setup(1);
  gui_state.windowed = 1;

  int32_t slider = 100, number = 10, knob = 50, pad_x = 0, pad_y = 0, r = 0, g = 0, b = 0, ms = 0;
  uint8_t toggle = 0, spin = 0;
  widget_slider sl{0, "", 1, 8, 0, 255, &slider, -1, "", 0, nullptr, {}, 0, 0, 0, 0, 0};
  widget_number nu{" n", 0, 999, &number, -1, "", -1};
  widget_toggle tg{&toggle, -1, {"off", ""}, {"on!", ""}};
  widget_spinner sp{3, &spin, -1, {{"AAA", ""}, {"BBB", ""}, {"CCC", ""}}};
  widget_knob kn{"", 0, 100, &knob, -1, "", 0, {}};
  widget_xy_pad pad{33, 33, -64, 64, -64, 64, 0, 0, &pad_x, &pad_y, -1, -1, "", nullptr, 0, {}};
  widget_colour_picker cp{&r, &g, &b, -1, "", 0, {}, 0, 0};
  widget_timecode tc{&ms, "", -1, 0, nullptr, "", -1, 0, 0, 0, 0};
  test_window w;
  window_init(&w, "TEST", 0, 0, 40, 30);
  window_register(&w);
  // Rows begin with the column and row in cells, so {5, 1} is pixel (40, 8); the positions clicked
  // below follow from this. The row with type -1 ends the table.
  const layout_row rows[] = {
      {1, 1, &sl, item_slider},  {5, 1, &nu, item_number},   {5, 3, &tg, item_toggle},
      {5, 5, &sp, item_spinner}, {15, 1, &kn, item_knob},     {20, 1, &pad, item_xy_pad},
      {28, 1, &cp, item_colour_picker}, {5, 7, &tc, item_timecode}, {0, 0, nullptr, -1},
  };
  window_add_layout(&w, rows);
  window_create_items(&w);
  window_draw(&w);
  frames(10);

  // Slider: pressed low on the bar, then dragged above the window: max.
  xdo("mousemove 12 60");
  xdo("mousedown 1");
  xdo("mousemove 12 1");
  xdo("mouseup 1");
  EXPECT_EQ(slider, 255);
  wheel_at(44, 11, 4);
  wheel_at(44, 11, 4);
  EXPECT_EQ(number, 12);
  click_at(44, 27);
  EXPECT_EQ(toggle, 1);
  // This comes to x 84 in column 10, on the spinner's row 5; the press steps it from AAA to BBB.
  click_at(40 + 8 * 3 + 16 + 4, 43);
  EXPECT_EQ(spin, 1);
  // One notch down takes 4 off the knob, 50 to 46.
  wheel_at(131, 19, 5);
  EXPECT_EQ(knob, 46);
  xdo("mousemove 176 24");
  xdo("mousedown 1");
  // The pad's corner is at (160, 8) and it is 33 pixels wide and high. The press 16 pixels in is
  // its middle; 32 pixels in is its last pixel, where both ranges reach their upper end of 64. The
  // vertical value grows downwards.
  xdo("mousemove 192 40");
  xdo("mouseup 1");
  EXPECT_EQ(pad_x, 64);
  EXPECT_EQ(pad_y, 64);
  click_at(224 + 31, 8 + 31);
  EXPECT_GT(r + g + b, 0) << "a press in the square picks its shade";
  // At this column of the timecode a notch is worth a single millisecond.
  wheel_at(40 + 80, 59, 4);
  EXPECT_EQ(ms, 1);
  frames(10);

  // What the window shows is what the GUI drew.
  const xvfb_shot shot = server_.screenshot("gui");
  ASSERT_GE(shot.width, 320);
  int differ = 0;
  // The surface is larger than the window, which shows its top left unscaled.
  const uint32_t* px = reinterpret_cast<const uint32_t*>(gui_surface.pixels);
  // Rows are as long as the surface is wide, not as the window, so the comparison must step by
  // this and not by 320.
  const int pitch = gui_surface.width;
  for (int y = 0; y < 240; y++)
    for (int x = 0; x < 320; x++) {
      const xvfb_rgb c = shot.at(x, y);
      const uint32_t p = px[y * pitch + x];
      // Surface pixels hold red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top
      // byte is ignored.
      if (c.r != int((p >> 16) & 255) || c.g != int((p >> 8) & 255) || c.b != int(p & 255)) differ++;
    }
  EXPECT_LE(differ, 16 * 16) << "only the pointer may cover the GUI";
  // Compared from the surface and not from the screenshot, so the mouse pointer cannot spoil the
  // golden picture.
  expect_golden("xvfb_items", 320, 240, px, pitch);
  window_free_items(&w);
}

}  // namespace
