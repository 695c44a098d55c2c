// Per-slot frames made on first use: zeroed, the render size, stable, remade
// at another size, and the same frame for two threads asking at once.
#include <gtest/gtest.h>

#include <thread>

#include "core/frames.h"

namespace {

class LazyFrames : public testing::Test {
 protected:
  int32_t w_ = frame_width, h_ = frame_height;
  void SetUp() override {
    frame_width = 33;
    frame_height = 17;
  }
  void TearDown() override {
    slot_lazy_frames_free();
    frame_width = w_;
    frame_height = h_;
  }
};

TEST_F(LazyFrames, MadeZeroedOnFirstUseAndKept) {
  uint32_t* f = slot_keep_frame(2);
  ASSERT_NE(f, nullptr);
  for (int i = 0; i < 33 * 18; ++i) ASSERT_EQ(f[i], 0u) << i;
  f[33 * 18 - 1] = 7;  // the spare row belongs to the frame
  EXPECT_EQ(slot_keep_frame(2), f);
  EXPECT_NE(slot_keep_frame(3), f);
  EXPECT_NE(slot_spare_frame3(2), f);
}

TEST_F(LazyFrames, OutOfRangeSlotsAndImpossibleSizesGiveNull) {
  for (int slot : {-1, SLOT_COUNT, 1000}) {
    EXPECT_EQ(slot_keep_frame(slot), nullptr) << slot;
    EXPECT_EQ(slot_spare_frame3(slot), nullptr) << slot;
  }
  frame_width = 0;
  EXPECT_EQ(slot_keep_frame(0), nullptr);
}

TEST_F(LazyFrames, AnotherRenderSizeMakesTheFrameAgain) {
  uint32_t* f = slot_keep_frame(0);
  ASSERT_NE(f, nullptr);
  f[0] = 99;
  frame_width = 64;
  frame_height = 48;
  uint32_t* g = slot_keep_frame(0);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g[64 * 49 - 1], 0u);
  EXPECT_EQ(g[0], 0u);
}

TEST_F(LazyFrames, TwoThreadsAskingFirstGetOneFrame) {
  uint32_t* got[2] = {};
  std::thread a([&] { got[0] = slot_spare_frame3(1); });
  std::thread b([&] { got[1] = slot_spare_frame3(1); });
  a.join();
  b.join();
  ASSERT_NE(got[0], nullptr);
  EXPECT_EQ(got[0], got[1]);
}

}  // namespace
