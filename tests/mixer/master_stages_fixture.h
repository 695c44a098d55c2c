// Frames of a chosen size for the master stages: the pool, the mixer's own
// buffers, and a frame filled with a pattern in which every pixel differs.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/crand.h"
#include "engine/engine_test_support.h"
#include "core/frame_pool.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"

class MasterStageTest : public testing::Test {
 protected:
  void start(int w, int h) {
    engine_test_reset(w, h);
    frames_free();
    frames_alloc();
    mixer_init();
    mixer_reset();
    csrand(7);
  }
  void TearDown() override {
    frames_free();
    mixer_reset();
  }
  int64_t pixels() const { return static_cast<int64_t>(frame_width) * frame_height; }
  // Pixel i holds a value of its own (seed varies it from frame to frame).
  static void pattern(uint32_t* f, uint32_t seed = 0) {
    for (int64_t i = 0, n = static_cast<int64_t>(frame_width) * frame_height; i < n; ++i)
      f[i] = static_cast<uint32_t>(i * 2654435761u) ^ (seed * 0x01010101u) ^ static_cast<uint32_t>(i);
  }
  static void fill(uint32_t* f, uint32_t c) {
    for (int64_t i = 0, n = static_cast<int64_t>(frame_width) * frame_height; i < n; ++i) f[i] = c;
  }
  std::vector<uint32_t> copy(const uint32_t* f) const { return std::vector<uint32_t>(f, f + pixels()); }
};
