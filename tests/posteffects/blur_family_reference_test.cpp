// LUMA BLUR, EMBOSS BLUR, LUMA PIXEL and BLUR against their plain per-pixel
// forms: the same bytes at tiny, odd and full-HD sizes, on noise (large
// slopes, rings reaching past every edge) and on a smooth gradient with a
// little noise (small rings, the usual picture), with the spare frame's old
// contents showing wherever a kernel keeps them.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/reference_blur_kernels.h"

namespace {

using kernel_fn = std::function<void(uint32_t**, uint8_t)>;
using reference_fn = std::function<void(const uint32_t*, uint32_t*, int, int)>;

struct kernel_case {
  std::string name;
  kernel_fn run;
  reference_fn reference;
};

std::vector<kernel_case> kernel_cases(const std::vector<int>& levels) {
  std::vector<kernel_case> v;
  for (int level : levels) {
    const uint8_t l = uint8_t(level);
    const std::string n = std::to_string(level);
    for (uint8_t mode : {0, 1}) {
      const std::string m = n + "/" + std::to_string(mode);
      v.push_back({"luma_blur " + m, [=](uint32_t** f, uint8_t s) { luma_blur_pass(f, s, mode, l); },
                   [=](const uint32_t* s, uint32_t* t, int w, int h) { reference::luma_blur<false>(s, t, w, h, mode, l); }});
      v.push_back({"luma_blur_b " + m, [=](uint32_t** f, uint8_t s) { luma_blur_pass_b(f, s, mode, l); },
                   [=](const uint32_t* s, uint32_t* t, int w, int h) { reference::luma_blur<true>(s, t, w, h, mode, l); }});
      v.push_back({"luma_pixel " + m, [=](uint32_t** f, uint8_t s) { luma_pixel_kernel(f, s, mode, l); },
                   [=](const uint32_t* s, uint32_t* t, int w, int h) { reference::luma_pixel<false>(s, t, w, h, mode, l); }});
      v.push_back({"luma_pixel_b " + m, [=](uint32_t** f, uint8_t s) { luma_pixel_kernel_b(f, s, mode, l); },
                   [=](const uint32_t* s, uint32_t* t, int w, int h) { reference::luma_pixel<true>(s, t, w, h, mode, l); }});
    }
    v.push_back({"emboss_blur " + n, [=](uint32_t** f, uint8_t s) { emboss_blur_kernel(f, s, l); },
                 [=](const uint32_t* s, uint32_t* t, int w, int h) { reference::emboss_blur(s, t, w, h, l); }});
  }
  using reference::tap;
  static const tap T3A[] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  static const tap T3B[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1}, {1, -1}, {1, 0}, {1, 1}};
  static const tap T5B[] = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  static const tap T5A[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1}, {0, 1},  {1, -1}, {1, 0},  {1, 1},
                            {0, -2},  {0, 2},  {-2, 0}, {2, 0},  {-1, -2}, {1, -2}, {-1, 2}, {1, 2}};
  static const tap T7[] = {{0, -3},  {0, 3},  {-3, 0}, {3, 0},  {-3, -3}, {-3, 3}, {3, -3}, {3, 3},
                           {-1, -2}, {-1, 2}, {1, -2}, {1, 2}, {-2, -1}, {-2, 1}, {2, -1}, {2, 1}};
  static const tap T9[] = {{-1, -1}, {-1, 0}, {-1, 1}, {0, -1},  {0, 1},   {1, -1},  {1, 0},   {1, 1},
                           {0, -2},  {0, 2},  {-2, 0}, {2, 0},   {-1, -2}, {1, -2},  {-1, 2},  {1, 2},
                           {0, -4},  {0, 4},  {-4, 0}, {4, 0},   {-4, -4}, {-4, 4},  {4, -4},  {4, 4},
                           {-2, -4}, {-2, 4}, {2, -4}, {2, 4},   {-4, -2}, {-4, 2},  {4, -2},  {4, 2}};
  struct blur_row {
    const char* name;
    void (*kernel)(uint32_t**, uint8_t);
    const tap* taps;
    int count, radius, shift;
  };
  static const blur_row blurs[] = {{"blur 3x3 a", blur3x3_a, T3A, 4, 1, 2}, {"blur 3x3 b", blur3x3_b, T3B, 8, 1, 3},
                                   {"blur 5x5 b", blur5x5_b, T5B, 8, 2, 3}, {"blur 5x5 a", blur5x5_a, T5A, 16, 2, 4},
                                   {"blur 7x7", blur7x7, T7, 16, 3, 4},     {"blur 9x9", blur9x9, T9, 32, 4, 5}};
  for (const auto& b : blurs)
    v.push_back({b.name, [k = b.kernel](uint32_t** f, uint8_t s) { k(f, s); },
                 [&b](const uint32_t* s, uint32_t* t, int w, int h) {
                   reference::blur_taps(s, t, w, h, b.taps, b.count, b.radius, b.shift);
                 }});
  return v;
}

// A smooth gradient with a few levels of noise, as most pictures are.
void fill_gradient(guarded_frame& f, uint32_t seed) {
  const int w = f.width, h = f.height;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      seed = seed * 1664525u + 1013904223u;
      const uint32_t r = (uint32_t(x) * 255 / uint32_t(w) + (seed >> 28)) & 255;
      const uint32_t g = (uint32_t(y) * 255 / uint32_t(h) + (seed >> 24 & 15)) & 255;
      const uint32_t b = (uint32_t(x + y) * 255 / uint32_t(w + h) + (seed >> 20 & 15)) & 255;
      f.at(x, y) = (seed & 0xFF000000u) | r << 16 | g << 8 | b;
    }
}

class BlurFamily : public KernelTest {
 protected:
  // Runs every case at w x h on noise and on the gradient; the kernel's
  // output and the spare it leaves behind must equal the plain form's.
  void compare_at(int w, int h, const std::vector<int>& levels) {
    set_size(w, h);
    for (const auto& c : kernel_cases(levels)) {
      for (int input = 0; input < 2; input++) {
        auto& f = make_frame();
        if (input == 0)
          f.fill_random(uint32_t(w * 31 + h));
        else
          fill_gradient(f, uint32_t(w + h * 7));
        for (int i = 0; i < w * h; i++) spare_[2]->words[i] = 0x11223344u * uint32_t(i + 1);
        std::vector<uint32_t> in(f.words.begin(), f.words.begin() + size_t(w) * h);
        std::vector<uint32_t> want(spare_[2]->words.begin(), spare_[2]->words.begin() + size_t(w) * h);
        c.reference(in.data(), want.data(), w, h);
        uint32_t* p = f.data();
        c.run(&p, 2);
        guarded_frame* out = owner(p);
        ASSERT_NE(out, nullptr);
        const char* what = input ? "gradient" : "noise";
        if (!std::equal(want.begin(), want.end(), out->words.begin())) {
          int first = 0;
          while (want[size_t(first)] == out->words[size_t(first)]) first++;
          ADD_FAILURE() << c.name << " on " << what << " at " << w << "x" << h << ": first difference at ("
                        << first % w << "," << first / w << ") " << std::hex << out->words[size_t(first)] << " want "
                        << want[size_t(first)];
        }
        // The input, now the spare, is left as it came (later effects see it).
        if (p != f.data()) {
          EXPECT_TRUE(std::equal(in.begin(), in.end(), f.words.begin()))
              << c.name << " on " << what << " at " << w << "x" << h;
        }
        slot_spare_frame[2] = spare_[2]->data();
        expect_guards();
      }
    }
  }  // EMBOSS BLUR on the frame as it stands against the plain form, the
  // spare holding bytes of its own that the kept fourth byte must show.
  void expect_emboss_blur_as_plain(guarded_frame& f, int w, int h, int level, const std::string& what) {
    for (int i = 0; i < w * h; i++) spare_[2]->words[size_t(i)] = 0x11223344u * uint32_t(i + 1);
    std::vector<uint32_t> in(f.words.begin(), f.words.begin() + size_t(w) * h);
    std::vector<uint32_t> want(spare_[2]->words.begin(), spare_[2]->words.begin() + size_t(w) * h);
    reference::emboss_blur(in.data(), want.data(), w, h, uint8_t(level));
    uint32_t* p = f.data();
    emboss_blur_kernel(&p, 2, uint8_t(level));
    guarded_frame* out = owner(p);
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), out->words.begin())) << what;
    slot_spare_frame[2] = spare_[2]->data();
    expect_guards();
  }
};

TEST_F(BlurFamily, TinyAndOddFramesGiveThePlainFormsBytes) {
  for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {1, 2}, {3, 2}, {2, 3}, {7, 5}, {9, 9}, {10, 3}, {33, 17}, {61, 47}})
    compare_at(w, h, {1, 10, 60, 255});
}

TEST_F(BlurFamily, LargeFramesGiveThePlainFormsBytes) {
  // Rings up to 255 pixels fit inside 601 x 557 with room to spare; full HD
  // is the size the shows run at.
  compare_at(601, 557, {60, 255});
  compare_at(1920, 1080, {10, 255});
}

// Ramps whose slopes give every colour byte a radius of its own, the radii
// of neighbours a step or two apart, with the odd pixel lifted: rings of
// several radii in one group of four, reaching exactly to each edge.
TEST_F(BlurFamily, EmbossRampsRingEveryEdgeAsThePlainForm) {
  for (auto [w, h] : {std::pair{5, 5}, {8, 7}, {13, 11}, {33, 17}, {61, 47}, {130, 41}})
    for (int level : {40, 128, 200, 255}) {
      set_size(w, h);
      auto& f = make_frame();
      uint32_t seed = uint32_t(w * 131 + h + level);
      for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
          seed = seed * 1664525u + 1013904223u;
          const uint32_t b = uint32_t(x * 4 + y * 4) & 255, g = uint32_t(x * 5 + y * 3) & 255,
                         r = uint32_t(255 - x * 4 - y * 5 - int(seed >> 30)) & 255;
          f.at(x, y) = (seed & 0xFF000000u) | r << 16 | g << 8 | ((seed >> 20 & 31) == 0 ? b ^ 0x80 : b);
        }
      expect_emboss_blur_as_plain(f, w, h, level, std::to_string(w) + "x" + std::to_string(h) + " level " + std::to_string(level));
    }
}

// EMBOSS BLUR in each lane width this processor has: groups of four and of
// sixteen pixels, the row's last pixels past the last whole group, groups
// whose rings reach past an edge, flat groups beside steep ones.
class BlurFamilyLanes : public BlurFamily {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    BlurFamily::TearDown();
  }

  // A whole-pixel kernel in each lane width it has, against its plain form:
  // every size, on noise, a gradient and a diagonal ramp, at every level given
  // and in both modes. The spare frame starts full of distinct words, so a
  // pixel the kernel leaves unwritten shows.
  template <typename Plain, typename Kernel>
  void every_form_gives_the_plain_forms_bytes(std::initializer_list<int> lane_widths,
                                              std::initializer_list<std::pair<int, int>> sizes,
                                              std::initializer_list<int> levels, Plain plain, Kernel kernel) {
    cpu_limit_lanes(0);
    const int widest = cpu_lane_bytes();
    for (int lanes : lane_widths) {
      if (lanes > widest) continue;
      for (auto [w, h] : sizes)
        for (int input = 0; input < 3; input++)
          for (int level : levels)
            for (uint8_t mode : {0, 1}) {
              set_size(w, h);
              cpu_limit_lanes(lanes);
              auto& f = make_frame();
              if (input == 0) f.fill_random(uint32_t(w * 31 + h + level));
              if (input == 1) fill_gradient(f, uint32_t(w + h * 7));
              if (input == 2)
                for (int y = 0; y < h; y++)
                  for (int x = 0; x < w; x++) f.at(x, y) = 0x01010101u * uint32_t((x * 13 + y * 7) & 255);
              for (int i = 0; i < w * h; i++) spare_[2]->words[size_t(i)] = 0x11223344u * uint32_t(i + 1);
              std::vector<uint32_t> in(f.words.begin(), f.words.begin() + size_t(w) * h);
              std::vector<uint32_t> want(spare_[2]->words.begin(), spare_[2]->words.begin() + size_t(w) * h);
              plain(in.data(), want.data(), w, h, mode, uint8_t(level));
              uint32_t* p = f.data();
              kernel(&p, 2, mode, uint8_t(level));
              guarded_frame* out = owner(p);
              ASSERT_NE(out, nullptr);
              EXPECT_TRUE(std::equal(want.begin(), want.end(), out->words.begin()))
                  << lanes << "-byte lanes, " << w << "x" << h << ", input " << input << ", level " << level << "/"
                  << int(mode);
              slot_spare_frame[2] = spare_[2]->data();
              expect_guards();
            }
    }
  }
};

// The whole family in each lane width: rows a few pixels either side of
// the wide steps, and frames too small for any.
TEST_F(BlurFamilyLanes, EveryLaneWidthGivesThePlainFormsBytes) {
  for (int lanes : {16, 32, 64}) {
    SCOPED_TRACE(testing::Message() << lanes << "-byte lanes");
    cpu_limit_lanes(lanes);
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {3, 3}, {9, 9}, {17, 5}, {18, 7}, {19, 8}, {25, 9}, {41, 12}, {131, 37}})
      compare_at(w, h, {10});
  }
}

TEST_F(BlurFamilyLanes, EveryFormGivesThePlainFormsBytes) {
  cpu_limit_lanes(0);
  const int widest = cpu_lane_bytes();
  // 18 wide: one group of sixteen exactly; 19..21: a few pixels past it.
  const std::pair<int, int> sizes[] = {{1, 1}, {2, 1}, {3, 3},   {18, 3},  {19, 4},  {21, 21},
                                       {33, 17}, {61, 47}, {130, 41}, {300, 280}};
  for (int lanes : {16, 64}) {
    if (lanes > widest) continue;
    for (auto [w, h] : sizes)
      for (int input = 0; input < 3; input++)
        for (int level : {1, 10, 40, 128, 255}) {
          set_size(w, h);
          cpu_limit_lanes(lanes);
          auto& f = make_frame();
          if (input == 0) f.fill_random(uint32_t(w * 31 + h + level));
          if (input == 1) fill_gradient(f, uint32_t(w + h * 7));
          // Flat halves beside noisy ones: flat groups, groups with a few
          // rings, and groups of every kind at once.
          if (input == 2) {
            f.fill_random(uint32_t(w * 7 + h));
            for (int y = 0; y < h; y++)
              for (int x = 0; x < w; x++)
                if ((x / 8 + y / 5) % 2) f.at(x, y) = 0x80406080u;
          }
          expect_emboss_blur_as_plain(f, w, h, level,
                                      std::to_string(lanes) + "-byte lanes, " + std::to_string(w) + "x" +
                                          std::to_string(h) + ", input " + std::to_string(input) + ", level " +
                                          std::to_string(level));
        }
  }
}

// LUMA BLUR's whole-pixel pass at the levels whose rings go in lanes, in
// each lane width: groups of sixteen and four, the pixels past the last
// group, groups near every edge, and a ramp whose radii step inside groups.
TEST_F(BlurFamilyLanes, LumaBlurInEveryFormGivesThePlainFormsBytes) {
  every_form_gives_the_plain_forms_bytes({16, 64},
                                         {{1, 1}, {2, 1}, {15, 2}, {16, 16}, {17, 5}, {35, 29}, {61, 47}, {300, 90}},
                                         {1, 5, 10, 12}, reference::luma_blur<false>, luma_blur_pass);
}

// LUMA BLUR's colour-byte pass in each lane width: 64 bytes of a plane a
// step, the bytes past the last whole group, frames narrower than a group,
// rings clipped at every edge, radii from one ring a group (small levels)
// to dozens (noise at the largest).
TEST_F(BlurFamilyLanes, LumaBlurColourBytesInEveryFormGivesThePlainFormsBytes) {
  every_form_gives_the_plain_forms_bytes({16, 64},
                                         {{1, 1}, {2, 1}, {1, 3}, {63, 3}, {64, 2}, {65, 5}, {127, 9}, {129, 33}, {61, 47}, {300, 90}},
                                         {1, 10, 60, 255}, reference::luma_blur<true>, luma_blur_pass_b);
}

// LUMA PIXEL's whole-pixel pass in each lane width: groups of eight and of
// sixteen and the pixels past the last one, frames narrower than a group,
// cells of every size reaching past the right and bottom edges, and the
// widest frame a render size may have, where a cell's first column comes
// from the largest quotients.
TEST_F(BlurFamilyLanes, LumaPixelInEveryFormGivesThePlainFormsBytes) {
  every_form_gives_the_plain_forms_bytes({16, 32, 64},
                                         {{1, 1}, {2, 1}, {7, 5}, {8, 3}, {9, 4}, {15, 2}, {16, 3}, {17, 9}, {31, 4},
                                          {33, 5}, {61, 47}, {300, 90}, {8192, 3}},
                                         {0, 1, 10, 128, 255}, reference::luma_pixel<false>, luma_pixel_kernel);
}

// The per-byte pass likewise: groups of 32 pixels, every tail length past
// the last one (frames of 33 to 63 columns), frames narrower than a group,
// bands of every size starting on rows far apart (300 rows), and the alpha
// each pixel keeps from the spare frame.
TEST_F(BlurFamilyLanes, LumaPixelPerByteInEveryFormGivesThePlainFormsBytes) {
  every_form_gives_the_plain_forms_bytes({16, 64},
                                         {{1, 1}, {2, 1}, {31, 3}, {32, 2}, {33, 5}, {47, 3}, {63, 4}, {64, 3},
                                          {95, 7}, {61, 47}, {257, 300}, {8192, 3}},
                                         {0, 1, 10, 128, 255}, reference::luma_pixel<true>, luma_pixel_kernel_b);
}

// The benchmark's heaviest settings (level 255: light cells by the byte sum,
// dark cells per colour byte) on its picture at full HD, in every lane
// width: checksums recorded from the earlier forms.
TEST_F(BlurFamilyLanes, LumaPixelHeaviestSettingsKeepTheirBytesAt1080p) {
  set_size(1920, 1080);
  const auto in = benchmark_picture(1920, 1080, 1);
  struct pinned {
    const char* name;
    void (*kernel)(uint32_t**, uint8_t, uint8_t, uint8_t);
    uint8_t mode;
    uint64_t hash;
  };
  const pinned PINS[] = {{"light, by the byte sum", luma_pixel_kernel, 0, 0x0e76c83792bc2d7full},
                         {"dark, per colour byte", luma_pixel_kernel_b, 1, 0x8085ef265f8fc85bull}};
  for (int lanes : {16, 32, 64})
    for (const auto& p : PINS) {
      cpu_limit_lanes(lanes);
      auto& f = make_frame();
      std::copy(in.begin(), in.end(), f.words.begin());
      spare_[2]->fill(0x11223344u);
      uint32_t* out = f.data();
      p.kernel(&out, 2, p.mode, 255);
      EXPECT_EQ(bytes_hash(out, size_t(1920) * 1080 * 4), p.hash) << p.name << ", lanes capped at " << lanes;
      slot_spare_frame[2] = spare_[2]->data();
    }
}

}  // namespace
