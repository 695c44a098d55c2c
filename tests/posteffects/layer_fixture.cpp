/*
 * Builds the surroundings an effect needs at a given size and drives one effect at a time on slot
 * 0. SetUp saves the global buffer table, then use_size fills it along with the maps, fonts and
 * layer. run passes layer_ptr by address, so an effect may leave its result in another buffer:
 * layer stays the original frame, layer_ptr follows the current one, and layer_reset joins them
 * again.
 */
#include "posteffects/layer_fixture.h"

#include <cstring>
#include <random>

#include "core/crand.h"
#include "core/log.h"
#include "draw/offset_warps.h"
#include "faders/fader_maps.h"
#include "gui/gui_state.h"
#include "posteffects/pfx_resources.h"

namespace {

// words must hold h + 1 rows, since y runs to h inclusive. The fixed seed and scan order give the
// same noise on each call for a size.
void draw_fixture(std::vector<uint32_t>& words, int w, int h) {
  std::mt19937 gen(4242);
  for (int y = 0; y <= h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t v;
      const bool right = x >= w / 2, bottom = y >= h / 2;
      if (!right && !bottom) {
        // x is scaled over the full width though only the left half is drawn: at w = 64 the low
        // byte ends at 31 * 255 / 63 = 125.
        v = uint32_t(x * 255 / (w > 1 ? w - 1 : 1)) | uint32_t(y * 255 / (h > 1 ? h - 1 : 1)) << 8 |
            uint32_t((x + y) * 127 / (w + h)) << 16;
      } else if (right && !bottom) {
        v = ((x / 8 + y / 8) & 1) ? 0x00F0E0D0u : 0x00102030u;
      } else if (!right) {
        static const uint32_t BARS[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0};
        v = BARS[(x * 8 / (w / 2 > 0 ? w / 2 : 1)) & 7];
      } else {
        v = gen() & 0xFFFFFFu;
      }
      // The top byte varies too, so an effect that alters it changes layer_hash, which covers all
      // four bytes.
      words[size_t(y) * w + x] = v | uint32_t((x ^ y) & 255) << 24;
    }
}

}  // namespace

void fill_fixture(guarded_frame& f) {
  // Drawn once per size: the sweeps refill the layer every frame.
  static std::vector<uint32_t> cache;
  // One size is kept at a time and without a lock, so fill frames before starting threads.
  static int cw = 0, ch = 0;
  const size_t n = size_t(f.width) * (f.height + 1);
  if (cw != f.width || ch != f.height) {
    cache.assign(n, 0);
    draw_fixture(cache, f.width, f.height);
    cw = f.width, ch = f.height;
  }
  std::copy_n(cache.begin(), n, f.words.begin());
}

void LayerTest::SetUp() {
  KernelTest::SetUp();
  log_set_stderr(false);
  // Must come before use_size, which overwrites these entries.
  memcpy(saved_buffers, pfx_buffers, sizeof pfx_buffers);
  use_size(64, 48);
}

void LayerTest::TearDown() {
  world.reset();
  memcpy(pfx_buffers, saved_buffers, sizeof pfx_buffers);
  fader_maps[0].map = {};
  picture_free(&fader_maps[0].thumbnail);
  fader_map_count = 0;
  picture_free(&fader_map);
  for (auto& p : offset_pics) picture_free(&p);
  pfx_offset_pictures[0][0] = pfx_offset_pictures[0][1] = {};
  pfx_offset_map_count = 0;
  pfx_offset_full_tables[0] = nullptr;
  for (int i = 0; i < 3; i++) pfx_mosaic_fonts[i] = {};
  pfx_font_count = 0;
  gui_shown = 0;
  KernelTest::TearDown();
}

void LayerTest::use_size(int32_t w, int32_t h) {
  world.reset();
  set_size(w, h);
  world = std::make_unique<kernel_world>();
  pfx_reset(&rec);
  for (int s = 0; s < PFX_CHAIN_COUNT; s++) {
    pfx_slot_buffers& b = pfx_buffers[s];
    b.hold_frame = make_frame(0x20406080u).data();
    b.feedback_frame = make_frame().data();
    b.merge_frame = make_frame().data();
    b.gapper_frames_pair[0] = make_frame().data();
    b.gapper_frames_pair[1] = make_frame().data();
    b.offset_table = reinterpret_cast<int32_t*>(make_frame().data());
    b.emboss_light_map = nullptr;
  }
  // One fader map: a diagonal ramp.
  picture_free(&fader_map);
  picture_alloc8(&fader_map, w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) fader_map.pixels[size_t(y) * w + x] = uint8_t((x + 2 * y) & 255);
  fader_maps[0].map = fader_map;
  fader_map_count = 1;
  // One offset map pair: a gentle bulge towards the centre.
  for (int k = 0; k < 2; k++) {
    picture_free(&offset_pics[k]);
    picture_alloc8(&offset_pics[k], w, h);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        int v = k == 0 ? x * 255 / (w > 1 ? w - 1 : 1) : y * 255 / (h > 1 ? h - 1 : 1);
        // Keeps three quarters of the ramp around its middle: 0 becomes 32, 128 stays 128 and 255
        // becomes 223.
        offset_pics[k].pixels[size_t(y) * w + x] = uint8_t((v * 3 + 128) / 4);
      }
    pfx_offset_pictures[0][k] = offset_pics[k];
  }
  pfx_offset_map_count = 1;
  // assign may move the storage, so the table pointer below is set again on each call.
  offset_full.assign(size_t(w) * h, 0);
  offset_map_build(0, offset_full.data(), 255, 1);
  pfx_offset_full_tables[0] = offset_full.data();
  // Three fonts of the kernel world: 8x8, 16x16, 8x16.
  const uint8_t* glyphs[3] = {world->in.glyphs8, world->in.glyphs16, world->in.glyphs8x16};
  const int sizes[3][2] = {{8, 8}, {16, 16}, {8, 16}};
  for (int i = 0; i < 3; i++) {
    // The glyphs are borrowed from world, so the fonts must not be used once it is reset.
    pfx_mosaic_fonts[i].glyphs = const_cast<uint8_t*>(glyphs[i]);
    memcpy(pfx_mosaic_fonts[i].brightness, world->in.glyph_table, 256);
    pfx_mosaic_fonts[i].glyph_width = sizes[i][0];
    pfx_mosaic_fonts[i].glyph_height = sizes[i][1];
  }
  pfx_font_count = 3;
  layer = &make_frame();
  fill_fixture(*layer);
  layer_ptr = layer->data();
  // Seeded last, so random draws during set-up cannot shift a test's sequence.
  csrand(7);
}

uint32_t* LayerTest::run(void (*apply)(source_ctx*)) {
  source_ctx ctx{};
  ctx.slot = 0;
  ctx.slot_buffer = &rec;
  ctx.frame = &layer_ptr;
  ctx.plus_slot = -1;
  apply(&ctx);
  return layer_ptr;
}

uint64_t LayerTest::layer_hash() const { return bytes_hash(layer_ptr, size_t(frame_width) * frame_height * 4); }

// Puts back pointers and the layer's picture only; the spares and per-effect buffers keep their
// contents.
void LayerTest::layer_reset() {
  fill_fixture(*layer);
  layer_ptr = layer->data();
  slot_spare_frame[0] = spare_[0]->data();
  slot_spare_frame2[0] = spare2_[0]->data();
}

void LayerTest::layer_fill(uint32_t v) {
  layer_reset();
  layer->fill(v);
}
