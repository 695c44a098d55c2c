// Shared set-up of the effect tests: the kernel fixture's guarded frames,
// the effects' start-up resources at the test's size, one chain record with
// its defaults, and a fixed test picture (gradient, checkers, colour bars and
// seeded noise in the four quarters).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/input_record.h"
#include "core/source_host.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/pfx_params.h"

class EffectTest : public KernelTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Render size, resources, a fresh record and the test picture in frame().
  void init(int32_t w, int32_t h);
  // Runs an apply on slot 1 with the record and the current frame pointer.
  void apply(void (*fn)(source_ctx*));
  // The frame the chain's pointer names now (it may have been exchanged).
  guarded_frame& frame();
  uint32_t px(int32_t x, int32_t y) { return frame().at(x, y); }
  void fill_picture(guarded_frame& f);
  // The test picture back in the first frame, which is the chain's frame
  // again, and the scratch frames back in their slots.
  void restart();
  // Fills the current frame with pixel (x, y) = y x W + x, unique words.
  void fill_index();

  pfx_params rec{};
  input_record input{};
  uint32_t* ptr = nullptr;
  guarded_frame* first = nullptr;
};

// A row of the effect table under one setting.
struct effect_case {
  std::string name;
  void (*apply)(source_ctx*);
  std::function<void(pfx_params&)> set;
};
const std::vector<effect_case>& effect_cases();
