// Golden checksums of the per-pixel master stages over runs of frames: the
// time distortion's three kinds, the six blur modes at three levels and the
// monoscope, at 1920 x 1080, odd sizes and tiny frames. Any change in a byte
// of their output shows here.
// Set VEXALINE_GOLDEN_PRINT=1 to print the sums after a deliberate change.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "faders/fader_maps.h"
#include "master_stages_fixture.h"
#include "mixer/master_blur.h"
#include "mixer/monoscope.h"
#include "mixer/time_distort.h"
#include "picture/colour_tables.h"

namespace {

// Folds a whole 32-bit pixel into the sum at each step, so a moved pixel changes the result as
// well as an altered one. Handing the last result back in as h chains several frames into one sum;
// with n of 0, h comes back unchanged. The arithmetic wraps modulo 2^64.
uint64_t fnv(const uint32_t* p, int64_t n, uint64_t h = 1469598103934665603ull) {
  for (int64_t i = 0; i < n; ++i) {
    h ^= p[i];
    h *= 1099511628211ull;
  }
  return h;
}

// Tests for presence, not value: even VEXALINE_GOLDEN_PRINT=0 turns printing on, and check then
// compares nothing.
bool printing() { return getenv("VEXALINE_GOLDEN_PRINT") != nullptr; }

struct size_case {
  int w, h;
};
// The index into this list also picks the row of want in the distortion and blur runs, so a size
// added or moved here needs the same change in both tables.
const size_case sizes[] = {{1920, 1080}, {37, 11}, {13, 5}, {2, 1}, {1, 1}};

// Supplies the repeatable input (content) and the comparison or printout (check) around the stage
// set-up inherited from MasterStageTest.
class MasterGolden : public MasterStageTest {
 protected:
  // Frame k of a run: a smooth gradient with a few bits of noise (the grey
  // of neighbours mostly agrees, as in a picture) and every fourth byte set.
  void content(uint32_t* f, int k) const {
    // The frame number is the sole source of the noise: k = 0 starts from 1, k = 1 from 978. For a
    // given size the same k therefore gives the same frame in each run, which the stored sums rely
    // on.
    uint32_t seed = 977u * static_cast<uint32_t>(k) + 1;
    for (int y = 0; y < frame_height; ++y)
      for (int x = 0; x < frame_width; ++x) {
        // One generator step per pixel, row by row. Changing the loop order or adding a step
        // changes the input and with it all the sums.
        seed = seed * 1664525u + 1013904223u;
        // The top five seed bits add 0 to 31 to the gradient, and the mask wraps the sum: 254 + 31
        // = 285 becomes 29.
        uint32_t r = (static_cast<uint32_t>(x * 255 / frame_width) + (seed >> 27) + 3 * k) & 255;
        uint32_t g = (static_cast<uint32_t>(y * 255 / frame_height) + (seed >> 21 & 31)) & 255;
        // The subtraction is unsigned and may pass below zero; the mask brings it back into a
        // byte, so 0 + 0 - 5 gives 251 at k = 1.
        uint32_t b = (static_cast<uint32_t>((x + y) * 7) + (seed >> 13 & 63) - 5 * k) & 255;
        f[static_cast<int64_t>(y) * frame_width + x] = (seed & 0xFF000000u) | r << 16 | g << 8 | b;
      }
  }
  void check(const std::string& what, uint64_t got, uint64_t want) {
    if (printing()) {
      printf("    0x%016llxull,  // %s\n", static_cast<unsigned long long>(got), what.c_str());
      return;
    }
    EXPECT_EQ(got, want) << what << " sum 0x" << std::hex << got;
  }
};

TEST_F(MasterGolden, TimeDistortionRuns) {
  // Per size: norm, fast, framemap; 24 frames each, all hashed together.
  const uint64_t want[][3] = {
      {0xbaf9ae17ec7deb17ull, 0x19d17badc6f65b34ull, 0x0a0dd4f87025d3a4ull},
      {0xacfc45cd36c153f2ull, 0xa60400404179d157ull, 0xe882bec4f498dd1eull},
      {0x3c4fcd509dcb3252ull, 0xed017d2ade3c2950ull, 0x84738b588ba5c6cdull},
      {0xd263b141845484aeull, 0xf6e6a92764faa69cull, 0x0c46785d0b1959a6ull},
      {0x1efe24c904744b3eull, 0xbc9ae29b7250e49cull, 0xe9f4bc7a9a1321c6ull},
  };
  // Sizes and types are nested so that want[s][type - 1] matches; type counts from 1, the columns
  // from 0.
  for (size_t s = 0; s < sizeof sizes / sizeof sizes[0]; ++s) {
    for (int32_t type = 1; type <= 3; ++type) {
      start(sizes[s].w, sizes[s].h);
      // The count and the whole picture record are kept aside, and slot 0 is emptied before the
      // allocation, so that the free at the end of the run releases the test's map and not the
      // saved one.
      int32_t saved_count = fader_map_count;
      picture saved_map = fader_maps[0].map;
      fader_maps[0].map = {};
      picture_alloc8(&fader_maps[0].map, frame_width, frame_height);
      // A map with smooth stretches and sharp steps, both sides of each
      // 16-value band.
      for (int64_t i = 0; i < pixels(); ++i) {
        int64_t x = i % frame_width, y = i / frame_width;
        // At y = 0, x = 6 gives 18 / 5 + 90 = 93 and x = 7 gives 21 / 5 = 4, one of the sharp
        // steps. On wide frames the slope passes 255 and wraps.
        fader_maps[0].map.pixels[i] = static_cast<uint8_t>(((x * 3 + y) / 5 + ((x / 7 + y / 3) % 4 == 0 ? 90 : 0)) & 255);
      }
      fader_map_count = 1;
      // The ring position, fill count and plane keys are globals. They are set by hand so that the
      // sum depends on this size and type, not on the run before.
      tdistort_pos = 0;
      tdistort_filled = 0;
      tdistort_plane_key[0] = tdistort_plane_key[1] = -1;
      mixer_state.time_distort_type = type;
      uint64_t h = 1469598103934665603ull;
      for (int k = 0; k < 24; ++k) {
        // Frames 0 to 11 use 100, 12 to 17 use 200 and 18 to 23 use 255. The ring is not reset at
        // the changes, so frames gathered under one strength are still there under the next.
        mixer_state.time_distort = k < 12 ? 100 : k < 18 ? 200 : 255;
        content(frame_out, k);
        tdistort_stage();
        h = fnv(frame_out, pixels(), h);
      }
      check(std::to_string(sizes[s].w) + "x" + std::to_string(sizes[s].h) + " type " + std::to_string(type), h,
            want[s][type - 1]);
      // The test's map must be freed before the saved record overwrites its pointer.
      picture_free(&fader_maps[0].map);
      fader_maps[0].map = saved_map;
      fader_map_count = saved_count;
      // Called by hand because start runs again for the next case. The framework calls it once
      // more after the test, so TearDown has to stand being run twice in a row.
      TearDown();
    }
  }
}

TEST_F(MasterGolden, TimeDistortionSwitchedOffAndOnBesideCopperPushes) {
  // The copper layer pushes into the same ring with its own fill flag; the
  // stage is switched off and on again between runs.
  const uint64_t want[] = {0x5b48211715b08a99ull, 0x198ca30c6018993cull, 0x5fc73747e5740a5aull};
  const size_case run_sizes[] = {{37, 11}, {13, 5}, {1, 1}};
  for (size_t s = 0; s < sizeof run_sizes / sizeof run_sizes[0]; ++s) {
    start(run_sizes[s].w, run_sizes[s].h);
    int32_t saved_count = fader_map_count;
    picture saved_map = fader_maps[0].map;
    fader_maps[0].map = {};
    picture_alloc8(&fader_maps[0].map, frame_width, frame_height);
    // Steps of 29 from 200, wrapped to a byte: 200, 229, then 258 as 2.
    for (int64_t i = 0; i < pixels(); ++i) fader_maps[0].map.pixels[i] = static_cast<uint8_t>(i * 29 + 200);
    fader_map_count = 1;
    tdistort_pos = 0;
    tdistort_filled = 0;
    tdistort_plane_key[0] = tdistort_plane_key[1] = -1;
    std::vector<uint32_t> copper(static_cast<size_t>(pixels()));
    // Kept apart from tdistort_filled: the two users share the ring but not the count of what they
    // have put in it.
    int32_t copper_filled = 0;
    uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < 60; ++k) {
      mixer_state.time_distort = 128;
      // Type 0 falls on frames 20 to 22 and 50 to 52. Otherwise the type is 1 up to frame 19, 2 up
      // to 39 and 3 after that. The pushes at k = 22 and 52 thus reach the ring while the stage's
      // type is 0.
      mixer_state.time_distort_type = (k / 10) % 3 == 2 && k % 10 < 3 ? 0 : 1 + (k / 20);
      if (k % 3 == 1) {
        content(copper.data(), 100 + k);
        // Starts the copper count afresh in mid-run while the ring stays as it is. Frame 31 is one
        // of the k % 3 == 1 frames; a number that is not would never get here.
        if (k == 31) copper_filled = 0;
        tdistort_push(copper.data(), &copper_filled);
        h = fnv(copper.data(), pixels(), h);
      }
      content(frame_out, k);
      tdistort_stage();
      h = fnv(frame_out, pixels(), h);
    }
    check(std::to_string(run_sizes[s].w) + "x" + std::to_string(run_sizes[s].h) + " switched", h, want[s]);
    picture_free(&fader_maps[0].map);
    fader_maps[0].map = saved_map;
    fader_map_count = saved_count;
    TearDown();
  }
}

TEST_F(MasterGolden, BlurModesRuns) {
  // Per size: each of the six modes, levels 1, 64, 127 in one run of frames.
  const uint64_t want[][BLUR_MODE_COUNT] = {
      {0x7ca27f1bc1fd6f3dull, 0xf56d70fd77f18cb4ull, 0xb2388ccf45bcd430ull,
       0xddd468961639ee5bull, 0x4a40ae090afddd7bull, 0xe417386e5589fcf7ull},
      {0x58b636191e92e3d7ull, 0xab6f73594271d498ull, 0xdefe68553ecf8780ull,
       0x03f07ee292a09b72ull, 0x2a6d930289981e3eull, 0xd30ff5d26f979964ull},
      {0x5aa42d0a1d1179bfull, 0x5fb2373d2da7d51cull, 0x0c7b432c1929817cull,
       0x3d5e24cffe782447ull, 0x92d3eaf4c810bd2bull, 0xef24efa328c84777ull},
      {0xa599894c96990e32ull, 0x5dbe7565cc957442ull, 0x6accb6a2b60e6994ull,
       0x5a69a199cc76c751ull, 0x5a69a199cc76c751ull, 0x5a69a199cc76c751ull},
      {0x1e2dd270eefdf826ull, 0xb041d6d66e2f9666ull, 0xa4005fd7633bdf54ull,
       0xd826a2c56b0fb3efull, 0xd826a2c56b0fb3efull, 0xd826a2c56b0fb3efull},
  };
  std::vector<uint8_t> table(384 * 256);
  coltab_default_rows(table.data());
  coltab_mirror_rows(table.data());
  uint8_t* saved_coltab = coltab;
  for (size_t s = 0; s < sizeof sizes / sizeof sizes[0]; ++s) {
    for (int mode = 0; mode < BLUR_MODE_COUNT; ++mode) {
      start(sizes[s].w, sizes[s].h);
      // Points the global at a local vector, so it has to be put back before the test ends.
      coltab = table.data();
      blur_active = 0;
      uint64_t h = 1469598103934665603ull;
      int k = 0;
      // k runs from 0 to 8 across the three levels with no reset between them, so what the stage
      // keeps from one level goes into the next.
      for (int32_t level : {1, 64, 127}) {
        for (int f = 0; f < 3; ++f, ++k) {
          mixer_state.blur = level;
          content(frame_work, k);
          blur_stage(blur_modes_table[mode].name);
          // The frame is summed on both sides of blur_stage_end, so a change made by either call
          // counts.
          h = fnv(frame_work, pixels(), h);
          blur_stage_end();
          h = fnv(frame_work, pixels(), h);
        }
      }
      check(std::to_string(sizes[s].w) + "x" + std::to_string(sizes[s].h) + " " + blur_modes_table[mode].name, h,
            want[s][mode]);
      mixer_state.blur = 0;
      blur_active = 0;
      coltab = saved_coltab;
      TearDown();
    }
  }
}

// The text has 13 characters and fills the 14 bytes exactly with its terminator. A running clock
// would change the drawn digits and the sums.
void fixed_clock(char* out) { snprintf(out, 14, "%s", "141226-140733"); }

TEST_F(MasterGolden, MonoscopeFrames) {
  const size_case card_sizes[] = {{1920, 1080}, {640, 480}, {641, 479}, {37, 11}, {2, 1}, {1, 1}};
  const uint64_t want[] = {
      0xed91268a85aef357ull, 0xfef60848889eeff7ull,
      0xa2de32b276efc2e2ull, 0xe173c9fc0d43c0ceull,
      0xa51be0eabeed16e2ull, 0x15b4d89ea81fee0eull,
  };
  gfxlib_init();
  // Copying the records keeps the old pixel pointers; clearing the globals then keeps the
  // allocations below apart from them.
  picture saved_card = monoscope_card, saved_digits = monoscope_digits;
  monoscope_card = monoscope_digits = {};
  picture_alloc32(&monoscope_card, MONOSCOPE_WIDTH, MONOSCOPE_HEIGHT);
  auto* px = reinterpret_cast<uint32_t*>(monoscope_card.pixels);
  // Neighbouring pixels differ strongly, so a slip in the scaler's position or weights alters the
  // sum. At x = 1, y = 0 the value is 0xFF3779B1.
  for (int y = 0; y < MONOSCOPE_HEIGHT; ++y)
    for (int x = 0; x < MONOSCOPE_WIDTH; ++x)
      px[y * MONOSCOPE_WIDTH + x] = static_cast<uint32_t>(x * 2654435761u ^ y * 40503u) | 0xFF000000u;
  picture_alloc8(&monoscope_digits, 24, 540);
  // 127 is the strip's key value. It stands at every seventh byte, among values such as 13 at i =
  // 1 and 4 at i = 20.
  for (int i = 0; i < 24 * 540; ++i) monoscope_digits.pixels[i] = static_cast<uint8_t>(i % 7 == 0 ? 127 : i * 13);
  monoscope_clock_set(fixed_clock);
  for (size_t s = 0; s < sizeof card_sizes / sizeof card_sizes[0]; ++s) {
    // Also reseeds crand, from which the monoscope takes its noise; without that the sums would
    // not repeat.
    start(card_sizes[s].w, card_sizes[s].h);
    uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < 3; ++k) {
      content(frame_out, k);
      // frame_work gets a different picture from frame_out and is summed too, so a change in what
      // the drawing leaves there shows.
      content(frame_work, k + 7);
      monoscope_draw();
      h = fnv(frame_out, pixels(), h);
      h = fnv(frame_work, pixels(), h);
    }
    check(std::to_string(card_sizes[s].w) + "x" + std::to_string(card_sizes[s].h) + " monoscope", h, want[s]);
    TearDown();
  }
  monoscope_clock_set(nullptr);
  picture_free(&monoscope_card);
  picture_free(&monoscope_digits);
  monoscope_card = saved_card;
  monoscope_digits = saved_digits;
}

}  // namespace
