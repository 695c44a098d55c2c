/*
 * Sets up and drives single effects on guarded frames, and builds the table of effect settings
 * that the sweeps walk. A test first calls init, which sets the size, the start-up resources, a
 * reset record and the test picture. Then apply hands an effect the address of the chain's
 * pointer, and frame() looks up whichever frame that pointer names afterwards, since an effect may
 * exchange frames. Between runs, restart brings picture and pointers back to where they began.
 */
#include "posteffects/effect_fixture.h"

#include <random>

#include "core/crand.h"
#include "core/log.h"
#include "picture/picture.h"
#include "posteffects/kernels/kernels.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

void EffectTest::SetUp() {
  KernelTest::SetUp();
  log_set_stderr(false);
}

// Module-wide state outlives the fixture object, so whatever init and the tests left there is
// undone here before the base fixture finishes; otherwise one test's levels would carry into the
// next.
void EffectTest::TearDown() {
  pfx_resources_free();
  // The module-wide levels that keys and tests may have moved.
  pfx_lens_level = pfx_twirl_level = 64;
  emboss_light_adopt(nullptr);
  KernelTest::TearDown();
}

void EffectTest::init(int32_t w, int32_t h) {
  // The size comes first: the start-up resources and the frame made below are for the current
  // size.
  set_size(w, h);
  csrand(1);  // the vectorize pool is drawn from this thread's sequence
  pfx_init_once();
  picture light = {};
  picture_alloc8(&light, 256, 256);
  // A diagonal ramp, the mean of column and row: (0,0) gives 0, (255,255) gives 255, so the sum
  // never overflows the byte.
  for (int i = 0; i < 256 * 256; i++) light.pixels[i] = uint8_t((i % 256 + i / 256) / 2);
  emboss_light_adopt(&light);
  pfx_reset(&rec);
  input = {};
  input.x = w / 2;
  input.y = h / 2;
  first = &make_frame();
  fill_picture(*first);
  ptr = first->data();
}

// The generator is seeded anew on each call, so a given size always gets the same picture. With a
// width or height of 1 the halves before the middle are empty, and a 1x1 frame is a single noise
// pixel.
void EffectTest::fill_picture(guarded_frame& f) {
  const int32_t w = f.width, h = f.height;
  std::mt19937 gen(1234);
  static const uint32_t bars[8] = {0xFFFFFFu, 0xFFFF00u, 0x00FFFFu, 0x00FF00u,
                                   0xFF00FFu, 0xFF0000u, 0x0000FFu, 0x000000u};
  for (int32_t y = 0; y < h; y++)
    for (int32_t x = 0; x < w; x++) {
      const bool left = x < w / 2, top = y < h / 2;
      uint32_t v;
      if (left && top)
        v = uint32_t(x * 255 / std::max(1, w - 1)) << 16 | uint32_t(y * 255 / std::max(1, h - 1)) << 8 |
            uint32_t((x + y) & 255);
      else if (top)
        v = ((x / 8 + y / 8) & 1) ? 0xE0E0E0u : 0x202020u;
      else if (left)
        v = bars[(x * 8 / std::max(1, w / 2)) & 7];
      else
        v = gen() & 0xFFFFFFu;
      // The colours fill 24 bits at most, leaving the fourth byte free for a pattern of its own;
      // an effect that changes that byte then shows in a comparison of whole words.
      f.at(x, y) = v | uint32_t((x * 7 + y * 3) & 255) << 24;
    }
}

// Needs init to have run. Only the first frame is refilled: the spare frames return to their slots
// with whatever the last effect wrote in them.
void EffectTest::restart() {
  fill_picture(*first);
  ptr = first->data();
  for (int s = 0; s < SLOT_COUNT; s++) {
    slot_spare_frame[s] = spare_[s]->data();
    slot_spare_frame2[s] = spare2_[s]->data();
  }
}

void EffectTest::fill_index() {
  guarded_frame& f = frame();
  for (int32_t y = 0; y < f.height; y++)
    for (int32_t x = 0; x < f.width; x++) f.at(x, y) = uint32_t(y * f.width + x);
}

// Slot 1 is fixed here, so its spare frames are the ones to look at or restore after a run.
void EffectTest::apply(void (*fn)(source_ctx*)) {
  source_ctx ctx{};
  ctx.slot = 1;
  ctx.slot_buffer = &rec;
  ctx.frame = &ptr;
  ctx.input = &input;
  ctx.plus_slot = -1;
  fn(&ctx);
}

guarded_frame& EffectTest::frame() {
  guarded_frame* f = owner(ptr);
  // EXPECT rather than ASSERT, as a fatal assertion cannot return from a function with a result;
  // the first frame then stands in, so the caller still holds a valid reference.
  EXPECT_NE(f, nullptr) << "the chain's frame is none of the test's frames";
  return f ? *f : *first;
}

namespace {

using set_fn = std::function<void(pfx_params&)>;

void add(std::vector<effect_case>& v, const std::string& name, void (*fn)(source_ctx*), set_fn set) {
  v.push_back({name, fn, std::move(set)});
}

// Names must be unique, because the sweep keys its hashes by them, and a new case also needs a row
// in the golden table, whose size is checked against the results. Setters capture loop variables
// by value since they run long after the loops end.
std::vector<effect_case> make_cases() {
  std::vector<effect_case> v;
  add(v, "flip_h", pfx_flip_apply, [](pfx_params& r) { r.flip_hor = 1; });
  add(v, "flip_v", pfx_flip_apply, [](pfx_params& r) { r.flip_ver = 1; });
  add(v, "flip_both", pfx_flip_apply, [](pfx_params& r) { r.flip_hor = r.flip_ver = 1; });
  add(v, "mirror", pfx_mirror_apply, [](pfx_params& r) { r.mirror_hor = r.mirror_ver = 1; });
  add(v, "mirror_smooth", pfx_mirror_smooth_apply, [](pfx_params& r) { r.mirror_hor_cross = r.mirror_ver_cross = 1; });
  for (int step = 0; step < 8; step++)
    add(v, "zoom2x_" + std::to_string(step + 1), pfx_zoom2x_apply, [step](pfx_params& r) {
      r.zoom2x = r.zoom2x_copy = 1;
      r.zoom2x_step = uint8_t(step);
      // The frame size is read when the setter runs, not when the table is built, so one table
      // serves every size: 640x480 gives position (480, 160).
      r.zoom2x_pos_x = 3 * frame_width / 4;
      r.zoom2x_pos_y = frame_height / 3;
    });
  add(v, "zoom_map", pfx_zoom_apply, [](pfx_params& r) { r.zoom = 1, r.zoom_size = frame_width / 7; });
  add(v, "zoom_lanczos", pfx_zoom_apply, [](pfx_params& r) { r.zoom = 1, r.zoom_size = frame_width / 7, r.zoom_aa = 1; });
  add(v, "gray", pfx_gray_apply, [](pfx_params& r) { r.gray = 1; });
  add(v, "nega", pfx_nega_apply, [](pfx_params& r) { r.nega = 1; });
  add(v, "strobo_flash", pfx_strobo_apply, [](pfx_params& r) { r.strobo = 1, r.strobo_delay = 3, r.strobo_count = 3; });
  add(v, "strobo_fade", pfx_strobo_apply,
      [](pfx_params& r) { r.strobo = 1, r.strobo_xfd = 1, r.strobo_delay = 9, r.strobo_ramp = 7, r.strobo_rising = 1; });
  add(v, "threshold_luma", pfx_threshold_apply, [](pfx_params& r) { r.trashhold = 1, r.trashhold_level = 100; });
  add(v, "threshold_rgb", pfx_threshold_apply,
      [](pfx_params& r) { r.trashhold = 1, r.trashhold_level = 100, r.trashhold_mix = 1, r.low_color_g = 90; });
  add(v, "posterize", pfx_posterize_apply, [](pfx_params& r) { r.posterize = 1, r.posterize_level = 40; });
  for (int t = 0; t <= 4; t++)
    add(v, "dither_" + std::to_string(t), pfx_dither_apply,
        [t](pfx_params& r) { r.dither = 1, r.dither_type = uint8_t(t), r.dither_level = 20; });
  static const char* mosaic_types[] = {"sqr", "hor", "ver"};
  for (int t = 0; t < 3; t++)
    add(v, std::string("mosaic_") + mosaic_types[t], pfx_mosaic_apply,
        [t](pfx_params& r) { r.mosaic = 1, r.mosaic_type = uint8_t(t), r.mosaic_size = 13; });
  for (int t = 0; t < 6; t++)
    add(v, "mosaic816_" + std::to_string(t), pfx_mosaic816_apply,
        [t](pfx_params& r) { r.mosaic816 = 1, r.mosaic816_type = uint8_t(t); });
  for (int s = 1; s <= 6; s++)
    add(v, "blur_" + std::to_string(s), pfx_blur_apply, [s](pfx_params& r) { r.blur = 1, r.blur_size = s; });
  for (int t = 0; t < 3; t++)
    add(v, "gausian_" + std::to_string(t), pfx_gausian_apply,
        [t](pfx_params& r) { r.gausian = 1, r.gausian_type = uint8_t(t), r.gausian_size = 9; });
  for (int t = 0; t < 3; t++)
    add(v, "emboss_" + std::to_string(t), pfx_emboss_apply, [t](pfx_params& r) {
      r.emboss = 1, r.emboss_type = uint8_t(t), r.emboss_level = 90, r.emboss_x = 5, r.emboss_y = -3;
    });
  for (int t = 0; t < 2; t++)
    add(v, "vectorize_" + std::to_string(t), pfx_vectorize_apply,
        [t](pfx_params& r) { r.vectorize = 1, r.vectorize_type = uint8_t(t), r.vectorize_level = 300; });
  add(v, "screenshot", pfx_screenshot_apply, [](pfx_params& r) { r.screenshot_held = 1; });
  add(v, "lens", pfx_lens_twirl_apply, [](pfx_params& r) { r.lens_twirl = 1, r.lens_twirl_mode = 0; });
  add(v, "twirl", pfx_lens_twirl_apply, [](pfx_params& r) { r.lens_twirl = 1, r.lens_twirl_mode = 1; });
  for (int t = 0; t < 8; t++)
    add(v, "raster_" + std::to_string(t), pfx_raster_apply,
        [t](pfx_params& r) { r.raster = 1, r.raster_type = uint8_t(t); });
  add(v, "delux_in", pfx_flip_apply, [](pfx_params& r) {
    r.flip_hor = 1, r.delux_dir[DELUX_FLIP_HOR] = 2, r.delux_level = 77;
  });
  add(v, "delux_out", pfx_threshold_apply, [](pfx_params& r) {
    r.trashhold = 1, r.trashhold_level = 100, r.delux_dir[DELUX_THRESHOLD] = 1, r.delux_level = 77;
  });
  return v;
}

}  // namespace

// Built on the first call and kept for the whole process, so the reference stays valid across
// tests.
const std::vector<effect_case>& effect_cases() {
  static const std::vector<effect_case> cases = make_cases();
  return cases;
}
