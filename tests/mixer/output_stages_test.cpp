/*
 * Runs output_stages_apply over a frame filled with known values and compares the pixels with
 * results worked out beforehand. Each test calls make, which resets the engine and mixer and
 * points frame_out and the first spare slot at the fixture's own vectors, and sets its stage
 * through mixer_state or engine_settings. The stages read those globals, so the teardown has to
 * detach the buffers again.
 */
#include "mixer/output_stages.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/engine_test_support.h"
#include "mixer/mixer_setup.h"

namespace {

class OutputStages : public testing::Test {
 protected:
  void make(int w, int h, uint32_t fill) {
    engine_test_reset(w, h);
    mixer_reset();
    // One row more than the frame is allocated and filled alike, so a write past the last row
    // shows as a changed out[w * h].
    out.assign(static_cast<size_t>(w) * (h + 1), fill);
    spare.assign(out.size(), 0);
    frame_out = out.data();
    slot_spare_frame[0] = spare.data();
  }
  void TearDown() override {
    frame_out = nullptr;
    slot_spare_frame[0] = nullptr;
    // The shader's pixels may belong to a vector local to the test body, already destroyed here.
    engine_settings.output_shader = {};
    mixer_reset();
  }
  std::vector<uint32_t> out, spare;
};

TEST_F(OutputStages, MasterLevel) {
  make(64, 4, 0x80FFFF10u);
  output_stages_apply();
  for (size_t i = 0; i < 64 * 4; ++i) ASSERT_EQ(frame_out[i], 0x80FFFF10u) << "255 leaves every byte";
  // Each byte becomes byte * level >> 8: 255 * 254 >> 8 is 253, and 16 * 254 >> 8 is 15.
  mixer_state.master_levels = 254;
  output_stages_apply();
  EXPECT_EQ(frame_out[0], 0x00FDFD0Fu) << "255 becomes 253, the fourth byte 0";
  // An odd width: every pixel, also past the last whole pair.
  make(641, 3, 0xFFC8C8C8u);
  mixer_state.master_levels = 128;
  output_stages_apply();
  for (int64_t i = 0; i < 641 * 3; ++i) ASSERT_EQ(frame_out[i], 0x00646464u) << i;
  EXPECT_EQ(out[641 * 3], 0xFFC8C8C8u) << "the spare row stays";
}

TEST_F(OutputStages, ShiftMovesRightAndUpHeldInsideTheFrame) {
  // A shift is held between 0 and the frame's size less one: 100 across 40 columns acts as 39, and
  // -7 as 0.
  struct {
    int sx, sy;
    int dx, dy;  // the shift in effect
  } const cases[] = {{10, 0, 10, 0}, {0, 3, 0, 3}, {5, 2, 5, 2}, {100, 0, 39, 0}, {0, 50, 0, 9}, {-7, -1, 0, 0}};
  for (const auto& c : cases) {
    make(40, 10, 0);
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 40; ++x) frame_out[y * 40 + x] = static_cast<uint32_t>(y << 8 | x);
    engine_settings.output_shift_x = c.sx;
    engine_settings.output_shift_y = c.sy;
    output_stages_apply();
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 40; ++x) {
        // Pixels wrap round: with dx 10, column 0 holds old column 30; with dy 3, row 9 holds old
        // row 2.
        uint32_t want = static_cast<uint32_t>(((y + c.dy) % 10) << 8 | ((x - c.dx + 40) % 40));
        ASSERT_EQ(frame_out[y * 40 + x], want) << c.sx << "," << c.sy << " at " << x << "," << y;
      }
  }
  engine_settings.output_shift_x = engine_settings.output_shift_y = 0;
}

TEST_F(OutputStages, ScanlineBlanking) {
  struct {
    int top, bottom;
    // The top is held to the height first and the bottom gets what is left: 1000 and 500 of 1080
    // rows give 1000 and 80.
    int black_top, black_bottom;
  } const cases[] = {{60, 60, 60, 60}, {1, 0, 1, 0}, {5000, 60, 1080, 0}, {1000, 500, 1000, 80}, {-4, -9, 0, 0}};
  for (const auto& c : cases) {
    make(8, 1080, 0xFF405060u);
    mixer_state.scanline_blank = 1;
    mixer_state.scanline_blank_top = c.top;
    mixer_state.scanline_blank_bottom = c.bottom;
    output_stages_apply();
    for (int y = 0; y < 1080; ++y) {
      bool black = y < c.black_top || y >= 1080 - c.black_bottom;
      ASSERT_EQ(frame_out[y * 8 + 7], black ? 0u : 0xFF405060u) << "row " << y << " top " << c.top;
    }
    EXPECT_EQ(out[1080 * 8], 0xFF405060u) << "nothing past the frame";
  }
  make(8, 100, 0xFF405060u);
  mixer_state.scanline_blank = 0;
  output_stages_apply();
  EXPECT_EQ(frame_out[0], 0xFF405060u);
}

TEST_F(OutputStages, OutputPictureModulatesEveryByte) {
  make(5, 2, 0xC8C8C8C8u);
  std::vector<uint32_t> pic(10, 0x80408000u);
  pic[9] = 0xFFFFFFFFu;
  picture& shader = engine_settings.output_shader;
  shader.type = 2;
  shader.width = 5;
  shader.height = 2;
  shader.pixels = reinterpret_cast<uint8_t*>(pic.data());
  output_stages_apply();
  // Byte by byte, 200 * 128 >> 8 is 100 (0x64) and 200 * 64 >> 8 is 50 (0x32).
  EXPECT_EQ(frame_out[0], 0x64326400u);
  EXPECT_EQ(frame_out[9], 0xC7C7C7C7u) << "the last pixel of an odd count too";
  // A picture of another size is passed over.
  shader.width = 4;
  make(5, 2, 0xC8C8C8C8u);
  output_stages_apply();
  EXPECT_EQ(frame_out[0], 0xC8C8C8C8u);
}

}  // namespace
