// Star field: the curl's first frame, keys and the type line, spawn points,
// brightness by distance, the fade and the clear, the pointer as centre, and
// the mended small frames.
#include <gtest/gtest.h>

#include <cmath>

#include "sources/generated/starfield.h"
#include "sources/generated/generated_fixture.h"

namespace {

class Starfield : public GeneratedSource {
 protected:
  void SetUp() override {
    GeneratedSource::SetUp();
    use(starfield_dispatch);
    start();
    // One set for the whole source: each test starts from the program's start.
    last_star_render_ms = -1;
    curl_scale = 0.0f;
    curl_divisor = 1000.0f;
  }
  starfield_params& p(int slot = 0) { return block<starfield_params>(slot); }
};

TEST_F(Starfield, FirstCurlFrameIsOneOrangePixel) {
  frame_size(640, 480);
  defaults(0);
  EXPECT_EQ(p().type, 1);
  render(0);
  EXPECT_TRUE(guard_intact());
  EXPECT_EQ(output()[100 * 640 + 100], 0x00FF8000u);
  EXPECT_EQ(count_not(0), 1u);
  EXPECT_FLOAT_EQ(curl_scale.load(), 0.1f);
  EXPECT_FLOAT_EQ(curl_divisor.load(), 999.0f);
  // The next curl unfolds: many pixels, all orange, inside the frame.
  render(0);
  EXPECT_GT(count_not(0), 100u);
  for (size_t i = 0; i < 640u * 480u; ++i) {
    if (output()[i] != 0) {
      ASSERT_EQ(output()[i], 0x00FF8000u);
    }
  }
  // Defaults on any slot restart every slot's curl.
  defaults(1);
  EXPECT_EQ(curl_scale.load(), 0.0f);
  EXPECT_EQ(curl_divisor.load(), 1000.0f);
}

TEST_F(Starfield, KeysAndTypeLines) {
  defaults(0);
  struct row {
    uint8_t key;
    bool ctrl;
    uint8_t from, want;
  };
  const row keys[] = {{'1', false, 1, 0}, {'2', false, 0, 1}, {'1', true, 1, 1}, {'2', true, 0, 0}, {'3', false, 1, 1}};
  for (const row& r : keys) {
    p().type = r.from;
    key(0, r.key, r.ctrl);
    EXPECT_EQ(p().type, r.want) << r.key << r.ctrl;
  }
  struct line_row {
    const char* line;
    uint8_t want;
  };
  const line_row lines[] = {{"type,7", 3}, {"type,-2", 0}, {"type,2", 2}, {"TYPE,1", 1}, {"types,0", 1}};
  for (const line_row& r : lines) {
    load(0, r.line);
    EXPECT_EQ(p().type, r.want) << r.line;
  }
  EXPECT_TRUE(save(0).empty());
}

TEST_F(Starfield, SpawnPointsStayOffTheCentreAndInsideTheFrame) {
  frame_size(640, 480);
  defaults(0);
  EXPECT_EQ(p().centre_x, 240);
  EXPECT_EQ(p().centre_y, 0);
  for (const starfield_star& s : p().stars) {
    float x = s.offset_x + 240, y = s.offset_y + 0;
    EXPECT_GE(x, 8);
    EXPECT_LE(x, 640 - 9);
    EXPECT_GE(y, 8);
    EXPECT_LE(y, 480 - 9);
    EXPECT_FALSE(x >= 473 && x <= 487) << "too close to 2 x centre";
    EXPECT_NEAR(s.dir_x * s.dir_x + s.dir_y * s.dir_y, 1.0f, 1e-5f);
    EXPECT_EQ(s.birth_ms, 0);
  }
}

TEST_F(Starfield, BrightnessFollowsDistanceTravelled) {
  frame_size(640, 480);
  defaults(0);
  load(0, "type,0");
  struct row {
    int32_t age;
    uint32_t want;
  };
  // 50 px (full brightness) is reached between 2236 ms (49.997 px, level
  // 254) and 2237 ms (50.04 px, 255); 100 px is dark again.
  const row rows[] = {{0, 0}, {2236, 254}, {2237, 255}, {2300, 240}, {3162, 0}, {1000, 51}};
  for (const row& r : rows) {
    engine_now = 10000;
    for (starfield_star& s : p().stars) s = {0, 0, 1, 0, -100000};  // far away: respawned, not drawn
    p().stars[0] = {10, 50, 1, 0, engine_now - r.age};
    p().centre_x = 100;
    p().centre_y = 0;
    render(0);
    // (10 + 100 + f, 50 + 240)
    const float f = float(r.age) * float(r.age) / 100000.0f;
    int x = int(1.0f * f + 10.0f + 100.0f);
    EXPECT_EQ(pixel(x, 290) & 255, r.want) << r.age;
  }
}

TEST_F(Starfield, ClearsAfterASecondElseFades) {
  frame_size(64, 48);
  defaults(0);
  load(0, "type,0");
  for (starfield_star& s : p().stars) s = {0, 0, 1, 0, -100000};
  engine_now = 5000;
  render(0);  // more than 1000 ms after the last star render: cleared
  EXPECT_TRUE(guard_intact());
  EXPECT_EQ(count_not(0), 0u);
  // Within a second the frame's own content fades by 220/256.
  engine_now = 5500;
  render(0);
  // render() fills the frame with the sentinel 0x123456 first.
  EXPECT_EQ(pixel(3, 3), ((0x12u * 220) >> 8) << 16 | ((0x34u * 220) >> 8) << 8 | ((0x56u * 220) >> 8));
}

TEST_F(Starfield, PointerMovesTheWholeField) {
  frame_size(320, 240);
  defaults(2);
  pointer(2, 50, -20);
  EXPECT_EQ(p(2).centre_x, 50);
  EXPECT_EQ(p(2).centre_y, -20);
}

TEST_F(Starfield, SmallAndNarrowFramesNeverHang) {
  for (auto size : {std::pair{16, 16}, std::pair{1, 1}, std::pair{17, 17}, std::pair{17, 400}, std::pair{400, 17}}) {
    frame_size(size.first, size.second);
    defaults(0);
    load(0, "type,0");
    for (int i = 0; i < 3; ++i) {
      render(0);
      EXPECT_TRUE(guard_intact()) << size.first << "x" << size.second;
      engine_now += 500;
    }
    load(0, "type,1");
    render(0);
    EXPECT_TRUE(guard_intact());
  }
  // A centre 4 pixels from the left of a 17-pixel frame: every draw of a
  // spawn x is too close to the centre; the 64th is taken.
  frame_size(17, 400);
  defaults(0);
  load(0, "type,0");
  pointer(0, 4, 0);
  for (starfield_star& s : p().stars) s.birth_ms = -100000;
  render(0);
  EXPECT_EQ(p().stars[0].offset_x, 4.0f);
  EXPECT_TRUE(guard_intact());
}

TEST_F(Starfield, StarsOnTheCentreHaveNoDirectionAndRespawn) {
  frame_size(64, 48);
  defaults(0);
  load(0, "type,0");
  starfield_spawn(&p(), 5);
  p().stars[5].offset_x = p().stars[5].offset_y = 0;
  p().stars[5].dir_x = p().stars[5].dir_y = NAN;
  p().stars[6].birth_ms = -2000000000;  // distance overflows
  engine_now = 2000000000;
  render(0);
  EXPECT_TRUE(guard_intact());
  EXPECT_EQ(p().stars[5].birth_ms, engine_now);
  EXPECT_EQ(p().stars[6].birth_ms, engine_now);
}

}  // namespace
