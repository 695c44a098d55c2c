// Golden checksums: a 1920 x 1080 pair of fixtures (a gradient, and colour
// bars over a checker) through every mix mode at three fader values and
// every transition at fixed times, with a fixed clock and a seeded sequence.
// Set VEXALINE_GOLDEN_PRINT=1 to print the table after a deliberate change.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/crand.h"
#include "engine/engine_clock.h"
#include "faders/fader_maps.h"
#include "faders/mode_fixture.h"
#include "faders/transitions.h"

namespace {

constexpr int W = 1920, H = 1080;

// Each channel follows its own pattern, with the top byte taken from x ^ y, so a mode that mixes
// up channels or positions changes the hash. Red and green stop at 254: 1919 * 255 / 1920 = 254.
void fill_gradient(frame_buffer& f) {
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++)
      f.at(x, y) = (uint32_t((x ^ y) & 255) << 24) | (uint32_t(x * 255 / W) << 16) | (uint32_t(y * 255 / H) << 8) |
                   uint32_t((x + y) & 255);
}

void fill_bars(frame_buffer& f) {
  static const uint32_t bars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      // Eight bars of 240 pixels: x 239 gives bar 0, x 240 bar 1 and x 1919 bar 7.
      uint32_t c = bars[x * 8 / W];
      // Odd squares of a 64-pixel checker flip the low seven bits of each colour, so white turns
      // into 0x808080 and black into 0x7F7F7F.
      if (((x / 64) + (y / 64)) & 1) c ^= 0x7F7F7F;
      f.at(x, y) = (uint32_t((y * 255 / H)) << 24) | c;
    }
}

// Only the variable's presence counts: an empty value or "0" also turns printing on.
bool printing() { return getenv("VEXALINE_GOLDEN_PRINT") != nullptr; }

class GoldenTest : public ModeTest {
 protected:
  void SetUp() override {
    ModeTest::SetUp();
    size(W, H);
    fill_gradient(a_source);
    fill_bars(b_source);
    init_faders();  // an empty colour-key table, the blank map row replaced below
    // The rows are released before row 0 is given a new picture, which TearDown frees in turn.
    fader_maps_free();
    picture_alloc8(&fader_maps[0].map, W, H);
    // The sum wraps at 256: the last pixel gives 239 + 269 = 508, stored as 252.
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) fader_maps[0].map.pixels[y * W + x] = uint8_t((x / 8 + y / 4) & 255);
    fader_map_count = 1;
    mixer_state.fader_opt[0].outline = 1;
    mixer_state.outline_color[0][0] = 0x12, mixer_state.outline_color[0][1] = 0x34,
    mixer_state.outline_color[0][2] = 0x56;
    mixer_state.fader_opt[0].rotate_offset = 40;
    mixer_state.fader_key_level = 32;
    engine_now = 4321;
  }
  void TearDown() override {
    fader_maps_free();
    engine_now = 0;
    ModeTest::TearDown();
  }
  // Puts the pictures, spare frame, pointers and mouse position back before each run, so a hash
  // does not depend on what the previous mode drew.
  uint64_t mode_hash(const char* mode, int32_t v) {
    a.pixels = a_source.pixels;
    b.pixels = b_source.pixels;
    spare.pixels.assign(spare.pixels.size(), 0);
    a_ptr = a.data(), b_ptr = b.data();
    slot_spare_frame[0] = spare.data();
    input_event.x = 700, input_event.y = 300;
    // Only the first of the three values gets this extra run, so 128 and 200 follow straight on
    // from the run before them and the order of values matters.
    if (strcmp(mode, "flash") == 0 && v == 64) run(mode, 0);  // phase 0, whatever ran before
    // Seeded after the extra flash run, so that run cannot use up numbers from the sequence being
    // hashed.
    csrand(1);
    // Modes starting with "luma" get "luma", others starting with s, such as strobo and shift1,
    // get "4", and the rest an empty text.
    const uint32_t* r = run(mode, v, strncmp(mode, "luma", 4) == 0 ? "luma" : mode[0] == 's' ? "4" : "");
    frame_buffer out(W, H);
    // The result is read through the returned pointer, as a mode may answer with a buffer other
    // than A.
    std::copy(r, r + size_t(W) * H, out.pixels.begin());
    return frame_hash(out);
  }
  frame_buffer a_source{W, H}, b_source{W, H};
};

// In the mode table v is the fader value; in the transition table it is the time key built in the
// test below.
struct golden_row {
  const char* name;
  int32_t v;
  uint64_t hash;
};

const golden_row mode_goldens[] = {
#include "faders/golden_modes.inc"
};

TEST_F(GoldenTest, EveryModeAtThreeValues) {
  size_t n = 0;
  for (int i = 0; i < MIX_MODE_COUNT; i++) {
    for (int32_t v : {64, 128, 200}) {
      const char* mode = mix_modes_table[i].name;
      const uint64_t h = mode_hash(mode, v);
      if (printing()) {
        printf("    {\"%s\", %d, 0x%016llxull},\n", mode, v, static_cast<unsigned long long>(h));
        // A printing run compares nothing and leaves n at 0.
        continue;
      }
      // Fatal, so that the lines below never read past the end of the table.
      ASSERT_LT(n, sizeof mode_goldens / sizeof mode_goldens[0]);
      EXPECT_STREQ(mode_goldens[n].name, mode);
      EXPECT_EQ(mode_goldens[n].v, v);
      EXPECT_EQ(mode_goldens[n].hash, h) << mode << " at " << v;
      n++;
    }
  }
}

const golden_row transition_goldens[] = {
#include "faders/golden_transitions.inc"
};

TEST_F(GoldenTest, EveryTransitionAtFixedTimes) {
  transition_grid_init();
  size_t n = 0;
  for (int row = 0; row < TRANSITION_COUNT; row++) {
    const transition& t = transitions_table[row];
    for (const char* param : {"10", "ver"}) {
      // The "ver" text is tried on row 3 alone; the other rows run with "10" only.
      if (param[0] == 'v' && row != 3) continue;
      csrand(1);
      // Both frames are made once per parameter, outside the loop over times, so the frame hashed
      // at 777 starts from what the renders at 0 and 333 left in dst. The copy keeps a_source
      // unchanged for later rows.
      frame_buffer from = a_source, dst(W, H, 0x00202020u);
      const int32_t p = t.parse_param ? t.parse_param(param) : atoi(param);
      if (t.prepare) t.prepare(from.data());
      for (int32_t elapsed : {0, 333, 777}) {
        t.render(dst.data(), from.data(), b_source.data(), elapsed, 1000, p);
        const uint64_t h = frame_hash(dst);
        // The offset keeps the two parameters of one transition apart: 333 with "ver" is listed as
        // 10333.
        const int32_t key = elapsed + (param[0] == 'v' ? 10000 : 0);
        if (printing()) {
          printf("    {\"%s\", %d, 0x%016llxull},\n", t.name, key, static_cast<unsigned long long>(h));
          continue;
        }
        ASSERT_LT(n, sizeof transition_goldens / sizeof transition_goldens[0]);
        EXPECT_STREQ(transition_goldens[n].name, t.name);
        EXPECT_EQ(transition_goldens[n].v, key);
        EXPECT_EQ(transition_goldens[n].hash, h) << t.name << " at " << key;
        n++;
      }
    }
  }
  // The buffer outlives the transitions that use it, so it is freed here and the record cleared to
  // leave no stale pointer behind.
  free(motion_buffer.frame);
  motion_buffer = {};
}

}  // namespace
