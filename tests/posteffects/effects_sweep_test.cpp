// Every effect row of this group at odd, huge and tiny sizes with its
// parameters at their bounds (guard words after every frame stay intact),
// and golden checksums of its output at the two standard sizes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/crand.h"
#include "posteffects/effect_fixture.h"
#include "posteffects/pfx_effects.h"
#include "core/input_record.h"
#include "posteffects/posteffects.h"

namespace {

struct golden {
  const char* name;
  uint64_t at_640, at_1920;
};

const golden GOLDEN[] = {
#include "posteffects/effects_golden.inc"
};

class EffectSweep : public EffectTest {
 protected:
  // Runs every case on the test picture; each case's output hash.
  std::map<std::string, uint64_t> run_all(int32_t w, int32_t h, const std::function<void(pfx_params&)>& bounds,
                                          bool hashes = true) {
    init(w, h);
    std::map<std::string, uint64_t> out;
    for (const auto& c : effect_cases()) {
      pfx_reset(&rec);
      c.set(rec);
      if (bounds) bounds(rec);
      fill_picture(*first);
      ptr = first->data();
      for (auto* s : spare_) s->fill(0x11223344u);
      for (auto* s : spare2_) s->fill(0x55667788u);
      input.x = w / 2, input.y = h / 2;
      csrand(5);
      const auto t0 = std::chrono::steady_clock::now();
      apply(c.apply);
      if (getenv("VEXALINE_PRINT_TIMES"))
        printf("%s %dx%d %.1f ms\n", c.name.c_str(), w, h,
               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      if (hashes) out[c.name] = frame().hash();
      expect_guards();
      slot_spare_frame[1] = spare_[1]->data();
    }
    return out;
  }
};

TEST_F(EffectSweep, EveryEffectStaysInsideItsFramesAtEverySize) {
  // The settings at the ends of their ranges, and positions far outside.
  const std::function<void(pfx_params&)> ends[] = {
      nullptr,
      [](pfx_params& r) {
        r.zoom_size = 640, r.zoom2x_pos_x = -5000, r.zoom2x_pos_y = 99999, r.mosaic_size = 255;
        r.gausian_size = 255, r.posterize_level = 255, r.dither_level = 127, r.trashhold_level = 255;
        r.vectorize_level = 1000, r.strobo_delay = 255, r.emboss_x = 32, r.emboss_y = 32, r.emboss_level = 127;
      },
      [](pfx_params& r) {
        r.zoom_size = 1, r.zoom2x_pos_x = 99999, r.zoom2x_pos_y = -1, r.mosaic_size = 1, r.gausian_size = 1;
        r.posterize_level = 1, r.dither_level = 0, r.trashhold_level = 0, r.vectorize_level = 200;
        r.emboss_x = -32, r.emboss_y = -32, r.emboss_level = 0;
      },
  };
  for (auto [w, h] : {std::pair{8, 6}, {1005, 603}, {4096, 2160}, {1, 1}, {3, 2}}) {
    for (const auto& e : ends) {
      // The largest size once, with every setting at its far end.
      if (w == 4096 && &e != &ends[1]) continue;
      SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
      run_all(w, h, e, false);
      // Pointer at the corners, outside and inside.
      for (auto [x, y] : {std::pair{0, 0}, {w - 1, h - 1}, {-900, 4000}}) {
        pfx_reset(&rec);
        rec.lens_twirl = 1;
        input.x = x, input.y = y;
        apply(pfx_lens_twirl_apply);
        expect_guards();
      }
    }
  }
}

TEST_F(EffectSweep, GoldenChecksumsAtTheStandardSizes) {
  const auto at_640 = run_all(640, 480, nullptr);
  const auto at_1920 = run_all(1920, 1080, nullptr);
  if (getenv("VEXALINE_PRINT_GOLDEN")) {
    for (const auto& [name, hash] : at_640)
      printf("    {\"%s\", 0x%016llxull, 0x%016llxull},\n", name.c_str(), (unsigned long long)hash,
             (unsigned long long)at_1920.at(name));
  }
  ASSERT_EQ(std::size(GOLDEN), at_640.size()) << "a case without a checksum";
  for (const auto& g : GOLDEN) {
    ASSERT_TRUE(at_640.count(g.name)) << g.name;
    EXPECT_EQ(at_640.at(g.name), g.at_640) << g.name << " at 640x480";
    EXPECT_EQ(at_1920.at(g.name), g.at_1920) << g.name << " at 1920x1080";
  }
}

TEST_F(EffectSweep, EveryRightCtrlKeyThenTheChainWithoutData) {
  // No font or offset map is loaded: keys that choose one find none.
  init(640, 480);
  ASSERT_EQ(pfx_font_count, 0);
  ASSERT_EQ(pfx_offset_map_count, 0);
  rec.allfx = 1;
  for (int mods = 0; mods < 4; mods++)
    for (int key = 0x20; key < 0x7F; key++) {
      input_record in{};
      in.kind = INPUT_KEY_DOWN;
      in.key = uint8_t(key);
      in.right_ctrl = 1;
      in.shift = mods & 1;
      in.alt = in.right_alt = (mods >> 1) & 1;
      in.x = 630, in.y = 5;
      source_ctx ctx{};
      ctx.slot = 1;
      ctx.slot_buffer = &rec;
      ctx.input = &in;
      pfx_input(&ctx);
      // The exchanges with the chain's own history frames are left out: the
      // fixture's frames are not the engine's to keep.
      rec.merge_swap = rec.feedback = rec.gapper = 0;
      restart();
      ctx.frame = &ptr;
      ctx.plus_slot = -1;
      csrand(uint32_t(key));
      pfx_chain_run(&ctx);
      ASSERT_NE(ptr, nullptr) << "key " << key << " mods " << mods;
    }
  expect_guards();
}

}  // namespace
