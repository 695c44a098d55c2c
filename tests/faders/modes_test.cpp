// Pixel cases of the mix modes over solid frames, and which inputs each mode
// fetches at the fader's ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "core/cpu_ident.h"
#include "core/crand.h"
#include "engine/engine_thread.h"
#include "faders/layer_buffers.h"
#include "faders/fader_maps.h"
#include "faders/level_tables.h"
#include "faders/mode_fixture.h"
#include "picture/colour_tables.h"

namespace {

struct pixel_case {
  const char* mode;
  int32_t v;
  const char* param;
  uint32_t a, b, expect;
};

uint32_t grey4(uint32_t v) { return v * 0x01010101u; }

TEST_F(ModeTest, PixelCasesOfTheBlendModes) {
  const pixel_case cases[] = {
      {"cross", 254, "", 0, 0xFFFFFFFFu, 0xFDFDFDFDu},
      {"cross", 1, "", grey4(0x80), 0, grey4(0x7F)},
      {"cross", 1, "", grey4(0x10), grey4(0x20), grey4(0x10)},
      {"add", 127, "", grey4(200), grey4(100), grey4(211)},
      {"add", 127, "", grey4(255), grey4(255), grey4(1)},
      {"add", 126, "", grey4(100), grey4(128), grey4(226)},
      {"addsatur", 128, "", grey4(200), grey4(200), grey4(255)},
      {"addsatur", 200, "", 0, grey4(0x40), grey4(0x40)},
      {"dif", 127, "", grey4(10), grey4(20), grey4(9)},
      {"dif", 127, "", grey4(20), grey4(10), grey4(10)},
      {"colorize", 128, "", grey4(0x80), 0xFFFFFFFFu, grey4(0x7F)},
      {"colorize", 128, "", grey4(0x80), 0, 0},
      {"alfa", 255, "", 0x11223344u, 0x00AABBCCu, 0x11223344u},
      {"alfa", 255, "", 0x11223344u, 0xFFAABBCCu, 0x11AABBCCu},
      {"lumacut", 128, "luma", 0x01020304u, 0x00808080u, 0x00808080u},  // 384 > 381
      {"lumacut", 128, "", 0x01020304u, 0x007F7F7Fu, 0x01020304u},      // 381: not above
      {"lumacut", 200, "rgb", 0x99102030u, 0x00FF3738u, 0x99FF2038u},   // channels above 55
      {"lumacut", 200, "rgb", 0x99102030u, 0x00363636u, 0x99102030u},
      {"lumacut", 128, "xyz", 0x01020304u, 0xFFFFFFFFu, 0x01020304u},
      {"lumacutinv", 1, "luma", 0x55555555u, 0x00000101u, 0x00000101u},  // sum 2 below 3
      {"lumacutinv", 1, "luma", 0x55555555u, 0x00010101u, 0x55555555u},
      {"lumacutinv", 254, "", 0x55555555u, 0x00FFFFFAu, 0x00FFFFFAu},     // 760 below 762
      {"lumacutinv", 254, "", 0x55555555u, 0x00FFFFFCu, 0x55555555u},     // 762 is not below
      {"lumacutinv", 100, "rgb", 0x55555555u, 0x00FF6310u, 0x55556310u},
      {"lumakey", 128, "luma", grey4(0), 0xFFFFFFFFu, 0xFDFDFDFDu},       // weight 254
      {"lumakey", 128, "luma", grey4(0x40), 0, grey4(0x40)},              // weight 0
      {"lumashade", 128, "luma", 0x7F7F7F7Fu, 0xFFFFFFFFu, 0x7F010101u},  // weight 126
      {"lumashade", 128, "luma", 0x7F7F7F7Fu, 0, 0x7F7F7F7Fu},
  };
  for (const auto& c : cases) {
    size(16, 8, c.a, c.b);
    run(c.mode, c.v, c.param);
    SCOPED_TRACE(testing::Message() << c.mode << " v " << c.v << " '" << c.param << "'");
    EXPECT_EQ(result_at(5, 3), c.expect) << std::hex << result_at(5, 3);
  }
}

// The modes that run four pixels at a time keep every byte of the rule they
// follow, through the colour table as loaded: with the computed weight rows
// (the fast path) and with a table of a pack's own (the table path), on a
// frame whose pixel count leaves a tail after the last group of four.
TEST_F(ModeTest, FourPixelPathsKeepTheBytesOfTheTableRule) {
  auto channels = [](uint32_t keep, auto f) {
    uint32_t out = keep & 0xFF000000u;
    for (int s = 0; s < 24; s += 8) out |= uint32_t(f(s)) << s;
    return out;
  };
  auto sum = [](uint32_t p) { return int((p & 255) + ((p >> 8) & 255) + ((p >> 16) & 255)); };
  using rule = std::function<uint32_t(uint32_t x, uint32_t y, int32_t v)>;
  const struct {
    const char* mode;
    rule want;
  } modes[] = {
      {"alfa",
       [&](uint32_t x, uint32_t y, int32_t v) {
         const uint32_t k = ((y >> 24) * uint32_t(v)) >> 9;
         return channels(x, [&](int s) {
           return uint8_t(coltab[((127 - k) << 8) + ((x >> s) & 255)] + coltab[(k << 8) + ((y >> s) & 255)]);
         });
       }},
      {"lumashade",
       [&](uint32_t x, uint32_t y, int32_t v) {
         const uint8_t* row = coltab + (127 << 8) - level_rows_of(4)[6 * v + sum(y)];
         return channels(x, [&](int s) { return row[(x >> s) & 255]; });
       }},
      {"lumacut", [&](uint32_t x, uint32_t y, int32_t v) { return sum(y) > 765 - 3 * v ? y : x; }},
      {"lumacutinv", [&](uint32_t x, uint32_t y, int32_t v) { return sum(y) < 765 - 3 * (255 - v) ? y : x; }},
  };
  // Every lane width the processor has, over sizes that leave each width a
  // tail (and none at all for 1x1 and 2x1); B's alpha over its whole range.
  const int sizes[][2] = {{37, 5}, {16, 2}, {5, 3}, {2, 1}, {1, 1}};
  const auto pa = random_pixels(11, 37 * 5), pb = random_pixels(12, 37 * 5);
  for (int table = 0; table < 2; table++) {
    if (table == 1)  // a pack's own table: every weight row lifted by 3
      for (int i = 0; i < 128 * 256; i++) table_[i] = uint8_t(table_[i] + 3);
    for (int lanes : {16, 32, 64})
      for (const auto& sz : sizes)
        for (const auto& m : modes)
          for (int32_t v : {1, 64, 128, 200, 254, 255}) {
            if (v == 255 && strcmp(m.mode, "alfa") != 0) continue;  // the others show B alone there
            cpu_limit_lanes(lanes);
            mixer_state.fader_key_level = v / 3;
            const int n = sz[0] * sz[1];
            std::vector<uint32_t> xa(pa.begin(), pa.begin() + n), xb(pb.begin(), pb.begin() + n);
            if (n >= 3) xb[0] |= 0xFF000000u, xb[1] &= 0x00FFFFFFu, xa[2] = 0xFFFFFFFFu;
            size(sz[0], sz[1]);
            std::copy(xa.begin(), xa.end(), a.pixels.begin());
            std::copy(xb.begin(), xb.end(), b.pixels.begin());
            run(m.mode, v, "luma");
            cpu_limit_lanes(0);
            for (int i = 0; i < n; i++)
              ASSERT_EQ(target[i], m.want(xa[size_t(i)], xb[size_t(i)], v))
                  << m.mode << " v " << v << " table " << table << " lanes " << lanes << " size " << sz[0] << "x"
                  << sz[1] << " pixel " << i << std::hex << " a " << xa[size_t(i)] << " b " << xb[size_t(i)];
          }
  }
}

TEST_F(ModeTest, ColorkeyFollowsEveryEntryOfTheKeyTable) {
  auto index = [](uint32_t p) { return ((p & 255) >> 2) + (((p >> 8) & 255) >> 2 << 6) + (((p >> 16) & 255) >> 2 << 12); };
  const int sizes[][2] = {{37, 5}, {16, 2}, {5, 3}, {2, 1}, {1, 1}};
  const auto pa = random_pixels(21, 37 * 5), pb = random_pixels(22, 37 * 5);
  for (int lanes : {16, 32, 64})
    for (const auto& sz : sizes) {
      init_faders();
      const int n = sz[0] * sz[1];
      size(sz[0], sz[1]);
      std::copy(pa.begin(), pa.begin() + n, a.pixels.begin());
      std::copy(pb.begin(), pb.begin() + n, b.pixels.begin());
      // Every other colour of B keyed, whatever value a keyed entry holds;
      // the first and last entries of the table among them.
      for (int i = 0; i < n; i += 2) colorkey_table[index(pb[size_t(i)])] = uint8_t(1 + i);
      if (n >= 3) b.pixels[1] = 0xFF000000u, b.pixels[2] = 0x00FFFFFFu;
      colorkey_table[0] = colorkey_table[COLORKEY_ENTRIES - 1] = 1;
      cpu_limit_lanes(lanes);
      run("colorkey", 128);
      cpu_limit_lanes(0);
      for (int i = 0; i < n; i++)
        ASSERT_EQ(target[i], colorkey_table[index(b.pixels[size_t(i)])] ? pa[size_t(i)] : b.pixels[size_t(i)])
            << "pixel " << i << " lanes " << lanes << " size " << sz[0] << "x" << sz[1];
      memset(colorkey_table, 0, COLORKEY_ENTRIES);
    }
}

TEST_F(ModeTest, EndsFetchOneInput) {
  struct ends_case {
    const char* mode;
    int a0, b0, a255, b255;
  };
  // 0: A alone and untouched; 255: B alone. Departures: alfa blends at 255,
  // the shifts fetch both always, colorkey draws its key at every value.
  const ends_case cases[] = {
      {"cross", 1, 0, 0, 1},     {"strobo", 1, 0, 0, 1},    {"stripe", 1, 0, 0, 1},     {"fatstripe", 1, 0, 0, 1},
      {"shift1", 1, 1, 1, 1},    {"shift2", 1, 1, 1, 1},    {"map", 1, 0, 0, 1},        {"lumakey", 1, 0, 0, 1},
      {"lumashade", 1, 0, 0, 1}, {"1hstripe", 1, 0, 0, 1},  {"1vstripe", 1, 0, 0, 1},   {"mapalfa", 1, 0, 0, 1},
      {"mapalfarot", 1, 0, 0, 1}, {"movebox", 1, 0, 0, 1},  {"hstripes", 1, 0, 0, 1},   {"vstripes", 1, 0, 0, 1},
      {"flash", 1, 0, 0, 1},     {"lumacut", 1, 0, 0, 1},   {"lumacutinv", 1, 0, 0, 1}, {"add", 1, 0, 0, 1},
      {"addsatur", 1, 0, 0, 1},  {"dif", 1, 0, 0, 1},       {"offset", 1, 0, 0, 1},     {"colorkey", 1, 1, 1, 1},
      {"colorize", 1, 0, 0, 1},  {"alfa", 1, 0, 1, 1},
  };
  ASSERT_EQ(sizeof cases / sizeof cases[0], size_t(MIX_MODE_COUNT));
  for (const auto& c : cases) {
    size(16, 8, 0x11111111u, 0x22222222u);
    const char* param = strcmp(c.mode, "lumacut") == 0 || strncmp(c.mode, "luma", 4) == 0 ? "luma" : "";
    run(c.mode, 0, param);
    EXPECT_EQ(a_calls, c.a0) << c.mode << " at 0";
    EXPECT_EQ(b_calls, c.b0) << c.mode << " at 0";
    if (c.b0 == 0) {
      EXPECT_EQ(a.count_not(0x11111111u), 0) << c.mode << " left A untouched";
    }
    run(c.mode, 255, param);
    EXPECT_EQ(a_calls, c.a255) << c.mode << " at 255";
    EXPECT_EQ(b_calls, c.b255) << c.mode << " at 255";
  }
}

TEST_F(ModeTest, MissingInputsDrawNothing) {
  for (int i = 0; i < MIX_MODE_COUNT; i++) {
    size(16, 8, 0x11111111u, 0x22222222u);
    b_ptr = nullptr;
    run(mix_modes_table[i].name, 128, "");
    EXPECT_EQ(target, a.data()) << mix_modes_table[i].name;
    EXPECT_EQ(a.count_not(0x11111111u), 0) << mix_modes_table[i].name;
  }
}

// A map plane of row 0 where pixel x holds the grey value x (x < 256).
class MapModeTest : public ModeTest {
 protected:
  void SetUp() override {
    ModeTest::SetUp();
    size(256, 3, 0x000000AAu, 0x000000BBu);
    fader_maps_free();
    picture_alloc8(&fader_maps[0].map, 256, 3);
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < 256; x++) fader_maps[0].map.pixels[y * 256 + x] = static_cast<uint8_t>(x);
    fader_map_count = 1;
  }
  void TearDown() override {
    fader_maps_free();
    ModeTest::TearDown();
  }
  const uint32_t* run_fresh(const char* mode, int32_t v, uint32_t a_fill = 0xAAu, uint32_t b_fill = 0xBBu) {
    std::fill(a.pixels.begin(), a.pixels.end(), a_fill);
    std::fill(b.pixels.begin(), b.pixels.end(), b_fill);
    return run(mode, v);
  }
  std::string switched() {
    std::string s;
    for (int x = 0; x < 256; x++)
      if (result_at(x, 1) == 0xBBu) s += std::to_string(x) + " ";
    return s;
  }
};

TEST_F(MapModeTest, MapSwitchesByShiftedGrey) {
  run_fresh("map", 1);
  EXPECT_EQ(switched(), "254 255 ");
  mixer_state.fader_opt[0].rotate_offset = 16;
  run_fresh("map", 1);
  EXPECT_EQ(switched(), "14 15 ");
  run_fresh("map", 254);
  EXPECT_EQ(switched().find(" 16 "), std::string::npos);  // d 0 switches last
  mixer_state.fader_opt[0].rotate_offset = 0;
  run_fresh("map", 254);
  EXPECT_EQ(switched().rfind("0 ", 0), std::string::npos);  // every value but 0
  EXPECT_EQ(a.count_not(0xBBu), 3);
}

TEST_F(MapModeTest, MapOutlineRunsAlongTheSwitchedEdge) {
  mixer_state.fader_opt[0].outline = 1;
  mixer_state.outline_color[0][0] = 0x12, mixer_state.outline_color[0][1] = 0x34, mixer_state.outline_color[0][2] = 0x56;
  run_fresh("map", 127);  // values 128..255 switch
  EXPECT_EQ(result_at(127, 1), 0x00123456u);
  EXPECT_EQ(result_at(128, 1), 0xBBu);
  EXPECT_EQ(result_at(120, 1), 0xAAu);
  EXPECT_EQ(result_at(127, 0), 0xAAu);  // the first row is never outlined
}

TEST_F(MapModeTest, MapAndOutlineMatchTheirRuleAtEverySize) {
  // The whole-pixel switch and the inner-run outline as plain loops over the
  // map, at odd and tiny sizes, values, rotations and both outline settings.
  const int32_t sizes[][2] = {{37, 11}, {13, 5}, {40, 3}, {17, 2}, {3, 3}, {2, 1}, {1, 1}};
  mixer_state.outline_color[0][0] = 0x12, mixer_state.outline_color[0][1] = 0x34, mixer_state.outline_color[0][2] = 0x56;
  for (const auto& sz : sizes) {
    size(sz[0], sz[1]);
    fader_maps_free();
    picture_alloc8(&fader_maps[0].map, sz[0], sz[1]);
    fader_map_count = 1;
    const int64_t n = int64_t(sz[0]) * sz[1];
    for (int64_t i = 0; i < n; i++) fader_maps[0].map.pixels[i] = uint8_t((i * 7 + i / 5 * 3) * 11 / 3);
    const uint8_t* plane = fader_maps[0].map.pixels;
    for (int outline : {0, 1})
      for (int rotation : {0, 40, 255})
        for (int32_t v : {1, 64, 128, 200, 254}) {
          mixer_state.fader_opt[0].outline = uint8_t(outline);
          mixer_state.fader_opt[0].rotate_offset = rotation;
          for (int64_t i = 0; i < n; i++) a.pixels[size_t(i)] = uint32_t(i) * 2654435761u, b.pixels[size_t(i)] = ~uint32_t(i) * 40503u;
          std::vector<uint32_t> want(a.pixels), bs(b.pixels);
          auto on = [&](int64_t q) { return ((plane[q] - rotation) & 255) >= 255 - v; };
          if (outline && sz[1] >= 3)
            for (int64_t p = sz[0] + 1; p < int64_t(sz[0]) * (sz[1] - 1) - 1; p++)
              if (on(p - 1) || on(p + 1) || on(p - sz[0]) || on(p + sz[0])) want[size_t(p)] = 0x00123456u;
          for (int64_t i = 0; i < n; i++)
            if (on(i)) want[size_t(i)] = bs[size_t(i)];
          run("map", v);
          for (int64_t i = 0; i < n; i++)
            ASSERT_EQ(target[i], want[size_t(i)]) << sz[0] << "x" << sz[1] << " outline " << outline << " rotation "
                                                  << rotation << " v " << v << " pixel " << i;
        }
  }
}

TEST_F(MapModeTest, SoftMapWeights) {
  run_fresh("mapalfa", 128, 0, 0xFFFFFFFFu);  // weight d
  EXPECT_EQ(result_at(100, 1) & 255, 0xFFu * 100 / 256);
  run_fresh("mapalfa", 127, 0, 0xFFFFFFFFu);  // weight max(0, d - 1)
  EXPECT_EQ(result_at(100, 1) & 255, 0xFFu * 99 / 256);
  EXPECT_EQ(result_at(0, 1) & 255, 0u);
  run_fresh("mapalfarot", 128, 0, 0xFFFFFFFFu);  // triangle: 2d, then back down
  EXPECT_EQ(result_at(60, 1) & 255, 0xFFu * 120 / 256);
  EXPECT_EQ(result_at(200, 1) & 255, 0xFFu * 110 / 256);
}

TEST_F(MapModeTest, IndexesPastTheRowsReadAnAllZeroMap) {
  init_faders();  // makes the zero plane (and the blank row) at 256 x 3
  mixer_state.fader_map = 40;
  run_fresh("map", 254);  // map value 0 only switches at 255
  EXPECT_EQ(a.count_not(0x000000AAu), 0);
  run_fresh("mapalfa", 200);  // every pixel the weight of value 0: 144
  EXPECT_EQ(result_at(77, 2) & 255, 0xAAu + ((0xBBu - 0xAAu) * 144) / 256);
}

// With fader_map_3rd the soft map modes take source 3 through the mixer's
// input, which renders it at most once a frame: a source 3 already rendered
// in this frame is read, not rendered again.
TEST_F(ModeTest, SoftMapsReadSourceThreeRenderedThisFrame) {
  const uint8_t saved_mode = render_mode;
  uint32_t* saved_layer = layer_buffers[2];
  frame_buffer source3(16, 8, 0x00FFFFFFu);  // grey 253
  layer_buffers[2] = source3.data();
  render_mode = 0;
  mixer_state.fader_map_3rd = 1;
  for (const char* mode : {"mapalfa", "mapalfarot"}) {
    mixer_state.slot_rendered[2] = 1;
    source3.at(0, 0) = 0x00FFFFFFu;
    size(16, 8, 0, 0xFFFFFFFFu);
    run(mode, 128);
    const uint32_t w = strcmp(mode, "mapalfa") == 0 ? 253 : 4;  // d 253: ramp 253, triangle 2 x 2
    EXPECT_EQ(result_at(3, 3) & 255, 255 * w / 256) << mode;
    EXPECT_EQ(source3.count_not(0x00FFFFFFu), 0) << mode << " rendered slot 2 again";
  }
  layer_buffers[2] = saved_layer;
  render_mode = saved_mode;
}

TEST_F(ModeTest, ShiftsAndMovebox) {
  size(4, 720);
  for (int y = 0; y < 720; y++)
    for (int x = 0; x < 4; x++) a.at(x, y) = 0xA0000000u + y, b.at(x, y) = 0xB0000000u + y;
  const uint32_t* r = run("shift2", 128);  // n 361
  EXPECT_NE(r, a.data());                   // the spare frame is the result now
  EXPECT_EQ(slot_spare_frame[0], a.data());
  EXPECT_EQ(r[0], 0xB0000000u + 359);
  EXPECT_EQ(r[4 * 360], 0xB0000000u + 719);
  EXPECT_EQ(r[4 * 361], 0xA0000000u);
  size(4, 480);
  for (int y = 0; y < 480; y++)
    for (int x = 0; x < 4; x++) a.at(x, y) = 0xA0000000u + y, b.at(x, y) = 0xB0000000u + y;
  r = run("shift1", 127);
  EXPECT_EQ(r[4 * 10], 0xB0000000u + 10);
  frame_buffer keep_a = a;
  r = run("shift1", 128);
  EXPECT_EQ(r[4 * 10], 0xA0000000u + 10);

  size(640, 20, 0, 0xFFu);
  input_event.x = 100, input_event.y = 10;
  run("movebox", 1);  // hw 2: five pixels wide
  int wide = 0;
  for (int x = 0; x < 640; x++) wide += result_at(x, 10) == 0xFFu;
  EXPECT_EQ(wide, 5);
  EXPECT_EQ(result_at(98, 10), 0xFFu);
  mixer_state.fader_opt[0].outline = 1;
  input_event.x = 0, input_event.y = 0;
  run("movebox", 1);
  EXPECT_EQ(result_at(0, 0), 0xFFu);
  EXPECT_EQ(result_at(3, 0), 0u);  // the outline's left and top edges fall outside
}

TEST_F(ModeTest, OffsetAtTheMiddleLooksAlike) {
  size(16, 8, 0x40404040u, 0x00010101u);
  const uint32_t* r127 = run("offset", 127);
  const uint32_t at127 = r127[20];
  size(16, 8, 0x40404040u, 0x00010101u);
  const uint32_t* r128 = run("offset", 128);
  EXPECT_EQ(r128[20], at127);
  EXPECT_EQ(slot_spare_frame[0], a.data());
}

TEST_F(ModeTest, StroboAndFlashShowWholeFrames) {
  size(16, 8, 0x11111111u, 0x22222222u);
  csrand(11);
  int expect_b = 0;
  for (int i = 0; i < 50; i++) expect_b += 200 >= crand() % 256;
  csrand(11);
  int shown_b = 0;
  for (int i = 0; i < 50; i++) {
    size(16, 8, 0x11111111u, 0x22222222u);
    run("strobo", 200);
    shown_b += result_at(0, 0) == 0x22222222u;
    EXPECT_EQ(a_calls + b_calls, 1);
  }
  EXPECT_EQ(shown_b, expect_b);

  const char* seq = "ABAB";
  run("flash", 0);
  for (int i = 0; i < 4; i++) {
    size(16, 8, 0x11111111u, 0x22222222u);
    run("flash", 128);
    EXPECT_EQ(result_at(1, 1), seq[i] == 'A' ? 0x11111111u : 0x22222222u) << i;
  }
  run("flash", 255);
  size(16, 8, 0x11111111u, 0x22222222u);
  run("flash", 128, "", 0);
  EXPECT_EQ(result_at(1, 1), 0x22222222u);  // after 255 the first frame shows B
  run("flash", 128, "", 1);                  // another mix has its own phase
  size(16, 8, 0x11111111u, 0x22222222u);
  run("flash", 128, "", 1);
  EXPECT_EQ(result_at(1, 1), 0x22222222u);
}

TEST_F(ModeTest, StripesCopyRowsAndColumnsByChance) {
  size(16, 40, 0, 0xFFu);
  csrand(5);
  run("stripe", 128, "8");
  frame_buffer as_stripe = a;
  size(16, 40, 0, 0xFFu);
  csrand(5);
  run("fatstripe", 128);
  EXPECT_EQ(a.pixels, as_stripe.pixels);  // 40 rows: five stripes of 8 both ways
  size(16, 40, 0, 0xFFu);
  mixer_state.fader_opt[0].outline = 1;
  mixer_state.outline_color[0][0] = 0x12;
  csrand(5);
  run("stripe", 200, "1");  // height 1 draws no outline
  for (int y = 0; y < 40; y++) EXPECT_TRUE(result_at(0, y) == 0 || result_at(0, y) == 0xFFu);
  size(16, 40, 0, 0xFFu);
  csrand(9);
  run("1hstripe", 3);  // n 0: nothing copied, two lines
  int lines = 0;
  for (int y = 0; y < 40; y++) {
    EXPECT_NE(result_at(3, y), 0xFFu);
    lines += result_at(3, y) == 0x00120000u;
  }
  EXPECT_GE(lines, 1);
  size(16, 40, 0, 0xFFu);
  mixer_state.fader_opt[0].outline = 0;
  run("hstripes", 254);
  int rows = 0;
  for (int y = 0; y < 40; y++) rows += result_at(0, y) == 0xFFu;
  EXPECT_GE(rows, 1);
  EXPECT_LE(rows, 38);
  size(16, 40, 0, 0xFFu);
  run("vstripes", 128);
  run("1vstripe", 254);
}

TEST_F(ModeTest, ColorkeyShowsBUntilAColourIsPicked) {
  init_faders();
  size(16, 8, 0x11111111u, 0x00000102u);
  run("colorkey", 0);
  EXPECT_EQ(result_at(2, 2), 0x00000102u);
  b.at(3, 3) = 0x00808080u;
  // Pick black with the pointer while pick mode is on.
  input_event = {};
  input_event.kind = INPUT_KEY_DOWN, input_event.left_ctrl = 1, input_event.key = 'X';
  mix_ctx ctx{};
  ctx.event = &input_event;
  mix_modes_table[mix_mode_index("colorkey")].handler(MIX_INPUT, &ctx);
  input_event = {};
  input_event.kind = INPUT_POINTER, input_event.left = 1, input_event.x = 1, input_event.y = 1;
  mix_modes_table[mix_mode_index("colorkey")].handler(MIX_INPUT, &ctx);
  size(16, 8, 0x11111111u, 0x00000102u);
  b.at(3, 3) = 0x00808080u;
  run("colorkey", 128);
  EXPECT_EQ(result_at(2, 2), 0x11111111u);  // every colour below 4 a channel is keyed
  EXPECT_EQ(result_at(3, 3), 0x00808080u);
  // Ctrl+C clears the table.
  input_event = {};
  input_event.kind = INPUT_KEY_DOWN, input_event.left_ctrl = 1, input_event.key = 'C';
  mix_modes_table[mix_mode_index("colorkey")].handler(MIX_INPUT, &ctx);
  run("colorkey", 128);
  EXPECT_EQ(result_at(2, 2), 0x00000102u);
  input_event = {};
}

}  // namespace
