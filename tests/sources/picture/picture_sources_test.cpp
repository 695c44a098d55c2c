// What every picture source must do alike: the same frames for the same
// clock and seed (golden checksums), no write past the frame on small and odd
// render sizes, and equal results for two slots rendered at once on two
// threads.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>

#include "picture_source_fixture.h"

namespace {

// One row per source under test. A row that leaves out tweak gets a null pointer, which preset()
// skips.
struct source_case {
  const char* name;
  source_dispatch_fn fn;
  std::vector<std::string> preset;  // lines loaded over the defaults
  // A zero here turns the comparison off, so a new source can run once with zeros and its hashes
  // be copied from the printed line.
  uint64_t golden_defaults, golden_preset;
  void (*tweak)(void* block);  // fields without a parameter line
};

void lumatron_windows(void* block) {
  auto* p = static_cast<lumatron_param_block*>(block);
  p->luma1_start = 40, p->luma1_end = 200, p->speed1_x = 1, p->speed1_y = 1;
  p->luma2_start = 100, p->luma2_end = 255, p->speed2_x = -2;
}

const source_case cases[] = {
    {"alfapic", alfapic_dispatch,
     {"pic2,p1", "blend_mode,1", "level,100", "blend,4", "roto1,1", "roto1_angle_add,3000s", "x1,512", "y1,512",
      "roto1_scale,150s", "x2addt,700", "x2add,30"},
     0x70375302dbcc3543, 0x64d1467414b5078f},
    {"genetron", genetron_dispatch, {"type,1", "rot_ang1,40", "rot_ang3,-30", "keep_bg,1", "clear_bg,0", "cross_x,300"}, 0xc175ea6e1aad1043, 0xcde0d271a2ef06d7},
    {"lumatron", lumatron_dispatch, {"pic2,p1"}, 0xff56637e396d8383, 0x02b00c71e98d4429, lumatron_windows},
    {"mtadist", mtadist_dispatch, {"time1_mul,9", "time2,700", "hor_shift_speed,3", "div2_add,1"}, 0x619580c3cf131848, 0xae6e2931292adb13},
    {"zt-schm", scheme_dispatch, {"type,6", "v1,256", "v2,4", "v3,3", "v6,300", "v7,50"}, 0x63087e71c55c32df, 0x09c6c86cbf9261e2},
    {"noise", noise_dispatch, {"attr_hadd,300", "attr_hadd_amp,200", "attr_hadd_freq,90", "attr_blur_type,1", "attr_blur,40",
                               "attr_blur_rand,10", "attr_hadd_rand_line,64", "pic_rand,1"}, 0x5c9f17c53e4d7aa2, 0x2a3e32cc0d9b06a9},
    {"picblock", picblock_dispatch, {"round,1", "fade_pic,1", "v9,60", "shad,1"}, 0x2842cc9489d432c9, 0x83f904c49b31e25b},
};

void PrintTo(const source_case& c, std::ostream* os) { *os << c.name; }

class EverySource : public PictureSourceTest, public ::testing::WithParamInterface<source_case> {
 protected:
  // Two fixture pictures of the frame's size, then start-up and the list.
  void begin() {
    // The frame size must be set before this, since add_pattern reads it, and the names must be
    // registered before a preset is loaded: the alfapic and lumatron presets ask for p1 by name.
    add_pattern("p0", 0);
    add_pattern("p1", 5);
    use(GetParam().fn);
    ASSERT_TRUE(start(GetParam().name));
  }
  // Defaults go first so that a field the preset doesn't name has a known value; tweak goes last
  // and has the final word.
  void preset(int slot) {
    defaults(slot);
    for (const auto& l : GetParam().preset) load(slot, l);
    if (GetParam().tweak) GetParam().tweak(slot_buffer(slot));
  }
  // Frames 1..8 at engine_now 0, 20, ... each after a 20 ms tick.
  uint64_t eight_frames(int slot) {
    uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < 8; ++k) {
      // The clock is set, not advanced, so a second call starts again at 0 and ends at 140
      // whatever ran before.
      engine_now = k * 20;
      tick(slot, 20);
      render(slot);
      EXPECT_TRUE(guard_intact());
      // Feeding h back in chains the frames, so the result depends on their order as well as their
      // pixels.
      h = fnv_pixels(output(), static_cast<size_t>(frame_width) * frame_height, h);
    }
    return h;
  }
};

TEST_P(EverySource, GoldenFramesOfDefaultsAndPreset) {
  size(160, 120);
  begin();
  csrand(1);
  defaults(0);
  const uint64_t d = eight_frames(0);
  // Seeded again, so that the preset's hash doesn't depend on how many random numbers the default
  // frames drew.
  csrand(1);
  preset(0);
  const uint64_t p = eight_frames(0);
  printf("golden %s 0x%016" PRIx64 " 0x%016" PRIx64 "\n", GetParam().name, d, p);
  if (GetParam().golden_defaults) {
    EXPECT_EQ(d, GetParam().golden_defaults);
  }
  if (GetParam().golden_preset) {
    EXPECT_EQ(p, GetParam().golden_preset);
  }
  EXPECT_NE(d, p);
}

TEST_P(EverySource, NoWritePastSmallAndOddFrames) {
  const int sizes[][2] = {{1, 1}, {7, 5}, {63, 31}, {161, 121}};
  for (const auto& s : sizes) {
    SCOPED_TRACE(std::to_string(s[0]) + "x" + std::to_string(s[1]));
    size(s[0], s[1]);
    // begin() registers p0 and p1 again at each size, so the old entries of those names go first.
    // Their pixels stay alive in the fixture until TearDown.
    clear_image_cache();
    begin();
    for (int round = 0; round < 2; ++round) {
      round ? preset(1) : (void)defaults(1);
      for (int k = 0; k < 3; ++k) {
        engine_now = 1000 + k * 37;
        tick(1, 40);
        render(1);
        ASSERT_TRUE(guard_intact());
      }
    }
  }
}

TEST_P(EverySource, TwoSlotsRenderAtOnceAlike) {
  size(96, 64);
  begin();
  csrand(3);
  preset(1);
  csrand(3);
  preset(2);
  engine_now = 420;
  tick(1, 20);
  tick(2, 20);
  std::vector<uint32_t> a, b;
  for (int round = 0; round < 3; ++round) {
    // The clock is written only while no render thread runs: the joins at the end of a round come
    // before the next step.
    engine_now += 20;
    std::thread one([&] {
      // Each thread seeds for itself; with one generator state for both, their draws would
      // interleave and the frames could differ.
      csrand(9);
      render_into(GetParam().fn, 1, slot_buffer(1), &input[1], &a);
    });
    std::thread two([&] {
      csrand(9);
      render_into(GetParam().fn, 2, slot_buffer(2), &input[2], &b);
    });
    one.join();
    two.join();
    ASSERT_EQ(a, b) << "round " << round;
  }
}

INSTANTIATE_TEST_SUITE_P(PictureSources, EverySource, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<source_case>& i) {
                           // gtest takes only letters, digits and underscores in a parameter name,
                           // so zt-schm becomes zt_schm.
                           std::string n = i.param.name;
                           for (char& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
