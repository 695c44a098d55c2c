// Every effect row of the group at odd, huge and tiny sizes with its
// settings at their bounds (guard words after every frame stay intact), the
// golden checksums of each row at the two standard sizes, and each row
// changing the fixture.
#include <algorithm>
#include <cstdio>
#include <map>
#include <thread>

#include "control/combos.h"
#include "core/crand.h"
#include "faders/fader_maps.h"
#include "faders/level_tables.h"
#include "picture/image_cache.h"
#include "posteffects/layer_fixture.h"
#include "posteffects/layer_effect_rows.h"
#include "posteffects/pfx_effects.h"

namespace {

class LayerEffectSweep : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    saved_count = picture_choice_count;
    for (int i = 0; i < 2; i++) saved_list[i] = picture_choice_list[i];
    // Two overlay pictures, 8- and 32-bit, larger than the tiny frames.
    static picture p8{}, p32{};
    if (!p8.pixels) {
      picture_alloc8(&p8, 200, 150);
      picture_alloc32(&p32, 200, 150);
      uint32_t* q = reinterpret_cast<uint32_t*>(p32.pixels);
      for (int i = 0; i < 200 * 150; i++) {
        p8.pixels[i] = uint8_t(i * 7 / 3);
        q[i] = uint32_t(i * 2654435761u) | 0x40000000u;
      }
      img_cache_add(&p8, "test/sweep8", "test");
      img_cache_add(&p32, "test/sweep32", "test");
    }
    for (int i = 0; i < img_cache_count(); i++) {
      if (img_cache_get(i) == &p8) picture_choice_list[0] = i;
      if (img_cache_get(i) == &p32) picture_choice_list[1] = i;
    }
    picture_choice_count = 2;
  }
  void TearDown() override {
    picture_choice_count = saved_count;
    for (int i = 0; i < 2; i++) picture_choice_list[i] = saved_list[i];
    LayerTest::TearDown();
  }

  // Runs a row from fresh state; returns the result's hash. The frames keep
  // the roles the effects leave them in from one frame to the next, as the
  // host keeps them; afterwards every pointer goes back to its place.
  uint64_t run_row(const effect_row& row, int bounds, int max_frames = 1 << 30) {
    pfx_reset(&rec);
    row.set(rec);
    if (bounds >= 0) effect_bounds(rec, bounds);
    const pfx_slot_buffers kept = pfx_buffers[0];
    for (int s = 0; s < SLOT_COUNT; s++) spare_[s]->fill(0x11223344u), spare2_[s]->fill(0x55667788u);
    for (auto* f : {kept.feedback_frame, kept.merge_frame, kept.gapper_frames_pair[0], kept.gapper_frames_pair[1],
                    kept.hold_frame})
      std::fill_n(f, size_t(frame_width) * (frame_height + 1), 0x10203040u);
    csrand(5);
    layer_ptr = layer->data();
    uint64_t h = 0;
    const size_t pixels = size_t(frame_width) * (frame_height + 1);
    for (int k = 0; k < std::min(row.frames, max_frames); k++) {
      guarded_frame* cur = owner(layer_ptr);
      EXPECT_NE(cur, nullptr) << row.name;
      if (!cur) break;
      fill_fixture(*cur);
      for (size_t i = 0; i < pixels; i++) cur->words[i] += uint32_t(k) * 0x00030507u;  // a little motion
      for (auto apply : row.applies) run(apply);
      pfx_fader_snap_commit(0);
      h = row.hash_fader_map ? bytes_hash(fader_map.pixels, size_t(frame_width) * frame_height) : layer_hash();
    }
    expect_guards();
    pfx_buffers[0] = kept;
    layer_ptr = layer->data();
    for (int s = 0; s < SLOT_COUNT; s++) slot_spare_frame[s] = spare_[s]->data(), slot_spare_frame2[s] = spare2_[s]->data();
    return h;
  }
  std::map<std::string, uint64_t> run_all(int w, int h) {
    use_size(w, h);
    std::map<std::string, uint64_t> out;
    for (const auto& row : effect_rows()) out[row.name] = run_row(row, -1);
    return out;
  }
  int32_t saved_count = 0, saved_list[2] = {};
};

TEST_F(LayerEffectSweep, EveryRowStaysInsideSmallAndOddFramesAtItsBounds) {
  for (auto [w, h] : {std::pair{8, 6}, {1, 1}, {3, 5}, {1005, 603}}) {
    use_size(w, h);
    for (const auto& row : effect_rows())
      for (int bounds : {-1, 0, 1}) run_row(row, bounds);
  }
}

TEST_F(LayerEffectSweep, EveryRowStaysInsideA4096x2160Frame) {
  use_size(4096, 2160);
  for (const auto& row : effect_rows()) run_row(row, 1, 2);
}

struct golden {
  const char* name;
  uint64_t at_640, at_1920;
};

const golden GOLDEN[] = {
#include "posteffects/layer_effect_golden.inc"
};

TEST_F(LayerEffectSweep, GoldenChecksumsAtTheStandardSizes) {
  const auto small = run_all(640, 480);
  const auto large = run_all(1920, 1080);
  if (getenv("VEXALINE_PRINT_GOLDEN")) {
    for (const auto& row : effect_rows())
      printf("    {\"%s\", 0x%016llxull, 0x%016llxull},\n", row.name.c_str(), (unsigned long long)small.at(row.name),
             (unsigned long long)large.at(row.name));
  }
  ASSERT_EQ(std::size(GOLDEN), effect_rows().size());
  for (const auto& g : GOLDEN) {
    EXPECT_EQ(small.at(g.name), g.at_640) << g.name << " at 640x480";
    EXPECT_EQ(large.at(g.name), g.at_1920) << g.name << " at 1920x1080";
  }
}

TEST_F(LayerEffectSweep, EveryRowChangesTheFixture) {
  use_size(640, 480);
  const uint64_t fixture = layer_hash();
  const uint64_t map = bytes_hash(fader_map.pixels, 640 * 480);
  for (const auto& row : effect_rows()) {
    const uint64_t h = run_row(row, -1);
    if (row.hash_fader_map) {
      EXPECT_NE(h, map) << row.name;
    } else if (!row.changes) {
      EXPECT_EQ(h, fixture) << row.name;
    } else if (row.frames == 1) {
      EXPECT_NE(h, fixture) << row.name;
    }
  }
}

}  // namespace

namespace {

// Slots 0..2 each run a chain of the group's effects (FADER SNAP included)
// on three threads at once: each slot's result matches a run alone. Run
// under ThreadSanitizer to check that no scratch is shared.
TEST_F(LayerEffectSweep, ThreeSlotsOnThreeThreadsMatchOneAtATime) {
  use_size(320, 240);
  const char* names[] = {"rgb_split_2", "median_1", "block_swap_0_0", "sharpen", "gapper_1", "histo_dist",
                         "merge_1_0",   "offset_1", "stretch_2",      "kaleido_1", "pixel_sort_0", "hologram",
                         "grad_map_2",  "overlay_7_32", "feedback_2_1", "fader_snap", "copper_5_1", "anaglyph",
                         "pix_interpol", "font_0_rgb", "sphere3d_1", "crt_2"};
  pfx_params recs[3];
  for (int s = 0; s < 3; s++) {
    pfx_reset(&recs[s]);
    for (const auto& row : effect_rows())
      for (const char* n : names)
        if (row.name == n) row.set(recs[s]);
    recs[s].allfx = 1;
    recs[s].grad_interval_type = 0;  // the rnd wave draws from each thread's own sequence
  }
  auto run_slot = [&](int s, pfx_params r, guarded_frame& f) {
    uint32_t* p = f.data();
    for (int k = 0; k < 3; k++) {
      source_ctx ctx{};
      ctx.slot = uint8_t(s);
      ctx.slot_buffer = &r;
      ctx.frame = &p;
      ctx.plus_slot = -1;
      pfx_chain_run(&ctx);
    }
    return bytes_hash(p, size_t(frame_width) * frame_height * 4);
  };
  pfx_slot_buffers kept[3];
  for (int s = 0; s < 3; s++) kept[s] = pfx_buffers[s];
  auto reset_slots = [&] {
    for (int s = 0; s < 3; s++) {
      pfx_buffers[s] = kept[s];
      for (auto* f : {kept[s].feedback_frame, kept[s].merge_frame, kept[s].gapper_frames_pair[0],
                      kept[s].gapper_frames_pair[1], kept[s].hold_frame})
        std::fill_n(f, size_t(frame_width) * (frame_height + 1), 0x10203040u);
      slot_spare_frame[s] = spare_[s]->data(), slot_spare_frame2[s] = spare2_[s]->data();
      spare_[s]->fill(0x11223344u), spare2_[s]->fill(0x55667788u);
      // Lumashade reads the slot's level tables as they were last built.
      level_tables_build(s, 0);
    }
  };
  reset_slots();
  uint64_t alone[3], together[3];
  for (int s = 0; s < 3; s++) {
    auto& f = make_frame();
    fill_fixture(f);
    alone[s] = run_slot(s, recs[s], f);
  }
  reset_slots();
  std::vector<std::thread> threads;
  std::vector<guarded_frame*> frames;
  for (int s = 0; s < 3; s++) {
    frames.push_back(&make_frame());
    fill_fixture(*frames.back());
  }
  for (int s = 0; s < 3; s++) threads.emplace_back([&, s] { together[s] = run_slot(s, recs[s], *frames[size_t(s)]); });
  for (auto& t : threads) t.join();
  for (int s = 0; s < 3; s++) EXPECT_EQ(together[s], alone[s]) << s;
  for (int s = 0; s < 3; s++) pfx_fader_snap_commit(s);
  reset_slots();
}

}  // namespace
