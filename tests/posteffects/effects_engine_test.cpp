// The effects inside the engine: layers of the moving test source run
// through real chains, on the engine thread alone and on three render
// workers. The split gives the same frames as one thread (and runs clean
// under the thread sanitizer), and FLIP then ZOOM2X at a corner change the
// layer as those effects say.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/engine_test_support.h"
#include "../core/test_sources.h"
#include "core/memory.h"
#include "posteffects/engine_layers.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

namespace {

constexpr int W = 640, H = 480;

void start_engine() { stamp_engine_start(W, H); }

void stop_engine() {
  render_workers_end();
  stamp_engine_stop();
  pfx_resources_free();
}

// Every effect of this group whose picture does not depend on the thread's
// random sequence, spread over slots 0..2.
void set_chains() {
  const std::vector<std::vector<const char*>> lines = {
      {"flip_hor,on", "zoom2x,on", "zoom2x_pos_x,100", "mirror_hor_cross,on", "dither,on", "dither_type,2",
       "mosaic816,on", "mosaic816_type,2", "raster,on", "raster_type,5"},
      {"lens,on", "zoom,on", "zoom_size,60", "zoom_aa,on", "trashhold,on", "gray,on", "blur,on", "blur_size,6"},
      {"twirl,on", "gausian,on", "gausian_size,9", "gausian_type,2", "mosaic,on", "mosaic_size,5", "posterize,on",
       "strobo,on", "emboss,on", "mirror_ver,on", "nega,on"},
  };
  for (int s = 0; s < 3; ++s) {
    pfx_params* r = pfx_chain(s);
    for (const char* l : lines[size_t(s)]) pfx_parse_text(r, s, l);
    r->allfx = 1;
  }
}

TEST(EffectsInTheEngine, ThreeWorkersGiveTheFramesOfOneThread) {
  start_engine();
  set_chains();
  const std::vector<uint64_t> single = render_layers(0, 12, 3);
  stop_engine();
  start_engine();
  set_chains();
  const std::vector<uint64_t> split = render_layers(4, 12, 3);
  stop_engine();
  EXPECT_EQ(single, split);
}

TEST(EffectsInTheEngine, FlipThenZoom2xAtACorner) {
  start_engine();
  // The source's own frames, then the same frames flipped.
  std::vector<std::vector<uint32_t>> plain;
  for (int f = 0; f < 10; ++f) {
    memset(mixer_state.slot_rendered, 0, sizeof mixer_state.slot_rendered);
    slot_render(0, &layer_buffers[0]);
    plain.emplace_back(layer_buffers[0], layer_buffers[0] + size_t(W) * H);
  }
  stop_engine();
  start_engine();
  pfx_params* r = pfx_chain(0);
  pfx_parse_text(r, 0, "flip_hor,on");
  r->allfx = 1;
  for (int f = 0; f < 10; ++f) {
    memset(mixer_state.slot_rendered, 0, sizeof mixer_state.slot_rendered);
    slot_render(0, &layer_buffers[0]);
    const uint32_t* got = layer_buffers[0];
    const std::vector<uint32_t>& want = plain[size_t(f)];
    int wrong = 0;
    for (int y = 0; y < H; y += 3)
      for (int x = 0; x < W; x += 3) wrong += got[y * W + x] != want[y * W + (W - 1 - x)];
    ASSERT_EQ(wrong, 0) << "frame " << f;
    if (f == 1) {
      // ZOOM2X after FLIP in the run order, fixed at the bottom-right corner.
      pfx_parse_text(r, 0, "zoom2x,on");
      r->zoom2x_pos_x = W - 1;
      r->zoom2x_pos_y = H - 1;
      break;
    }
  }
  for (int f = 2; f < 10; ++f) {
    memset(mixer_state.slot_rendered, 0, sizeof mixer_state.slot_rendered);
    slot_render(0, &layer_buffers[0]);
  }
  // Eight applications later the flipped frame's bottom-right quarter
  // fills the layer, each pixel doubled.
  const uint32_t* got = layer_buffers[0];
  const std::vector<uint32_t>& want = plain[9];
  int wrong = 0;
  for (int y = 0; y < H; y += 2)
    for (int x = 0; x < W; x += 2) {
      const int sx = (W - 1) / 2 + x / 2, sy = (H - 1) / 2 + y / 2;
      wrong += got[y * W + x] != want[sy * W + (W - 1 - sx)];
    }
  EXPECT_EQ(wrong, 0);
  stop_engine();
}

}  // namespace
