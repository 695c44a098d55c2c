#include "engine/window_events.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/clock_state.h"
#include "core/config_store.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "engine/program_entry.h"
#include "gui/gui_state.h"
#include "platform/platform.h"
#include "sources/dos/pc_machine.h"

namespace {

class WindowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    ini_clear();
    window_events_clear();
    records_clear();
    memset(&engine_settings, 0, sizeof engine_settings);
    memset(&input_event, 0, sizeof input_event);
    engine_settings.interactive = 1;
    engine_settings.gui_windowed = 1;
    title_locked = 1;
    quit_state = 0;
    app_in_background = 0;
    setup_mode = 0;
    engine_now = 0;
    frame_width = 1920;
    frame_height = 1080;
    mouse_state = {320, 240, 0, 0, 0, 0};
    mouse_poll_reset();
    gui_state.preview_capture = -1;
    log_set_capture(&WindowEvents::capture, this);
  }
  void TearDown() override {
    log_set_capture(nullptr, nullptr);
    title_locked = 0;
    quit_state = 0;
  }
  static void capture(const char* text, void* self) { static_cast<WindowEvents*>(self)->logged_.push_back(text); }
  bool logged(const std::string& t) const {
    for (const auto& l : logged_)
      if (l == t) return true;
    return false;
  }

  // Hook records for a key as the platform layer makes them.
  static void key(uint32_t vk, uint32_t scan, bool down, uint32_t extra_flags = 0) {
    kbd_hook_record rec{vk, scan, extra_flags | (down ? 0u : uint32_t(KEYF_UP))};
    keyboard_hook_proc(0, down ? WM_KEYDOWN : WM_KEYUP, &rec);
  }
  // A small engine window of the platform layer (0 on failure).
  static uint32_t engine_window(const char* title) {
    platform_window_desc d{};
    d.title = title;
    d.width = 64;
    d.height = 48;
    d.kind = WINDOW_OUTPUT;
    return platform_window_create(&d);
  }
  // Takes the frame's events as the engine thread does.
  static void frame() { window_events_frame(); }
  static void drain_queue() {
    for (int i = 0; i < event_queue.count; i++) {
      const window_event& e = event_queue.entries[i];
      handle_window_event(e.window, e.message, e.wparam, e.lparam);
    }
    event_queue.count = 0;
  }

  std::vector<std::string> logged_;
};

TEST_F(WindowEvents, QueueKeepsTheFirst1024MessagesOfAFrame) {
  for (int i = 0; i < 1025; i++) output_window_proc(7, WM_MOUSEMOVE, 0, static_cast<uint32_t>(i));
  EXPECT_EQ(event_queue.count, 1024);
  EXPECT_EQ(event_queue.entries[1023].lparam, 1023u);
  EXPECT_TRUE(event_queue_full());
}

TEST_F(WindowEvents, OutputWindowQueuesNothingBeforeTheFrameLoop) {
  title_locked = 0;
  output_window_proc(7, WM_LBUTTONDOWN, MK_LBUTTON, 0);
  EXPECT_EQ(event_queue.count, 0);
}

TEST_F(WindowEvents, MouseMessagesFillTheMouseState) {
  // Negative client coordinates arrive as signed 16-bit halves.
  output_window_proc(7, WM_LBUTTONDOWN, MK_LBUTTON | MK_MBUTTON, (uint32_t(uint16_t(-5)) << 16) | 100);
  output_window_proc(7, WM_MOUSEWHEEL, uint32_t(uint16_t(-240)) << 16, 0);
  ASSERT_EQ(event_queue.count, 2);
  drain_queue();
  EXPECT_EQ(mouse_state.x, 100);
  EXPECT_EQ(mouse_state.y, -5);
  EXPECT_EQ(mouse_state.left, 1);
  EXPECT_EQ(mouse_state.right, 0);
  EXPECT_EQ(mouse_state.middle, 1);
  EXPECT_EQ(mouse_state.wheel, -2);
}

TEST_F(WindowEvents, TheMiddleButtonsReleaseIsQueuedSoASecondPressCounts) {
  // Pressed, released and pressed again on one spot, in both window kinds.
  for (auto proc : {output_window_proc, setup_window_proc}) {
    proc(7, WM_MBUTTONDOWN, MK_MBUTTON, 0);
    proc(7, WM_MBUTTONUP, 0, 0);
    ASSERT_EQ(event_queue.count, 2);
    drain_queue();
    EXPECT_EQ(mouse_state.middle, 1) << "the press is kept for the next poll";
    poll_mouse();
    EXPECT_EQ(mouse_state.middle, 0) << "released";
    proc(7, WM_MBUTTONDOWN, MK_MBUTTON, 0);
    drain_queue();
    EXPECT_EQ(mouse_state.middle, 1) << "pressed again";
  }
}

TEST_F(WindowEvents, KeyBufferHolds128EventsAndAltTabNeverEntersIt) {
  for (int i = 0; i < 130; i++) key(0x41, 0x1E, true);
  EXPECT_EQ(key_event_buffer.count, 128);
  window_events_clear();
  key(0x09, 0x0F, true, KEYF_ALTDOWN);
  EXPECT_EQ(key_event_buffer.count, 0);
  key(0xA3, 0x1D, false, KEYF_EXTENDED);
  ASSERT_EQ(key_event_buffer.count, 1);
  const key_event& k = key_event_buffer.entries[0];
  EXPECT_EQ(k.down, 0);
  EXPECT_EQ(k.scan, 0x1D);
  EXPECT_EQ(k.flags, KEYF_EXTENDED);
  EXPECT_EQ(k.key, 0xA3);
  EXPECT_EQ(last_key_code, 0xA3);
  app_in_background = 1;
  key(0x41, 0x1E, true);
  EXPECT_EQ(key_event_buffer.count, 1) << "keys in the background are not recorded";
}

TEST_F(WindowEvents, KeysArrivingWithTheFocusAreRecordedInBothWindowKinds) {
  // A window taking the focus and the keys pressed with it come in one pump,
  // before the loop looks at the focus again; only losing it keeps them out.
  for (auto proc : {output_window_proc, setup_window_proc}) {
    window_events_clear();
    app_in_background = 1;
    proc(7, WM_ACTIVATE, WA_INACTIVE, 0);
    key(0x41, 0x1E, true);
    EXPECT_EQ(key_event_buffer.count, 0) << "still in the background";
    proc(7, WM_ACTIVATE, WA_CLICKACTIVE, 0);
    key(0xA2, 0x1D, true);
    key(0x52, 0x13, true);
    ASSERT_EQ(key_event_buffer.count, 2) << "Ctrl and R after the focus came";
    EXPECT_EQ(key_event_buffer.entries[1].key, 0x52);
  }
}

TEST_F(WindowEvents, HookSwallowsSystemKeysByMode) {
  struct row {
    uint8_t windowed, app_switch, setup;
    uint32_t vk;
    uint32_t flags;
    int32_t swallowed;
  };
  const row rows[] = {
      {1, 0, 0, 0x7B, 0, 1},             // F12 in the window
      {1, 0, 0, 0x73, KEYF_ALTDOWN, 1},  // Alt+F4
      {1, 0, 0, 0x73, 0, 0},             // F4 alone passes
      {1, 0, 0, 0x5B, 0, 1},             // Windows key in the engine's window
      {1, 0, 1, 0x5B, 0, 0},             // ... passes in the setup screen
      {0, 0, 0, 0x41, 0, 1},             // full screen: every key
      {0, 1, 0, 0x41, 0, 0},             // full screen with app switching: letters pass
      {0, 1, 0, 0x7B, 0, 0},             // ... so does F12
      {0, 1, 0, 0x1B, KEYF_ALTDOWN, 1},  // ... not Alt+Esc
      {0, 1, 0, 0x09, KEYF_ALTDOWN, 1},  // ... nor Alt+Tab
      {0, 1, 0, 0x5C, 0, 1},             // ... nor the right Windows key
  };
  for (const row& r : rows) {
    engine_settings.gui_windowed = r.windowed;
    engine_settings.app_switch_on = r.app_switch;
    setup_mode = r.setup;
    kbd_hook_record rec{r.vk, 1, r.flags};
    EXPECT_EQ(keyboard_hook_proc(0, WM_KEYDOWN, &rec), r.swallowed)
        << "vk " << r.vk << " windowed " << int(r.windowed) << " app switch " << int(r.app_switch);
  }
  window_events_clear();
}

TEST_F(WindowEvents, EscapeBeforeTheFrameLoopEndsTheProcessWithCodeOne) {
  title_locked = 0;
  EXPECT_EXIT(key(0x1B, 0x01, true), ::testing::ExitedWithCode(1), "");
}

// The frame loop has ended and its shutdown runs (the lock is down again):
// Escape, repeated by the keyboard while the shutdown takes its time, leaves
// the stop as it is instead of ending the process half way.
TEST_F(WindowEvents, EscapeDuringTheShutdownKeepsTheOrderlyStop) {
  title_locked = 0;
  quit_state = 2;
  key(0x1B, 0x01, true);
  EXPECT_EQ(quit_state, 2);
  quit_state = 0;
}

TEST_F(WindowEvents, EscapeAndCloseAskAndStop) {
  // Escape through the hook: the frame's keyboard poll asks, as the
  // configuration (no `fastquit`) says, instead of the hook ending the show.
  key(0x1B, 0x01, true);
  EXPECT_EQ(quit_state, 0) << "the hook leaves a buffered Escape to the poll";
  frame();
  EXPECT_EQ(quit_state, 1) << "the poll asks";
  quit_state = 0;
  window_events_clear();
  // An Escape the full buffer could not take still asks, or stops with
  // `fastquit`.
  key_event_buffer.count = KEY_BUFFER_SIZE;
  key(0x1B, 0x01, true);
  EXPECT_EQ(quit_state, 1);
  quit_state = 0;
  ini_add_line("fastquit");
  key(0x1B, 0x01, true);
  EXPECT_EQ(quit_state, 2);
  ini_clear();
  quit_state = 0;
  window_events_clear();
  // During a recording, Escape through the hook ends the recording and the
  // show goes on, `fastquit` or not.
  ini_add_line("fastquit");
  record_mode = 1;
  key(0x1B, 0x01, true);
  frame();
  EXPECT_EQ(record_mode, 2);
  EXPECT_EQ(quit_state, 0);
  record_mode = 0;
  ini_clear();
  window_events_clear();
  // Escape asks; N answers no; Y stops.
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x01, 0, 0x1B};
  frame();
  EXPECT_EQ(quit_state, 1);
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x31, 0, 'N'};
  frame();
  EXPECT_EQ(quit_state, 0);
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x01, 0, 0x1B};
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x15, 0, 'Y'};
  frame();
  EXPECT_EQ(quit_state, 2);

  // A stop already set is never lowered to a question, by Escape or by close.
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x01, 0, 0x1B};
  frame();
  EXPECT_EQ(quit_state, 2);
  output_window_proc(7, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(quit_state, 2);

  quit_state = 0;
  output_window_proc(7, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(quit_state, 1);
  quit_state = 0;
  ini_add_line("fastquit");
  output_window_proc(7, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(quit_state, 2);
}

// Escape and close raise the question only from a running show, and N answers
// only a question, each in one step: a stop already set (a signal's, landing
// at any moment) stays a stop.
TEST(QuitAsk, TheQuestionIsRaisedAndAnsweredButAStopStays) {
  struct {
    void (*step)();
    uint8_t before, after;
  } cases[] = {
      {quit_ask, 0, 1}, {quit_ask, 1, 1}, {quit_ask, 2, 2},
      {quit_cancel, 0, 0}, {quit_cancel, 1, 0}, {quit_cancel, 2, 2},
  };
  for (const auto& c : cases) {
    quit_state = c.before;
    c.step();
    EXPECT_EQ(quit_state, c.after) << (c.step == quit_ask ? "ask from " : "cancel from ") << int(c.before);
  }
  quit_state = 0;
}

TEST_F(WindowEvents, ModifierBitsFollowTheCtrlAltAndShiftKeys) {
  auto press = [](uint8_t vk, uint8_t scan, bool down, uint8_t flags = 0) {
    key_event_buffer.entries[key_event_buffer.count++] = {uint8_t(down), scan, flags, vk};
    window_events_frame();
  };
  press(0xA2, 0x1D, true);
  EXPECT_EQ(input_event.modifiers, 0x06);
  press(0xA3, 0x1D, true, KEYF_EXTENDED);
  EXPECT_EQ(input_event.modifiers, 0x0E);
  EXPECT_EQ(input_event.right_ctrl, 1);
  press(0xA3, 0x1D, false, KEYF_EXTENDED);
  EXPECT_EQ(input_event.modifiers, 0x02) << "the other Ctrl is still held";
  EXPECT_EQ(input_event.ctrl, 0);
  press(0xA2, 0x1D, false);
  EXPECT_EQ(input_event.modifiers, 0x00);
  press(0xA5, 0x38, true, KEYF_EXTENDED);
  EXPECT_EQ(input_event.modifiers, 0x50);
  press(0xA5, 0x38, false, KEYF_EXTENDED);
  EXPECT_EQ(input_event.modifiers, 0x00);
  EXPECT_EQ(input_event.alt, 0);
  press(0x14, 0x3A, true);
  EXPECT_EQ(engine_settings.caps_lock_on, 1);
  EXPECT_EQ(input_event.caps_lock, 1);
}

TEST_F(WindowEvents, EmulatedKeyboardEndsTheFrameAfterItsEvent) {
  dos_active = 1;
  // A release first: it hands nothing over and the press and Escape behind
  // it are dropped with the rest of the frame.
  key_event_buffer.entries[key_event_buffer.count++] = {0, 0x1E, 0, 0x41};
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x30, 0, 0x42};
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x01, 0, 0x1B};
  frame();
  dos_active = 0;
  EXPECT_EQ(input_event.key, 0x41);
  EXPECT_EQ(quit_state, 0);
  EXPECT_EQ(records_count(), 0) << "no key event reached the key triggers";
  EXPECT_EQ(taken_key_count, 0);
  // Without the focus the next frame's keys are the program's again.
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x30, 0, 0x42};
  frame();
  ASSERT_EQ(records_count(), 1);
  EXPECT_STREQ(records_get(0)->command, "key_down");
}

TEST_F(WindowEvents, EmulatedPcGetsTheFramesFirstKeyOnly) {
  dos_active = 1;
  emu.key_pending = 0;
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x1E, 0, 0x41};  // a
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x30, 0, 0x42};  // b, dropped
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x3B, 0, 0x70};  // F1, dropped
  frame();
  EXPECT_EQ(emu.key_pending, 1);
  EXPECT_EQ(emu.key_char, 'a');
  EXPECT_EQ(emu.key_scan, 0);
  EXPECT_EQ(records_count(), 0);
  // A function key goes over as its scan code.
  emu.key_pending = 0;
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x3B, 0, 0x70};
  frame();
  EXPECT_EQ(emu.key_char, 0);
  EXPECT_EQ(emu.key_scan, 0x3B);
  // Escape stays the engine's quit key and never reaches the guest.
  emu.key_pending = 0;
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x01, 0, 0x1B};
  frame();
  dos_active = 0;
  EXPECT_EQ(emu.key_pending, 0);
  EXPECT_EQ(quit_state, 1);
}

TEST_F(WindowEvents, MacKeyboardTurnsKeypadEnterIntoRightCtrl) {
  engine_settings.mac_keyb = 1;
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x1C, KEYF_EXTENDED, 0x0D};
  frame();
  EXPECT_EQ(input_event.right_ctrl, 1);
  EXPECT_EQ(input_event.modifiers, 0x0A);
  key_event_buffer.entries[key_event_buffer.count++] = {1, 0x5C, KEYF_EXTENDED, 0x5C};
  frame();
  EXPECT_EQ(input_event.right_alt, 1);
  EXPECT_EQ(input_event.scan, 0);
}

TEST_F(WindowEvents, KeysBecomeKeyRecordsThroughThePlatformLayer) {
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  const uint32_t win = engine_window("keys");
  ASSERT_NE(win, 0u);
  // Window-system scancodes: 225 left Shift, 4 the A key, 45 minus.
  platform_inject_key(225, true, false);
  platform_inject_key(4, true, false);
  platform_inject_key(4, false, false);
  platform_inject_wheel(win, -2);
  platform_inject_wheel(win, 300);  // a burst too big for a 16-bit delta
  {
    std::lock_guard<std::recursive_mutex> g(event_lock);
    platform_pump_events();
  }
  ASSERT_EQ(key_event_buffer.count, 3);
  EXPECT_EQ(key_event_buffer.entries[1].key, 0x41);
  EXPECT_EQ(key_event_buffer.entries[1].scan, 0x1E);
  EXPECT_EQ(key_event_buffer.entries[2].down, 0);
  ASSERT_EQ(event_queue.count, 2);
  EXPECT_EQ(event_queue.entries[0].message, uint32_t(WM_MOUSEWHEEL));
  EXPECT_EQ(int16_t(event_queue.entries[0].wparam >> 16), -240);
  EXPECT_EQ(int16_t(event_queue.entries[1].wparam >> 16), 273 * 120) << "held at the largest delta, never wrapped";
  frame();
  ASSERT_GE(records_count(), 2);
  EXPECT_STREQ(records_get(0)->command, "key_down");
  EXPECT_STREQ(records_get(0)->value, "down,shift-A");
  EXPECT_STREQ(records_get(1)->command, "key_up");
  platform_window_destroy(win);
  platform_shutdown();
}

TEST_F(WindowEvents, KeyTranslationTable) {
  struct row {
    int32_t scancode;
    uint32_t vk, scan, extended;
  };
  const row rows[] = {
      {4, 0x41, 0x1E, 0},     // A
      {41, 0x1B, 0x01, 0},    // Escape
      {45, 0xBD, 0x0C, 0},    // minus
      {88, 0x0D, 0x1C, 1},    // keypad Enter
      {228, 0xA3, 0x1D, 1},   // right Ctrl
      {226, 0xA4, 0x38, 0},   // left Alt
      {70, 0x2C, 0x37, 1},    // Print Screen
      {82, 0x26, 0x48, 1},    // up arrow
  };
  for (const row& r : rows) {
    uint32_t vk = 0, scan = 0, ext = 0;
    ASSERT_TRUE(platform_key_translate(r.scancode, &vk, &scan, &ext)) << r.scancode;
    EXPECT_EQ(vk, r.vk) << r.scancode;
    EXPECT_EQ(scan, r.scan) << r.scancode;
    EXPECT_EQ(ext, r.extended) << r.scancode;
  }
}

TEST_F(WindowEvents, FocusLossGoesToTheTrayOnlyAfterTheActivationGuard) {
  engine_now = 1000;
  handle_window_event(7, WM_ACTIVATE, WA_ACTIVE, 0);
  engine_now = 1400;
  handle_window_event(7, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(engine_settings.in_tray, 0);
  engine_now = 1500;
  handle_window_event(7, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(engine_settings.in_tray, 1);
  EXPECT_TRUE(logged("d release"));
  handle_window_event(7, WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_EQ(engine_settings.in_tray, 0);
  EXPECT_TRUE(logged("d recreate"));
}

TEST_F(WindowEvents, FullScreenFocusLossKeepsTheWindowReachable) {
  // A hidden window has no task-bar entry, and in full screen it is the only
  // window of ours: hiding it would leave no way back to the show.
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  for (int windowed = 0; windowed < 2; windowed++) {
    engine_settings.gui_windowed = static_cast<uint8_t>(windowed);
    engine_settings.in_tray = 0;
    fullscreen_window = engine_window("full screen");
    ASSERT_NE(fullscreen_window, 0u);
    platform_window_show(fullscreen_window, true);
    ASSERT_TRUE(platform_window_shown(fullscreen_window));
    engine_now = 10000;
    last_activation_time = 0;
    handle_window_event(fullscreen_window, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(engine_settings.in_tray, 1);
    EXPECT_EQ(platform_window_shown(fullscreen_window), windowed == 0) << "windowed " << windowed;
    handle_window_event(fullscreen_window, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(engine_settings.in_tray, 0);
    platform_window_destroy(fullscreen_window);
    fullscreen_window = 0;
  }
  platform_shutdown();
}

TEST_F(WindowEvents, FocusMovingBetweenOurOwnWindowsIsNotTheTray) {
  ASSERT_EQ(platform_init(PLATFORM_VIDEO), 0);
  const uint32_t output = engine_window("output");
  const uint32_t gui = engine_window("gui display");
  ASSERT_NE(output, 0u);
  ASSERT_NE(gui, 0u);
  auto pump = [] {
    std::lock_guard<std::recursive_mutex> g(event_lock);
    platform_pump_events();
  };
  engine_now = 10000;
  last_activation_time = 0;
  // A click on the second display's window: the output window loses the
  // focus to a window of ours.
  platform_inject_focus(output, false);
  platform_inject_focus(gui, true);
  pump();
  ASSERT_GE(event_queue.count, 1);
  EXPECT_EQ(event_queue.entries[0].message, uint32_t(WM_KILLFOCUS));
  EXPECT_EQ(event_queue.entries[0].wparam, gui) << "the window taking the focus";
  frame();
  EXPECT_EQ(engine_settings.in_tray, 0);
  EXPECT_FALSE(logged("d release"));
  if (platform_focus_window() == 0) {
    // Focus going to another program: no window of ours takes it.
    engine_now = 11000;
    platform_inject_focus(gui, false);
    pump();
    frame();
    EXPECT_EQ(engine_settings.in_tray, 1);
    EXPECT_TRUE(logged("d release"));
  }
  platform_window_destroy(gui);
  platform_window_destroy(output);
  platform_shutdown();
}

TEST_F(WindowEvents, QuadViewPreviewChoosesTheTargetByQuarter) {
  engine_settings.view_mode = 7;  // quad view
  gui_state.preview_column = 0;
  input_event.right_alt = 1;
  mouse_state = {500, 300, 0, 1, 0, 0};
  poll_mouse();
  // 640 / (1920 / 1080) = 360 rows of picture, top 60; a quarter has top 30.
  EXPECT_EQ(gui_state.preview_hover, 1);
  EXPECT_EQ(input_event.target_x[1], (500 % 320) * 1920 / 320);
  EXPECT_EQ(input_event.target_y[1], (300 % 240 - 30) * 1080 / 180);
  EXPECT_EQ(input_event.target_left[1], 1);
  EXPECT_EQ(gui_state.preview_capture, -1) << "the quad view holds no capture";
}

TEST_F(WindowEvents, MiddleButtonOverTheLargePreviewIsRecorded) {
  engine_settings.view_mode = 1;  // slot 0
  mouse_state = {320, 240, 0, 0, 0, 1};
  poll_mouse();
  ASSERT_EQ(records_count(), 1);
  EXPECT_STREQ(records_get(0)->command, "mouse_wheel_button");
  EXPECT_STREQ(records_get(0)->value, "1");
  EXPECT_EQ(input_event.target_x[3], 320 * 1920 / 640);
  EXPECT_EQ(gui_state.preview_capture, 3);
  mouse_state.middle = 0;
  poll_mouse();
  ASSERT_EQ(records_count(), 2);
  EXPECT_STREQ(records_get(1)->value, "0");
  EXPECT_EQ(gui_state.preview_capture, -1);
}

// A press and release that both land between two polls (a touchpad tap) are
// one click: the press is seen by the next poll, the release by the one after.
TEST_F(WindowEvents, ATapBetweenTwoPollsIsStillOneClick) {
  engine_settings.view_mode = 1;  // slot 0: the middle button is recorded
  mouse_state = {320, 240, 0, 0, 0, 0};
  poll_mouse();
  handle_window_event(7, WM_MBUTTONDOWN, MK_MBUTTON, (240u << 16) | 320);
  handle_window_event(7, WM_MBUTTONUP, 0, (240u << 16) | 320);
  poll_mouse();
  ASSERT_EQ(records_count(), 1);
  EXPECT_STREQ(records_get(0)->value, "1");
  poll_mouse();
  ASSERT_EQ(records_count(), 2);
  EXPECT_STREQ(records_get(1)->value, "0");
  poll_mouse();
  EXPECT_EQ(records_count(), 2);

  // A press held across a poll is released by its own message.
  handle_window_event(7, WM_MBUTTONDOWN, MK_MBUTTON, (240u << 16) | 320);
  poll_mouse();
  handle_window_event(7, WM_MBUTTONUP, 0, (240u << 16) | 320);
  EXPECT_EQ(mouse_state.middle, 0);
  poll_mouse();
  EXPECT_EQ(records_count(), 4);
}

TEST_F(WindowEvents, DroppedFilesStayInsideTheDataRoot) {
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  auto dropped = [this](const std::string& name) {
    window_events_frame();
    return logged("PRESET DROP " + name);
  };
  window_drop_file("/etc/passwd");
  EXPECT_TRUE(logged("WARNING (preset_drop) >> /etc/passwd is outside the data folder"));
  window_drop_file("../outside.vxs");
  EXPECT_FALSE(dropped("../outside.vxs"));
  window_drop_file((std::string(here) + "/dat/../../x.vxs").c_str());
  EXPECT_FALSE(dropped("dat/../../x.vxs"));
  window_drop_file((std::string(here) + "/dat/vexaline/show.vxs").c_str());
  EXPECT_TRUE(dropped("dat/vexaline/show.vxs"));
  title_locked = 0;
  window_drop_file((std::string(here) + "/dat/vexaline/late.vxs").c_str());
  EXPECT_FALSE(dropped("dat/vexaline/late.vxs"));
}

TEST_F(WindowEvents, DroppedFilesReachThePresetOnlyWhenTheEngineTakesTheFrame) {
  // The drop arrives on the main thread; the script it names is the engine
  // thread's business, so nothing happens until the frame takes the events.
  window_drop_file("dat/a.vxs");
  window_drop_file("dat/b.vxs");
  EXPECT_FALSE(logged("PRESET DROP dat/a.vxs"));
  window_events_frame();
  std::vector<std::string> drops;
  for (const auto& l : logged_)
    if (l.rfind("PRESET DROP ", 0) == 0) drops.push_back(l);
  EXPECT_EQ(drops, (std::vector<std::string>{"PRESET DROP dat/a.vxs", "PRESET DROP dat/b.vxs"}));
  window_events_frame();
  EXPECT_EQ(std::count(logged_.begin(), logged_.end(), "PRESET DROP dat/a.vxs"), 1) << "taken once";

  // A flood of drops between two frames is bounded, never overrunning.
  for (int i = 0; i < 100; i++) window_drop_file(("dat/f" + std::to_string(i) + ".vxs").c_str());
  window_events_frame();
  EXPECT_TRUE(logged("PRESET DROP dat/f63.vxs"));
  EXPECT_FALSE(logged("PRESET DROP dat/f64.vxs"));
  EXPECT_TRUE(logged("WARNING (preset_drop) >> too many files at once, dat/f64.vxs left out"));
}

}  // namespace
