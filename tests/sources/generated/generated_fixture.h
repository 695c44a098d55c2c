// The source harness with the helpers the generated sources' tests share:
// key and knob events on a slot, pixel access to the last frame, and the
// drawing tables the primitives need.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "picture/colour_tables.h"
#include "sources/source_harness.h"

class GeneratedSource : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    saved_coltab_ = coltab;
    table_.assign(65536, 0);
    coltab_default_rows(table_.data());
    coltab = table_.data();
    // The engine's drawing set-up fills the factorials the curve primitive reads.
    double f = 1.0;
    for (int i = 0; i < 33; ++i) {
      factorial_table[i] = f;
      f *= i + 1;
    }
  }
  void TearDown() override {
    coltab = saved_coltab_;
    SourceHarness::TearDown();
  }

  // A key press (or release) on the slot.
  void key(int slot, uint8_t code, bool ctrl = false, int32_t kind = INPUT_KEY_DOWN) {
    input[slot] = {};
    input[slot].kind = kind;
    input[slot].key = code;
    input[slot].ctrl = ctrl ? 1 : 0;
    send_input(slot);
  }
  // One relative knob step on the slot's knob k.
  void knob(int slot, int k, int8_t delta, bool left_ctrl = false) {
    input[slot] = {};
    input[slot].kind = INPUT_MIDI;
    input[slot].left_ctrl = left_ctrl ? 1 : 0;
    input[slot].ctrl = left_ctrl ? 1 : 0;
    input[slot].midi_knob_changed[slot * 8 + k] = 1;
    input[slot].midi_knob_delta[slot * 8 + k] = delta;
    send_input(slot);
  }
  void pointer(int slot, int32_t x, int32_t y) {
    input[slot] = {};
    input[slot].kind = INPUT_POINTER;
    input[slot].x = x;
    input[slot].y = y;
    send_input(slot);
  }
  uint32_t pixel(int x, int y) const { return output()[static_cast<size_t>(y) * frame_width + x] & 0xFFFFFFu; }
  // Every visible pixel of the last frame equals word (all four bytes).
  bool all_words(uint32_t word) const {
    size_t n = static_cast<size_t>(frame_width) * frame_height;
    for (size_t i = 0; i < n; ++i)
      if (output()[i] != word) return false;
    return true;
  }
  // Renders the slot n times, engine_now stepping by step_ms after each.
  std::vector<uint64_t> hashes(int slot, int n, int32_t step_ms, uint8_t elapsed = 40) {
    std::vector<uint64_t> out;
    for (int i = 0; i < n; ++i) {
      tick(slot, elapsed);
      render(slot);
      EXPECT_TRUE(guard_intact());
      out.push_back(hash());
      engine_now += step_ms;
    }
    return out;
  }

 private:
  uint8_t* saved_coltab_ = nullptr;
  std::vector<uint8_t> table_;
};
