// Shared set-up of the effect tests: the kernel fixture's guarded frames and
// spares, one chain record driving slot 0, the slot's per-effect buffers,
// a fader map, offset map and fonts made by the test, and a fixed picture
// (gradient, checkers, colour bars and seeded noise) in the layer.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/source_host.h"
#include "picture/picture.h"
#include "posteffects/kernel_fixture.h"
#include "posteffects/kernel_runners.h"
#include "posteffects/posteffects.h"

// Gradient top-left, checkers top-right, colour bars bottom-left, seeded
// noise bottom-right; the same at every size.
void fill_fixture(guarded_frame& f);

class LayerTest : public KernelTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A fresh world at that size: record defaults, buffers, maps, fonts, the
  // layer filled with the fixture.
  void use_size(int32_t w, int32_t h);
  // Runs one effect apply on slot 0's layer; returns the frame it left.
  uint32_t* run(void (*apply)(source_ctx*));
  // The layer filled with v (or the fixture) and every frame pointer of the
  // slot back in its place, as before the first run.
  void layer_reset();
  void layer_fill(uint32_t v);
  uint32_t& px(int x, int y) { return layer_ptr[size_t(y) * frame_width + x]; }
  uint64_t layer_hash() const;
  guarded_frame* layer_owner() { return owner(layer_ptr); }

  pfx_params rec{};
  guarded_frame* layer = nullptr;
  uint32_t* layer_ptr = nullptr;
  std::unique_ptr<kernel_world> world;
  picture fader_map{};
  picture offset_pics[2]{};
  std::vector<int32_t> offset_full;  // map 0's full-strength table
  pfx_slot_buffers saved_buffers[PFX_CHAIN_COUNT]{};
};
