#include "sources/picture/alfapic.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "picture_source_fixture.h"

namespace {

class Alfapic : public PictureSourceTest {
 protected:
  void begin(int pictures) {
    for (int i = 0; i < pictures; ++i) add_pattern("p" + std::to_string(i), i);
    use(alfapic_dispatch);
    ASSERT_TRUE(start("alfapic"));
    defaults(0);
  }
  alfapic_param_block& p(int slot = 0) { return block<alfapic_param_block>(slot); }
  // Started on a w x h frame with two pictures of every alpha value: one
  // smaller than the frame as picture 1, one larger as picture 2.
  void start_two_pictures(int w, int h) {
    size(w, h);
    add32("small" + std::to_string(w), 50, 30, [](int x, int y) {
      return uint32_t((x * 5 + y * 3) & 255) << 24 | uint32_t(x * 2654435761u ^ y * 40503u) >> 8;
    });
    add32("large" + std::to_string(w), w + 21, h + 9, [](int x, int y) {
      return uint32_t((x * 11 + y * 7 + 40) & 255) << 24 | uint32_t(y * 2654435761u ^ x * 40503u) >> 8;
    });
    use(alfapic_dispatch);
    ASSERT_TRUE(start("alfapic"));
    defaults(0);
    load(0, "pic1,small" + std::to_string(w));
    load(0, "pic2,large" + std::to_string(w));
  }
  // One frame 40 ms on at this clear and level, its output and spare (w x h)
  // added to the running hash.
  uint64_t step_hashed(int clear, int level, int w, int h, uint64_t hash) {
    load(0, "clear_bg," + std::to_string(clear));
    load(0, "level," + std::to_string(level));
    engine_now += 40;
    render(0);
    hash = fnv_pixels(output(), size_t(w) * h, hash);
    return fnv_pixels(slot_spare_frame[0], size_t(w) * h, hash);
  }
};

TEST_F(Alfapic, SavesEveryLineInOrderAndLoadsThemBack) {
  size(32, 24);
  begin(3);
  const std::vector<std::string> lines = save(0);
  const std::vector<std::string> want = {
      "overlay,0", "clear_bg,0", "level,0", "blend,0", "blend_mode,0", "roto1,0", "roto2,0", "pic1,p0", "x1,0",
      "y1,0", "xx1,0", "yy1,0", "x1add,0", "x1addt,0", "y1add,0", "y1addt,0", "pic2,p0", "x2,0", "y2,0", "xx2,0",
      "yy2,0", "x2add,0", "x2addt,0", "y2add,0", "y2addt,0", "alfa1,255", "alfa2,255", "roto1_time,0s",
      "roto1_angle,0s", "roto1_angle_add,0s", "roto1_time_angle,0s", "roto1_scale,102s", "roto2_time,0s",
      "roto2_angle,0s", "roto2_angle_add,0s", "roto2_time_angle,0s", "roto2_scale,102s"};
  EXPECT_EQ(lines, want);

  // Every field changed, saved, loaded into a fresh slot: the same block.
  alfapic_param_block& a = p(0);
  int32_t v = 3;
  for (int32_t* f : {&a.level, &a.x1, &a.x2, &a.y1, &a.y2, &a.xx1, &a.yy1, &a.xx2, &a.yy2, &a.x1add, &a.x2add,
                     &a.y1add, &a.y2add, &a.x1addt, &a.x2addt, &a.y1addt, &a.y2addt, &a.blend, &a.alfa1, &a.alfa2,
                     &a.roto1_time, &a.roto2_time, &a.roto1_angle, &a.roto2_angle, &a.roto1_angle_add,
                     &a.roto2_angle_add, &a.roto1_time_angle, &a.roto2_time_angle, &a.roto1_scale, &a.roto2_scale})
    *f = (v % 2 ? -v : v) % 200 + 20, ++v;
  a.alfa1 = 17, a.alfa2 = 240;
  a.clear_bg = 1, a.blend_mode = 1, a.roto1 = 1, a.roto2 = 0, a.overlay = 77, a.pic1 = 2, a.pic2 = 1;
  const std::vector<std::string> changed = save(0);
  defaults(1);
  for (const auto& l : changed) load(1, l);
  EXPECT_EQ(memcmp(&p(0), &p(1), sizeof(alfapic_param_block)), 0);
  EXPECT_EQ(save(1), changed);
}

TEST_F(Alfapic, LoadRulesOfPicturesAndLevels) {
  size(32, 24);
  begin(2);
  add_pattern("later", 9);  // cached, not in the list
  struct load_case {
    const char* line;
    int32_t alfapic_param_block::*field;
    int32_t want;
  } cases[] = {
      {"alfa1,300", &alfapic_param_block::alfa1, 255},  // opacity held to 0..255
      {"alfa2,-5", &alfapic_param_block::alfa2, 0},
      {"pic,p1", &alfapic_param_block::pic1, 1},
      {"pic2,p1", &alfapic_param_block::pic2, 1},
      {"pic1,later", &alfapic_param_block::pic1, 1},  // not in the list: unchanged
      {"pic1,nothing", &alfapic_param_block::pic1, 1},
      {"level,-77", &alfapic_param_block::level, -77},  // unclamped
      {"roto2_scale,55s", &alfapic_param_block::roto2_scale, 55},
  };
  for (const auto& c : cases) {
    load(0, c.line);
    EXPECT_EQ(p().*c.field, c.want) << c.line;
  }
  EXPECT_TRUE(logged("Alfapic: image1 nothing not found"));
  load(0, "clear_bg,9");
  EXPECT_EQ(p().clear_bg, 1);
  load(0, "roto1,258");  // the low byte
  EXPECT_EQ(p().roto1, 2);
}

TEST_F(Alfapic, KeysWrapThroughPicturesAndBlendModes) {
  size(16, 16);
  begin(5);
  struct key_case {
    char key;
    int32_t alfapic_param_block::*field;
    int32_t from, want;
  } cases[] = {
      {'Q', &alfapic_param_block::pic1, 0, 4}, {'W', &alfapic_param_block::pic1, 4, 0},
      {'A', &alfapic_param_block::pic2, 0, 4}, {'S', &alfapic_param_block::pic2, 4, 0},
      {'Z', &alfapic_param_block::blend, 0, 9}, {'X', &alfapic_param_block::blend, 9, 0},
      {'W', &alfapic_param_block::pic1, 1, 2},
  };
  for (const auto& c : cases) {
    p().*c.field = c.from;
    key(0, c.key);
    EXPECT_EQ(p().*c.field, c.want) << c.key << " from " << c.from;
    p().*c.field = c.from;
    key(0, c.key, true);  // Ctrl held: nothing
    EXPECT_EQ(p().*c.field, c.from) << c.key;
  }
}

TEST_F(Alfapic, EmptyListDrawsBlackAndKeysChangeNothing) {
  size(16, 8);
  begin(0);
  key(0, 'W');
  EXPECT_EQ(p().pic1, 0);
  render(0);
  EXPECT_EQ(count_not(0), 0u);
  EXPECT_TRUE(guard_intact());
}

// Two 2 x 2 pictures, blended at level 128 by mode 0 (a halfway lerp per byte).
TEST_F(Alfapic, LerpBlendAtLevel128OnTwoByTwo) {
  size(2, 2);
  add32("one", 2, 2, [](int x, int y) { return 0xFF000000u | ((x ? 0x00C08040u : 0x00204060u) + y); });
  add32("two", 2, 2, [](int, int) { return 0xFF10F0A0u; });
  use(alfapic_dispatch);
  ASSERT_TRUE(start("alfapic"));
  defaults(0);
  load(0, "pic2,two");
  load(0, "blend_mode,1");
  load(0, "level,128");
  render(0);
  // The frame drawn first (picture 2) became the spare; picture 1 went into
  // the old spare (zero) and was lerped halfway towards the spare.
  const uint32_t* out = output();
  auto lerp = [](uint32_t a, uint32_t b) {
    uint32_t r = 0;
    for (int k = 0; k < 4; ++k) {
      const int x = (a >> (8 * k)) & 255, y = (b >> (8 * k)) & 255;
      r |= static_cast<uint32_t>((x + (((y - x) * 128) >> 8)) & 255) << (8 * k);
    }
    return r;
  };
  const uint32_t spare_px = 0x0010F0A0u | (SENTINEL & 0xFF000000u);
  const uint32_t one[4] = {0x00204060u, 0x00C08040u, 0x00204061u, 0x00C08041u};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[i], lerp(one[i], spare_px)) << i;
}

// Every blend mode at levels either side of the middle, frame after frame
// (each frame draws over the two frames the last one left), over an odd
// frame and one several bands tall: pictures with alpha of every value, one
// smaller than the frame and partly outside it, one larger and panned, with
// and without the clear. Pinned by hash.
TEST_F(Alfapic, EveryBlendKeepsItsBytes) {
  struct size_case {
    int w, h;
    uint64_t hash;
  } sizes[] = {{67, 45, 4533467846811254756ull}, {160, 120, 9017191386170314868ull}, {41, 333, 10846852960404800481ull}};
  for (const size_case& sc : sizes) {
    ASSERT_NO_FATAL_FAILURE(start_two_pictures(sc.w, sc.h));
    for (const char* l : {"blend_mode,1", "xx1,-7", "yy1,20", "x1add,9", "x1addt,700", "x2,300", "y2,800",
                          "alfa1,200"})
      load(0, l);
    uint64_t h = 1469598103934665603ull;
    for (int clear = 0; clear < 2; ++clear)
      for (int blend = 0; blend < 10; ++blend)
        for (int level : {1, 100, 200, 254}) {
          load(0, "blend," + std::to_string(blend));
          h = step_hashed(clear, level, sc.w, sc.h, h);
        }
    EXPECT_EQ(h, sc.hash) << sc.w << "x" << sc.h;
    EXPECT_TRUE(guard_intact());
  }
}

// The displacement blend with the spare frame a buffer of its own, as the
// engine's layers are: frames tall enough that it reads below each band of
// rows (a height of whole bands among them), an odd width, one-row frames,
// and both sides of the level at which it turns to a mix of the displaced
// and the shown picture.
TEST_F(Alfapic, DisplacementBlendKeepsItsBytesOverItsOwnSpare) {
  struct size_case {
    int w, h;
    uint64_t hash;
  } sizes[] = {{67, 45, 886999899393089203ull}, {41, 333, 5640929100437775169ull}, {33, 256, 12720369601518963073ull},
               {1, 1, 1330834605111422163ull},   {2, 1, 1862641736500352671ull}};
  for (const size_case& sc : sizes) {
    ASSERT_NO_FATAL_FAILURE(start_two_pictures(sc.w, sc.h));
    for (const char* l : {"blend_mode,1", "blend,7", "xx1,-7", "yy1,20", "x2,300", "y2,800", "alfa1,200"}) load(0, l);
    std::vector<uint32_t> own(size_t(sc.w) * (sc.h + 1));
    uint64_t h = 1469598103934665603ull;
    for (int clear = 0; clear < 2; ++clear)
      for (int level : {1, 100, 126, 127, 200, 254}) {
        for (size_t i = 0; i < own.size(); ++i) own[i] = uint32_t(i * 2246822519u);
        slot_spare_frame[0] = own.data();
        h = step_hashed(clear, level, sc.w, sc.h, h);
      }
    EXPECT_EQ(h, sc.hash) << sc.w << "x" << sc.h;
    EXPECT_TRUE(guard_intact());
  }
}

TEST_F(Alfapic, LevelZeroStillExchangesTheFrames) {
  size(8, 4);
  begin(2);
  load(0, "blend_mode,1");
  load(0, "pic1,p1");
  uint32_t* spare_before = slot_spare_frame[0];
  render(0);
  EXPECT_EQ(output(), spare_before);  // the buffer that was the spare leaves the source
  EXPECT_NE(slot_spare_frame[0], spare_before);
  uint32_t* spare_now = slot_spare_frame[0];
  load(0, "blend_mode,0");
  render(0);
  EXPECT_EQ(slot_spare_frame[0], spare_now);
}

}  // namespace

namespace {

// The list file: each line a picture under alfapic/, read at its own size and
// registered under its path; lines that fail are logged and skipped.
TEST_F(Alfapic, ListLoadsGoodPicturesAndSkipsHostileOnes) {
  size(32, 24);
  std::vector<uint8_t> px(8 * 6 * 4, 90);
  const std::vector<uint8_t> good = tga_bytes(2, 8, 6, 32, px, 0, 8);
  write_file("dat/alfapic/good.tga", std::string(good.begin(), good.end()));
  write_file("dat/alfapic/cut.tga", std::string(good.begin(), good.begin() + 40));
  write_file("dat/alfapic/noise.jpg", std::string(300, '\x5a'));
  write_file("dat/alfapic/bad.jpg", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10) + std::string(50, '\x01'));
  write_file("dat/alfapic/list.txt",
             "Good.tga\n\ncut.tga\nnoise.jpg\nbad.jpg\n#good.tga\n" + std::string(600, 'y') + "\ngood.tga\n");
  use(alfapic_dispatch);
  ASSERT_TRUE(start("alfapic"));
  ASSERT_EQ(picture_list_count(&alfapic_pictures), 2);
  EXPECT_EQ(picture_list_at(&alfapic_pictures, 0)->width, 8);
  EXPECT_EQ(img_cache_name_of(picture_list_at(&alfapic_pictures, 0)), std::string("alfapic\\good.tga"));
  for (const char* l : {"alfapic\\", "alfapic\\cut.tga", "alfapic\\noise.jpg", "alfapic\\bad.jpg", "alfapic\\#good.tga"})
    EXPECT_TRUE(logged(std::string("error loading alfapic picture ") + l)) << l;
  defaults(0);
  load(0, "pic1,alfapic\\good.tga");
  EXPECT_EQ(p().pic1, 0);
  render(0);
  EXPECT_TRUE(guard_intact());
  EXPECT_FALSE(std::filesystem::exists("dat/alfapic/list.txt.bak"));
}

TEST_F(Alfapic, AListOfManyLinesStopsAtItsLimit) {
  size(8, 8);
  std::vector<uint8_t> px(2 * 2 * 4, 9);
  const std::vector<uint8_t> good = tga_bytes(2, 2, 2, 32, px, 0, 8);
  write_file("dat/alfapic/a.tga", std::string(good.begin(), good.end()));
  std::string list;
  for (int i = 0; i < 1100; ++i) list += "a.tga\n";
  write_file("dat/alfapic/list.txt", list);
  use(alfapic_dispatch);
  ASSERT_TRUE(start("alfapic"));
  EXPECT_EQ(picture_list_count(&alfapic_pictures), 1024);
}

}  // namespace
