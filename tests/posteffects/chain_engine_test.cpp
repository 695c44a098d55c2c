// End to end in the engine's own render path: the moving test source on
// slot 0, its chain given post-effect lines as a script or preset would,
// and the layer the slot renders.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/frame_pool.h"
#include "engine/engine_test_support.h"
#include "../core/test_sources.h"
#include "faders/fader_maps.h"
#include "faders/layer_buffers.h"
#include "posteffects/posteffects.h"

namespace {

// What the test source draws on its n-th render of slot 0.
std::vector<uint32_t> source_picture(uint32_t n) {
  const size_t count = size_t(frame_width) * frame_height;
  std::vector<uint32_t> f(count);
  for (size_t i = 0; i < count; ++i) f[i] = ((uint32_t(i) + n * 4u) & 0xFF) * 0x010101u;
  f[0] = 0;
  f[1] = n;
  return f;
}

class ChainEngine : public testing::Test {
 protected:
  void SetUp() override {
    engine_test_reset(64, 48);
    stamp_reset();
    stamp_fill = true;
    frames_free();
    for (auto& b : layer_buffers) b = nullptr;
    frames_alloc();
    faders_init();
    stamp_slots_start();
  }
  void TearDown() override {
    for (auto& row : sources_table) row.dispatch = nullptr;
    source_host_reset();
    engine_frames_release();
  }
  // Renders slot 0 once; returns its layer and what the source drew.
  std::vector<uint32_t> render(std::vector<uint32_t>* drawn) {
    slot_render(0, &layer_buffers[0]);
    *drawn = source_picture(stamp_counts[0].load());
    return {layer_buffers[0], layer_buffers[0] + size_t(frame_width) * frame_height};
  }
  static void lines(std::initializer_list<const char*> text) {
    for (const char* l : text) pfx_parse_text(pfx_chain(0), 0, l);
  }
};

TEST_F(ChainEngine, RgbSplitThenKaleidoChangeTheOutput) {
  const int w = frame_width, h = frame_height;
  std::vector<uint32_t> drawn;
  std::vector<uint32_t> plain = render(&drawn);
  EXPECT_EQ(plain, drawn);

  lines({"rgb_split", "rgb_split_rx,10"});
  std::vector<uint32_t> split = render(&drawn);
  ASSERT_NE(split, drawn);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      const uint32_t out = split[size_t(y) * w + x];
      const uint32_t here = drawn[size_t(y) * w + x], left = drawn[size_t(y) * w + (x - 10 + w) % w];
      ASSERT_EQ(out & 0x00FF0000u, left & 0x00FF0000u) << x << "," << y;  // red moved 10 right
      ASSERT_EQ(out & 0xFF00FFFFu, here & 0xFF00FFFFu) << x << "," << y;  // blue, green, alpha stay
    }

  lines({"rgb_split,off", "kaleido"});
  std::vector<uint32_t> kaleido = render(&drawn);
  EXPECT_NE(kaleido, drawn);
  // Every pixel of the kaleidoscope is a pixel of the picture (the texture
  // copied whole) or of the frame it was drawn over.
  std::vector<uint32_t> known(drawn);
  std::sort(known.begin(), known.end());
  int from_picture = 0;
  for (uint32_t p : kaleido) from_picture += std::binary_search(known.begin(), known.end(), p);
  EXPECT_GT(from_picture, w * h / 2);
}

}  // namespace
