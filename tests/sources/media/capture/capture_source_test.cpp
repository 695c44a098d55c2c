// The capture source's choices and commands: the ring entry a render shows,
// keys and their modifier rules, the delay digits and the wheel, the ring
// length from the configuration, parameter lines, and opening the device
// (index tries, refused formats and steps, failed allocations).
#include <climits>
#include <string>
#include <vector>

#include "capture_fixture.h"
#include "core/input_record.h"
#include "core/source_host.h"

namespace {

using namespace capture;

// The entry shown is the write index less the delay, brought into 0 to n - 1 even when the
// difference is negative: 5 less 7 is -2, which in a ring of 16 is entry 14. A negative delay
// reaches forward, so 5 less -3 gives 8.
TEST(CaptureRing, ShownEntry) {
  struct row {
    int32_t n, write, delay, want;
  };
  // For the largest delay, 2147483647 leaves 15 when divided by 16, and 5 less 15 is -10, which
  // wraps to entry 6. The ring of 7 checks a length that is no power of two.
  const row rows[] = {
      {16, 5, 7, 14}, {16, 5, 0, 5}, {16, 5, 21, 0}, {16, 5, -3, 8}, {16, 5, 32, 5}, {1, 0, 9, 0},
      // Extreme delays from a parameter line: taken in 64 bits, no overflow.
      {16, 5, INT32_MIN, 5}, {16, 5, INT32_MAX, 6}, {7, 3, INT32_MIN, (3 + 2147483648LL) % 7},
  };
  for (const row& r : rows) {
    // Random choice and both step flags stay zero, so the delay alone moves the entry away from
    // the write index.
    capture_params p{1, r.delay, 0, 0, 0, 0};
    EXPECT_EQ(capture_pick_entry(&p, r.write, r.n), r.want) << "N " << r.n << " delay " << r.delay;
  }
}

TEST(CaptureRing, SteppingWrapsAndWinsOverRandom) {
  // Random and step back are both set here, and the exact answers below hold only if stepping
  // takes precedence. From position 0 a step back wraps to 15, and the new position is stored in
  // the block for the next pick.
  capture_params back{1, 0, 1, 1, 0, 0};
  EXPECT_EQ(capture_pick_entry(&back, 5, 16), 15);
  EXPECT_EQ(back.step_position, 15);
  back.frame_delay = 3;
  EXPECT_EQ(capture_pick_entry(&back, 5, 16), 11);  // 14 - 3
  capture_params forward{1, 0, 0, 0, 1, 15};
  EXPECT_EQ(capture_pick_entry(&forward, 5, 16), 0);
  EXPECT_EQ(forward.step_position, 0);
  // A fixed seed makes the draws repeatable. With even draws, 400 picks from 16 entries leave one
  // out only about once in ten thousand million runs, so an unseen entry points to a range that is
  // too narrow.
  csrand(3);
  capture_params random{1, 0, 1, 0, 0, 0};
  std::vector<int> seen(16, 0);
  for (int i = 0; i < 400; ++i) {
    const int32_t k = capture_pick_entry(&random, 5, 16);
    ASSERT_GE(k, 0);
    ASSERT_LT(k, 16);
    seen[k]++;
  }
  for (int k = 0; k < 16; ++k) EXPECT_GT(seen[k], 0) << "entry " << k << " never chosen";
}

class CaptureKeys : public CaptureTest {
 protected:
  // The whole record is cleared first, so a wheel step or modifier from the event before cannot
  // leak into this one. Left Ctrl has a field of its own beside the modifier bits, and a test has
  // to set both.
  void key(uint8_t k, uint8_t modifiers = 0, uint8_t left_ctrl = 0) {
    input[0] = {};
    input[0].kind = INPUT_KEY_DOWN;
    input[0].key = k;
    input[0].modifiers = modifiers;
    input[0].left_ctrl = left_ctrl;
    send_input(0);
  }
  void wheel(int32_t steps) {
    input[0] = {};
    input[0].kind = INPUT_POINTER;
    input[0].wheel = steps;
    send_input(0);
  }
  // Refers straight into slot 0's block, so tests can plant values between events as well as read
  // the results.
  capture_params& p() { return block<capture_params>(0); }
};

TEST_F(CaptureKeys, DisplayModesStepChoicesAndModuleFlags) {
  ASSERT_TRUE(start_device(320, 240, 16, CAPTURE_CODE_YUY2));
  defaults(0);
  EXPECT_EQ(p().display_mode, 1);
  for (uint8_t k : {'1', '2', '3', '4'}) {
    key(k);
    EXPECT_EQ(p().display_mode, k - '1');
  }
  // Random, step back and step forward exclude one another: switching one on clears the others. A
  // second press of B switches its own choice off and leaves all three at zero, so the pick goes
  // back to the write index and the delay.
  key('R');
  EXPECT_EQ(p().random_frame, 1);
  key('B');
  EXPECT_EQ(p().random_frame, 0) << "B switches random off";
  EXPECT_EQ(p().step_back, 1);
  key('B');
  EXPECT_EQ(p().step_back, 0);
  EXPECT_EQ(p().random_frame + p().step_forward, 0);
  key('F');
  key('R');
  EXPECT_EQ(p().step_forward, 0);
  EXPECT_EQ(p().random_frame, 1);
  // These flags belong to the module and not to a slot's block, so the table holds pointers to the
  // atomics themselves.
  struct flag_key {
    uint8_t key;
    std::atomic<uint8_t>* flag;
  };
  for (const flag_key& f : {flag_key{'W', &wide_16_9}, flag_key{'Q', &wide_full}, flag_key{'V', &flip_vert}}) {
    key(f.key);
    EXPECT_EQ(f.flag->load(), 1) << f.key;
    key(f.key);
    EXPECT_EQ(f.flag->load(), 0) << f.key;
  }
  // The two values differ so that the copy shows: after C the position must be 9, not the 2
  // planted here.
  write_index = 9;
  p().step_position = 2;
  key('C');
  EXPECT_EQ(freeze.load(), 1);
  EXPECT_EQ(p().step_position, 9) << "C puts the stepping on the newest frame";
  key('C');
  EXPECT_EQ(freeze.load(), 0);
}

TEST_F(CaptureKeys, CtrlLeavesLettersAloneAndDigitsSetTheDelay) {
  ASSERT_TRUE(start_device(320, 240, 16, CAPTURE_CODE_YUY2));
  defaults(0);
  key('W', MOD_CTRL | MOD_LCTRL, 1);
  EXPECT_EQ(wide_16_9.load(), 0);
  key('2', MOD_CTRL | MOD_RCTRL, 0);
  EXPECT_EQ(p().display_mode, 1) << "right Ctrl: the digit does nothing";
  EXPECT_EQ(p().frame_delay, 0);
  // Indexed by the digit: 0 to 4 stand for themselves, then the delays widen to 6, 8, 12, 16 and
  // 32.
  const int32_t delays[10] = {0, 1, 2, 3, 4, 6, 8, 12, 16, 32};
  // Counting down ends on delay 0, so the last press of 9 has to change the value again to reach
  // 32.
  for (int d = 9; d >= 0; --d) {
    key(static_cast<uint8_t>('0' + d), MOD_CTRL | MOD_LCTRL, 1);
    EXPECT_EQ(p().frame_delay, delays[d]) << "Left Ctrl + " << d;
    EXPECT_EQ(p().display_mode, 1);
  }
  key('9', MOD_CTRL | MOD_LCTRL, 1);
  EXPECT_EQ(p().frame_delay, 32) << "not held to the ring of 16";
}

TEST_F(CaptureKeys, WheelHoldsTheDelayInTheRing) {
  ASSERT_TRUE(start_device(320, 240, 16, CAPTURE_CODE_YUY2));
  defaults(0);
  struct row {
    int32_t delay, wheel, want;
  };
  // The new delay is the old one less the wheel steps, held to 0 and n - 1. With 16 entries, 3 - 5
  // stops at 0, 3 + 20 stops at 15, and 40 - 1 also stops at 15. Zero steps leave 8 as it was.
  const row rows[] = {{3, 5, 0}, {3, -20, 15}, {3, -2, 5}, {40, 1, 15}, {8, 0, 8}};
  for (const row& r : rows) {
    p().frame_delay = r.delay;
    wheel(r.wheel);
    EXPECT_EQ(p().frame_delay, r.want) << "delay " << r.delay << " wheel " << r.wheel;
  }
}

TEST_F(CaptureTest, RingLengthFromTheConfiguration) {
  struct row {
    const char* line;
    int32_t n;
  };
  // Without the key the ring has 16 entries. A given length is held to 1 to 128, so 500 becomes
  // 128 and 0 becomes 1; a key with no value also ends up at 1.
  const row rows[] = {{nullptr, 16}, {"capture_buffer_size=500", 128}, {"capture_buffer_size=0", 1},
                      {"capture_buffer_size=40", 40}, {"capture_buffer_size", 1}};
  for (const row& r : rows) {
    ini_clear();
    if (r.line) ini_add_line(r.line);
    ASSERT_TRUE(start_device(320, 240, 16, CAPTURE_CODE_YUY2)) << (r.line ? r.line : "absent");
    EXPECT_EQ(capture_buffer_count, r.n) << (r.line ? r.line : "absent");
    for (int32_t k = 0; k < r.n; ++k) EXPECT_NE(capture_ring[k], nullptr);
    // Each row shuts the source down before the next start builds a ring of another length.
    command(0, cmd_shutdown);
  }
}

TEST_F(CaptureTest, ConfigurationFlags) {
  // These keys carry no value; their presence alone switches the flag on.
  ini_add_line("capture_16:9");
  ini_add_line("capture_wide_full");
  ASSERT_TRUE(start_device(320, 240, 16, CAPTURE_CODE_YUY2));
  EXPECT_EQ(wide_16_9.load(), 1);
  EXPECT_EQ(wide_full.load(), 1);
  EXPECT_EQ(flip_vert.load(), 0);
}

TEST_F(CaptureTest, ParameterLinesRoundTrip) {
  ASSERT_TRUE(start_device(320, 240, 16, CAPTURE_CODE_YUY2));
  defaults(0);
  block<capture_params>(0).display_mode = 2;
  block<capture_params>(0).frame_delay = 5;
  block<capture_params>(0).step_back = 1;
  const std::vector<std::string> lines = save(0);
  EXPECT_EQ(lines, (std::vector<std::string>{"320240_display_mesh2x2", "frame_delay,5"}));
  // Slot 1 starts from the defaults, so whatever differs afterwards can only have come from the
  // loaded lines.
  defaults(1);
  for (const std::string& l : lines) load(1, l);
  EXPECT_EQ(block<capture_params>(1).display_mode, 2);
  EXPECT_EQ(block<capture_params>(1).frame_delay, 5);
  EXPECT_EQ(block<capture_params>(1).step_back, 0) << "no line carries the stepping";
  // Other names and modes: norm, smooth, mesh 4x4; an unknown key changes nothing.
  for (int m : {0, 1, 3}) {
    block<capture_params>(0).display_mode = m;
    load(1, save(0)[0]);
    EXPECT_EQ(block<capture_params>(1).display_mode, m);
  }
  // The loop above left slot 1 in mode 3, and the unknown name must leave it there.
  load(1, "320240_display_warp");
  EXPECT_EQ(block<capture_params>(1).display_mode, 3);
  // The delay is loaded without being held to the ring; the pick wraps it later.
  load(1, "frame_delay,-2147483648");
  EXPECT_EQ(block<capture_params>(1).frame_delay, INT32_MIN);
  block<capture_params>(0).display_mode = 7;
  EXPECT_EQ(save(0), (std::vector<std::string>{"frame_delay,5"})) << "no display line for other values";
}

TEST_F(CaptureTest, DeviceIndexTries) {
  struct row {
    const char* line;
    std::vector<int32_t> tried;
  };
  // The first try uses the index held to 15 at most, and eight more use its remainder by 8: 12
  // gives 4, while 20 becomes 15 and then 7. The key "capture" also names an index, and with
  // neither key it is 0.
  const row rows[] = {
      {"capture_device=12", {12, 4, 4, 4, 4, 4, 4, 4, 4}},
      {"capture_device=20", {15, 7, 7, 7, 7, 7, 7, 7, 7}},
      {"capture=3", {3, 3, 3, 3, 3, 3, 3, 3, 3}},
      {nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const row& r : rows) {
    ini_clear();
    if (r.line) ini_add_line(r.line);
    fake_capture::reset();
    // Must follow reset(), which makes every index connect.
    fake_capture::accept = -2;
    logged_.clear();
    EXPECT_FALSE(start_device(320, 240, 16, CAPTURE_CODE_YUY2));
    EXPECT_EQ(fake_capture::tried, r.tried) << (r.line ? r.line : "no key");
    EXPECT_TRUE(logged("error driver connect"));
    EXPECT_EQ(capture_ready.load(), 0);
  }
  // A device that answers the second try (index 12 falls back to 4).
  ini_clear();
  ini_add_line("capture_device=12");
  fake_capture::reset();
  fake_capture::accept = 4;
  EXPECT_TRUE(start_device(320, 240, 16, CAPTURE_CODE_YUY2));
  EXPECT_EQ(fake_capture::tried, (std::vector<int32_t>{12, 4}));
}

TEST_F(CaptureTest, AcceptedAndRefusedFormats) {
  struct row {
    int32_t bits, code;
    uint32_t fourcc;
    bool starts;
    const char* format_line;
  };
  // RGB is accepted or refused by its depth, so 8 bits fails under the same code that passes at
  // 16, 24 and 32. The format line is logged for refused formats too, and an unknown code shows
  // its fourcc in hex.
  const row rows[] = {
      {16, CAPTURE_CODE_YUY2, 0x32595559, true, "capture format YUY2 (16 bits)"},
      {12, CAPTURE_CODE_I420, 0x30323449, true, "capture format I420 (12 bits)"},
      {16, CAPTURE_CODE_UYVY, 0x59565955, true, "capture format UYVY (16 bits)"},
      {16, CAPTURE_CODE_RGB, 0, true, "capture format RGB (16 bits)"},
      {24, CAPTURE_CODE_RGB, 0, true, "capture format RGB (24 bits)"},
      {32, CAPTURE_CODE_RGB, 0, true, "capture format RGB (32 bits)"},
      {8, CAPTURE_CODE_RGB, 0, false, "capture format RGB (8 bits)"},
      {12, CAPTURE_CODE_UNKNOWN, 0x3231564e, false, "capture unknown format 3231564e (12 bits)"},
  };
  for (const row& r : rows) {
    fake_capture::reset();
    logged_.clear();
    EXPECT_EQ(start_device(320, 240, r.bits, r.code, r.fourcc), r.starts) << r.format_line;
    EXPECT_TRUE(logged(r.format_line)) << r.format_line;
    const bool refused = logged("capture error: please use uncompressed 16,24,32 bit RGB, UYVY, YUY2 or I420 modes.");
    EXPECT_EQ(refused, !r.starts) << r.format_line;
    // Counted before the shutdown below, so only closes made during start-up are included.
    EXPECT_EQ(fake_capture::closes, r.starts ? 0 : 1) << "a refused format closes the device";
    EXPECT_EQ(capture_ready.load(), r.starts ? 1 : 0);
    if (r.starts) command(0, cmd_shutdown);
  }
}

TEST_F(CaptureTest, RefusedStepsCloseTheDevice) {
  struct row {
    int format_ok;
    int32_t start_answer;
    const char* message;  // null: silent
  };
  // Connecting succeeds in all three rows, so the device is already open when the later step fails
  // and has to be closed exactly once.
  const row rows[] = {{0, CAPTURE_START_OK, "capture unsupported video format"},
                      {1, CAPTURE_START_BUFFERS_REFUSED, "capture set setup error"},
                      {1, CAPTURE_START_STREAM_REFUSED, nullptr}};
  for (const row& r : rows) {
    fake_capture::reset();
    fake_capture::format_ok = r.format_ok;
    fake_capture::start_answer = r.start_answer;
    logged_.clear();
    EXPECT_FALSE(start());
    EXPECT_EQ(fake_capture::closes, 1);
    if (r.message) {
      EXPECT_TRUE(logged(r.message)) << r.message;
    } else {
      for (const std::string& l : logged_) EXPECT_EQ(l.find("error"), std::string::npos) << l;
    }
  }
}

TEST_F(CaptureTest, FailedAllocationClosesTheDevice) {
  // A frame too large for any buffer: the ring cannot be made.
  EXPECT_FALSE(start_device(40000, 40000, 16, CAPTURE_CODE_YUY2));
  EXPECT_EQ(fake_capture::closes, 1);
  EXPECT_EQ(capture_ready.load(), 0);
  bool alloc_logged = false;
  // A match at position 0 means the line begins with this text; what follows it is not compared.
  for (const std::string& l : logged_) alloc_logged |= l.rfind("ALLOC_MEM ERROR", 0) == 0;
  EXPECT_TRUE(alloc_logged);
  // Frames after the failure change nothing and a render only clears.
  fake_capture::push(std::vector<uint8_t>(64, 0));
  EXPECT_EQ(write_index.load(), 0);
}

// Defaults and attach each add one user and release takes one away, while a swap leaves the count
// alone. The intake converts frames only while the count is above zero, so a missed step would
// stop the stream or keep it running for nobody.
TEST_F(CaptureTest, UseCountFollowsSlots) {
  ASSERT_TRUE(start_device(320, 240, 16, CAPTURE_CODE_YUY2));
  defaults(0);
  EXPECT_EQ(capture_use_count.load(), 1);
  command(1, cmd_attach);
  EXPECT_EQ(capture_use_count.load(), 2);
  command(0, cmd_release);
  EXPECT_EQ(capture_use_count.load(), 1);
  const source_ctx c = command(0, cmd_swap);
  EXPECT_EQ(c.param_size, static_cast<int32_t>(sizeof(capture_params)));
  EXPECT_EQ(capture_use_count.load(), 1);
}

}  // namespace
