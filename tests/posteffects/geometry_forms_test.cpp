// The fast forms of the geometric kernels against their earlier forms: the
// same bytes at odd sizes, tiny frames, tall and wide frames and the bounds
// of their arguments, on a gradient with noise, on noise and on flat frames;
// and checksums of their output at 1920x1080 in the settings the frame
// share benchmark times.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/cpu_ident.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/reference_geometry.h"

namespace {

enum content { GRADIENT, NOISE, WHITE, BLACK };

std::vector<uint32_t> content_frame(content c, int w, int h) {
  if (c == GRADIENT) return benchmark_picture(w, h);
  std::vector<uint32_t> f(size_t(w) * h, c == WHITE ? 0xFFFFFFFFu : 0xFF000000u);
  if (c == NOISE) {
    std::mt19937 gen(uint32_t(w * 7919 + h));
    for (auto& p : f) p = gen();
  }
  return f;
}

using kernel = std::function<void(uint32_t** frame, uint8_t slot)>;

class GeometryForms : public KernelTest {
 protected:
  void TearDown() override {
    cpu_limit_lanes(0);
    KernelTest::TearDown();
  }

  // The lane widths this machine has (16, 32, 64 bytes), each set as the
  // cap in turn for `body`.
  template <typename Body>
  void each_lane_width(Body body) {
    cpu_limit_lanes(0);
    const int widest = cpu_lane_bytes();
    for (int lanes : {16, 32, 64}) {
      if (lanes > widest) continue;
      cpu_limit_lanes(lanes);
      body(lanes);
    }
    cpu_limit_lanes(0);
  }

  // Runs a kernel on slot 1 over `in` (the spare holding a fixed fill) and
  // returns the W x H words it leaves as the frame.
  std::vector<uint32_t> run(const kernel& k, const std::vector<uint32_t>& in) {
    const int w = frame_width, h = frame_height;
    if (!frame_ || frame_->width != w || frame_->height != h) {
      frame_ = &make_frame();
      spare_frame_ = &make_frame();
    }
    std::copy(in.begin(), in.end(), frame_->words.begin());
    spare_frame_->fill(0x11223344u);
    slot_spare_frame[1] = spare_frame_->data();
    uint32_t* f = frame_->data();
    k(&f, 1);
    std::vector<uint32_t> out(f, f + size_t(w) * h);
    slot_spare_frame[1] = spare_[1]->data();
    return out;
  }

  // The new and the earlier form on the same input; the first differing
  // pixel when they differ.
  void expect_same(const std::string& what, const kernel& now, const kernel& old, const std::vector<uint32_t>& in) {
    const auto a = run(now, in), b = run(old, in);
    for (size_t i = 0; i < a.size(); i++) {
      if (a[i] != b[i]) {
        ADD_FAILURE() << what << " at " << frame_width << "x" << frame_height << ": pixel (" << i % size_t(frame_width)
                      << ", " << i / size_t(frame_width) << ") is " << std::hex << a[i] << ", was " << b[i];
        return;
      }
    }
  }

  guarded_frame* frame_ = nullptr;
  guarded_frame* spare_frame_ = nullptr;
};

struct size_case {
  int w, h;
};
// Tiny frames, single rows and columns, odd widths (lane tails), frames lower
// than the largest lift, and a standard size.
const size_case SIZES[] = {{1, 1}, {2, 1}, {1, 2}, {3, 2}, {5, 300}, {17, 9}, {333, 257}, {131, 61}};
const content CONTENTS[] = {GRADIENT, NOISE, WHITE, BLACK};

using v3d_fn = void (*)(uint32_t**, uint8_t, uint8_t);
struct v3d_pair {
  const char* name;
  v3d_fn now, old;
};
const v3d_pair VERTICAL3D[] = {
    {"line_luma", vertical3d_mode0, reference_geometry::vertical3d_mode0},
    {"line_rgb", vertical3d_mode1, reference_geometry::vertical3d_mode1},
    {"alfa_luma", vertical3d_mode4, reference_geometry::vertical3d_mode4},
};

TEST_F(GeometryForms, Vertical3dKeepsItsBytesAtEverySizeAndLift) {
  for (const auto& s : SIZES) {
    set_size(s.w, s.h);
    frame_ = nullptr;
    for (content c : CONTENTS) {
      const auto in = content_frame(c, s.w, s.h);
      each_lane_width([&](int lanes) {
        for (const auto& m : VERTICAL3D)
          for (int amount : {1, 2, 10, 31, 32, 33, 40, 126, 127, 128, 200, 255})
            expect_same(std::string(m.name) + " " + std::to_string(amount) + " content " + std::to_string(c) + " lanes " +
                            std::to_string(lanes),
                        [&](uint32_t** f, uint8_t slot) { m.now(f, slot, uint8_t(amount)); },
                        [&](uint32_t** f, uint8_t slot) { m.old(f, slot, uint8_t(amount)); }, in);
      });
    }
  }
}

// Fading lines over bands of bright and dark rows of random heights: long
// bright lines copy over the blends of the dark rows above and below them,
// short ones blend over long ones, and a column may switch at any row.
TEST_F(GeometryForms, Vertical3dFadingLinesOverBrightAndDarkBands) {
  std::mt19937 gen(4711);
  for (const auto& s : {size_case{1, 2}, size_case{2, 1}, size_case{7, 5}, size_case{33, 17}, size_case{67, 400}}) {
    set_size(s.w, s.h);
    frame_ = nullptr;
    for (int kind = 0; kind < 3; kind++) {
      // 0: whole rows in bands; 1: bands per column; 2: every pixel bright or dark at random.
      std::vector<uint32_t> in(size_t(s.w) * s.h);
      std::vector<int> left(size_t(s.w), 0);
      std::vector<uint32_t> base(size_t(s.w), 0);
      for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) {
          const size_t c = kind == 0 ? 0 : size_t(x);
          if (kind == 2 || left[c]-- <= 0) {
            left[c] = int(gen() % 40);
            base[c] = gen() % 2 ? 0xC0C0C0u : 0x303030u;
          }
          in[size_t(y) * s.w + x] = 0xFF000000u | (base[c] + (gen() & 0x3F3F3Fu));
        }
      each_lane_width([&](int lanes) {
        for (int amount : {1, 10, 64, 127, 128, 200, 255})
          expect_same("alfa_luma " + std::to_string(amount) + " bands " + std::to_string(kind) + " lanes " +
                          std::to_string(lanes),
                      [&](uint32_t** f, uint8_t slot) { vertical3d_mode4(f, slot, uint8_t(amount)); },
                      [&](uint32_t** f, uint8_t slot) { reference_geometry::vertical3d_mode4(f, slot, uint8_t(amount)); },
                      in);
      });
    }
  }
}

// The target frame at every word offset within a cache line, at widths whose
// rows all start at the same offset (a first narrower band then puts the
// others on whole lines, which are written straight out) and one whose rows
// do not: the same bytes, and no word before or after the frame touched.
TEST_F(GeometryForms, Vertical3dFadingLinesAtEveryTargetAlignment) {
  constexpr uint32_t GUARD = 0x5A5A5A5Au;
  for (const auto& s : {size_case{16, 9}, size_case{48, 37}, size_case{80, 70}, size_case{57, 20}, size_case{1920, 12}}) {
    set_size(s.w, s.h);
    frame_ = nullptr;
    const size_t words = size_t(s.w) * size_t(s.h);
    std::vector<uint32_t> block(words + size_t(s.w) + 96);
    uint32_t* const base = reinterpret_cast<uint32_t*>((reinterpret_cast<uintptr_t>(block.data()) + 63) & ~uintptr_t(63));
    for (content c : {GRADIENT, NOISE}) {
      const auto in = content_frame(c, s.w, s.h);
      each_lane_width([&](int lanes) {
        for (int amount : {10, 127, 255})
          for (int offset = 0; offset < 16; offset++) {
            std::fill(block.begin(), block.end(), GUARD);
            uint32_t* const target = base + offset;
            const std::string what = "alfa_luma " + std::to_string(amount) + " content " + std::to_string(c) + " lanes " +
                                     std::to_string(lanes) + " offset " + std::to_string(offset);
            expect_same(
                what,
                [&](uint32_t** f, uint8_t slot) {
                  slot_spare_frame[slot] = target;
                  vertical3d_mode4(f, slot, uint8_t(amount));
                },
                [&](uint32_t** f, uint8_t slot) { reference_geometry::vertical3d_mode4(f, slot, uint8_t(amount)); }, in);
            const size_t first = size_t(target - block.data()), end = first + words;
            for (size_t i = 0; i < block.size(); i++)
              if ((i < first || i >= end) && block[i] != GUARD) {
                ADD_FAILURE() << what << " at " << s.w << "x" << s.h << ": word " << int64_t(i) - int64_t(first)
                              << " outside the frame was written";
                break;
              }
          }
      });
    }
  }
}

// A colour table of a pack's own (its weight rows are not the computed
// ones): the fading lines read the table's bytes.
TEST_F(GeometryForms, Vertical3dFadingLinesReadAPacksOwnTable) {
  for (int i = 0; i < 128 * 256; i++) coltab_rows_[size_t(i)] = uint8_t((coltab_rows_[size_t(i)] * 3 + 1) / 4 + (i & 3));
  coltab_mirror_rows(coltab_rows_.data());
  ASSERT_FALSE(coltab_weights_computed());
  for (const auto& s : {size_case{3, 2}, size_case{67, 45}}) {
    set_size(s.w, s.h);
    frame_ = nullptr;
    for (int amount : {1, 90, 255})
      expect_same("alfa_luma " + std::to_string(amount),
                  [&](uint32_t** f, uint8_t slot) { vertical3d_mode4(f, slot, uint8_t(amount)); },
                  [&](uint32_t** f, uint8_t slot) { reference_geometry::vertical3d_mode4(f, slot, uint8_t(amount)); },
                  content_frame(GRADIENT, s.w, s.h));
  }
}

// TILE: bands narrower and wider than half the frame (the side bands meet
// or overlap), bands of one pixel and wider than the frame, and lane tails.
TEST_F(GeometryForms, TileKeepsItsBytesAtEverySizeAndBand) {
  for (const auto& s : SIZES) {
    set_size(s.w, s.h);
    frame_ = nullptr;
    for (content c : {GRADIENT, NOISE, WHITE})
      for (int size : {1, 2, 3, 4, 5, 7, 8, 9, 40, 128, 255, 1000})
        expect_same("tile " + std::to_string(size) + " content " + std::to_string(c),
                    [&](uint32_t** f, uint8_t) { tile_kernel(*f, size); },
                    [&](uint32_t** f, uint8_t) { reference_geometry::tile_kernel(*f, size); }, content_frame(c, s.w, s.h));
  }
}

// 3D SPHERE: tables made for each size (tiny frames, odd and wide ones),
// light and dark, every relief from the least to the most.
TEST_F(GeometryForms, SphereKeepsItsBytesAtEverySizeAndRelief) {
  for (const auto& s : SIZES) {
    set_size(s.w, s.h);
    frame_ = nullptr;
    pfx_kernel_buffers_free();
    pfx_kernel_buffers_init();
    for (content c : CONTENTS)
      for (int type : {0, 1})
        for (int size : {1, 2, 10, 128, 254, 255})
          expect_same("sphere " + std::to_string(size) + " type " + std::to_string(type) + " content " + std::to_string(c),
                      [&](uint32_t** f, uint8_t slot) { sphere3d_kernel(f, slot, uint8_t(size), uint8_t(type)); },
                      [&](uint32_t** f, uint8_t slot) {
                        reference_geometry::sphere3d_kernel(f, slot, uint8_t(size), uint8_t(type));
                      },
                      content_frame(c, s.w, s.h));
    if (s.w * s.h > 100) {
      // The relief moves pixels: the comparison is not between two no-ops.
      const auto in = content_frame(GRADIENT, s.w, s.h);
      EXPECT_NE(run([](uint32_t** f, uint8_t slot) { sphere3d_kernel(f, slot, 200, 0); }, in), in);
    }
  }
  pfx_kernel_buffers_free();
}

// PIXEL SORT against a comparison sort of each row: words as signed 32-bit
// values (the fourth byte shared by all, varying, or mixed with the sign).
TEST_F(GeometryForms, PixelSortOrdersEveryRowAsAComparisonSortDoes) {
  for (const auto& s : {size_case{1, 1}, size_case{2, 1}, size_case{3, 2}, size_case{17, 9}, size_case{1920, 3}}) {
    set_size(s.w, s.h);
    for (content c : CONTENTS)
      for (uint32_t alpha_mix : {0u, 0x80000000u, 0xFF000000u})
        for (int type : {0, 1}) {
          auto in = content_frame(c, s.w, s.h);
          for (size_t i = 0; i < in.size(); i++) in[i] ^= (i % 3 == 1) ? alpha_mix : 0;
          auto want = in;
          for (int y = 0; y < s.h; y++) {
            auto* row = reinterpret_cast<int32_t*>(want.data()) + size_t(y) * s.w;
            if (type == 0) std::sort(row, row + s.w);
            else std::sort(row, row + s.w, std::greater<int32_t>());
          }
          EXPECT_EQ(run([&](uint32_t** f, uint8_t) { pfx_pixel_sort_rows(*f, type); }, in), want)
              << "type " << type << " content " << c << " at " << s.w << "x" << s.h;
        }
  }
}

struct pinned {
  const char* name;
  kernel run;
  uint64_t hash;  // of the output at 1920x1080 on the gradient
};

// Checksums recorded from the earlier forms in the benchmark's settings.
TEST_F(GeometryForms, BenchmarkSettingsKeepTheirBytesAt1080p) {
  const pinned PINS[] = {
      {"vertical3d 255 alfa_luma", [](uint32_t** f, uint8_t s) { vertical3d_mode4(f, s, 255); }, 0x5487bcf1f627b8deull},
      {"pixel_sort rgb_asc", [](uint32_t** f, uint8_t) { pfx_pixel_sort_rows(*f, 0); }, 0x00ac657a4f903b5cull},
      {"pixel_sort rgb_dsc", [](uint32_t** f, uint8_t) { pfx_pixel_sort_rows(*f, 1); }, 0x0e42be5f45aace80ull},
      {"vertical3d 10 line_luma", [](uint32_t** f, uint8_t s) { vertical3d_mode0(f, s, 10); }, 0xac01a304f9187d2eull},
      {"vertical3d 255 line_rgb", [](uint32_t** f, uint8_t s) { vertical3d_mode1(f, s, 255); }, 0xdcdbb0f36529d05dull},
      {"vertical3d 64 line_rgb", [](uint32_t** f, uint8_t s) { vertical3d_mode1(f, s, 64); }, 0x37797dda1f982c3eull},
      {"vertical3d 10 alfa_luma", [](uint32_t** f, uint8_t s) { vertical3d_mode4(f, s, 10); }, 0x15ff9106cfc1eedfull},
      {"vertical3d 64 alfa_luma", [](uint32_t** f, uint8_t s) { vertical3d_mode4(f, s, 64); }, 0xa435971fefb5dc80ull},
      {"vertical3d 127 alfa_luma", [](uint32_t** f, uint8_t s) { vertical3d_mode4(f, s, 127); }, 0xf362f992e7f2accbull},
      {"vertical3d 128 alfa_luma", [](uint32_t** f, uint8_t s) { vertical3d_mode4(f, s, 128); }, 0x3a71fac2417165b4ull},
      {"vertical3d 200 alfa_luma", [](uint32_t** f, uint8_t s) { vertical3d_mode4(f, s, 200); }, 0xaf8bb6b606ad1449ull},
  };
  set_size(1920, 1080);
  const auto in = benchmark_picture(1920, 1080);
  each_lane_width([&](int lanes) {
    for (const auto& p : PINS) {
      const auto out = run(p.run, in);
      const uint64_t h = bytes_hash(out.data(), out.size() * 4);
      if (getenv("VEXALINE_PRINT_GOLDEN")) printf("      {\"%s\", ..., 0x%016llxull},\n", p.name, (unsigned long long)h);
      EXPECT_EQ(h, p.hash) << p.name << " in " << lanes << "-byte lanes";
    }
  });
}

}  // namespace
