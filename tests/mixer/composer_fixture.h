// A composer on solid-colour test sources: slots 0..3 hold sources that fill
// their layer with one colour each and count their renders; one call runs a
// whole frame of the engine thread's order (faders_step, the render split
// with workers, fader_values_swap, mix_frame).
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/engine_test_support.h"
#include "engine/engine_thread.h"
#include "core/frame_pool.h"
#include "engine/render_workers.h"
#include "faders/layer_buffers.h"
#include "mixer/composer.h"
#include "mixer/mix_chain.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"

// Read at render time, so a test can change a slot's colour between two frames. start sets all
// four again.
inline uint32_t solid_colours[4];
inline int solid_renders[SLOT_COUNT];
inline int solid_ticks[SLOT_COUNT];
// The elapsed byte of the slot's latest tick. counts_clear leaves it alone.
inline uint8_t solid_last_tick[SLOT_COUNT];
// Layers vary pixel by pixel (a hash of the pixel's place over the colour).
inline bool solid_pattern = false;

// Stands in for a source's dispatch function. All slots share the one static parameter block,
// which is handed out on every command, whatever it is. Slots from 4 up render mid grey.
inline void solid_dispatch(uint8_t command, source_ctx* ctx) {
  static int32_t block;
  switch (command) {
    case cmd_render: {
      solid_renders[ctx->slot]++;
      uint32_t* f = *ctx->frame;
      uint32_t c = ctx->slot < 4 ? solid_colours[ctx->slot] : 0xFF808080u;
      // The shift by 8 keeps the hash out of the fourth byte, and pixel 0 hashes to 0, so it shows
      // the plain colour even with the pattern on.
      for (int64_t i = 0, n = static_cast<int64_t>(frame_width) * frame_height; i < n; ++i)
        f[i] = solid_pattern ? c ^ (static_cast<uint32_t>(i * 2654435761u) >> 8) : c;
      break;
    }
    case cmd_tick:
      solid_ticks[ctx->slot]++;
      solid_last_tick[ctx->slot] = ctx->elapsed;
      break;
    default:
      break;
  }
  ctx->param_block = &block;
  ctx->param_size = sizeof block;
}

inline uint32_t rgb(int r, int g, int b) {
  return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}

class ComposerTest : public testing::Test {
 protected:
  static constexpr const char* ROWS[4] = {"plasma", "copper", "curves", "noise"};

  // There is no SetUp: a test calls this first, and may call it again for another size or mode.
  // Old frames and layers go before new ones are allocated at the new size, the dispatch functions
  // are replaced before the slots get their sources, and the counters are cleared last so that
  // set-up calls don't count.
  void start(int width, int height, uint8_t mode) {
    engine_test_reset(width, height);
    frames_free();
    for (auto& b : layer_buffers) {
      free(b);
      b = nullptr;
    }
    frames_alloc();
    faders_init();
    for (const char* name : ROWS) {
      sources_table[source_row_find(name)].dispatch = solid_dispatch;
      ini_add_line((std::string("source_") + name).c_str());
    }
    sources_init();
    posteffects_init();
    for (int s = 0; s < 4; ++s) slot_set_source(s, source_row_find(ROWS[s]));
    mixer_reset();
    solid_colours[0] = rgb(200, 40, 0);
    solid_colours[1] = rgb(0, 40, 200);
    solid_colours[2] = rgb(10, 250, 10);
    solid_colours[3] = rgb(250, 250, 250);
    solid_pattern = false;
    render_mode = mode;
    render_workers_start(mode);
    counts_clear();
  }
  // Tests that loop over cases call this themselves and the framework calls it once more, so it
  // has to stand being run twice; that is why freed layers are set to null.
  void TearDown() override {
    render_workers_end();
    render_mode = 0;
    for (auto& row : sources_table) row.dispatch = nullptr;
    source_host_reset();
    frames_free();
    for (auto& b : layer_buffers) {
      free(b);
      b = nullptr;
    }
    mixer_reset();
    monitor_view = 0;
    engine_settings.master_last = 0;
  }
  void counts_clear() {
    for (int s = 0; s < SLOT_COUNT; ++s) solid_renders[s] = solid_ticks[s] = 0;
  }
  void faders(int f1, int f2, int f3) {
    mixer_state.cross_fade = f1;
    mixer_state.cross_fade2 = f2;
    mixer_state.cross_fade3 = f3;
  }
  // One frame in the engine thread's order.
  void frame(int32_t elapsed = 20) {
    // Clearing the flags lets each source render again in this frame. Only modes 2 and 4 render
    // ahead of the mix; in other modes the mix asks for the sources it needs.
    memset(mixer_state.slot_rendered, 0, sizeof mixer_state.slot_rendered);
    mixer_state.frame_elapsed = elapsed;
    faders_step();
    if (render_mode == 2 || render_mode == 4) engine_render_split();
    fader_values_swap();
    mix_frame(elapsed);
  }
  // The fourth byte is masked off, so expected colours must be masked too.
  uint32_t out(int x = 0, int y = 0) const { return frame_out[y * frame_width + x] & 0xFFFFFF; }
};
