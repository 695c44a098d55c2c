// The capture render's pixels: the four doubling modes, the 640x480 copy, the
// offset map's corners and top rows, the framing steps at 640x480 and at
// other render sizes (inside the frames), and the preview and live picture.
#include <string>
#include <vector>

#include "capture_fixture.h"
#include "gui/gui_state.h"
#include "picture/image_cache.h"
#include "engine/registry.h"
#include "engine/module_startup.h"

namespace {

using namespace capture;

// Even channel values: the deinterlacer halves each byte before adding two
// rows, so an odd value loses its last bit in the rows it averages.
constexpr uint32_t RED = 0xFE0000, GREEN = 0x00FE00, BLUE = 0x0000FE, GREY = 0x808080;

// The scalers' fixed-point weights sum to a little less than one.
bool near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    if (d < -5 || d > 5) return false;
  }
  return true;
}

class CaptureDisplay : public CaptureTest {
 protected:
  void TearDown() override {
    freeze = 0;
    CaptureTest::TearDown();
  }
  // Start-up with a capture of w x h on a 640x480 layer, slot 0 on the source.
  void start_on_layer(int32_t w, int32_t h, int32_t lw = 640, int32_t lh = 480) {
    frame_size(lw, lh);
    ASSERT_TRUE(start_device(w, h, 32, CAPTURE_CODE_RGB));
    defaults(0);
    defaults(1);
    freeze = 1;  // nothing but the test writes the ring
  }
  capture_params& p(int slot = 0) { return block<capture_params>(slot); }
  // Pixels of the last frame not near the colour.
  size_t count_far(uint32_t colour) const {
    size_t n = 0;
    for (int32_t y = 0; y < frame_height; ++y)
      for (int32_t x = 0; x < frame_width; ++x) n += !near(at(x, y), colour);
    return n;
  }
  int32_t newest() const { return write_index.load(); }
};

TEST_F(CaptureDisplay, ClassesChosenByCaptureAndRenderSize) {
  struct row {
    int32_t w, h, lw, lh, cls;
  };
  const row rows[] = {{320, 240, 640, 480, 0}, {640, 480, 640, 480, 1}, {320, 240, 800, 600, 2},
                      {352, 288, 640, 480, 2}, {640, 480, 320, 240, 2}};
  for (const row& r : rows) {
    start_on_layer(r.w, r.h, r.lw, r.lh);
    EXPECT_EQ(display_class, r.cls) << r.w << "x" << r.h << " on " << r.lw << "x" << r.lh;
    EXPECT_EQ(index_map != nullptr, r.cls == 2);
    command(0, cmd_shutdown);
  }
}

TEST_F(CaptureDisplay, NormModeDoublesTheBottomRingRowToTheLastLayerRows) {
  start_on_layer(320, 240);
  p().display_mode = 0;
  fill_ring(newest(), 0, 0, RED);
  render(0);
  EXPECT_TRUE(row_is(478, RED));
  EXPECT_TRUE(row_is(479, RED));
  EXPECT_EQ(count_not(0), 2u * 640u);
  EXPECT_TRUE(guard_intact());
}

TEST_F(CaptureDisplay, MeshPatternsAndSmoothMode) {
  start_on_layer(320, 240);
  const uint32_t a = 0x000011, b = 0x002200, c = 0x330000, d = 0x444444;
  fill_ring(newest(), 0);
  uint32_t* R = ring(newest());
  R[239 * 320 + 0] = a;  // source row 0 (the top), columns 0 and 1
  R[239 * 320 + 1] = b;
  R[238 * 320 + 0] = c;  // source row 1
  R[238 * 320 + 1] = d;
  struct row {
    int32_t mode;
    std::vector<std::vector<uint32_t>> block;
  };
  const row rows[] = {
      {0, {{a, a, b, b}, {a, a, b, b}, {c, c, d, d}, {c, c, d, d}}},
      {2, {{a, b, b, a}, {b, a, a, b}, {c, d, d, c}, {d, c, c, d}}},
      {3, {{a, c, b, d}, {b, d, a, c}, {c, a, d, b}, {d, b, c, a}}},
  };
  for (const row& r : rows) {
    p().display_mode = r.mode;
    render(0);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(at(x, y), r.block[y][x]) << "mode " << r.mode << " at " << x << "," << y;
  }
  // Mode 3 on a uniform block gives a uniform block.
  R[238 * 320 + 0] = R[238 * 320 + 1] = R[239 * 320 + 1] = a;
  p().display_mode = 3;
  render(0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(at(x, y), a);
  // Smooth: the top ring row is the top of the picture.
  fill_ring(newest(), GREY, 239, GREEN);
  p().display_mode = 1;
  render(0);
  EXPECT_TRUE(row_is(0, GREEN));
  EXPECT_TRUE(row_is(479, GREY));
}

TEST_F(CaptureDisplay, FullSizeCaptureIsCopiedUpright) {
  start_on_layer(640, 480);
  fill_ring(newest(), GREY, 479, GREEN);
  for (int x = 0; x < 640; ++x) ring(newest())[x] = BLUE;
  render(0);
  EXPECT_TRUE(row_is(0, GREEN));
  EXPECT_TRUE(row_is(479, BLUE));
  EXPECT_TRUE(row_is(240, GREY));
}

TEST_F(CaptureDisplay, OffsetMapCornersAndTopRows) {
  start_on_layer(352, 288);
  ASSERT_EQ(display_class, 2);
  fill_ring(newest(), GREY);
  uint32_t* R = ring(newest());
  R[0] = RED;                 // bottom left of the picture
  R[351] = GREEN;             // bottom right
  R[286 * 352] = BLUE;        // top left: the last kept row
  R[286 * 352 + 351] = 0x0000AA;
  render(0);
  EXPECT_EQ(at(0, 479), RED);
  EXPECT_EQ(at(639, 479), GREEN);
  EXPECT_EQ(at(0, 0), BLUE);
  EXPECT_EQ(at(639, 0), 0x0000AAu);
  // The top rows show the picture, not black.
  EXPECT_EQ(at(320, 0), GREY);
  EXPECT_EQ(at(320, 1), GREY);
  EXPECT_EQ(count_not(0), 640u * 480u);
}

TEST_F(CaptureDisplay, OddCaptureSizesShowEveryRowAndColumn) {
  struct size {
    int32_t w, h;
  };
  for (const size s : {size{320, 1}, size{320, 3}, size{320, 241}, size{321, 240}, size{3, 5}, size{353, 287}}) {
    start_on_layer(s.w, s.h, 320, 240);
    fill_ring(newest(), GREY);
    render(0);
    EXPECT_EQ(count_not(GREY), 0u) << s.w << "x" << s.h;
    command(0, cmd_shutdown);
  }
}

TEST_F(CaptureDisplay, FlipThenLetterboxAt640x480) {
  start_on_layer(640, 480);
  flip_vert = 1;
  wide_16_9 = 1;
  // Eight green rows at the picture's top (the last ring rows), eight blue at its bottom.
  fill_ring(newest(), GREY);
  for (int i = 0; i < 8 * 640; ++i) {
    ring(newest())[i] = BLUE;
    ring(newest())[472 * 640 + i] = GREEN;
  }
  render(0);
  for (int y : {0, 59, 420, 479}) EXPECT_TRUE(row_is(y, 0)) << "bar row " << y;
  for (int y = 60; y < 420; ++y) ASSERT_NE(at(320, y), 0u) << "picture row " << y;
  // Flipped first: the picture's bottom (blue) is now at the top of the box.
  EXPECT_PRED2(near, at(320, 60), BLUE);
  EXPECT_PRED2(near, at(320, 419), GREEN);
  EXPECT_PRED2(near, at(320, 240), GREY);
}

TEST_F(CaptureDisplay, WideFullEnlargesTheCentre) {
  start_on_layer(640, 480);
  wide_full = 1;
  // A green centre a little beyond 480 x 360 at (80, 60) in a blue frame.
  fill_ring(newest(), BLUE);
  for (int y = 56; y < 424; ++y)
    for (int x = 76; x < 564; ++x) ring(newest())[y * 640 + x] = GREEN;
  render(0);
  EXPECT_EQ(count_far(GREEN), 0u);
  wide_full = 0;
  render(0);
  EXPECT_EQ(at(0, 0), BLUE);
}

TEST_F(CaptureDisplay, EveryFramingStaysInsideTheFrames) {
  struct size {
    int32_t w, h;
  };
  for (const size& s : {size{1920, 1080}, size{320, 240}, size{64, 48}, size{3, 2}, size{1, 1}}) {
    start_on_layer(352, 288, s.w, s.h);
    fill_ring(newest(), GREY);
    for (int combo = 0; combo < 8; ++combo) {
      flip_vert = combo & 1;
      wide_16_9 = (combo >> 1) & 1;
      wide_full = (combo >> 2) & 1;
      render(0);
      EXPECT_TRUE(guard_intact()) << s.w << "x" << s.h << " combo " << combo;
      if (combo == 2 && s.h >= 8) {
        const int32_t bar = s.h / 8;
        EXPECT_TRUE(row_is(bar - 1, 0)) << s.w << "x" << s.h;
        EXPECT_TRUE(row_is(s.h - bar, 0)) << s.w << "x" << s.h;
        EXPECT_PRED2(near, at(s.w / 2, s.h / 2), GREY);
      }
      if (combo == 0 || combo == 1 || combo == 4) {
        EXPECT_EQ(count_far(GREY), 0u) << s.w << "x" << s.h << " " << combo;
      }
    }
    command(0, cmd_shutdown);
  }
}

TEST_F(CaptureDisplay, BeforeStartUpTheFrameIsCleared) {
  defaults(0);
  render(0);
  EXPECT_EQ(count_not(0), 0u);
}

TEST_F(CaptureDisplay, LivePictureOncePerEngineFrameWithFullAlpha) {
  start_on_layer(320, 240, 320, 240);
  picture* live = img_cache_find("<live-capture>");
  ASSERT_EQ(live, &live_picture);
  EXPECT_STREQ(img_cache_name_of(live), "<live-capture>");
  EXPECT_EQ(live->alpha, 1);
  engine_now = 40;
  fill_ring(newest(), RED);
  render(0);
  fill_ring(newest(), GREEN);
  render(1);  // same engine frame: the live picture keeps slot 0's layer
  const uint32_t* px = reinterpret_cast<const uint32_t*>(live->pixels);
  EXPECT_EQ(px[0], 0xFF000000u | RED);
  engine_now = 80;
  render(1);
  for (int i = 0; i < 320 * 240; ++i) ASSERT_EQ(px[i], 0xFF000000u | GREEN) << i;
}

TEST_F(CaptureDisplay, PreviewOfTheGuiSlot) {
  start_on_layer(320, 240, 320, 240);
  source_ctx panel = command(0, cmd_panel);
  ASSERT_NE(panel.panel, nullptr);
  gui_shown = 1;
  gui_slot = 1;
  fill_ring(newest(), BLUE);
  render(0);
  EXPECT_EQ(thumb_fresh[0], 0) << "slot 0 is not the GUI slot";
  render(1);
  EXPECT_EQ(thumb_fresh[1], 1);
  const uint32_t* t = reinterpret_cast<const uint32_t*>(capture_thumbs[1].pixels);
  EXPECT_EQ(t[0] & 0xFFFFFF, BLUE);
  EXPECT_EQ(t[80 * 60 - 1] & 0xFFFFFF, BLUE);
  gui_shown = 0;
}

// The panel's own render of the GUI slot goes through the host into a frame
// of the module: the engine's work frame and the slot's spare frames keep
// their identity even when the render hands its layer over in a spare frame.
TEST_F(CaptureDisplay, PanelRenderKeepsTheEnginesFrames) {
  ini_add_line("source_capture");
  source_host_reset();
  sources_register_modules();
  sources_init();
  const int row = source_row_find("capture");
  ASSERT_GE(row, 0);
  ASSERT_EQ(sources_table[row].load_state, SOURCE_LOADED);
  slot_set_source(0, row);
  source_ctx panel = command(0, cmd_panel);
  ASSERT_NE(panel.panel, nullptr);
  fill_ring(write_index.load(), BLUE);
  std::vector<uint32_t> work(static_cast<size_t>(frame_width) * (frame_height + 1), 0x00ABCDEFu);
  uint32_t* const saved_work = frame_work;
  frame_work = work.data();
  uint32_t* const spare = slot_spare_frame[0];
  uint32_t* const spare2 = slot_spare_frame2[0];
  gui_shown = 1;
  gui_slot = 0;
  for (uint8_t wide : {0, 1}) {
    wide_16_9 = wide;
    thumb_fresh[0] = 0;
    memset(capture_thumbs[0].pixels, 0, 80 * 60 * 4);
    capture_panel_update(2);
    const uint32_t* t = reinterpret_cast<const uint32_t*>(capture_thumbs[0].pixels);
    EXPECT_EQ(t[80 * 30] & 0xFFFFFF, BLUE) << "wide " << int(wide);
    EXPECT_EQ(thumb_fresh[0], 0);
    EXPECT_EQ(frame_work, work.data());
    EXPECT_EQ(work[100], 0x00ABCDEFu) << "the work frame is not drawn into";
    EXPECT_EQ(slot_spare_frame[0], spare);
    EXPECT_EQ(slot_spare_frame2[0], spare2);
  }
  gui_shown = 0;
  frame_work = saved_work;
  source_host_reset();
}

}  // namespace
