/*
 * Checks the picblur source from its picture list to its finished frames. A test writes pictures
 * and a list file, then calls start(), which fills picblur_files; slots point into that table by
 * file_index. On-demand entries get their pixels at a render, count the slots that hold them in
 * refs, and lose the pixels when the last hold goes. The table, the scaled copies and the slot
 * walk are globals, so the fixture puts them back after each test. Further down, the pixel passes
 * are compared with plain per-pixel forms, and whole frames with stored hashes.
 */
#include "sources/picture/picblur_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/config_store.h"
#include "engine/engine_clock.h"
#include "gui/gui_state.h"
#include "sources/picture/picblur_list.h"
#include "sources/picture/picblur_render.h"
#include "draw/reference_warps.h"
#include "slide_fixture.h"

namespace {

// The multiplication copies v into the three colour bytes under an opaque alpha: 10 gives
// 0xFF0A0A0A. Values above 255 would carry into the next byte.
uint32_t grey(int v) { return 0xFF000000u | static_cast<uint32_t>(v) * 0x010101u; }

class PicblurTest : public SlideFixture {
 protected:
  // The source is not started here, because start() reads the list file and the ini lines, which
  // each test has to write first.
  void SetUp() override {
    SlideFixture::SetUp();
    use(picblur_dispatch);
    ini_clear();
  }
  // The order matters: slots give up their holds while the entries still exist, and the list goes
  // after that. Clearing each scaled picture's record as well as its pixels makes the next test
  // size the copies afresh.
  void TearDown() override {
    for (int s = 0; s < SLOT_COUNT; ++s)
      if (slot_buffer(s)) command(s, cmd_release);
    // The walk set by walk_harness() reaches this fixture through a static pointer, so it must not
    // stay in place once the fixture is gone.
    picblur_slots_walk = saved_walk_;
    picblur_list_clear();
    for (picture& p : picblur_scaled) {
      picture_free(&p);
      p = {};
    }
    ini_clear();
    SlideFixture::TearDown();
  }
  picblur_params& p(int slot) { return block<picblur_params>(slot); }
  int32_t count() const { return picblur_file_count.load(); }
  void list(const std::string& text) { dat_text("pictures/list.txt", text); }
  // Slot buffers the browse step walks, standing in for the host's slots.
  void walk_harness() {
    harness_ = this;
    // The lambda captures nothing and reaches the slot buffers through the static harness_. Slots
    // without a buffer are skipped.
    picblur_slots_walk = [](void (*fn)(picblur_params*, void*), void* arg) {
      for (int s = 0; s < SLOT_COUNT; ++s)
        if (harness_->slot_buffer(s)) fn(static_cast<picblur_params*>(harness_->slot_buffer(s)), arg);
    };
  }
  static PicblurTest* harness_;
  // Taken when the fixture is built, before a test can replace the walk.
  picblur_slot_walk saved_walk_ = picblur_slots_walk;
};
PicblurTest* PicblurTest::harness_ = nullptr;

// ------------------------------------------------------------ list

TEST_F(PicblurTest, RootListWithBankAndGif) {
  flat_tga("pictures\\photo.tga", 64, 48, grey(10));
  flat_tga("pictures\\extra\\x1.tga", 700, 500, grey(20));
  flat_tga("pictures\\extra\\x2.tga", 30, 20, grey(30));
  dat_text("pictures/extra/list.txt", "c x1.tga\nd x2.tga\n");
  gif_anim("pictures/clip.gif", 40, 30, 4, [](int x, int y, int k) { return grey(40 * k + (x + y) % 8); });
  // Lines starting with # or ; and blank lines give no entry. The bank line puts the two entries
  // of the folder's own list into group 3 at that point, so the order is A, x1, x2, B.
  list("# pictures\na photo.tga\nbank,3,extra,noload\nb clip.gif\na,photo.tga\n;x\n\n");
  start();
  ASSERT_EQ(count(), 4);  // the comma line has no second space field: no entry
  const picblur_file& a = picblur_files[0];
  // Keys are stored in upper case, whatever the list uses.
  EXPECT_EQ(a.key, 'A');
  EXPECT_EQ(a.group, 0);
  EXPECT_STREQ(a.path, "pictures\\photo.tga");
  EXPECT_NE(a.picture.pixels, nullptr);
  EXPECT_EQ(a.on_demand, 0);
  for (int i : {1, 2}) {
    EXPECT_EQ(picblur_files[i].group, 3);
    EXPECT_EQ(picblur_files[i].on_demand, 1);
    EXPECT_EQ(picblur_files[i].picture.pixels, nullptr);
  }
  // The size is known although the pixels are not loaded, and the scaled copies checked below need
  // it.
  EXPECT_EQ(picblur_files[1].picture.width, 700);
  EXPECT_STREQ(picblur_files[1].path, "pictures\\extra\\x1.tga");
  const picblur_file& g = picblur_files[3];
  EXPECT_EQ(g.key, 'B');
  EXPECT_EQ(g.animated, 1);
  // A GIF is on demand even though its line has no noload.
  EXPECT_EQ(g.on_demand, 1);
  EXPECT_EQ(g.picture.width, 40);
  // The scaled copies hold the largest picture at any zoom.
  EXPECT_GE(picblur_scaled[0].width, 700);
  EXPECT_GE(picblur_scaled[0].height, 500);
}

TEST_F(PicblurTest, NoListWithNoneAndLoadLines) {
  // This ini value switches the list off, so the list file and the picture written next must give
  // no entry.
  ini_add_line("picblur_dir=<none>");
  list("a photo.tga\n");
  flat_tga("pictures\\photo.tga", 64, 48, grey(10));
  flat_tga("pictures\\a.tga", 64, 48, grey(50));
  start();
  EXPECT_EQ(count(), 0);
  defaults(0);
  // With an empty table the defaults still choose index 0, and the render must cope with an index
  // that has no entry and leave the frame black.
  EXPECT_EQ(p(0).file_index, 0);
  EXPECT_EQ(p(0).is_anim, 0);
  render(0);
  EXPECT_EQ(count_not(0), 0u);
  // A load line adds an entry while the source runs: a key, a path and an optional title after
  // name=.
  load(0, "load,x pictures\\a.tga name=sunset");
  ASSERT_EQ(count(), 1);
  EXPECT_STREQ(picblur_files[0].title, "sunset");
  EXPECT_EQ(picblur_files[0].key, 'X');
  // Paths that climb, start at the root or name a drive, and a file that does not exist, must
  // leave the table as it was.
  for (const char* line : {"load,y ../../etc/passwd", "load,y /etc/passwd", "load,y c:\\x.tga",
                           "load,y pictures\\missing.tga"}) {
    load(0, line);
    EXPECT_EQ(count(), 1) << line;
  }
  EXPECT_TRUE(any_line_has(logged_, "load name refused"));
  load(0, "load,z " + std::string(200, 'q') + ".tga");
  EXPECT_EQ(count(), 1);
  // Starts from a wrong index, so the 0 below can only come from the lookup. The first lookup goes
  // by title, the second by path.
  p(0).file_index = 5;
  load(0, "pic,sunset");
  EXPECT_EQ(p(0).file_index, 0);
  p(0).file_index = 5;
  load(0, "pic,pictures\\a.tga");
  EXPECT_EQ(p(0).file_index, 0);
  load(0, "pic,nothing");
  EXPECT_TRUE(logged("Picblur: image nothing not found"));
}

TEST_F(PicblurTest, HostileListsAndFiles) {
  // The file ends inside the GIF header, before any image data.
  write_file("dat/pictures/broken.gif", "GIF89a\x10\x00\x10");
  write_file("dat/secret.tga", "x");
  flat_tga("pictures\\loop\\p.tga", 8, 8, grey(1));
  dat_text("pictures/loop/list.txt", "bank,1,loop\nl p.tga\n");
  // Mixes a climbing file, a climbing bank, a 300-character line, a bank whose own list names
  // itself, and a browse folder that climbs.
  list("a broken.gif\nb ../secret.tga\nbank,2,..\n" + std::string(300, 'c') + "\nbank,1,loop\nd <browse> ../..\n");
  start();
  // The truncated GIF reads as a GIF without images (no entry or a
  // failure cross); banks that climb are refused; a bank that lists itself
  // stops at the nesting limit.
  EXPECT_TRUE(any_line_has(logged_, "bank folder refused"));
  EXPECT_TRUE(any_line_has(logged_, "banks nested too deep"));
  for (int32_t i = 0; i < count(); ++i) EXPECT_EQ(strstr(picblur_files[i].path, ".."), nullptr);
  defaults(0);
  for (int32_t i = 0; i < count(); ++i) {
    p(0).rebuild = 0;
    // The release comes before file_index changes, so a hold is given back to the entry it was
    // taken from. Clearing load_failed then makes the next entry be tried from scratch.
    command(0, cmd_release);
    p(0).file_index = i;
    p(0).is_anim = picblur_files[i].animated;
    p(0).load_failed = 0;
    render(0);
    // Whatever the entry held, the render must not have written past the frame.
    EXPECT_TRUE(guard_intact());
  }
}

// ------------------------------------------------------------ parameters

TEST_F(PicblurTest, ParameterLines) {
  start();
  defaults(1);
  // The field is a pointer to member, so one loop can check a different parameter for each line.
  struct line_case {
    const char* line;
    int32_t picblur_params::*field;
    int32_t want;
  };
  // Most lines ask for a value outside the range and expect the nearest limit, such as blur 500 to
  // 127 and -3 to 0. The last is different: rand_size may be negative, so -7 is kept.
  const line_case cases[] = {{"scale,300", &picblur_params::scale, 255},
                             {"rot_speed,-5", &picblur_params::rot_speed, 0},
                             {"scale_anim_time,1", &picblur_params::scale_anim_time, 2},
                             {"scale_anim_min,999", &picblur_params::scale_anim_min, 255},
                             {"blur,500", &picblur_params::blur, 127},
                             {"blur,-3", &picblur_params::blur, 0},
                             {"color_cut,9", &picblur_params::color_cut, 7},
                             {"color_cut_type,5", &picblur_params::color_cut_type, 2},
                             {"rand_size,-7", &picblur_params::rand_size, -7}};
  for (const line_case& c : cases) {
    load(1, c.line);
    EXPECT_EQ(p(1).*c.field, c.want) << c.line;
  }
  // A made-up width, so the reset to 0 can be seen. A scale line has to make the old scaled copy
  // stale: file -1 matches no entry, so the copy cannot be reused.
  picblur_shown_w[1] = 7;
  load(1, "scale,10");
  EXPECT_EQ(p(1).cached_scale, 255);
  EXPECT_EQ(p(1).cached_file, -1);
  EXPECT_EQ(picblur_shown_w[1], 0);
  // The switch lines work by being present and their number is not used, so "fire,0" turns fire
  // on. "red_off" works the other way round and clears red.
  load(1, "fire,0");
  EXPECT_EQ(p(1).fire, 1);
  load(1, "red_off,1");
  EXPECT_EQ(p(1).red, 0);
  load(1, "pos_x,0.25");
  EXPECT_FLOAT_EQ(p(1).pos_x, 0.25f);
  const auto lines = save(1);
  for (const char* want : {"fire", "red_off", "scale,10", "pos_x,0.250000", "blur,0", "pic,"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
  // A switch that is off leaves no line, since a saved "flash" would turn it on when loaded.
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "flash"), lines.end());
}

TEST_F(PicblurTest, ScaleOscillation) {
  start();
  defaults(0);
  p(0).scale_anim = 1;
  p(0).scale = 255;
  p(0).scale_anim_min = 0;
  p(0).scale_anim_time = 1000;
  // 10000 is a whole multiple of the period of 1000, so the case's offset is also its phase.
  engine_now = 10000;
  tick(0, 0);
  // The scale falls from 255 during the first half and is at 1 at 500, climbs again in the second
  // half to 255 at 999, and begins a new round at 1000.
  const struct {
    int32_t at, want;
  } cases[] = {{0, 255}, {500, 1}, {501, 3}, {999, 255}, {1000, 255}};
  for (const auto& c : cases) {
    engine_now = 10000 + c.at;
    tick(0, 1);
    EXPECT_EQ(p(0).scale_now, c.want) << c.at;
  }
}

// ------------------------------------------------------------ rendering

TEST_F(PicblurTest, FitZoomAndUnscaled) {
  size(640, 480);
  // At the full frame width of 640 this picture is 240 high, which leaves (480 - 240) / 2 = 120
  // empty rows above and below.
  flat_tga("pictures\\wide.tga", 640, 240, grey(200));
  flat_tga("pictures\\small.tga", 320, 240, grey(100));
  flat_tga("pictures\\big.tga", 1280, 1024, grey(90));
  flat_tga("pictures\\same.tga", 640, 480, grey(70));
  list("a wide.tga\nb small.tga\nc big.tga\nd same.tga\n");
  start();
  defaults(0);
  p(0).blur = 0;  // f = 254: the history nearly becomes the picture
  p(0).file_index = 0;
  render(0);
  EXPECT_EQ(picblur_shown_h[0], 480);
  const uint32_t* copy = reinterpret_cast<const uint32_t*>(picblur_scaled[0].pixels);
  EXPECT_EQ(copy[0], 0u);                   // 120 rows of zero bytes above
  EXPECT_EQ(copy[119 * 640 + 5], 0u);
  EXPECT_NEAR(static_cast<int>(copy[120 * 640 + 5] & 0xFF), 200, 4);  // bilinear rounding
  EXPECT_EQ(copy[360 * 640 + 5], 0u);       // and 120 below
  EXPECT_NEAR(static_cast<int>(output()[240 * 640] & 0xFF), 200, 6);
  // Gives up the hold on the first picture before another is selected.
  command(0, cmd_release);
  picblur_select(&p(0), 2, true);
  p(0).scale = 0;
  render(0);
  // At scale 0 the shown size is half the picture plus 2: 1280 / 2 + 2 = 642 and 1024 / 2 + 2 =
  // 514. picblur_zoom_size must agree with what the render used.
  EXPECT_EQ(picblur_shown_w[0], 642);
  EXPECT_EQ(picblur_shown_h[0], 514);
  int32_t w = 0, h = 0;
  picblur_zoom_size(1280, 1024, 0, &w, &h);
  EXPECT_EQ(w, 642);
  EXPECT_EQ(h, 514);
  picblur_select(&p(0), 3, true);
  render(0);
  EXPECT_EQ(picblur_shown_w[0], 640);
  EXPECT_EQ(picblur_shown_h[0], 480);
  picblur_select(&p(0), 1, true);
  render(0);
  // The 320 x 240 picture is enlarged to the full height of the frame.
  EXPECT_EQ(picblur_shown_h[0], 480);
  EXPECT_NEAR(static_cast<int>(output()[5] & 0xFF), 100, 2);
}

TEST_F(PicblurTest, ColourCutTable) {
  size(16, 8);
  struct cut_case {
    int32_t index, type;
    uint8_t red, green, blue;
    uint32_t history, want;
  };
  // Type 0 ORs the mask into each channel and keeps the top byte: 0x12, 0x34 and 0x56 with 0x7F
  // all become 0x7F. Type 1 clears the masked bits and the top byte. Type 2 gives white or zero by
  // the channel sum against 96 x index + 1, so at index 1 a sum of 96 is not above 97 and gives
  // zero.
  const cut_case cases[] = {
      {7, 0, 1, 1, 1, 0x80123456u, 0x80123456u},  // mask 0: unchanged
      {0, 0, 1, 1, 1, 0x80123456u, 0x807F7F7Fu},
      {0, 0, 0, 1, 1, 0x80123456u, 0x80007F7Fu},  // red off
      {4, 1, 1, 1, 1, 0x80FFFFFFu, 0x00F8F8F8u},
      {0, 2, 1, 1, 1, 0x00000001u, 0x00000000u},
      {0, 2, 1, 1, 1, 0x00000101u, 0xFFFFFFFFu},  // B + G + R = 2 > 1
      {1, 2, 1, 1, 1, 0x00202020u, 0x00000000u},
  };
  std::vector<uint32_t> hist(16 * 9), out(16 * 9);
  for (const cut_case& c : cases) {
    picblur_params b{};
    b.color_cut = c.index;
    b.color_cut_type = c.type;
    b.red = c.red;
    b.green = c.green;
    b.blue = c.blue;
    std::fill(hist.begin(), hist.end(), c.history);
    picblur_colour_cut(&b, hist.data(), out.data());
    // The history is one flat colour, so a single pixel stands for the whole frame.
    EXPECT_EQ(out[3], c.want) << c.index << " " << c.type;
  }
}

TEST_F(PicblurTest, BlurKeepsHistoryAndFireFlash) {
  size(64, 48);
  flat_tga("pictures\\p.tga", 64, 48, grey(200));
  list("a p.tga\n");
  start();
  defaults(0);
  uint32_t* history = slot_keep_frame(0);
  ASSERT_NE(history, nullptr);
  std::fill(history, history + 64 * 48, grey(10));
  // The strongest blur keeps the history whole, so the picture's 200 must leave no trace in the
  // 10.
  load(0, "blur,127");
  render(0);
  EXPECT_EQ(history[100], grey(10));
  // Flash inverts the history's colours after the blend.
  p(0).flash = 1;
  render(0);
  // Each channel becomes 255 - 10 = 245, which is 0xF5.
  EXPECT_EQ(history[100] & 0xFFFFFF, 0xF5F5F5u);
  // Fire over a frame whose rows below are lit.
  std::vector<uint32_t> f(64 * 49, 0);
  for (int x = 0; x < 64; ++x) f[3 * 64 + x] = 0x00808080u;
  picblur_fire(f.data());
  EXPECT_EQ(f[5] & 0xFF, 0x20u);            // (h(x, y+3) >> 2) from row 3
  EXPECT_EQ(f[0] & 0xFF, 0u);               // column 0 stays
}

TEST_F(PicblurTest, FailureCrossForUnreadableOnDemandEntry) {
  flat_tga("pictures\\b\\x.tga", 640, 480, grey(50));
  dat_text("pictures/b/list.txt", "a x.tga\n");
  list("bank,0,b,noload\n");
  start();
  ASSERT_EQ(count(), 1);
  // Removed after the list was read, so the entry exists with a known size and the failure comes
  // at the first render.
  std::filesystem::remove("dat/pictures/b/x.tga");
  defaults(0);
  render(0);
  EXPECT_TRUE(logged("picblur: load error pictures\\b\\x.tga"));
  EXPECT_EQ(p(0).load_failed, 1);
  // The failed render counts as done. If rebuild stayed set, each frame would try the missing file
  // again.
  EXPECT_EQ(p(0).rebuild, 0);
  EXPECT_NE(output()[0] & 0xFFFFFF, 0u);                                 // the cross's corner
  EXPECT_EQ(output()[5 * frame_width + 200] & 0xFFFFFF, 0u);             // cleared elsewhere
  logged_.clear();
  render(0);  // repeated without a second read
  EXPECT_FALSE(any_line_has(logged_, "load error"));
}

TEST_F(PicblurTest, OnDemandEntryRefsAcrossSlots) {
  flat_tga("pictures\\b\\x.tga", 320, 240, grey(50));
  dat_text("pictures/b/list.txt", "a x.tga\n");
  list("bank,0,b,noload\n");
  start();
  defaults(0);
  defaults(1);
  render(0);
  render(1);
  // Each slot's render takes one hold. The first release leaves the pixels for the other slot, the
  // second frees them, and a later render loads them again.
  EXPECT_EQ(picblur_files[0].refs.load(), 2);
  command(0, cmd_release);
  EXPECT_NE(picblur_files[0].picture.pixels, nullptr);
  command(1, cmd_release);
  EXPECT_EQ(picblur_files[0].picture.pixels, nullptr);
  render(0);
  EXPECT_NE(picblur_files[0].picture.pixels, nullptr);
  EXPECT_EQ(picblur_files[0].refs.load(), 1);
}

// Run under the thread sanitizer with the other thread tests.
class PicblurThreads : public PicblurTest {};

TEST_F(PicblurThreads, TwoWorkersTakeOneEntryOnce) {
  flat_tga("pictures\\b\\x.tga", 320, 240, grey(50));
  dat_text("pictures/b/list.txt", "a x.tga\n");
  list("bank,0,b,noload\n");
  start();
  defaults(0);
  defaults(1);
  // Both slots release at the end of a round, so each round starts with the entry unloaded and the
  // two threads compete for the first load again.
  for (int round = 0; round < 20; ++round) {
    logged_.clear();
    std::vector<uint32_t> out0, out1;
    // Each thread has its own slot, input and output, so what they share is the source's global
    // state, above all the file entry.
    std::thread t0([&] { render_into(picblur_dispatch, 0, slot_buffer(0), &input[0], &out0); });
    std::thread t1([&] { render_into(picblur_dispatch, 1, slot_buffer(1), &input[1], &out1); });
    // Both threads are joined before the checks, so the main thread reads the entry and the
    // outputs without a race.
    t0.join();
    t1.join();
    ASSERT_EQ(picblur_files[0].refs.load(), 2);
    EXPECT_EQ(out0, out1);
    EXPECT_NE(picblur_files[0].picture.pixels, nullptr);
    command(0, cmd_release);
    command(1, cmd_release);
    EXPECT_EQ(picblur_files[0].picture.pixels, nullptr);
    EXPECT_EQ(picblur_files[0].refs.load(), 0);
  }
}

// ------------------------------------------------------------ input

TEST_F(PicblurTest, InputSteps) {
  for (int i = 0; i < 4; ++i) flat_tga("pictures\\p" + std::to_string(i) + ".tga", 32, 24, grey(i));
  flat_tga("pictures\\g\\q.tga", 32, 24, grey(9));
  dat_text("pictures/g/list.txt", "3 q.tga\n");
  // Four root entries and one entry from each of three banks make seven. The digit 3 is used as a
  // key in the root group and in the banks.
  list("a p0.tga\nb p1.tga\n3 p2.tga\nd p3.tga\nbank,13,g\nbank,23,g\nbank,33,g\n");
  start();
  defaults(0);
  ASSERT_EQ(count(), 7);
  p(0).rebuild = 0;
  knob(0, 0, 5);
  EXPECT_EQ(p(0).file_index, 1);  // one file per event
  knob(0, 0, 5);
  EXPECT_EQ(p(0).file_index, 1);  // none before the slot rendered
  // Clearing rebuild stands for a finished render. Until that happens further steps are ignored,
  // so a fast turn cannot run past pictures that were never shown.
  p(0).rebuild = 0;
  key(0, 'Q');
  EXPECT_EQ(p(0).file_index, 0);
  p(0).rebuild = 0;
  key(0, 'Q');
  EXPECT_EQ(p(0).file_index, 0);  // no wrap at the group's start
  // Left Ctrl with a letter picks that key's entry of the group.
  key_mod(0, 'D', 1, 0);
  EXPECT_EQ(p(0).file_index, 3);
  // The modifiers add to the digit: Ctrl 10, Alt 20 and both 30, so key 3 asks for group 13, 23 or
  // 33.
  const struct {
    uint8_t lctrl, lalt;
    int group;
  } groups[] = {{1, 0, 13}, {0, 1, 23}, {1, 1, 33}};
  for (const auto& g : groups) {
    p(0).group = 0;
    p(0).file_index = 0;
    p(0).rebuild = 0;
    // The digit 4 asks for a group without entries and must not stop the key 3 after it from
    // reaching its own group.
    key_mod(0, '4', g.lctrl, g.lalt);  // no group 14/24/34, nor 4
    key_mod(0, '3', g.lctrl, g.lalt);
    EXPECT_EQ(p(0).group, g.group);
    if (!g.lctrl) {
      EXPECT_EQ(picblur_files[p(0).file_index].group, g.group);
    }
  }
  key_mod(0, 'X', 0, 0, 1, 0);  // right Ctrl: nothing
  p(0).blur = 64;
  for (int i = 0; i < 20; ++i) key(0, 'X');
  // The keys stop at 124 and at 4, inside the 0 to 127 that a blur line may set. The press counts
  // are high enough to run into both ends.
  EXPECT_EQ(p(0).blur, 124);
  for (int i = 0; i < 40; ++i) key(0, 'Z');
  EXPECT_EQ(p(0).blur, 4);
  p(0).rand_size = 1;
  key(0, 'A');
  key(0, 'A');
  // Two presses go from 1 to -3, so the keys may take the value through zero.
  EXPECT_EQ(p(0).rand_size, -3);
  p(0).scale = 250;
  knob(0, 2, 2);
  EXPECT_EQ(p(0).scale, 255);
  p(0).scale = 100;
  knob(0, 2, -20, true);
  EXPECT_EQ(p(0).scale, 0);
  touchpad_on(0);
  // Controller 40 sets x directly, 127 giving 1.0. Controller 41 is reversed for y, so 0 gives
  // 1.0.
  midi_value(0, 40, 127);
  midi_value(0, 41, 0);
  EXPECT_FLOAT_EQ(p(0).pos_x, 1.0f);
  EXPECT_FLOAT_EQ(p(0).pos_y, 1.0f);
  input[0] = {};
  input[0].kind = INPUT_POINTER;
  input[0].x = 10;
  send_input(0);
  EXPECT_FLOAT_EQ(p(0).pos_x, 1.0f);  // no button
}

TEST_F(PicblurTest, BrowseWrapsAndDropsHolds) {
  for (int i = 0; i < 3; ++i)
    jpeg_file("pictures/shots/s" + std::to_string(i) + ".jpg", 64, 48, [i](int, int) { return grey(60 * i + 20); });
  // A browse line makes one entry for the whole folder. Stepping changes which of the three files
  // that entry shows, not the slot's file_index.
  list("f <browse> shots\n");
  start();
  ASSERT_EQ(count(), 1);
  const picture* cached = picblur_files[0].cached;
  ASSERT_NE(cached, nullptr);
  const uint8_t* first_pixels = cached->pixels;
  // Set before the first step, because a step has to reach the blocks of all slots and not just
  // the one that got the key.
  walk_harness();
  defaults(0);
  defaults(1);
  render(0);
  key_mod(0, 'Q', 0, 1);  // back from the first: the last
  EXPECT_EQ(picblur_files[0].browse_index, 2);
  EXPECT_STREQ(picblur_files[0].path, "pictures\\shots\\s2.jpg");
  EXPECT_EQ(cached->pixels, first_pixels);  // the cache's record stays
  render(0);
  render(1);
  EXPECT_EQ(picblur_files[0].refs.load(), 2);
  key_mod(0, 'W', 0, 1);  // on from the last: the first
  EXPECT_EQ(picblur_files[0].browse_index, 0);
  // The entry now names another file, so both slots lose their hold and refs drops to 0, although
  // only slot 0 got the key. A hold left behind would later be given back for a picture it was not
  // taken on.
  EXPECT_EQ(p(0).holds_ref, 0);
  EXPECT_EQ(p(1).holds_ref, 0);
  EXPECT_EQ(p(1).rebuild, 1);
  EXPECT_EQ(picblur_files[0].refs.load(), 0);
  render(1);
  // Only slot 1 has rendered since the step, so there is one hold and not two.
  EXPECT_EQ(picblur_files[0].refs.load(), 1);
  key_mod(0, 'E', 0, 1);  // left Alt with another letter: nothing
  EXPECT_EQ(p(0).fire, 0);
}

// ------------------------------------------------------------ golden frames

// The fire pass against its one-pixel-at-a-time form: frames too small to
// burn, the smallest that burn, odd widths either side of a four-pixel group,
// and a show-sized frame.
TEST_F(PicblurTest, FireMatchesTheOnePixelForm) {
  struct size_case {
    int w, h;
  } sizes[] = {{1, 1}, {2, 1}, {2, 9}, {3, 3}, {3, 4}, {4, 4}, {5, 7}, {6, 5}, {7, 6}, {9, 8}, {37, 11}, {160, 120}, {1920, 1080}};
  for (const size_case& c : sizes) {
    size(c.w, c.h);
    // One row more than the visible frame, so both forms work on a buffer of the same full size
    // and the extra row is compared as well.
    const size_t n = size_t(c.w) * (c.h + 1);
    std::vector<uint32_t> got(n), want;
    // The seed depends on the size alone, so a failure can be repeated. The unsigned
    // multiplication wraps, which the generator relies on.
    uint32_t seed = uint32_t(c.w * 131 + c.h);
    for (uint32_t& px : got) px = seed = seed * 1664525u + 1013904223u;
    // The pass works in place, so the copy has to be taken before it runs.
    want = got;
    picblur_fire(got.data());
    reference::picblur_fire(want.data());
    ASSERT_EQ(got, want) << c.w << "x" << c.h;
  }
}

// Every colour cut against its rule over random pixels at an odd size.
TEST_F(PicblurTest, ColourCutsMatchTheirRuleOverRandomPixels) {
  size(37, 5);
  const size_t n = 37 * 5;
  // The output has an extra row of a marker value. The check after the pixel loop sees that the
  // first word behind the frame was not written.
  std::vector<uint32_t> hist(n + 37), out(n + 37, 0xDEADBEEFu);
  uint32_t seed = 5;
  for (uint32_t& px : hist) px = seed = seed * 1664525u + 1013904223u;
  for (int type = 0; type < 3; ++type)
    for (int index = 0; index < 8; ++index)
      for (int channels = 0; channels < 8; ++channels) {
        picblur_params b{};
        b.color_cut = index, b.color_cut_type = type;
        // The bits of channels are blue, green and red from the lowest up, so 0 to 7 covers each
        // mix of switches.
        b.blue = channels & 1, b.green = channels >> 1 & 1, b.red = channels >> 2 & 1;
        picblur_colour_cut(&b, hist.data(), out.data());
        const uint32_t m = picblur_cut_masks[index];
        const uint32_t on = (b.blue ? 0xFFu : 0) | (b.green ? 0xFF00u : 0) | (b.red ? 0xFF0000u : 0);
        for (size_t k = 0; k < n; ++k) {
          const uint32_t h = hist[k];
          uint32_t want = 0;
          // Type 0 keeps the history's top byte even with the channels switched off, while type 1
          // clears it. Type 2 takes no notice of the switches: at index 7 the sum must pass 96 x 7
          // + 1 = 673 out of 765.
          if (type == 0) want = (h | m | m << 8 | m << 16) & (on | 0xFF000000u);
          if (type == 1) want = h & on & ((255 - m) * 0x010101u);
          if (type == 2)
            want = (h & 255) + (h >> 8 & 255) + (h >> 16 & 255) > 96u * uint32_t(index) + 1 ? 0xFFFFFFFFu : 0u;
          ASSERT_EQ(out[k], want) << "type " << type << " index " << index << " at " << k;
        }
        ASSERT_EQ(out[n], 0xDEADBEEFu);
      }
}

TEST_F(PicblurTest, GoldenFrames) {
  size(160, 120);
  tga_file("pictures\\g.tga", 160, 120, [](int x, int y) { return 0xFF000000u | (x * 3 & 255) << 8 | (y * 2 & 255); });
  // Larger than the 160 x 120 frame in both directions, so the zoomed case has real scaling to do.
  tga_file("pictures\\z.tga", 400, 300,
           [](int x, int y) { return 0xFF000000u | ((x ^ y) & 255) << 16 | (x & 255) << 8 | (y & 255); });
  gif_anim("pictures/a.gif", 60, 40, 6, [](int x, int y, int k) { return 0xFF000000u | (((x + 9 * k) % 40 < 20 ? 0xC03020u : 0x2040A0u) + y);
  });
  list("a g.tga\nb z.tga\nc a.gif\n");
  start();
  struct gold_case {
    const char* name;
    int32_t file;
    std::vector<std::string> lines;
    uint64_t want;
  };
  const gold_case cases[] = {{"still", 0, {"blur,10"}, 0xd8156e2a6895848full},
                             {"zoomed", 1, {"scale,40", "rot_size,6", "rand_size,5"}, 0xbc17e92d0a9aed1ull},
                             {"gif", 2, {"blur,20"}, 0x9a7768cbdb166de3ull},
                             {"fire+cut", 0, {"fire,1", "flash", "color_cut,2", "color_cut_type,1"}, 0x3360f581d31aa803ull}};
  for (const gold_case& c : cases) {
    // Fixes the random movement before the slot is set up, so a case gives the same frames
    // whatever ran before it.
    csrand(3);
    defaults(0);
    // Each frame is blended into the kept history, so what the previous case left there would
    // change the hash.
    std::fill(slot_keep_frame(0), slot_keep_frame(0) + 160 * 120, 0u);
    picblur_select(&p(0), c.file, true);
    for (const std::string& l : c.lines) load(0, l);
    uint64_t h = 1469598103934665603ull;
    for (int f = 0; f < 8; ++f) {
      tick(0, 40);
      render(0);
      // The hash so far goes in as the start value for the next frame, so the result covers all
      // eight frames and their order.
      h = fnv_pixels(output(), 160 * 120, h);
    }
    // More than 1000 of the 19200 pixels must be lit, so a black picture is reported as such and
    // not just as a different hash.
    EXPECT_GT(count_not(0), 1000u) << c.name;
    command(0, cmd_release);
    EXPECT_EQ(h, c.want) << c.name;
  }
}

// ------------------------------------------------------------ panel

TEST_F(PicblurTest, PanelItemsAndSteps) {
  for (int i = 0; i < 3; ++i) flat_tga("pictures\\p" + std::to_string(i) + ".tga", 32, 24, grey(i));
  list("a p0.tga\nb p1.tga\nc p2.tga\n");
  start();
  defaults(0);
  source_ctx ctx = command(0, cmd_panel);
  // The panel is the source's one global window, so its fields can be read directly from here on.
  ASSERT_EQ(ctx.panel, &picblur_window);
  EXPECT_STREQ(picblur_window.title, "PICBLUR");
  int n = 0;
  for (gui_item* it = picblur_window.first; it; it = it->next) ++n;
  EXPECT_EQ(n, 23);
  // The panel steps work on picblur_static and not on the slot's block, so it is filled from the
  // slot first. Its rebuild flag has to be 0, or the step would be ignored.
  picblur_static = p(0);
  picblur_static.rebuild = 0;
  picblur_panel_step(1);
  EXPECT_EQ(picblur_static.file_index, 1);
  picblur_static.rebuild = 0;
  picblur_panel_step(0);
  picblur_static.rebuild = 0;
  picblur_panel_step(0);
  // Entry 1 goes on and entry 0 back. The second step back stays at the first file, as the keys
  // do.
  EXPECT_EQ(picblur_static.file_index, 0);
  gui_slot = 0;
  // The update takes its picture from the slot in gui_slot, so the preview's first pixel must
  // equal that of slot 0's output.
  picblur_panel_update(2);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(picblur_preview.pics[0].pixels)[0], outputs[0][0]);
}

}  // namespace
