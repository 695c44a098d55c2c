// Sources that draw only where their picture lies start on black frames when
// put on a slot: no frozen patch of the slot's previous source stays behind.
#include <gtest/gtest.h>

#include "picture_source_fixture.h"
#include "sources/picture/picmaze.h"
#include "sources/picture/picslicer.h"
#include "sources/picture/picwave.h"

namespace {

struct change_case {
  const char* name;
  source_dispatch_fn fn;
};

class SourceChange : public PictureSourceTest, public ::testing::WithParamInterface<change_case> {};

TEST_P(SourceChange, PuttingTheSourceOnASlotClearsItsLayerLastOutputAndKeptFrames) {
  const size_t n = static_cast<size_t>(frame_width) * (frame_height + 1);
  std::vector<uint32_t> layer(n, 0xFFABCDEFu), other(n, 0xFF777777u);
  layer_buffers[1] = layer.data();
  layer_buffers[0] = other.data();
  const size_t bytes = static_cast<size_t>(frame_width) * frame_height;
  for (uint32_t* kept : {slot_keep_frame(1), slot_spare_frame[1]})
    if (kept) std::fill(kept, kept + bytes, 0xFF123456u);
  use(GetParam().fn);
  ASSERT_TRUE(start(GetParam().name));
  defaults(1);
  const size_t last = bytes - 1;
  for (const uint32_t* f : {layer_buffers[1], layer_buffers[5], slot_keep_frame(1), slot_spare_frame[1]}) {
    if (!f) continue;
    EXPECT_EQ(f[0], 0u);
    EXPECT_EQ(f[last], 0u);
  }
  // Another slot's frames are left alone.
  EXPECT_EQ(other[0], 0xFF777777u);
  EXPECT_EQ(outputs[0][0], 0xFF000000u | 0x203040u);
}

INSTANTIATE_TEST_SUITE_P(, SourceChange,
                         ::testing::Values(change_case{"zt-schm", scheme_dispatch}, change_case{"picslicer", picslicer_dispatch},
                                           change_case{"picwave", picwave_dispatch}, change_case{"picmaze", picmaze_dispatch}),
                         [](const auto& info) { return std::string(info.param.fn == scheme_dispatch ? "scheme" : info.param.name); });

}  // namespace
