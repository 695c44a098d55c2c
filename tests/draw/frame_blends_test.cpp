/*
 * Runs packed 32-bit pixel blends and compares the resulting bytes with plain integer models, with
 * another form of the same blend, or with worked constants. The blends take no dimensions, so
 * set_size has to run before them; where a call takes a count, -1 means the whole current frame.
 * Input comes from seeded random pixels or hand-built patterns, and many buffers extend past the
 * frame or count so that stray writes show up in the comparison. Several blends work on two pixels
 * at once, which is why odd sizes and counts recur with their own expected coverage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "draw/frame_blends.h"
#include "draw_fixture.h"

namespace {

// Moves a towards b by w/256, rounding down even when b is below a; integer division would round
// towards zero instead. With a 10, b 0 and w 1, -10/256 floors to -1 and the result is 9, not 10.
// A w of 256 lands exactly on b, while 255 falls short: from 0 towards 255 it gives 254.
int step(int a, int b, int w) { return a + int(std::floor((b - a) * w / 256.0)); }

// Reflects a sum above 255 back down instead of clamping it: 256 gives 255, 300 gives 211 and 510
// gives 1. Sums up to 511 stay within a byte.
int fold(int v) { return v <= 255 ? v : 511 - v; }

// Holds no state of its own; check lets a test describe a blend as a function of two input bytes
// and the byte's position, with 0 the lowest byte of the pixel.
class Blends : public DrawTest {
 protected:
  // Checks op against a per-byte rule over a whole frame of w x h pixels.
  void check(const std::string& name, int32_t w, int32_t h, const std::function<void(uint32_t*, const uint32_t*)>& op,
             const std::function<int(int d, int s, int lane)>& rule, int64_t covered) {
    set_size(w, h);
    size_t n = size_t(w) * h;
    // Four spare pixels follow the frame, so a write just past its end lands in memory that the
    // loop below compares.
    auto dst = random_pixels(1, n + 4), src = random_pixels(2, n + 4);
    // Random data may miss the extremes, so the source starts with one pixel of all 255 and one of
    // all 0.
    src[1] = 0, src[0] = 0xFFFFFFFFu;
    // The blend overwrites its destination, so the old bytes must be saved first for the rule to
    // use as d.
    auto before = dst;
    op(dst.data(), src.data());
    for (size_t i = 0; i < n + 4; i++) {
      for (int k = 0; k < 4; k++) {
        int d = (before[i] >> (8 * k)) & 255, s = (src[i] >> (8 * k)) & 255;
        // covered is in pixels, not bytes. From that pixel on, spare ones included, the old byte
        // must survive.
        int want = int64_t(i) < covered ? rule(d, s, k) : d;
        // A failed ASSERT leaves only this function, so the calling test still goes on to its next
        // check.
        ASSERT_EQ(int((dst[i] >> (8 * k)) & 255), want) << name << " pixel " << i << " byte " << k << " d " << d
                                                          << " s " << s;
      }
    }
  }
};

TEST_F(Blends, EveryWholeFrameBlendFollowsItsByteRule) {
  // 126, 127 and 128 straddle the points where the formulas change: crossfade and crossfade_dif
  // switch at 127, crossfade_add and multiply_blend at 128.
  for (int level : {0, 1, 100, 126, 127, 128, 200, 255}) {
    std::string tag = " level " + std::to_string(level);
    int64_t all = 6 * 3;
    check("lerp" + tag, 6, 3, [&](uint32_t* d, const uint32_t* s) { mmx_lerp(d, s, level, -1); },
          [&](int d, int s, int) { return step(d, s, level); }, all);
    // Below 127 the destination stays whole and a share of the source is added; from 127 on the
    // source is whole and the destination fades. Both can be near full in the middle, so the sum
    // can pass 255 and is folded.
    check("crossfade" + tag, 6, 3, [&](uint32_t* d, const uint32_t* s) { mmx_crossfade(d, s, level, -1); },
          [&](int d, int s, int) { return fold(level < 127 ? d + (s * level >> 7) : s + (d * (255 - level) >> 7)); },
          all);
    check("crossfade_dif" + tag, 6, 3, [&](uint32_t* d, const uint32_t* s) { mmx_crossfade_dif(d, s, level); },
          [&](int d, int s, int) {
            int t = level < 127 ? d - (s * level >> 7) : (d * (255 - level) >> 7) - s;
            // A negative difference becomes -t - 1, the bitwise complement of t, not its absolute
            // value: -10 gives 9 and -1 gives 0.
            return t >= 0 ? t : -t - 1;
          },
          all);
    check("crossfade_add" + tag, 6, 3, [&](uint32_t* d, const uint32_t* s) { mmx_crossfade_add(d, s, level, -1); },
          [&](int d, int s, int) {
            return std::min(255, level < 128 ? d + (s * level >> 7) : s + (d * (255 - level) >> 7));
          },
          all);
    check("multiply_blend" + tag, 6, 3, [&](uint32_t* d, const uint32_t* s) { mmx_multiply_blend(d, s, level); },
          [&](int d, int s, int) {
            // The level runs in two halves through the product m: first from d to m, then from m
            // to s. At 127 the weight towards m is 254, and at 128 the second half starts with
            // weight 0, which is m itself.
            int m = d * s / 256;
            return level < 128 ? step(d, m, 2 * level) : step(m, s, 2 * level - 256);
          },
          all);
  }
  // 256 is the weight at which lerp returns the source exactly, which 255 cannot do.
  check("lerp 256", 6, 3, [](uint32_t* d, const uint32_t* s) { mmx_lerp(d, s, 256, -1); },
        [](int, int s, int) { return s; }, 18);
  check("add_sat", 6, 3, [](uint32_t* d, const uint32_t* s) { mmx_add_sat(d, s); },
        [](int d, int s, int) { return std::min(255, d + s); }, 18);
  check("sub_sat", 6, 3, [](uint32_t* d, const uint32_t* s) { mmx_sub_sat(d, s); },
        [](int d, int s, int) { return std::max(0, d - s); }, 18);
  check("modulate", 6, 3, [](uint32_t* d, const uint32_t* s) { mmx_modulate(d, s); },
        [](int d, int s, int) { return d * s / 256; }, 18);
}

TEST_F(Blends, CountsStopAtTheirLastWholePair) {
  // Two-pixel operations leave the last pixel of an odd count; one-pixel ones do not.
  check("lerp 5", 6, 3, [](uint32_t* d, const uint32_t* s) { mmx_lerp(d, s, 256, 5); },
        [](int, int s, int) { return s; }, 4);
  // At level 255 the destination's share is 255 - 255 = 0, so the covered pixels become the
  // source. The count of 7 holds three whole pairs, hence 6.
  check("crossfade_add 7", 6, 3, [](uint32_t* d, const uint32_t* s) { mmx_crossfade_add(d, s, 255, 7); },
        [](int d, int s, int) { return std::min(255, s + (d * 0 >> 7)); }, 6);
  check("crossfade 5", 6, 3, [](uint32_t* d, const uint32_t* s) { mmx_crossfade(d, s, 255, 5); },
        [](int, int s, int) { return s; }, 5);
  // A count of 0 must touch nothing; it is not a second way of asking for the whole frame.
  check("lerp 0 count", 6, 3, [](uint32_t* d, const uint32_t* s) { mmx_lerp(d, s, 256, 0); },
        [](int d, int, int) { return d; }, 0);
}

// The multiply and difference blends a band of rows at a time give the
// whole-frame bytes; the multiply's whole-frame form covers (width / 2) x
// height pairs from the start, so on odd widths the bands stop there too.
TEST_F(Blends, CountFormsInBandsGiveTheWholeFrameBytes) {
  // The sizes include odd widths, odd heights and a width of 1, where width / 2 leaves the
  // multiply with no pairs at all.
  for (auto [w, h] : {std::pair{6, 5}, std::pair{5, 3}, std::pair{7, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
    set_size(w, h);
    const int64_t n = int64_t(w) * h;
    const auto src = random_pixels(2, size_t(n) + 2), start = random_pixels(1, size_t(n) + 2);
    for (int level : {1, 100, 127, 200, 254}) {
      auto whole = start, banded = start;
      mmx_crossfade_dif(whole.data(), src.data(), level);
      for (int64_t y = 0; y < h; y += 2) {
        // Two rows always hold an even number of pixels, so only the last band can end in a single
        // one. For 5x3 the bands are 10 and then 5 pixels.
        const int64_t first = y * w, count = std::min<int64_t>(2 * w, n - first);
        mmx_crossfade_dif_count(banded.data() + first, src.data() + first, level, int32_t(count));
      }
      ASSERT_EQ(banded, whole) << "crossfade_dif " << w << "x" << h << " level " << level;
      whole = start, banded = start;
      mmx_multiply_blend(whole.data(), src.data(), level);
      // For 5x3 this is 2 * 3 * 2 = 12 of the 15 pixels, giving bands of 10 and 2. The pairs run
      // on across row ends, so the pixels left out are the last three of the frame, not one per
      // row.
      const int64_t end = int64_t(w / 2) * h * 2;
      for (int64_t y = 0; y < h; y += 2) {
        const int64_t first = y * w, count = std::min<int64_t>(2 * w, end - first);
        // A frame one pixel wide has an end of 0, so its band has nothing to blend and the call is
        // skipped.
        if (count > 0) mmx_multiply_blend_count(banded.data() + first, src.data() + first, level, int32_t(count));
      }
      ASSERT_EQ(banded, whole) << "multiply " << w << "x" << h << " level " << level;
    }
  }
}

TEST_F(Blends, SaturatingAddAndSubtractCoverOddFramesToTheLastPixel) {
  // 5x3 and 7x1 are odd runs: the pixel after the last whole pair is theirs too.
  for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 1}, std::pair{1, 1}, std::pair{6, 3}}) {
    const std::string size = " " + std::to_string(w) + "x" + std::to_string(h);
    check("add_sat" + size, w, h, [](uint32_t* d, const uint32_t* s) { mmx_add_sat(d, s); },
          [](int d, int s, int) { return std::min(255, d + s); }, int64_t(w) * h);
    check("sub_sat" + size, w, h, [](uint32_t* d, const uint32_t* s) { mmx_sub_sat(d, s); },
          [](int d, int s, int) { return std::max(0, d - s); }, int64_t(w) * h);
  }
}

TEST_F(Blends, SubtractIntoWritesAThirdFrame) {
  set_size(6, 2);
  std::vector<uint32_t> a(12, 0x10203040u), b(12, 0x30201008u), out(12, 0xDEADBEEFu);
  mmx_sub_sat_into(out.data(), a.data(), b.data());
  // The expected word is b minus a in each byte, held at 0: the top byte is 0x30 - 0x10 = 0x20,
  // and the lower three would be zero or negative.
  EXPECT_EQ(out[11], 0x20000000u);
  EXPECT_EQ(a[0], 0x10203040u);
}

// The one-pass forms give what a copy of a followed by the in-place blend
// gives, on odd sizes and counts too, and leave a and b as they were.
TEST_F(Blends, OnePassFormsMatchCopyThenBlend) {
  std::vector<uint32_t> set(2304);
  // Each entry packs two 16-bit weights. The high one rises three times as fast and needs its
  // clamp, since 2303 / 3 is 767; the low one ends at 255.
  for (int i = 0; i < 2304; i++) set[i] = uint32_t(std::min(255, i / 9)) | uint32_t(std::min(255, i / 3)) << 16;
  struct form {
    const char* name;
    std::function<void(uint32_t*, const uint32_t*, int32_t)> in_place;
    std::function<void(uint32_t*, const uint32_t*, const uint32_t*, int32_t)> into;
  };
  // Serves as the weight for lerp and as the key for blend_lut; crossfade_add uses 200 to take its
  // upper branch.
  const int32_t level = 77;
  const form forms[] = {
      {"lerp", [&](uint32_t* d, const uint32_t* s, int32_t n) { mmx_lerp(d, s, level, n); },
       [&](uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n) { mmx_lerp_into(d, a, b, level, n); }},
      {"crossfade_add", [&](uint32_t* d, const uint32_t* s, int32_t n) { mmx_crossfade_add(d, s, 200, n); },
       [&](uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n) { mmx_crossfade_add_into(d, a, b, 200, n); }},
      {"blend_lut", [&](uint32_t* d, const uint32_t* s, int32_t n) { mmx_blend_lut(set.data(), d, s, level, n); },
       [&](uint32_t* d, const uint32_t* a, const uint32_t* b, int32_t n) {
         mmx_blend_lut_into(set.data(), d, a, b, level, n);
       }},
  };
  for (auto [w, h, count] : {std::tuple{6, 3, -1}, std::tuple{5, 3, -1}, std::tuple{6, 3, 7}, std::tuple{7, 1, -1}}) {
    set_size(w, h);
    const size_t n = size_t(w) * h + 4;
    const auto a = random_pixels(3, n), b = random_pixels(4, n);
    for (const form& f : forms) {
      const std::string tag = std::string(f.name) + " " + std::to_string(w) + "x" + std::to_string(h) + " count " +
                              std::to_string(count);
      // Both start from the same random pixels, so anything outside the covered range must match
      // without being written.
      auto want = random_pixels(5, n), got = want;
      const size_t covered = count == -1 ? size_t(w) * h : size_t(count);
      // The copy covers the full count even where the blend stops a pixel short. With lerp and a
      // count of 7, the seventh pixel is therefore expected to hold a's value rather than the old
      // destination's.
      std::copy_n(a.begin(), covered, want.begin());
      f.in_place(want.data(), b.data(), count);
      auto a_copy = a;
      f.into(got.data(), a_copy.data(), b.data(), count);
      EXPECT_EQ(got, want) << tag;
      EXPECT_EQ(a_copy, a) << tag;
      // dst may be a itself.
      f.into(a_copy.data(), a_copy.data(), b.data(), count);
      // When the destination is a itself, pixels past the count hold a's values, so the expected
      // tail has to be replaced before comparing.
      std::copy(a.begin() + covered, a.end(), want.begin() + covered);
      EXPECT_EQ(a_copy, want) << tag;
    }
  }
}

TEST_F(Blends, EdgeValuesOfTheFades) {
  set_size(2, 1);
  // Blends two identical pixels, because the pair-wise operations would leave a single one
  // untouched, and returns the first.
  auto one = [](auto op, uint32_t d, uint32_t s) {
    uint32_t dst[2] = {d, d}, src[2] = {s, s};
    op(dst, src);
    return dst[0];
  };
  EXPECT_EQ(one([](uint32_t* d, const uint32_t* s) { mmx_lerp(d, s, 255, -1); }, 0, 0xFFFFFFFFu), 0xFEFEFEFEu);
  EXPECT_EQ(one([](uint32_t* d, const uint32_t* s) { mmx_crossfade(d, s, 127, -1); }, 0xFFFFFFFFu, 0xFFFFFFFFu),
            0x01010101u);
  // 100 + (200 * 128 >> 7) is 300, which folds to 211, or 0xD3.
  EXPECT_EQ(one([](uint32_t* d, const uint32_t* s) { mmx_crossfade(d, s, 127, -1); }, 0xC8C8C8C8u, 0x64646464u),
            0xD3D3D3D3u);
  // The level gives the destination full weight, so 10 - 20 = -10 becomes 9, 20 - 10 stays 10 and
  // equal bytes give 0.
  EXPECT_EQ(one([](uint32_t* d, const uint32_t* s) { mmx_crossfade_dif(d, s, 127); }, 0x0A0A140Au, 0x140A0A14u),
            0x09000A09u);
  EXPECT_EQ(one([](uint32_t* d, const uint32_t* s) { mmx_crossfade_add(d, s, 127, -1); }, 0, 0xFFFFFFFFu),
            0xFDFDFDFDu);
  EXPECT_EQ(one([](uint32_t* d, const uint32_t* s) { mmx_multiply_blend(d, s, 128); }, 0xFFFFFFFFu, 0xFFFFFFFFu),
            0xFEFEFEFEu);
  EXPECT_EQ(one([](uint32_t* d, const uint32_t* s) { mmx_multiply_blend(d, s, 255); }, 0, 0xFFFFFFFFu), 0xFDFDFDFDu);
  EXPECT_EQ(one([](uint32_t* d, const uint32_t* s) { mmx_modulate(d, s); }, 0xFFFFFFFFu, 0xFFFFFFFFu), 0xFEFEFEFEu);
}

TEST_F(Blends, MapAndLumaKeyedWeightsPerPixel) {
  set_size(6, 3);  // 18 pixels: four groups of four and one last pair
  std::vector<uint32_t> dst(18, 0x00000000u), src(18, 0xFFFFFFFFu);
  std::vector<uint8_t> map(18), weights(256);
  for (int i = 0; i < 18; i++) map[i] = uint8_t(i);
  // The weights wrap at 256: entry 13 is 260 and is stored as 4, so pixel 13 is expected to be 3,
  // while pixel 1 with weight 20 gives 19.
  for (int i = 0; i < 256; i++) weights[i] = uint8_t(i * 20);
  mmx_blend_map_lut(dst.data(), src.data(), map.data(), weights.data());
  for (int i = 0; i < 18; i++) EXPECT_EQ(dst[i], uint32_t(step(0, 255, i * 20 & 255)) * 0x01010101u) << i;

  // A ramp whose low half (B, R) and high half (G, A) differ shows which
  // bytes take which weight; the index is 6 * key + B + G + R of the source.
  std::vector<uint32_t> set(2304);
  for (int i = 0; i < 2304; i++) set[i] = uint32_t(std::min(255, i / 9)) | uint32_t(std::min(255, i / 3)) << 16;
  std::vector<uint32_t> d2(5, 0), s2 = {0x00000000u, 0xFF102030u, 0xFFFFFFFFu, 0x00010101u, 0x80808080u};
  mmx_blend_lut(set.data(), d2.data(), s2.data(), 100, 5);
  for (int i = 0; i < 5; i++) {
    uint32_t px = s2[i];
    // 600 is 6 times the key of 100, and alpha takes no part in the sum. For 0xFF102030 the index
    // is 600 + 48 + 32 + 16 = 696, so the weights are 77 and 232 and the blue byte becomes 14.
    int index = 600 + int((px & 255) + (px >> 8 & 255) + (px >> 16 & 255));
    int lo = std::min(255, index / 9), hi = std::min(255, index / 3);
    uint32_t want = uint32_t(step(0, px & 255, lo)) | uint32_t(step(0, px >> 8 & 255, hi)) << 8 |
                    uint32_t(step(0, px >> 16 & 255, lo)) << 16 | uint32_t(step(0, px >> 24, hi)) << 24;
    EXPECT_EQ(d2[i], want) << i;
  }
}

// Every lane width gives the per-pixel bytes over whole frames and counts
// of every remainder, in place and into a third frame, for ramps of weights
// up to 255 and of any 16-bit halves (whose products wrap).
TEST_F(Blends, KeyedBlendGivesTheSameBytesOnEveryLaneWidth) {
  std::mt19937 rng(7);
  std::vector<uint32_t> weights(2304), wild(2304);
  for (int i = 0; i < 2304; i++) weights[i] = uint32_t(rng() % 256) | uint32_t(rng() % 256) << 16;
  // These entries fill all 32 bits, so their halves go far beyond 255 and the wide paths must wrap
  // in the same way as keyed_pixel.
  for (auto& e : wild) e = rng();
  struct size_case {
    int32_t w, h, count;
  };
  const size_case sizes[] = {{1, 1, -1}, {2, 1, -1}, {3, 1, -1}, {7, 3, -1}, {33, 5, -1}, {16, 2, -1},
                             {64, 3, 17}, {64, 3, 31}, {64, 3, 47}, {64, 3, 9},  {64, 3, 0}};
  for (const auto& ramp_set : {weights, wild}) {
    for (const size_case& c : sizes) {
      set_size(c.w, c.h);
      const size_t n = size_t(c.w) * c.h + 20;
      const auto src = random_pixels(11, n), start = random_pixels(12, n);
      const size_t covered = c.count == -1 ? size_t(c.w) * c.h : size_t(c.count);
      for (int32_t key : {0, 1, 128, 256}) {
        // Advancing by six entries per key leaves only the colour sum to add. Key 256 starts at
        // 1536, and the largest sum, 765, reaches 2301, still inside the 2304 entries.
        const uint32_t* ramp = ramp_set.data() + 6 * key;
        auto want = start;
        // The expected pixels do not depend on the lane limit, so one scalar result serves all
        // three widths.
        for (size_t i = 0; i < covered; i++) want[i] = keyed_pixel(ramp, start[i], src[i]);
        for (int lanes : {16, 32, 64}) {
          const std::string tag = std::to_string(c.w) + "x" + std::to_string(c.h) + " count " +
                                  std::to_string(c.count) + " key " + std::to_string(key) + " lanes " +
                                  std::to_string(lanes) + (ramp_set == wild ? " wild" : "");
          cpu_limit_lanes(lanes);
          auto in_place = start;
          mmx_blend_lut(ramp_set.data(), in_place.data(), src.data(), key, c.count);
          auto into = random_pixels(13, n);
          auto expected_into = into;
          std::copy_n(want.begin(), covered, expected_into.begin());
          mmx_blend_lut_into(ramp_set.data(), into.data(), start.data(), src.data(), key, c.count);
          // This must come before the asserts: a failing ASSERT returns from the test at once and
          // would skip it, leaving the lane limit set.
          cpu_limit_lanes(0);
          ASSERT_EQ(in_place, want) << tag;
          ASSERT_EQ(into, expected_into) << tag;
        }
      }
    }
  }
}

TEST_F(Blends, LumaKeyOutsideZeroTo256StaysInsideTheSet) {
  set_size(4, 1);
  std::vector<uint32_t> set(2304);
  for (int i = 0; i < 2304; i++) set[i] = uint32_t(i / 9) * 0x10001u;
  std::vector<uint32_t> src = {0xFFFFFFFFu, 0, 0x808080u, 0x10u};
  // Keys are held to 0 to 256. Taken as given, 400 would start at entry 2400, past the end of the
  // set, and -3 would start 18 entries before it.
  for (auto [given, held] : {std::pair{400, 256}, {-3, 0}}) {
    std::vector<uint32_t> a(4, 0x40404040u), b(4, 0x40404040u);
    mmx_blend_lut(set.data(), a.data(), src.data(), given, -1);
    mmx_blend_lut(set.data(), b.data(), src.data(), held, -1);
    EXPECT_EQ(a, b) << given;
  }
}

TEST_F(Blends, PitchedLerpReadsTheLeftPartOfAWiderSource) {
  set_size(4, 2);
  std::vector<uint32_t> dst(8, 0), src(12);
  for (int i = 0; i < 12; i++) src[i] = uint32_t(i + 1) * 0x01010101u;
  // The last argument is the number of bytes to skip after each row, not the full row stride: 8
  // bytes are two pixels, so source rows are six pixels apart. The second row thus starts at
  // src[6], whose value is 7, and weight 256 copies it unchanged.
  mmx_lerp_pitch(dst.data(), src.data(), 256, 2 * 4);
  EXPECT_EQ(dst[3], 4 * 0x01010101u);
  EXPECT_EQ(dst[4], 7 * 0x01010101u);
}

TEST_F(Blends, FullHdFrameIsCoveredToTheLastPixel) {
  set_size(1920, 1080);
  // One extra row follows the frame, so its first pixel shows whether a blend ran past the end.
  std::vector<uint32_t> dst(1920 * 1081, 0x01010101u), src(1920 * 1081, 0x02020202u);
  mmx_add_sat(dst.data(), src.data());
  EXPECT_EQ(dst[1920 * 1080 - 1], 0x03030303u);
  EXPECT_EQ(dst[1920 * 1080], 0x01010101u);
  // Level 255 gives the destination no share, so the 3 left by the add is replaced by the source's
  // 2.
  mmx_crossfade(dst.data(), src.data(), 255, -1);
  EXPECT_EQ(dst[1920 * 1080 - 1], 0x02020202u);
  EXPECT_EQ(dst[1920 * 1080], 0x01010101u);
}

}  // namespace
