// Golden checksums of whole composer frames: patterned sources, every fader
// between its ends, the colour stage, a fader generator drawing from a seeded
// crand and the output stages, at a fixed clock. Render modes 0 and 4 give
// the same frames.
#include <cstdio>

#include "composer_fixture.h"
#include "core/crand.h"

namespace {

uint64_t fnv(const uint32_t* p, int64_t n) {
  uint64_t h = 1469598103934665603ull;
  for (int64_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

struct golden_case {
  int width, height;
  uint64_t sums[3];
};

TEST_F(ComposerTest, GoldenFrames) {
  const golden_case cases[] = {
      {64, 48, {0xddaea3c42b1e1233ull, 0x626fa248952c122ull, 0x1ebfd1948112d97cull}},
      {1920, 1080, {0xc46ef970d2393045ull, 0xf5d6a4276fca57a5ull, 0x6de3173323465029ull}},
  };
  for (const golden_case& c : cases) {
    uint64_t per_mode[2][3];
    for (int m = 0; m < 2; ++m) {
      start(c.width, c.height, m == 0 ? 0 : 4);
      solid_pattern = true;
      csrand(4242);
      engine_now = 1000;
      faders(77, 150, 200);
      mixer_state_record& s = mixer_state;
      s.fader_gen[0].rnd = 9;
      s.fader_gen[0].sin = 20;
      s.fader_gen[0].frq = 30;
      s.brightness = 90;
      s.contrast = 10;
      s.colorize = 40;
      s.colorize_color = 100;
      s.key_down = 30;
      s.key_up = 60;
      s.key_color = 200;
      s.master_levels = 200;
      s.scanline_blank = 1;
      s.scanline_blank_top = 3;
      s.scanline_blank_bottom = 5;
      engine_settings.output_shift_x = 7;
      engine_settings.output_shift_y = 2;
      for (int f = 0; f < 3; ++f) {
        engine_now += 40;
        frame(40);
        per_mode[m][f] = fnv(frame_out, static_cast<int64_t>(c.width) * c.height);
      }
      engine_settings.output_shift_x = engine_settings.output_shift_y = 0;
      TearDown();
    }
    for (int f = 0; f < 3; ++f) {
      EXPECT_EQ(per_mode[0][f], per_mode[1][f]) << c.width << "x" << c.height << " frame " << f;
      EXPECT_EQ(per_mode[0][f], c.sums[f]) << c.width << "x" << c.height << " frame " << f << " sum 0x" << std::hex
                                           << per_mode[0][f];
    }
  }
}

}  // namespace
