// The painter: keys, dabs drawn only when the pointer moved, the ramp's edge
// cases, the kept painting, the fader-map operations (get, put, save, live),
// the brush file's fallbacks and two painter slots rendering at once.
#include "tools/painter/painter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/frames.h"
#include "core/memory.h"
#include "draw/frame_convert.h"
#include "faders/fader_maps.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"
#include "gui/panels/mixer_windows.h"
#include "picture/colour_tables.h"
#include "picture/tga.h"
#include "sources/source_harness.h"
#include "tools/painter/brush_disc.h"

namespace {

// Drives the painter on a small frame: a test sends key or pointer events or sets fields in a
// slot's block, renders, and then reads the frame, the block or the fader maps. Requests set in
// the block are used up by the next render, while a kept painting is carried from frame to frame
// for each slot. The fader maps and painter_block are global and shared by the slots, so a test
// that needs maps calls maps() before rendering, and teardown drops them. Width and height differ,
// so swapped axes show up.
constexpr int W = 96, H = 64;

class PainterTest : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    gfxlib_init();
    frame_size(W, H);
    use(painter_dispatch);
  }
  void TearDown() override {
    maps_drop();
    SourceHarness::TearDown();
  }
  // Starts the tool and gives slot 0 its defaults: keep on, size 32, alfa 128 and white. Tests
  // that want something else change the block afterwards.
  void begin() {
    ASSERT_TRUE(start("painter"));
    defaults(0);
  }
  // This is the slot's own block, not painter_block, which the panel and the menu write and from
  // which the map number is taken.
  painter_params& p(int slot = 0) { return block<painter_params>(slot); }

  // Fader maps of the frame size: map m holds the value 40 m + x % 7 at x.
  void maps(int count, const char* name = nullptr) {
    // With no name given, each map gets a file name of its own. A given name goes to all of them.
    for (int m = 0; m < count; ++m) {
      fader_map_entry& row = fader_maps[m];
      row = {};
      picture_alloc8(&row.map, W, H);
      for (int i = 0; i < W * H; ++i) row.map.pixels[i] = static_cast<uint8_t>(40 * m + (i % W) % 7);
      fader_map_thumbnail(&row);
      const std::string n = name ? name : "vexaline\\fadermaps\\map" + std::to_string(m) + ".tga";
      // The name must come from malloc, since maps_drop() releases it with free().
      row.name = strdup(n.c_str());
    }
    fader_map_count = count;
  }
  // Clearing the rows and the count makes a second call harmless, so a test may drop its maps
  // itself before teardown does. Dropping is also needed before another maps(), which overwrites
  // the rows without freeing them.
  void maps_drop() {
    for (int m = 0; m < fader_map_count; ++m) {
      picture_free(&fader_maps[m].map);
      picture_free(&fader_maps[m].thumbnail);
      free(fader_maps[m].name);
      fader_maps[m] = {};
    }
    fader_map_count = 0;
  }
  // The whole record is cleared first, so nothing from an earlier pointer event, such as a held
  // button, goes along with the key.
  void key(int slot, uint8_t code, uint8_t modifiers = 0) {
    input[slot] = {};
    input[slot].kind = INPUT_KEY_DOWN;
    input[slot].key = code;
    input[slot].modifiers = modifiers;
    send_input(slot);
  }
  // Sends one pointer event. It only updates the slot's position, and the dab itself waits for the
  // next render.
  void pointer(int slot, int x, int y, bool held) {
    input[slot] = {};
    input[slot].kind = INPUT_POINTER;
    input[slot].x = x;
    input[slot].y = y;
    input[slot].left = held;
    send_input(slot);
  }
  std::vector<uint32_t> frame_copy() const { return {output(), output() + W * H}; }
};

TEST_F(PainterTest, KeyTable) {
  begin();
  struct key_case {
    // Size moves in steps of 5 and is held at the ends: 252 + 5 stops at 255, and 3 - 5 becomes 1.
    // Exactly 5 - 5 stays 0, so a size of zero can be reached from the keyboard. The last row, Q,
    // is a key that changes none of the checked fields.
    uint8_t key;
    int32_t size_before;
    int32_t size, alfa;
    uint8_t alpha_brush, clear, keep;
    int32_t red;
  };
  // Starting from size 32, alfa 128, alpha brush on, keep on, white.
  const key_case cases[] = {
      {0xBB, 252, 255, 128, 1, 0, 1, 255}, {0x6B, 100, 105, 128, 1, 0, 1, 255},  // main and keypad plus
      {0xBD, 5, 0, 128, 1, 0, 1, 255},    {0xBD, 3, 1, 128, 1, 0, 1, 255},      // below 0 is 1
      {0x6D, 40, 35, 128, 1, 0, 1, 255},  {'0', 32, 32, 255, 1, 0, 1, 255},
      {'1', 32, 32, 2, 1, 0, 1, 255},     {'7', 32, 32, 96, 1, 0, 1, 255},
      {'9', 32, 32, 192, 1, 0, 1, 255},   {'S', 32, 32, 128, 0, 0, 1, 255},
      {'B', 32, 32, 128, 1, 0, 1, 0},     {'C', 32, 32, 128, 1, 1, 1, 255},
      {'K', 32, 32, 128, 1, 0, 0, 255},   {'Q', 32, 32, 128, 1, 0, 1, 255},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << int(c.key) << " from size " << c.size_before);
    // Defaults are set again for each case, otherwise a clear request or a switched-off keep would
    // carry over into the next one.
    defaults(0);
    p().size = c.size_before;
    key(0, c.key);
    EXPECT_EQ(p().size, c.size);
    EXPECT_EQ(p().alfa, c.alfa);
    EXPECT_EQ(p().alpha_brush, c.alpha_brush);
    EXPECT_EQ(p().clear_request, c.clear);
    EXPECT_EQ(p().keep, c.keep);
    EXPECT_EQ(p().colour_r, c.red);
  }
  defaults(0);
  p().alpha_brush = 0;
  key(0, 'A');
  EXPECT_EQ(p().alpha_brush, 1);
  p().colour_g = 3;
  key(0, 'W');
  EXPECT_EQ(p().colour_g, 255);
  key(0, '0', MOD_SHIFT);  // a key with a modifier counts for nothing
  EXPECT_EQ(p().alfa, 128);
}

TEST_F(PainterTest, ADabOnlyWhenThePointerMoved) {
  begin();
  // With keep off no earlier painting comes back, so the counts below show what this one render
  // drew.
  p().keep = 0;
  pointer(0, 40, 30, false);  // moving without the button changes nothing
  EXPECT_EQ(p().cur_x, 0);
  render(0);
  EXPECT_EQ(count_not(SENTINEL), 0u);
  pointer(0, 40, 30, true);
  EXPECT_EQ(p().cur_x, 40);
  render(0);
  EXPECT_GT(count_not(SENTINEL), 0u);
  // The render stores the drawn position as the last one. That is what stops the next render from
  // drawing again at the same place.
  EXPECT_EQ(p().last_x, 40);
  EXPECT_EQ(p().last_y, 30);
  // White at alfa 128 over the dark sentinel: the centre lightens most.
  EXPECT_GT(output()[30 * W + 40] & 0xFF, SENTINEL & 0xFF);
  pointer(0, 40, 30, true);  // held without moving
  render(0);
  EXPECT_EQ(count_not(SENTINEL), 0u);
  EXPECT_TRUE(guard_intact());
}

TEST_F(PainterTest, SizeZeroLeavesOnlyTheFill) {
  begin();
  p().keep = 0;
  p().size = 0;
  struct mode_case {
    uint8_t mode, alpha_brush;
    bool changes;
  };
  int x = 10;
  for (const mode_case& c : {mode_case{PAINTER_PAINT, 0, false}, mode_case{PAINTER_PAINT, 1, false},
                             mode_case{PAINTER_ERASE, 1, false}, mode_case{PAINTER_ERASE, 0, true}}) {
    p().mode = c.mode;
    p().alpha_brush = c.alpha_brush;
    // The pointer moves on one pixel per case. Without that a dab would be skipped for lack of
    // movement, and the untouched frame would prove nothing about size 0.
    pointer(0, x++, 20, true);
    render(0);
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " alpha brush " << int(c.alpha_brush));
    if (!c.changes) {
      EXPECT_EQ(count_not(SENTINEL), 0u);
      continue;
    }
    // Erase passes the whole square (here the whole frame) through row 128.
    const uint8_t* row = coltab + 128 * 256;
    // The sentinel's colour bytes 0x12, 0x34 and 0x56 are each looked up in the same 256-byte
    // table row, which gives the expected colour.
    const uint32_t want = uint32_t(row[0x12]) << 16 | uint32_t(row[0x34]) << 8 | row[0x56];
    EXPECT_EQ(count_not(want), 0u);
  }
}

TEST_F(PainterTest, StrongErasesHoldEveryChannelAtZero) {
  begin();
  p().keep = 0;
  p().mode = PAINTER_ERASE;
  p().alpha_brush = 0;
  // The plus keys stop at 255, so 256 is set directly in the block.
  p().size = 256;
  p().alfa = 255;
  pointer(0, 48, 32, true);
  render(0);
  // The dab's centre selects the last ramp entry: every channel of it is
  // 0, so each frame byte goes through coltab row 0 and nothing spills.
  const uint8_t* row = coltab;
  const uint32_t want = uint32_t(row[0x12]) << 16 | uint32_t(row[0x34]) << 8 | row[0x56];
  EXPECT_EQ(output()[32 * W + 48] & 0xFFFFFF, want);
}

// Restoring and storing are separate steps of a render: the canvas comes back if the frame before
// was kept, and the frame is stored if keep is on now. Switching keep off therefore still shows
// the painting once, and the frame after that is bare.
TEST_F(PainterTest, KeepTakesEffectOneFrameLate) {
  begin();
  pointer(0, 40, 30, true);
  render(0);
  const std::vector<uint32_t> painted = frame_copy();
  render(0);  // the painting comes back
  EXPECT_EQ(frame_copy(), painted);
  key(0, 'K');  // keep off
  render(0);    // kept is still 1: restored, no longer stored
  EXPECT_EQ(frame_copy(), painted);
  render(0);
  EXPECT_EQ(count_not(SENTINEL), 0u);
  // Clear with keep on: the wiped frame becomes the canvas.
  key(0, 'K');
  // K is a toggle, so this second press turns keep on again.
  key(0, 'C');
  render(0);
  EXPECT_EQ(count_not(0), 0u);
  // The harness refills the frame with the sentinel before each render, so black here can no
  // longer be what the last render left in the frame.
  render(0);
  EXPECT_EQ(count_not(0), 0u);
}

TEST_F(PainterTest, CanvasesBelongToSlotNumbers) {
  begin();
  defaults(1);
  pointer(0, 20, 20, true);
  render(0);
  // Slot 1 has keep on too but has painted nothing, so slot 0's dab must not appear in its frame.
  render(1);
  EXPECT_EQ(count_not(SENTINEL), 0u);  // slot 1's canvas is its own
}

TEST_F(PainterTest, GetDrawsTheMapInTheCurrentColour) {
  maps(2);
  begin();
  // The map number is set in the shared painter_block, while the request goes into the slot's
  // block.
  painter_block.map = 1;
  p().colour_r = 255;
  p().colour_g = 0;
  p().colour_b = 0;
  p().get_request = 1;
  render(0);
  EXPECT_EQ(p().get_request, 0);
  for (int x : {0, 3, 6})
    EXPECT_EQ(output()[5 * W + x] & 0xFFFFFF, uint32_t(40 + x % 7) << 16) << x;
  // The request was used up by the first render, so only the kept canvas can bring the map back.
  // At x = 3 map 1 holds 40 + 3 = 43, shown in red.
  render(0);  // kept: the map stays the painting
  EXPECT_EQ(output()[5 * W + 3] & 0xFFFFFF, uint32_t(43) << 16);
}

TEST_F(PainterTest, PutTurnsThePaintingIntoTheMap) {
  maps(2);
  begin();
  painter_block.map = 1;
  // Any value but -1 would do here. Put has to reset the entries to -1.
  fader_thumb_shown[0] = fader_thumb_shown[2] = 5;
  p().put_request = 1;
  render(0);
  EXPECT_EQ(p().put_request, 0);
  // Nothing was painted, so the painting is the plain sentinel frame. Running the same grey
  // conversion over an equal frame gives the expected plane.
  std::vector<uint32_t> grey(static_cast<size_t>(W) * (H + 1), SENTINEL);
  mmx_greyscale(grey.data());
  const uint8_t* plane = fader_maps[1].map.pixels;
  for (int i = 0; i < W * H; ++i) ASSERT_EQ(plane[i], grey[i] & 0xFF) << i;
  // The thumbnail has to be remade from the new plane, not left showing the old map.
  EXPECT_EQ(fader_maps[1].thumbnail.pixels[0], plane[0]);
  EXPECT_EQ(fader_thumb_shown[0], -1);
  EXPECT_EQ(fader_thumb_shown[2], -1);
  // Map 0 holds 40 * 0 + 1 % 7 = 1 at x = 1.
  EXPECT_EQ(fader_maps[0].map.pixels[1], 1);  // other maps untouched
}

TEST_F(PainterTest, SaveWritesAnEightBitGreyTgaEqualToThePlane) {
  maps(1);
  begin();
  pointer(0, 30, 30, true);  // a dab makes the rows differ
  render(0);
  p().save_request = 1;
  render(0);
  EXPECT_EQ(p().save_request, 0);
  const std::string bytes = read_whole("dat/vexaline/fadermaps/map0.tga");
  // An 18-byte header and one byte per pixel: 18 + 96 * 64 = 6162.
  ASSERT_EQ(bytes.size(), 18u + W * H);
  EXPECT_EQ(bytes[2], 3);  // uncompressed grey
  // Width and height are 16-bit little-endian fields. Both sizes fit in the low byte, so that byte
  // is enough.
  EXPECT_EQ(static_cast<uint8_t>(bytes[12]), W);
  EXPECT_EQ(static_cast<uint8_t>(bytes[14]), H);
  EXPECT_EQ(bytes[16], 8);
  const uint8_t* plane = fader_maps[0].map.pixels;
  for (int y = 0; y < H; ++y)  // rows bottom first on disk
    ASSERT_EQ(memcmp(bytes.data() + 18 + (H - 1 - y) * W, plane + y * W, W), 0) << y;
  // The saved map is what the fader set-up reads at the next start.
  const char list[] = "a map0.tga\n";
  // The maps go first, so the plane compared below can only come from the file. This also frees
  // the memory that plane points to, so from here on the comparison uses bytes.
  maps_drop();
  ASSERT_EQ(fader_maps_load_list(reinterpret_cast<const uint8_t*>(list), sizeof list - 1, nullptr), 1);
  // The top row of the picture is the last one in the file, at offset 18 + 63 * 96 = 6066.
  EXPECT_EQ(memcmp(fader_maps[0].map.pixels, bytes.data() + 18 + (H - 1) * W, W), 0);
}

TEST_F(PainterTest, MapNamesThatLeaveTheFolderAreNotSaved) {
  // The three names climb out with "..", go into a subfolder, and hide a forward slash behind the
  // usual backslashes.
  for (const char* name : {"vexaline\\fadermaps\\..\\..\\x.tga", "vexaline\\fadermaps\\sub\\x.tga",
                           "vexaline\\fadermaps\\a/x.tga"}) {
    SCOPED_TRACE(name);
    maps(1, name);
    begin();
    // The log is emptied so that the message found below belongs to this name.
    logged_.clear();
    p().save_request = 1;
    render(0);
    // A refused save still uses up its request, so it is not tried again on each frame.
    EXPECT_EQ(p().save_request, 0);
    EXPECT_TRUE(logged(std::string("painter: map ") + name + " not saved"));
    maps_drop();
  }
  EXPECT_FALSE(std::filesystem::exists("x.tga"));
  // Two steps up from dat/vexaline/fadermaps is dat, which is where the first name would have
  // landed.
  EXPECT_FALSE(std::filesystem::exists("dat/x.tga"));
  EXPECT_FALSE(std::filesystem::exists("dat/vexaline/fadermaps/sub"));
}

TEST_F(PainterTest, LiveRewritesTheMapEveryFrame) {
  maps(1);
  begin();
  p().live = 1;
  render(0);
  const uint8_t first = fader_maps[0].map.pixels[0];
  // The byte is spoilt between the renders, so finding the first value again shows that the second
  // render rewrote the map without a new request.
  fader_maps[0].map.pixels[0] = 0;
  fader_thumb_shown[1] = 3;
  render(0);
  EXPECT_EQ(fader_maps[0].map.pixels[0], first);
  EXPECT_EQ(fader_thumb_shown[1], -1);
  // Live is a switch, not a request: rendering leaves it on.
  EXPECT_EQ(p().live, 1);
}

TEST_F(PainterTest, WithoutAMapTheMapOperationsDoNothing) {
  begin();
  painter_block.map = 0;
  p().get_request = p().put_request = p().save_request = p().live = 1;
  render(0);
  EXPECT_EQ(count_not(SENTINEL), 0u);
  // The three requests are used up even with no map to work on. Live is left out of the sum
  // because it stays set.
  EXPECT_EQ(p().get_request + p().put_request + p().save_request, 0);
  // A map number beyond the loaded maps is the same.
  maps(1);
  // One map is loaded, so 0 is the only valid number.
  painter_block.map = 4;
  p().get_request = 1;
  render(0);
  EXPECT_EQ(count_not(SENTINEL), 0u);
}

TEST_F(PainterTest, TheWheelOverTheThumbnailWrapsRound) {
  maps(3);
  begin();
  widget_picture item{};
  gui_state.pointer_x = 5;
  gui_state.pointer_y = 5;
  struct wheel_case {
    int32_t from, steps, to;
  };
  // With three maps, one step back from 0 gives 2 and one step on from 2 gives 0. Seven steps back
  // from 1 is -6, which wraps to 0, so adding the map count once would not be enough.
  for (const wheel_case& c : {wheel_case{0, -1, 2}, wheel_case{2, 1, 0}, wheel_case{1, -7, 0}, wheel_case{1, 0, 1}}) {
    painter_block.map = c.from;
    gui_state.wheel = c.steps;
    painter_map_wheel(&item);
    EXPECT_EQ(painter_block.map, c.to) << c.from << " by " << c.steps;
  }
  painter_block.map = 0;
  // The item sits at 0, 0, so x = 32 is the first column outside the thumbnail.
  gui_state.pointer_x = 32;  // beside the thumbnail
  gui_state.wheel = 1;
  painter_map_wheel(&item);
  EXPECT_EQ(painter_block.map, 0);
  gui_state.wheel = 0;
  painter_map_thumb_update(&item);
  // The widget points at the current map's own thumbnail, not at a copy.
  EXPECT_EQ(item.pic, &fader_maps[0].thumbnail);
}

TEST_F(PainterTest, PanelMenuAndMapNumber) {
  maps(3);
  begin();
  source_ctx ctx = command(0, cmd_panel);
  ASSERT_NE(ctx.panel, nullptr);
  EXPECT_STREQ(ctx.panel->title, "ZT-COLORS");
  for (gui_item* item = ctx.panel->first; item; item = item->next) {
    if (item->type == item_number) {
      // Three maps are numbered 0 to 2.
      EXPECT_EQ(static_cast<widget_number*>(item->data)->max, 2);
    }
  }
  // The block is zeroed so that the sum below counts only flags raised by these clicks: one for
  // each of the four menu entries and one for clear, 5 in all.
  painter_block = {};
  for (int i = 0; i < 4; ++i) painter_map_menu(i);
  painter_clear_click();
  EXPECT_EQ(painter_block.get_request + painter_block.put_request + painter_block.add_request +
                painter_block.save_request + painter_block.clear_request,
            5);
  command(0, cmd_panel);
}

TEST_F(PainterTest, BrushFileFallbacksAndASecondStartUp) {
  struct brush_case {
    const char* what;
    int type, side;  // 0: no file
    bool disc;
  };
  for (const brush_case& c : {brush_case{"missing", 0, 0, true}, brush_case{"small", 1, 64, true},
                              brush_case{"colour", 2, 512, true}, brush_case{"good", 1, 512, false}}) {
    SCOPED_TRACE(c.what);
    // The file from the case before has to go, or the missing case could find one left on disk.
    std::filesystem::remove_all("dat/vexaline/tools");
    if (c.type) {
      // A flat plane of 200 cannot equal the soft disc, so the comparison below tells the file's
      // brush from the computed one. Type 2 needs four bytes per pixel.
      std::vector<uint8_t> px(static_cast<size_t>(c.side) * c.side * (c.type == 2 ? 4 : 1), 200);
      std::filesystem::create_directories("dat/vexaline/tools");
      ASSERT_EQ(tga_write("vexaline\\tools\\paintblob.tga", px.data(), c.side, c.side, c.type, 1), 0);
    }
    logged_.clear();
    ASSERT_TRUE(start("painter"));
    ASSERT_NE(brush_plane.pixels, nullptr);
    EXPECT_EQ(brush_plane.width, 512);
    EXPECT_EQ(brush_plane.type, 1);
    std::vector<uint8_t> disc(512 * 512);
    brush_soft_disc(disc.data());
    // The plane must equal the disc exactly in the cases that fall back, and the message must be
    // logged in just those cases.
    EXPECT_EQ(memcmp(brush_plane.pixels, disc.data(), disc.size()) == 0, c.disc);
    EXPECT_EQ(logged("painter: vexaline\\tools\\paintblob.tga missing or not 8-bit 512x512, using a computed soft disc"),
              c.disc);
    // The second painter row's start-up makes nothing more.
    const int64_t before = alloc_total;
    const uint8_t* plane = brush_plane.pixels;
    ASSERT_TRUE(start("painter"));
    // The byte total and the plane's address are both compared, so a brush that was freed and made
    // again elsewhere would be noticed.
    EXPECT_EQ(alloc_total.load(), before);
    EXPECT_EQ(brush_plane.pixels, plane);
    // Shutting down lets the next case load its brush afresh. As the second start shows, a start
    // that finds a brush keeps it.
    command(0, cmd_shutdown);
  }
}

// Two painter slots rendering at once on two threads, each painting and
// turning its painting into the (same) map live: each slot keeps its own
// dab scratch and canvas, the map operations take turns.
TEST_F(PainterTest, TwoSlotsRenderAtOnce) {
  maps(1);
  begin();
  defaults(1);
  for (int s = 0; s < 2; ++s) p(s).live = 1;
  // Runs on its own thread and uses only its slot's block and a frame of its own. It calls the
  // dispatch directly because the harness has a single output frame. The frame is not refilled
  // between the 30 renders.
  auto paint = [&](int slot) {
    std::vector<uint32_t> frame(static_cast<size_t>(W) * (H + 1), 0);
    uint32_t* target = frame.data();
    int32_t role = slot;
    for (int i = 0; i < 30; ++i) {
      painter_params& b = p(slot);
      // The position moves one pixel per step, so each render has a dab to draw. Slot 0 covers x
      // 10 to 39 and slot 1 x 50 to 79, both inside the 96 columns.
      b.cur_x = 10 + i + 40 * slot;
      b.cur_y = 20 + slot * 10;
      source_ctx ctx{};
      ctx.slot = static_cast<uint8_t>(slot);
      ctx.slot_buffer = &b;
      ctx.input = &input[slot];
      ctx.event = &role;
      ctx.frame = &target;
      painter_dispatch(cmd_render, &ctx);
    }
    return frame;
  };
  std::vector<uint32_t> a, b;
  std::thread one([&] { a = paint(0); });
  std::thread two([&] { b = paint(1); });
  // The frames are read only after both threads have ended.
  one.join();
  two.join();
  // Each painting is where its own slot painted.
  EXPECT_NE(a[20 * W + 25] & 0xFFFFFF, 0u);
  // At step 15 slot 0 is at x = 10 + 15 = 25 in row 20, and slot 1 at x = 10 + 15 + 40 = 65 in row
  // 30.
  EXPECT_NE(b[30 * W + 65] & 0xFFFFFF, 0u);
  EXPECT_NE(a, b);
}

}  // namespace
