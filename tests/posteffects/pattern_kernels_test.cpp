// The pattern kernels against their plain forms: the same bytes on noise,
// on smooth pictures with a little noise (where thresholds cut through),
// on flat colour, at odd sizes, tiny frames and every mode.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/kernels/mosaic.h"
#include "posteffects/reference_pattern_kernels.h"

namespace {

using kernel_fn = void (*)(uint32_t** frame, uint8_t slot, int arg);

enum picture_kind { NOISE, SMOOTH, FLAT };

std::vector<uint32_t> picture_of(picture_kind kind, int w, int h, uint32_t seed) {
  std::vector<uint32_t> f(size_t(w) * (h + 1));
  std::mt19937 gen(seed);
  for (size_t i = 0; i < f.size(); i++) {
    const uint32_t x = uint32_t(i % size_t(w)), y = uint32_t(i / size_t(w)), n = gen();
    if (kind == NOISE) {
      f[i] = n;
    } else if (kind == FLAT) {
      f[i] = 0x80406020u;
    } else {
      const uint32_t r = (x * 255 / uint32_t(w) + (n >> 28)) & 255, g = (y * 255 / uint32_t(h + 1) + (n >> 24 & 15)) & 255,
                     b = ((x + y) * 255 / uint32_t(w + h) + (n >> 20 & 15)) & 255;
      f[i] = (n & 0xFF000000u) | r << 16 | g << 8 | b;
    }
  }
  return f;
}

class PatternKernels : public KernelTest {
 protected:
  // The W x H pixels a kernel leaves on the picture (the frame it shows,
  // exchanged or not).
  std::vector<uint32_t> run(kernel_fn fn, int arg, const std::vector<uint32_t>& in) {
    auto& frame = make_frame();
    std::copy(in.begin(), in.end(), frame.words.begin());
    for (int s = 0; s < SLOT_COUNT; s++) {
      if (guarded_frame* spare = owner(slot_spare_frame[s])) spare->fill(0x11223344u);
      if (guarded_frame* spare2 = owner(slot_spare_frame2[s])) spare2->fill(0x55667788u);
    }
    uint32_t* f = frame.data();
    fn(&f, 1, arg);
    return std::vector<uint32_t>(f, f + size_t(frame_width) * frame_height);
  }

  struct pair {
    const char* name;
    kernel_fn fast, plain;
    std::vector<int> args;
  };

  void expect_same(const pair& k, const std::vector<std::pair<int, int>>& sizes) {
    for (auto [w, h] : sizes) {
      set_size(w, h);
      for (picture_kind kind : {NOISE, SMOOTH, FLAT})
        for (int arg : k.args) {
          const auto in = picture_of(kind, w, h, uint32_t(w * 131 + h + arg));
          const auto want = run(k.plain, arg, in), got = run(k.fast, arg, in);
          size_t bad = 0;
          while (bad < want.size() && want[bad] == got[bad]) bad++;
          EXPECT_EQ(bad, want.size()) << k.name << " arg " << arg << " picture " << kind << " at " << w << "x" << h
                                      << ": pixel " << bad;
          expect_guards();
        }
    }
  }
};

const std::vector<std::pair<int, int>> SIZES = {{1, 1}, {2, 1}, {1, 5}, {3, 3}, {4, 3}, {5, 4},   {9, 7},
                                                {17, 3}, {33, 19}, {64, 48}, {130, 67}, {1005, 13}};

// COUNTOUR: arg = step + 256 x mode.
template <void (*F)(uint32_t**, uint8_t, uint8_t, uint8_t)>
void contour_call(uint32_t** f, uint8_t slot, int arg) {
  F(f, slot, uint8_t(arg & 255), uint8_t(arg >> 8));
}

std::vector<int> contour_args() {
  std::vector<int> args;
  for (int mode = 0; mode < 3; mode++)
    for (int step : {0, 1, 2, 3, 7, 16, 20, 85, 128, 255}) args.push_back(step + 256 * mode);
  return args;
}

TEST_F(PatternKernels, ContourEdgesAndLevelsMatchThePlainForm) {
  for (int lanes : {16, 64}) {
    SCOPED_TRACE(testing::Message() << lanes << "-byte lanes");
    cpu_limit_lanes(lanes);
    expect_same({"contour_edges", contour_call<contour_edges>, contour_call<reference::contour_edges>, contour_args()},
                SIZES);
    expect_same(
        {"contour_levels", contour_call<contour_levels>, contour_call<reference::contour_levels>, contour_args()},
        SIZES);
  }
  cpu_limit_lanes(0);
}

// SHARPEN byte by byte: 5c less the four direct neighbours, saturated, the
// fourth byte and the outer ring copied.
void sharpen_plain(uint32_t** f, uint8_t slot, int) {
  const int w = frame_width, h = frame_height;
  const uint32_t* s = *f;
  uint32_t* t = slot_spare_frame[slot];
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      if (x == 0 || y == 0 || x == w - 1 || y == h - 1) t[size_t(y) * w + size_t(x)] = s[size_t(y) * w + size_t(x)];
  reference::sharpen_inner(s, t, w, h);
  std::swap(*f, slot_spare_frame[slot]);
}

void sharpen_call(uint32_t** f, uint8_t slot, int) {
  sharpen_kernel(slot_spare_frame[slot], *f);
  std::swap(*f, slot_spare_frame[slot]);
}

TEST_F(PatternKernels, SharpenMatchesThePlainFormAtEveryLaneWidth) {
  // Rows of 16 + 2 pixels hold exactly one wide step; 19 and 35 leave a
  // narrow tail after it.
  auto sizes = SIZES;
  for (auto wh : {std::pair{18, 4}, {19, 5}, {35, 6}, {1920, 9}}) sizes.push_back(wh);
  for (int lanes : {16, 32, 64}) {
    SCOPED_TRACE(testing::Message() << lanes << "-byte lanes");
    cpu_limit_lanes(lanes);
    expect_same({"sharpen", sharpen_call, sharpen_plain, {0}}, sizes);
  }
  cpu_limit_lanes(0);
}

TEST_F(PatternKernels, AnaglyphMatchesThePlainForm) {
  // Reaches up to 32 settle in lanes, longer ones sweep: both sides of that
  // line, on rows of whole and partial blocks of 16. The sweep makes its
  // distances in lanes up to level 32767 (level = 255a + b: b = 0, 1, 254)
  // and looks them up past it.
  // Short reaches have 16-, 32- and 64-byte forms: each capped in turn (up
  // to the widest this machine has).
  const std::vector<int> levels = {-5, 0, 1, 2, 10, 31, 32, 33, 40, 255, 256, 320, 509, 5000, 32767, 32768, 1 << 30};
  for (int lanes : {16, 32, 64}) {
    SCOPED_TRACE(testing::Message() << lanes << "-byte lanes");
    cpu_limit_lanes(lanes);
    expect_same({"anaglyph", anaglyph_kernel, reference::anaglyph_kernel, levels}, SIZES);
    // Only white reaches a short level's whole distance: noise with white
    // pixels among it tests the farthest offsets too.
    for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {17, 3}, {33, 5}, {70, 9}, {1005, 4}}) {
      set_size(w, h);
      auto in = picture_of(NOISE, w, h, uint32_t(w + lanes));
      for (size_t i = 0; i < in.size(); i++)
        if (in[i] % 3 == 0) in[i] |= 0x00FFFFFFu;
      for (int level : {2, 5, 10, 31, 32})
        EXPECT_EQ(run(anaglyph_kernel, level, in), run(reference::anaglyph_kernel, level, in))
            << "white among noise, level " << level << " at " << w << "x" << h;
    }
  }
  // The grey plane the kernel leaves in the second spare frame, at each lane
  // width: rows shorter than one wide step, whole steps, and steps with a
  // tail (rows of 131 words start off the 64-byte lines that rows of 128 keep).
  for (int lanes : {16, 32, 64})
    for (auto [w, h] : {std::pair{33, 7}, {1, 1}, {64, 2}, {128, 3}, {131, 3}}) {
      SCOPED_TRACE(testing::Message() << lanes << "-byte lanes, " << w << "x" << h);
      cpu_limit_lanes(lanes);
      set_size(w, h);
      const auto in = picture_of(NOISE, w, h, uint32_t(w * 7 + h));
      for (int level : {10, 40}) {
        run(reference::anaglyph_kernel, level, in);
        const std::vector<uint32_t> want(slot_spare_frame2[1], slot_spare_frame2[1] + size_t(w) * h);
        run(anaglyph_kernel, level, in);
        EXPECT_EQ(std::vector<uint32_t>(slot_spare_frame2[1], slot_spare_frame2[1] + size_t(w) * h), want) << level;
      }
    }
  cpu_limit_lanes(0);
}

template <void (*F)(uint32_t*, uint8_t)>
void pixelate_call(uint32_t** f, uint8_t, int level) {
  F(*f, uint8_t(level));
}

// Checksums recorded from the earlier forms in the benchmark's settings, on
// its picture at 1920x1080.
TEST_F(PatternKernels, BenchmarkSettingsKeepTheirBytesAt1080p) {
  struct pinned {
    const char* name;
    kernel_fn run;
    int arg;
    uint64_t hash;
  };
  const pinned PINS[] = {
      {"anaglyph 10", anaglyph_kernel, 10, 0x1d98fff2ed2fc78cull},
      {"anaglyph 320", anaglyph_kernel, 320, 0x2131926f44ae108full},
      {"pixelate_interpol 10", pixelate_call<pixelate_interpol>, 10, 0x9ce2be3b3d017626ull},
      {"pixelate_interpol 1", pixelate_call<pixelate_interpol>, 1, 0xa86a00fdb8bfda40ull},
      {"pixelate_interpol 255", pixelate_call<pixelate_interpol>, 255, 0xccfa6fcd97b53a03ull},
  };
  set_size(1920, 1080);
  const auto in = benchmark_picture(1920, 1080, 1);
  // Every lane width the kernels have forms for, down to 16 bytes.
  for (int lanes : {16, 32, 64}) {
    cpu_limit_lanes(lanes);
    for (const auto& p : PINS) {
      const auto out = run(p.run, p.arg, in);
      const uint64_t h = bytes_hash(out.data(), out.size() * 4);
      if (getenv("VEXALINE_PRINT_GOLDEN")) printf("      {\"%s\", ..., 0x%016llxull},\n", p.name, (unsigned long long)h);
      EXPECT_EQ(h, p.hash) << p.name << " lanes capped at " << lanes;
    }
  }
  cpu_limit_lanes(0);
}

TEST_F(PatternKernels, PixelateInterpolMatchesThePlainForm) {
  const std::vector<int> levels = {0, 1, 5, 10, 20, 64, 65, 200, 255};
  auto sizes = SIZES;
  // Top blocks of odd sizes at every depth, a tall frame, and the standard sizes.
  // Deepest blocks with no quarters to visit, four or more to a row: 3 x 2
  // and 3 x 1.
  // Narrow blocks of 2 and 3 columns up to 256 pixels, the largest whose
  // means divide through a 32-bit inverse: 3 x 85, 2 x 127 and 2 x 128.
  for (auto wh : {std::pair{27, 95}, {61, 1003}, {640, 480}, {1922, 1081}, {48, 32}, {100, 36}, {24, 680}, {16, 1020},
                  {20, 1024}})
    sizes.push_back(wh);
  expect_same({"pixelate_interpol", pixelate_call<pixelate_interpol>, pixelate_call<reference::pixelate_interpol>, levels},
              sizes);
  // The deepest bands folded in 16-byte lanes too.
  cpu_limit_lanes(16);
  expect_same({"pixelate_interpol, 16-byte lanes", pixelate_call<pixelate_interpol>,
               pixelate_call<reference::pixelate_interpol>, levels},
              sizes);
  cpu_limit_lanes(0);
}

TEST_F(PatternKernels, PixelateInterpolTopBlocksFlattenSomeChannelsAndCutOthers) {
  // Channels told apart at the top blocks: some flattened there (a range
  // under the level), the rest cut and settled below, so the tree below a
  // top block serves only the channels it cuts.
  struct {
    const char* what;
    uint32_t even_bits, noisy_bits;  // channel bits that vary by 3 or by up to 255
  } const cases[] = {
      {"blue even, green and red noisy", 0x000003, 0xFFFF00},
      {"green even, blue and red noisy", 0x000300, 0xFF00FF},
      {"only red noisy", 0x000303, 0xFF0000},
      {"every channel even", 0x030303, 0},
      {"every channel noisy", 0, 0xFFFFFF},
  };
  for (auto [w, h] : {std::pair{48, 32}, {61, 27}, {12, 9}}) {
    set_size(w, h);
    for (const auto& c : cases) {
      std::mt19937 gen(uint32_t(w + h));
      std::vector<uint32_t> in(size_t(w) * (h + 1));
      for (auto& px : in) px = (0x80407010u + (gen() & c.even_bits)) ^ (gen() & c.noisy_bits);
      for (int level : {10, 254}) {
        const auto want = run(pixelate_call<reference::pixelate_interpol>, level, in);
        const auto got = run(pixelate_call<pixelate_interpol>, level, in);
        EXPECT_EQ(got, want) << c.what << " level " << level << " at " << w << "x" << h;
        expect_guards();
      }
    }
  }
}

TEST_F(PatternKernels, PixelateOneChannelBlockMatchesThePlainForm) {
  set_size(70, 41);
  for (int c = 0; c < 3; c++)
    for (auto [x, y, w, h, level] : {std::array{0, 0, 70, 41, 8}, {3, 5, 31, 17, 3}, {1, 1, 2, 9, 0}, {69, 40, 1, 1, 0},
                                     {5, 2, 0, 4, 0}, {10, 10, 13, 1, 1}, {2, 3, 40, 30, -1}, {0, 0, 64, 33, 300}}) {
      auto want = picture_of(SMOOTH, 70, 41, uint32_t(c + x)), got = want;
      reference::pixelate_block_channels(want.data() + y * 70 + x, w, h, level, 1u << c);
      pixelate_block(reinterpret_cast<uint8_t*>(got.data() + y * 70 + x) + c, w, h, level);
      EXPECT_EQ(got, want) << "channel " << c << " block " << x << "," << y << " " << w << "x" << h;
    }
}

// HISTO DIST's rows: the three lanes in one pass as three lane rotations do.
TEST_F(PatternKernels, RowsRotateChannelsMatchesLaneRotations) {
  for (auto [w, h] : {std::pair{1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 4}, {7, 3}, {64, 5}, {1005, 3}}) {
    set_size(w, h);
    std::mt19937 gen(uint32_t(w * 7 + h));
    std::vector<int32_t> shifts(size_t(h) * 3);
    const int32_t picks[] = {0, 1, 3, 4, w - 1, w, w + 1, -1, -w - 3, 2 * w + 1, 255, 1 << 30};
    for (int trial = 0; trial < 12; trial++) {
      for (auto& s : shifts) s = trial < 11 ? picks[(gen() + trial) % std::size(picks)] : int32_t(gen() % 512) - 256;
      const auto src = picture_of(NOISE, w, h, uint32_t(trial));
      auto want = picture_of(NOISE, w, h, 99), got = want;
      for (int c = 0; c < 3; c++)
        for (int y = 0; y < h; y++) {
          const size_t at = size_t(y) * w * 4 + size_t(c);
          row_rotate_copy(reinterpret_cast<const uint8_t*>(src.data()) + at, reinterpret_cast<uint8_t*>(want.data()) + at,
                          shifts[size_t(y) * 3 + size_t(c)]);
        }
      rows_rotate_channels(src.data(), got.data(), shifts.data());
      EXPECT_EQ(got, want) << w << "x" << h << " trial " << trial;
    }
  }
}

// MOSAIC 8/16's blends (arg: the type, 1, 2, 4 or 5).
void mosaic_fast(uint32_t** f, uint8_t slot, int type) {
  (type == 1 ? mosaic816_type1 : type == 2 ? mosaic816_type2 : type == 4 ? mosaic816_type4 : mosaic816_type5)(f, slot);
}
void mosaic_plain(uint32_t** f, uint8_t slot, int type) {
  if (type == 1 || type == 4)
    reference::mosaic_blend_blocks<false>(f, slot, type == 1 ? 8 : 16);
  else
    reference::mosaic_blend_blocks<true>(f, slot, type == 2 ? 8 : 16);
}

TEST_F(PatternKernels, MosaicBlendsMatchThePlainForm) {
  mosaic_weights_init();
  auto sizes = SIZES;
  for (auto wh : {std::pair{16, 16}, {31, 33}, {48, 17}, {640, 480}}) sizes.push_back(wh);
  for (int lanes : {16, 32, 64}) {
    SCOPED_TRACE(testing::Message() << lanes << "-byte lanes");
    cpu_limit_lanes(lanes);
    expect_same({"mosaic816", mosaic_fast, mosaic_plain, {1, 2, 4, 5}}, sizes);
  }
  cpu_limit_lanes(0);
}

}  // namespace
