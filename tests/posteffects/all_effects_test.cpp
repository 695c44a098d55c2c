// All 60 rows of the effect table through the chain run: each row switched
// on alone changes the test picture (except where its settings leave it as
// it is), and a chain with every row active runs at every test size.
#include <set>

#include "posteffects/effect_fixture.h"
#include "posteffects/layer_effect_rows.h"
#include "posteffects/pfx_effects.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

namespace {

class AllEffects : public EffectTest {
 protected:
  // The first setting of each row from the two groups' case tables.
  std::vector<std::pair<int, std::function<void(pfx_params&)>>> row_settings() {
    std::vector<std::pair<int, std::function<void(pfx_params&)>>> out;
    std::set<int> seen;
    auto row_of = [](void (*fn)(source_ctx*)) {
      for (int i = 0; i < PFX_ROW_COUNT; i++)
        if (pfx_effects_table[i].apply == fn) return i;
      return -1;
    };
    auto take = [&](void (*fn)(source_ctx*), const std::function<void(pfx_params&)>& set) {
      int row = row_of(fn);
      if (row >= 0 && seen.insert(row).second) out.push_back({row, set});
    };
    for (const auto& c : effect_cases()) take(c.apply, c.set);
    for (const auto& r : effect_rows())
      for (auto fn : r.applies) take(fn, r.set);
    return out;
  }
  // The effects exchange the slot's buffers with the layer: every frame goes
  // back where the start-up put it, so each is freed by its owner.
  void restore() {
    pfx_buffers[1] = kept;
    restart();
  }
  pfx_slot_buffers kept{};
  void run_chain(int frames) {
    for (int k = 0; k < frames; k++) apply(pfx_chain_run);
  }
};

TEST_F(AllEffects, EveryRowAloneChangesThePicture) {
  init(640, 480);
  const auto settings = row_settings();
  ASSERT_EQ(settings.size(), size_t(PFX_ROW_COUNT));
  // Rows that keep a picture for later or show it a window late (MERGE OUT
  // runs after MERGE IN in the table's order: the layer with itself), DIFFERENCE
  // against its cleared history on the first frame, and rows that find
  // nothing to draw with in a start-up without data (no fonts, offset maps,
  // fader maps or listed pictures).
  const std::set<std::string> unchanged = {"MERGE IN", "MERGE OUT", "FEEDBACK IN", "GAPPER", "DIFFERENCE", "FADER SNAP",
                                           "FONT",     "OFFSET",      "GRAP MAP", "OVERLAY"};
  const uint64_t before = first->hash();
  kept = pfx_buffers[1];
  for (const auto& [row, set] : settings) {
    restore();
    pfx_reset(&rec);
    set(rec);
    rec.allfx = 1;
    ASSERT_TRUE(pfx_row_active(row, &rec)) << pfx_effects_table[row].name;
    run_chain(1);
    const std::string name = pfx_effects_table[row].name;
    if (unchanged.count(name)) continue;
    if (name == "MERGE SWAP") {  // the layer is now the slot's (cleared) merge frame
      EXPECT_EQ(pfx_buffers[1].merge_frame, first->data());
      EXPECT_NE(ptr, first->data());
      continue;
    }
    EXPECT_NE(frame().hash(), before) << name;
  }
  restore();
}

TEST_F(AllEffects, EveryRowActiveRunsAtEveryTestSize) {
  for (auto [w, h] : {std::pair{8, 6}, {1005, 603}, {640, 480}, {4096, 2160}}) {
    init(w, h);
    kept = pfx_buffers[1];
    const auto settings = row_settings();
    for (const auto& [row, set] : settings) set(rec);
    rec.gray = 1;  // DIFFERENCE's colour setting cleared it
    rec.allfx = 1;
    for (int row = 0; row < PFX_ROW_COUNT; row++) EXPECT_TRUE(pfx_row_active(row, &rec)) << pfx_effects_table[row].name;
    run_chain(w > 2000 ? 1 : 3);
    expect_guards();
    restore();
    pfx_resources_free();
  }
}

}  // namespace
