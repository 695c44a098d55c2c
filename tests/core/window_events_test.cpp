/*
 * Checks how window messages and key events are buffered and then applied. The window procedure
 * puts messages into a queue of fixed size, and a separate handler takes each entry and updates
 * the mouse state; the keyboard hook fills a buffer of its own. These are globals, so the fixture
 * resets them before each test.
 */
#include <gtest/gtest.h>

#include "core/log.h"
#include "core/window_events.h"

namespace {

class WindowEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    window_events_clear();
    // The window procedure queues nothing while this is 0, so the tests that expect entries depend
    // on it.
    title_locked = 1;
    mouse_state = {320, 240, 0, 0, 0, 0};
  }
  void TearDown() override { title_locked = 0; }
};

TEST_F(WindowEvents, QueueKeepsTheFirst1024MessagesOfAFrame) {
  for (int i = 0; i < 1025; i++) {
    output_window_proc(7, WM_MOUSEMOVE, 0, static_cast<uint32_t>(i));
  }
  EXPECT_EQ(event_queue.count, 1024);
  // Each lparam is its send order, so 1023 in the last slot shows that the 1025th message was
  // dropped and overwrote nothing.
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
  // One wheel notch is 120, so -240 in the high half reads as -2.
  output_window_proc(7, WM_MOUSEWHEEL, uint32_t(uint16_t(-240)) << 16, 0);
  ASSERT_EQ(event_queue.count, 2);
  for (int i = 0; i < event_queue.count; i++) {
    const window_event& e = event_queue.entries[i];
    handle_window_event(e.window, e.message, e.wparam, e.lparam);
  }
  EXPECT_EQ(mouse_state.x, 100);
  EXPECT_EQ(mouse_state.y, -5);
  EXPECT_EQ(mouse_state.left, 1);
  EXPECT_EQ(mouse_state.right, 0);
  EXPECT_EQ(mouse_state.middle, 1);
  EXPECT_EQ(mouse_state.wheel, -2);
}

TEST_F(WindowEvents, KeyBufferHolds128EventsAndTheHookKeepsTheLastCodes) {
  kbd_hook_record rec{0x41, 0x1E, 0};
  for (int i = 0; i < 130; i++) keyboard_hook_proc(0, WM_KEYDOWN, &rec);
  EXPECT_EQ(key_event_buffer.count, 128);
  // The release bit becomes down = 0 and is taken out of the stored flags, which leaves
  // KEYF_EXTENDED.
  kbd_hook_record up{0xA3, 0x1D, KEYF_EXTENDED | KEYF_UP};
  window_events_clear();
  keyboard_hook_proc(0, WM_KEYUP, &up);
  ASSERT_EQ(key_event_buffer.count, 1);
  const key_event& k = key_event_buffer.entries[0];
  EXPECT_EQ(k.down, 0);
  EXPECT_EQ(k.scan, 0x1D);
  EXPECT_EQ(k.flags, KEYF_EXTENDED);
  EXPECT_EQ(k.key, 0xA3);
  EXPECT_EQ(last_key_code, 0xA3);
}

}  // namespace
