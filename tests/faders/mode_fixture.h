// Runs one mix mode over two test frames: the input callbacks hand out A and
// B and count their calls, the result frame pointer starts at A, slot 0's
// spare frame is a test frame, and the mixer's fader settings start clear.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/frames.h"
#include "draw/draw_fixture.h"
#include "faders/fader_maps.h"
#include "faders/mix_modes.h"
#include "mixer/mix_chain.h"
#include "core/mixer_state.h"

class ModeTest : public DrawTest {
 protected:
  void SetUp() override {
    DrawTest::SetUp();
    saved_state_ = mixer_state;
    saved_spare_ = slot_spare_frame[0];
    saved_a_ = mix_input_a, saved_b_ = mix_input_b, saved_target_ = mix_target;
    memset(&mixer_state, 0, sizeof mixer_state);
    size(16, 8);
    install_inputs();
  }
  void install_inputs() {
    mix_input_a = [] { return self->a_calls++, self->a_ptr; };
    mix_input_b = [] { return self->b_calls++, self->b_ptr; };
    mix_target = &target;
    fader_hooks.source3 = mix_input_source3;  // the mixer's, as its set-up installs it
    self = this;
  }
  // The fader set-up at the current size (it points the inputs elsewhere).
  void init_faders() {
    faders_init();
    install_inputs();
  }
  void TearDown() override {
    mixer_state = saved_state_;
    slot_spare_frame[0] = saved_spare_;
    mix_input_a = saved_a_, mix_input_b = saved_b_, mix_target = saved_target_;
    DrawTest::TearDown();
  }
  // New frames of the size; A and B filled with one colour each.
  void size(int32_t w, int32_t h, uint32_t a_fill = 0, uint32_t b_fill = 0) {
    set_size(w, h);
    a = frame_buffer(w, h, a_fill);
    b = frame_buffer(w, h, b_fill);
    spare = frame_buffer(w, h, 0x5A5A5A5Au);
    a_ptr = a.data(), b_ptr = b.data();
    slot_spare_frame[0] = spare.data();
    target = a.data();
  }
  // Renders mode `name` at value v; returns the result frame.
  const uint32_t* run(const char* name, int32_t v, const char* param = "", uint8_t mix_index = 0) {
    const int row = mix_mode_index(name);
    EXPECT_GE(row, 0) << name;
    target = a.data();
    a_calls = b_calls = 0;
    mix_ctx ctx{};
    ctx.value = v;
    strncpy(ctx.param, param, sizeof ctx.param - 1);
    ctx.mix_index = mix_index;
    mix_modes_table[row].handler(MIX_RENDER, &ctx);
    return target;
  }
  uint32_t result_at(int32_t x, int32_t y) const { return target[size_t(y) * frame_width + x]; }

  frame_buffer a{1, 1}, b{1, 1}, spare{1, 1};
  uint32_t* a_ptr = nullptr;
  uint32_t* b_ptr = nullptr;
  uint32_t* target = nullptr;
  int a_calls = 0, b_calls = 0;
  static inline ModeTest* self = nullptr;

 private:
  mixer_state_record saved_state_;
  uint32_t* saved_spare_ = nullptr;
  mix_input_fn saved_a_ = nullptr, saved_b_ = nullptr;
  uint32_t** saved_target_ = nullptr;
};
