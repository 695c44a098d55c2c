// The colour key at every lane width against the plain rule, one pixel at a
// time: A where B's key index is keyed, B elsewhere. The key sets cover no
// keys, a few, colours that share a keyed colour's filter bucket without
// being keyed, and sets at and past the size where the wide forms stop
// filtering runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/cpu_ident.h"
#include "faders/fader_maps.h"
#include "faders/mode_fixture.h"

namespace {

uint32_t key_of(uint32_t p) { return ((p & 255) >> 2) + (((p >> 8) & 255) >> 2 << 6) + (((p >> 16) & 255) >> 2 << 12); }

// A pixel of key index k; `noise` fills the bits the index ignores.
uint32_t pixel_of(uint32_t k, uint32_t noise) {
  return ((k & 63) << 2) | (((k >> 6) & 63) << 10) | (((k >> 12) & 63) << 18) | (noise & 0xFF030303u);
}

// Another index in the same filter bucket: bit 10 of k lands on bit 2 of
// k >> 8, so flipping both leaves (k ^ k >> 8) & 1023 as it was.
uint32_t bucket_mate(uint32_t k) { return k ^ 0x404u; }

struct key_case {
  const char* label;
  int keyed;       // how many of B's colours are keyed
  bool mates;      // B also holds unkeyed colours of the keyed colours' buckets
};

TEST_F(ModeTest, ColorkeyRunsMatchThePlainRule) {
  const key_case cases[] = {
      {"none keyed", 0, false}, {"one keyed", 1, true},  {"three keyed", 3, true},
      {"64 keyed", 64, true},   {"65 keyed", 65, true},  {"300 keyed", 300, false},
  };
  const int sizes[][2] = {{1, 1}, {2, 1}, {7, 1}, {16, 1}, {17, 3}, {37, 5}, {64, 3}, {129, 7}};
  const uint32_t guard = 0xDEADBEEFu;
  for (const auto& c : cases)
    for (int lanes : {16, 32, 64})
      for (const auto& sz : sizes) {
        init_faders();
        const int n = sz[0] * sz[1];
        size(sz[0], sz[1], 0, 0);
        const auto pa = random_pixels(31, size_t(n)), pb = random_pixels(32, size_t(n)), noise = random_pixels(33, 512);
        std::copy(pa.begin(), pa.end(), a.pixels.begin());
        std::copy(pb.begin(), pb.end(), b.pixels.begin());
        std::fill(a.pixels.begin() + n, a.pixels.end(), guard);
        // Keyed indices spread over the table; B holds each keyed colour
        // (and its bucket mate) at spread places, runs' first and last
        // pixels among them.
        for (int j = 0; j < c.keyed; j++) {
          const uint32_t k = (uint32_t(j) * 40503u + 977u) % uint32_t(COLORKEY_ENTRIES);
          colorkey_table[k] = uint8_t(1 + j % 200);
          const int at = (j * 7) % n;
          b.pixels[size_t(at)] = pixel_of(k, noise[size_t(j) % 512]);
          if (c.mates && n > 1) b.pixels[size_t((at + n / 2 + 1) % n)] = pixel_of(bucket_mate(k), noise[size_t(j + 1) % 512]);
        }
        if (c.keyed && n >= 16) b.pixels[15] = b.pixels[0], b.pixels[size_t(n - 1)] = b.pixels[0];
        const std::vector<uint32_t> b_before = b.pixels;
        cpu_limit_lanes(lanes);
        run("colorkey", 128);
        cpu_limit_lanes(0);
        ASSERT_EQ(target, a.data());
        for (int i = 0; i < n; i++) {
          const uint32_t want = colorkey_table[key_of(b.pixels[size_t(i)])] ? pa[size_t(i)] : b.pixels[size_t(i)];
          ASSERT_EQ(target[i], want) << c.label << " lanes " << lanes << " size " << sz[0] << "x" << sz[1]
                                     << " pixel " << i << std::hex << " b " << b.pixels[size_t(i)];
        }
        for (size_t i = size_t(n); i < a.pixels.size(); i++)
          ASSERT_EQ(a.pixels[i], guard) << c.label << " wrote past the frame, lanes " << lanes;
        ASSERT_TRUE(b.pixels == b_before) << c.label;
        memset(colorkey_table, 0, COLORKEY_ENTRIES);
      }
}

}  // namespace
