// A started point-mesh source (built once per test program) and one slot
// block put on slot 0 by the defaults command, driven directly.
#pragma once
#include <gtest/gtest.h>

#include <cstring>

#include "core/crand.h"
#include "core/data_test_folder.h"
#include "engine/engine_clock.h"
#include "core/source_host.h"
#include "sources/3d/tinmesh.h"

// Tests send commands straight to the source's dispatcher, with block as the parameters that line
// and tick work on; SetUp clears the clock, the slot stores and the sound inputs first, so that no
// test inherits them.
class TinmeshFixture : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    engine_now = 0;
    static bool built = false;
    // Startup runs for the first test only, after seeding the random numbers so that the build
    // repeats.
    if (!built) {
      csrand(1);
      tinmesh_startup();
      built = true;
    }
    tinmesh_slot_stores_reset();
    wave_amplitude = 0;
    memset(fft_values_array, 0, sizeof fft_values_array);
    source_ctx ctx{};
    tinmesh_dispatch(cmd_defaults, &ctx);
    // Taken after the defaults command, so each test starts from fresh parameters.
    block = tinmesh_static;
  }
  void TearDown() override {
    memset(fft_values_array, 0, sizeof fft_values_array);
    DataFolderTest::TearDown();
  }
  // Whatever the slot number, the context points at the same block.
  source_ctx ctx_for(int slot) {
    source_ctx ctx{};
    ctx.slot = uint8_t(slot);
    ctx.slot_buffer = &block;
    return ctx;
  }
  void line(const char* text) {
    source_ctx ctx = ctx_for(0);
    ctx.line = text;
    tinmesh_dispatch(cmd_load, &ctx);
  }
  void tick(int slot = 0, uint8_t elapsed = 40) {
    source_ctx ctx = ctx_for(slot);
    ctx.elapsed = elapsed;
    tinmesh_dispatch(cmd_tick, &ctx);
  }

  tinmesh_params block{};
};
