// Shared set-up of the post-effect kernel tests: a render size of the test's
// choosing, frames with their spare row and guard words after it, and the
// five slots' spare frames pointed at test-owned frames.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "core/frames.h"

// The picture the frame-share benchmark feeds its effects: an opaque
// gradient with a little noise, so thresholds and lifts split it; spare
// rows past the picture stay zero.
inline std::vector<uint32_t> benchmark_picture(int w, int h, int spare_rows = 0) {
  std::vector<uint32_t> f(size_t(w) * (h + spare_rows));
  uint32_t seed = 12345;
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t x = uint32_t(i % size_t(w)), y = uint32_t(i / size_t(w));
    const uint32_t r = (x * 255 / uint32_t(w) + (seed >> 28)) & 255, g = (y * 255 / uint32_t(h) + (seed >> 24 & 15)) & 255,
                   b = ((x + y) * 255 / uint32_t(w + h) + (seed >> 20 & 15)) & 255;
    f[i] = 0xFF000000u | r << 16 | g << 8 | b;
  }
  return f;
}

// A frame of W x (H + 1) pixels followed by guard words that no kernel may
// touch.
struct guarded_frame {
  static constexpr int GUARDS = 64;
  static constexpr uint32_t GUARD = 0xDEADBEEFu;
  std::vector<uint32_t> words;
  int32_t width = 0, height = 0;
  uint32_t* ptr = nullptr;  // a pointer the kernels may exchange
  guarded_frame(int32_t w, int32_t h, uint32_t fill = 0);
  uint32_t* data() { return words.data(); }
  uint32_t& at(int32_t x, int32_t y) { return words[size_t(y) * width + x]; }
  bool guards_intact() const;
  void fill(uint32_t v);
  void fill_random(uint32_t seed);
  uint64_t hash() const;  // FNV-1a over the W x H pixels
  int count_not(uint32_t v) const;  // pixels of the W x H frame that differ from v
};

class KernelTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Sets the render size and makes fresh spare frames for every slot.
  // coltab is this system's default table (rows 0..255, then 256 + k = 127 - k).
  void set_size(int32_t w, int32_t h);
  // Every frame made through the fixture, spares included, kept its guards.
  void expect_guards();
  guarded_frame& make_frame(uint32_t fill = 0);
  // The frame a pointer names, among the fixture's frames.
  guarded_frame* owner(const uint32_t* p);

  std::vector<std::unique_ptr<guarded_frame>> frames_;
  guarded_frame* spare_[SLOT_COUNT] = {};
  guarded_frame* spare2_[SLOT_COUNT] = {};
  int32_t saved_w_ = 0, saved_h_ = 0;
  uint32_t* saved_spare_[SLOT_COUNT] = {};
  uint32_t* saved_spare2_[SLOT_COUNT] = {};
  uint32_t* saved_work_ = nullptr;
  std::vector<uint8_t> coltab_rows_;
  uint8_t* saved_coltab_ = nullptr;
};

// FNV-1a of any byte range.
uint64_t bytes_hash(const void* p, size_t n);
