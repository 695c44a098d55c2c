// The ms-dos source: the keyboard hand-over flag, the reset link, and the
// screen it paints after our BIOS's demo has run (golden), at several sizes.
#include <gtest/gtest.h>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "sources/dos/msdos_source.h"
#include "sources/dos/pc_fixture.h"
#include "sources/source_harness.h"

namespace {

class MsdosSource : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    PcFixture::reset_machine();
    use(msdos_dispatch);
  }
  void TearDown() override {
    PcFixture::release_machine();
    SourceHarness::TearDown();
  }
  void start_with_bios() {
    ASSERT_TRUE(PcFixture::bring_bios());
    ASSERT_TRUE(start("ms-dos"));
    defaults(0);
  }
  static uint64_t fnv(const uint8_t* p, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; ++i) {
      h ^= p[i];
      h *= 1099511628211ull;
    }
    return h;
  }
  uint32_t pixel(int x, int y) const { return output()[size_t(y) * frame_width + x] & 0xFFFFFF; }
  static std::string row_text(int row, int col, int n) {
    std::string s;
    for (int c = col; c < col + n; ++c) s += char(text_page()[(row * 80 + c) * 2]);
    return s;
  }
};

TEST_F(MsdosSource, OnASlotItTakesTheKeyboardUntilRemoved) {
  start_with_bios();
  EXPECT_EQ(dos_active, 1);
  source_ctx ctx = command(0, cmd_release);
  EXPECT_EQ(dos_active, 0);
  EXPECT_EQ(ctx.param_size, 1);
  EXPECT_NE(ctx.param_block, nullptr);
  EXPECT_TRUE(save(0).empty()) << "no parameter lines";
}

TEST_F(MsdosSource, FreshMachineWithoutBiosShowsBlackCellsAndTheCursor) {
  ASSERT_TRUE(start("ms-dos"));
  defaults(0);
  // Nothing runs: the batch starts at F000:0100 over zeros, which the core
  // decodes through zero tables. Draw without a batch to see the cleared page.
  frame_size(1280, 720);
  std::vector<uint32_t> frame(pixels(), 0x123456);
  msdos_draw(frame.data());
  EXPECT_EQ(frame[size_t(10) * 1280 + 15] & 0xFFFFFF, 0u) << "black cell";
  EXPECT_EQ(frame[size_t(300) * 1280 + 700] & 0xFFFFFF, 0u) << "black cell";
  EXPECT_EQ(frame[size_t(26) * 1280 + 2] & 0xFFFFFF, 0xC0C0C0u) << "cursor bar at cell (0, 0)";
  EXPECT_EQ(frame[size_t(28) * 1280 + 14] & 0xFFFFFF, 0xC0C0C0u) << "its last row lies on the next cell row";
  EXPECT_EQ(frame[size_t(26) * 1280 + 15] & 0xFFFFFF, 0u);
}

TEST_F(MsdosSource, ResetRebootsAndKeepsRam) {
  start_with_bios();
  source_ctx ctx = command(0, cmd_panel);
  ASSERT_NE(ctx.panel, nullptr);
  ASSERT_NE(ctx.panel->first, nullptr);
  ASSERT_EQ(ctx.panel->first->type, uint32_t(item_link));
  const widget_link* link = static_cast<const widget_link*>(ctx.panel->first->data);
  EXPECT_STREQ(link->text, "reset");
  render(0);
  emu.ram[0x5000] = 0x77;
  emu.ram[EMU_BIOS] = 0;  // reloaded from the file
  reg_set(REG_BX, 0x4242);
  link->action();
  EXPECT_EQ(reg_get(REG_CS), 0xF000);
  EXPECT_EQ(cpu.ip_reg, 0x100);
  EXPECT_EQ(emu.ram[0x5000], 0x77);
  EXPECT_EQ(reg_get(REG_BX), 0x4242);
  EXPECT_EQ(emu.ram[EMU_BIOS], 0xE9);
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(text_page()[i], 0);
}

// Boot and 20 batches with the clock fixed: the demo's page, its output and
// the pictures drawn from it.
TEST_F(MsdosSource, GoldenDemoScreen) {
  frame_size(640, 480);
  start_with_bios();
  for (int i = 0; i < 20; ++i) render(0);
  EXPECT_TRUE(guard_intact());
  EXPECT_EQ(PcFixture::output(), "OK\n");
  EXPECT_EQ(row_text(1, 34, 11), "VEXALINE PC");
  EXPECT_EQ(text_page()[(1 * 80 + 34) * 2 + 1], 0x9E);
  EXPECT_EQ(row_text(3, 30, 15), "TIME   12:34:56");
  EXPECT_EQ(row_text(10, 0, 2), "> ");
  EXPECT_EQ(emu.cursor_col, 2);
  EXPECT_EQ(emu.cursor_row, 10);
  EXPECT_EQ(text_page()[(20 * 80) * 2], 0xDB) << "the colour bar";
  // 20 batches of 65,536 instructions with 16 ticks each.
  EXPECT_EQ(row_text(4, 30, 12), "TICKS  00319") << "ticks shown as of the last refresh";
  EXPECT_EQ(fnv(text_page(), 4000), 0x4f327b0f8ee28368ull) << std::hex << fnv(text_page(), 4000);
  EXPECT_EQ(hash(), 0x2a062c4fab90f79ull) << std::hex << hash();
  // Cell (34, 1): attribute 0x9E draws as 0x1E, yellow on blue.
  EXPECT_EQ(pixel(16 * 34, 28 * 1), 0x0000AAu);
  bool yellow = false;
  for (int y = 28; y < 56; ++y)
    for (int x = 16 * 34; x < 16 * 35; ++x) yellow |= pixel(x, y) == 0xFFFF55u;
  EXPECT_TRUE(yellow);

  // The same machine drawn at 1920 x 1080: the RAM image shows right of the
  // text area in the top 145 rows.
  frame_size(1920, 1080);
  std::vector<uint32_t> big(pixels(), 0x123456);
  msdos_draw(big.data());
  uint64_t h = fnv(reinterpret_cast<const uint8_t*>(big.data()), size_t(1920) * 1080 * 4);
  EXPECT_EQ(h, 0xbfdb792e56fc76ffull) << std::hex << h;
  for (int y : {0, 10, 144}) {
    for (int x : {1281, 1500, 1919}) {
      uint32_t want;
      memcpy(&want, emu.ram + (size_t(y) * 1920 + x) * 4, 4);
      EXPECT_EQ(big[size_t(y) * 1920 + x], want) << x << "," << y;
    }
  }
  EXPECT_EQ(big[size_t(146) * 1920 + 1500], 0u) << "past the RAM image the frame is cleared";
  EXPECT_EQ(big[size_t(10) * 1920 + 1280] & 0xFFFFFF, 0x0000AAu) << "the cells' extra column";
}

// Small frames and a cursor anywhere: everything drawn stays inside.
TEST_F(MsdosSource, DrawingStaysInsideSmallFrames) {
  struct size_case {
    int w, h;
  };
  for (size_case s : {size_case{640, 480}, size_case{800, 600}, size_case{100, 50}}) {
    SCOPED_TRACE(testing::Message() << s.w << "x" << s.h);
    frame_size(s.w, s.h);
    start_with_bios();
    render(0);
    emu.cursor_col = 255;
    emu.cursor_row = 255;
    render(0);
    EXPECT_TRUE(guard_intact());
    emu.cursor_col = 39;
    emu.cursor_row = 17;
    render(0);
    EXPECT_TRUE(guard_intact());
  }
}

}  // namespace
