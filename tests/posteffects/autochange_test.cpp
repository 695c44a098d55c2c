// Combo autochange and crossfade against a small stand-in combo store.
#include <gtest/gtest.h>

#include <functional>

#include "core/crand.h"
#include "pfx_fixture.h"
#include "posteffects/pfx_lists.h"

namespace {

// The tests mark combos as used in these arrays, start a change or dispatch ticks, and read the
// result back from the chain record and autochange_states. The fixture points
// pfx_list_source.combo_state at test_combo, so lookups end in these arrays, and numbers each
// record so that a load can be recognised. Timing tests advance tick by tick, while blend tests
// set the progress by hand and run one fade step. The arrays and the replaced link outlive a test,
// so SetUp clears the former and TearDown puts the latter back.
pfx_params combo_states[COMBO_SLOT_COUNT + 1];
bool combo_used[COMBO_SLOT_COUNT + 1];

// The upper bound is inclusive because the arrays have one element beyond the ordinary slots, for
// the default state. A null result is how an unused slot shows itself to the caller.
const pfx_params* test_combo(int32_t i) {
  return i >= 0 && i <= COMBO_SLOT_COUNT && combo_used[i] ? &combo_states[i] : nullptr;
}

class AutochangeTest : public PfxTest {
 protected:
  pfx_list_links saved;
  void SetUp() override {
    PfxTest::SetUp();
    // Saved before the link is replaced. A second SetUp without a TearDown between would save
    // test_combo itself and lose the real link.
    saved = pfx_list_source;
    pfx_list_source.combo_state = test_combo;
    for (int i = 0; i <= COMBO_SLOT_COUNT; ++i) {
      pfx_reset(&combo_states[i]);
      // The marks repeat every 256 slots, so combos used in one test must differ modulo 256; 400
      // is seen as 144 and 449 as 193.
      combo_states[i].strobo_delay = i % 256;  // marks which combo is loaded
      combo_used[i] = false;
    }
  }
  void TearDown() override {
    pfx_list_source = saved;
    PfxTest::TearDown();
  }
  // Sets both conditions for autochange: the combo exists in the store and the given chain slot
  // has it selected. It only adds to earlier selections.
  static void use(std::initializer_list<int> slots, int chain_slot) {
    for (int s : slots) {
      combo_used[s] = true;
      autochange_states[chain_slot].selected[s] = 1;
    }
  }
  static void tick(int slot, int elapsed = 1) {
    source_ctx ctx{};
    ctx.slot = static_cast<uint8_t>(slot);
    ctx.slot_buffer = pfx_chain(slot);
    ctx.elapsed = static_cast<uint8_t>(elapsed);
    pfx_dispatch(cmd_tick, &ctx);
  }
  // Runs n ticks and returns (tick, loaded combo) for every load.
  static std::vector<std::pair<int, int>> loads(int slot, int n) {
    std::vector<std::pair<int, int>> out;
    for (int t = 1; t <= n; ++t) {
      // No combo carries the mark -1, so any other value after the tick means a load, even when
      // the same combo is loaded again.
      chain(slot).strobo_delay = -1;
      tick(slot);
      if (chain(slot).strobo_delay != -1) out.push_back({t, chain(slot).strobo_delay});
    }
    return out;
  }
};

TEST_F(AutochangeTest, UpwardStepsInSlotOrderAcrossPages) {
  use({3, 400, 449}, 1);
  combo_used[7] = true;  // used but not selected: never loaded
  autochange_setting(1, "autochange", "on");
  autochange_setting(1, "autochange_time", "2");
  // The first load comes on tick 1 without waiting; later ones fall on multiples of 100, as a time
  // of 2 means 2 x 50 ticks. Tick 300 shows the wrap from 449 back to 3.
  auto got = loads(1, 601);
  std::vector<std::pair<int, int>> want = {{1, 3},     {100, 400 % 256}, {200, 449 % 256}, {300, 3},
                                           {400, 400 % 256}, {500, 449 % 256}, {600, 3}};
  EXPECT_EQ(got, want);
}

TEST_F(AutochangeTest, OrdersOfTheFourModes) {
  struct Case {
    const char* mode;
    std::vector<int> ordinals;
  } cases[] = {
      {"upward", {0, 1, 2, 0, 1, 2}},
      {"downward", {2, 1, 0, 2, 1, 0}},
      {"pingpong", {0, 1, 2, 2, 1, 0, 1, 2, 2, 1}},
  };
  for (const auto& c : cases) {
    // Each mode needs a fresh cycle position and tick count. Running the pair in this order also
    // leaves one SetUp open for the framework's final TearDown.
    TearDown();
    SetUp();
    use({10, 20, 30}, 0);
    autochange_setting(0, "autochange", "1");
    autochange_setting(0, "autochange_mode", c.mode);
    std::vector<int> ordinals;
    // At the default time of one unit, loads come on tick 1 and then every 50, so six expected
    // entries give 300 ticks and seven loads. Combos 10, 20 and 30 become ordinals 0, 1 and 2.
    for (auto [t, combo] : loads(0, 50 * static_cast<int>(c.ordinals.size()))) ordinals.push_back(combo / 10 - 1);
    // Cuts the surplus load. Taking the smaller size keeps a list that is too short from being
    // padded with zeros, which could pass for ordinal 0.
    ordinals.resize(std::min(ordinals.size(), c.ordinals.size()));
    EXPECT_EQ(ordinals, c.ordinals) << c.mode;
  }
  TearDown();
  SetUp();
  // Random: the ordinal is the thread's next number modulo the count.
  use({10, 20, 30}, 0);
  autochange_setting(0, "autochange", "on");
  autochange_setting(0, "autochange_mode", "rand");
  autochange_setting(0, "autochange_mode", "sideways");  // ignored
  csrand(5);
  int expect = crand() % 3;
  // Seeding again rewinds the sequence, so the tick draws the same number that was just used for
  // the expectation.
  csrand(5);
  auto got = loads(0, 1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].second / 10 - 1, expect);
}

TEST_F(AutochangeTest, ShorterSelectionRestartsTheCycle) {
  use({1, 2, 3}, 2);
  autochange_states[2].on = 1;
  auto first = loads(2, 120);
  // Loads fall on ticks 1, 50 and 100, so the cycle stands at its third combo when the selection
  // shrinks to one.
  ASSERT_EQ(first.back(), (std::pair<int, int>{100, 3}));
  autochange_states[2].selected[2] = 0;
  autochange_states[2].selected[3] = 0;
  // A single tick is enough: the restart loads at once, on tick 121, and does not wait for the
  // next interval at 150.
  auto next = loads(2, 1);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].second, 1);
  // Nothing selected: nothing happens.
  autochange_states[2].selected[1] = 0;
  EXPECT_TRUE(loads(2, 300).empty());
}

TEST_F(AutochangeTest, CrossfadeLastsFiftyTicksAndManualHolds) {
  use({5}, 0);
  combo_states[5].nega = 1;
  autochange_states[0].fade = 1;
  combo_change_start(0, 5);
  EXPECT_EQ(autochange_states[0].fading, 1);
  EXPECT_EQ(chain(0).strobo_delay, 0);  // the record itself is not changed yet
  // One tick short of the end, to pin the length exactly: the fade is still running after 49 ticks
  // and the 50th loads the combo.
  for (int t = 0; t < 49; ++t) tick(0);
  EXPECT_EQ(autochange_states[0].fading, 1);
  tick(0);
  EXPECT_EQ(autochange_states[0].fading, 0);
  EXPECT_EQ(chain(0).strobo_delay, 5);
  EXPECT_EQ(chain(0).zoom_map_size, -1);

  // Manual: the position follows fade_level and never ends by itself.
  pfx_reset(&chain(0));
  autochange_states[0].manual = 1;
  combo_change_start(0, 5);
  autochange_states[0].fade_level = 128;
  for (int t = 0; t < 500; ++t) tick(0);
  EXPECT_EQ(autochange_states[0].fading, 1);
  // 128 x 50 / 255 is 25 in whole numbers, plus one gives 26. The value is the same after 500
  // ticks, so progress is derived from the level and does not accumulate.
  EXPECT_EQ(autochange_states[0].progress, 128 * 50 / 255 + 1);

  // A fade time below one unit counts as one (10 ticks), never a division by 0.
  pfx_reset(&chain(1));
  use({5}, 1);
  autochange_states[1].fade = 1;
  autochange_states[1].fade_time = 0;
  combo_change_start(1, 5);
  for (int t = 0; t < 10; ++t) tick(1);
  EXPECT_EQ(autochange_states[1].fading, 0);
  EXPECT_EQ(chain(1).nega, 1);
}

TEST_F(AutochangeTest, DeluxFadeKeepsFlipOnWhileItFadesOut) {
  use({8}, 0);
  chain(0).flip_hor = 1;
  autochange_states[0].fade = 1;
  autochange_states[0].delux = 1;
  combo_change_start(0, 8);
  int last_level = -1;
  for (int t = 0; t < 49; ++t) {
    tick(0);
    EXPECT_EQ(chain(0).flip_hor, 1) << t;
    EXPECT_EQ(chain(0).delux_dir[DELUX_FLIP_HOR], 1) << t;
    // The level grows by about 5 a tick (255 / 50), so it rises strictly even after rounding down.
    EXPECT_GT(chain(0).delux_level, last_level);
    last_level = chain(0).delux_level;
  }
  // The first tick blends at progress 0, so the 49th blends at 48: 48 x 255 / 50 = 244.
  EXPECT_EQ(last_level, 48 * 255 / 50);
  tick(0);
  EXPECT_EQ(chain(0).flip_hor, 0);
  EXPECT_EQ(chain(0).delux_level, 0);
}

// One blend step at progress e of a crossfade from `from` to `to`.
pfx_params blend_at(const pfx_params& from, const pfx_params& to, int e, bool delux = false) {
  // Slot 9 is marked used but not selected, since combo_change_start takes the combo by number and
  // needs no selection.
  combo_states[9] = to;
  combo_used[9] = true;
  *pfx_chain(0) = from;
  autochange_state& s = autochange_states[0];
  // The reset must come before the flags are set, or it would clear them; it also drops the fade
  // left by an earlier call.
  autochange_reset(0);
  s.fade = 1;
  s.delux = delux;
  combo_change_start(0, 9);
  // Set after the start, so the single step below blends at exactly e.
  s.progress = e;
  combo_autochange_fade(0);
  return *pfx_chain(0);
}

TEST_F(AutochangeTest, BlendRulesAtTheirKeyPoints) {
  pfx_params from, to;
  pfx_reset(&from);
  pfx_reset(&to);
  from.countour = to.countour = 1;
  from.countour_step = 100;
  to.countour_step = 200;
  to.countour_type = 3;
  struct Point {
    int e;
    int32_t step;
    uint8_t type;
  } points[] = {{0, 100, 0}, {12, 60, 0}, {24, 20, 0}, {25, 16, 3}, {49, 192, 3}};
  // The step falls from 100 to a floor of 16 over the first 25 ticks, then rises to 200. At 12 it
  // is 100 - 84 x 12 / 25 = 60, at 49 it is 16 + 184 x 24 / 25 = 192. The type changes at the
  // turning point, 25.
  for (const auto& p : points) {
    pfx_params r = blend_at(from, to, p.e);
    EXPECT_EQ(r.countour_step, p.step) << p.e;
    EXPECT_EQ(r.countour_type, p.type) << p.e;
  }

  // set alters two freshly reset records, e is the progress out of 50, and check sees the blended
  // record. Linear rules give from + (to - from) x e / 50, so a pipeline value going from 0 to 100
  // is 20 at e = 10. Rules through zero use each half separately: 100 falls to 100 - 100 x 12 / 25
  // = 52 at 12, and 50 has risen to 50 x 12 / 25 = 24 at 37.
  struct Case {
    const char* rule;
    std::function<void(pfx_params&, pfx_params&)> set;
    int e;
    std::function<bool(const pfx_params&)> check;
  } cases[] = {
      {"linear", [](auto&, auto& t) { t.red_level = 55; }, 25, [](auto& r) { return r.red_level == 155; }},
      {"pipeline linear", [](auto&, auto& t) { t.pipeline[3] = {100, 50}; }, 10,
       [](auto& r) { return r.pipeline[3].a == 20 && r.pipeline[3].b == 10; }},
      {"gated level towards off", [](auto& f, auto&) { f.zoom_size = 100; }, 25,
       [](auto& r) { return r.zoom == 1 && r.zoom_size == 50; }},
      {"gated GAMMA from off starts neutral", [](auto&, auto& t) { t.gamma = 1; t.gamma_level = 200; }, 0,
       [](auto& r) { return r.gamma == 1 && r.gamma_level == 128; }},
      {"level with mode, same mode", [](auto& f, auto& t) { f.emboss = t.emboss = 1; t.emboss_level = 27; }, 25,
       [](auto& r) { return r.emboss_level == 77 && r.emboss_type == 0; }},
      {"level with mode, from off", [](auto&, auto& t) { t.feedback = 1; t.feedback_level = 100; t.feedback_fader = 4; },
       10, [](auto& r) { return r.feedback == 1 && r.feedback_level == 20 && r.feedback_fader == 4; }},
      {"switch at half, before", [](auto&, auto& t) { t.nega = 1; t.zoom_size_gen = 3; }, 24,
       [](auto& r) { return r.nega == 0 && r.zoom_size_gen == 0; }},
      {"switch at half, after", [](auto&, auto& t) { t.nega = 1; t.zoom_size_gen = 3; }, 25,
       [](auto& r) { return r.nega == 1 && r.zoom_size_gen == 3; }},
      {"either", [](auto& f, auto&) { f.plane3d = 1; }, 49, [](auto& r) { return r.plane3d == 1; }},
      {"through zero, falling", [](auto& f, auto& t) { f.generators[0].rnd = 100; t.generators[0].rnd = 50; }, 12,
       [](auto& r) { return r.generators[0].rnd == 52; }},
      {"through zero, rising", [](auto& f, auto& t) { f.generators[3].sin = 100; t.generators[3].sin = 50; }, 37,
       [](auto& r) { return r.generators[3].sin == 24; }},
      {"through zero leaves generators 5 and 6", [](auto& f, auto& t) { f.generators[4].rnd = 9; t.generators[4].rnd = 1; },
       30, [](auto& r) { return r.generators[4].rnd == 9; }},
      {"delux switch without delux", [](auto& f, auto&) { f.flip_ver = 1; }, 25,
       [](auto& r) { return r.flip_ver == 0 && r.delux_dir[DELUX_FLIP_VER] == 0; }},
      {"kept until the end", [](auto&, auto& t) { t.crt = 1; t.anaglyph_level = 50; }, 49,
       [](auto& r) { return r.crt == 0 && r.anaglyph_level == 0; }},
      {"position towards the target", [](auto&, auto& t) { t.pos_x = 100; t.shift_x = 64; }, 25,
       // target: 100 + 64 x 256 x 50 / 256 = 3300, wrapped into 0..1919 = 1380
       [](auto& r) { return r.pos_x == 690; }},
  };
  for (const auto& c : cases) {
    pfx_params f, t;
    pfx_reset(&f);
    pfx_reset(&t);
    c.set(f, t);
    EXPECT_TRUE(c.check(blend_at(f, t, c.e))) << c.rule;
  }

  // Delux: DIFFERENCE fades in with its target type and direction 2.
  pfx_params f, t;
  pfx_reset(&f);
  pfx_reset(&t);
  t.difference = 1;
  t.difference_type = 2;
  // Progress 5 is well before the half-way switch, so the effect and its type are on early only
  // because delux is set. Direction 2 marks fading in, where the flip test above sees 1 for fading
  // out.
  pfx_params r = blend_at(f, t, 5, true);
  EXPECT_EQ(r.difference, 1);
  EXPECT_EQ(r.difference_type, 2);
  EXPECT_EQ(r.delux_dir[DELUX_DIFFERENCE], 2);
}

TEST_F(AutochangeTest, LoadAtOnceAndUnusedSlots) {
  use({12}, 3);
  combo_states[12].mosaic_size = 33;
  // Fade is not set for this slot, so the call itself loads the combo and no tick is needed.
  combo_change_start(3, 12);
  EXPECT_EQ(chain(3).mosaic_size, 33);
  EXPECT_EQ(chain(3).emboss_light_x, -1);
  // The edit block follows the chain.
  EXPECT_EQ(pfx_edit_block.mosaic_size, 33);
  // An empty slot is never loaded.
  combo_change_start(3, 13);
  // Slot 13 was never marked used, so test_combo returns null and the chain keeps combo 12.
  EXPECT_EQ(chain(3).strobo_delay, 12);
  // 450 is the default state.
  combo_used[COMBO_DEFAULT_INDEX] = true;
  combo_change_start(3, COMBO_DEFAULT_INDEX);
  EXPECT_EQ(chain(3).strobo_delay, COMBO_DEFAULT_INDEX % 256);
}

TEST_F(AutochangeTest, SettingsWords) {
  // known is the expected return value: 1 for a recognised word, even if its value is ignored as
  // with the mode "sideways", and 0 for an unknown word. Times are clamped to 1..255, so 900 gives
  // 255 and -4 gives 1.
  struct Case {
    const char* word;
    const char* value;
    int known;
    std::function<bool(const autochange_state&)> check;
  } cases[] = {
      {"autochange", "on", 1, [](auto& s) { return s.on == 1; }},
      {"autochange_time", "900", 1, [](auto& s) { return s.time == 255; }},
      {"autochange_time", "-4", 1, [](auto& s) { return s.time == 1; }},
      {"autochange_mode", "pingpong", 1, [](auto& s) { return s.mode == 2; }},
      {"autochange_mode", "sideways", 1, [](auto& s) { return s.mode == 0; }},
      {"autochange_fade", "1", 1, [](auto& s) { return s.fade == 1; }},
      {"autochange_fade_delux", "on", 1, [](auto& s) { return s.delux == 1; }},
      {"autochange_speed", "3", 0, [](auto& s) { return s.time == 1; }},
  };
  for (const auto& c : cases) {
    // Starting from the defaults each time lets the ignored cases show that mode stays 0 and time
    // stays 1.
    autochange_reset(1);
    EXPECT_EQ(autochange_setting(1, c.word, c.value), c.known) << c.word;
    EXPECT_TRUE(c.check(autochange_states[1])) << c.word << "," << c.value;
  }
  // Chain slots run from 0 to 3, so slot 4 is refused even with a valid word.
  EXPECT_EQ(autochange_setting(4, "autochange", "on"), 0);
}

TEST_F(AutochangeTest, TickMovesTheShiftPositionRoundTheFrame) {
  chain(2).pos_x = 1900;
  chain(2).shift_x = 64;
  chain(2).shift_delay = 128;
  chain(2).pos_y = 0;
  chain(2).shift_y = -8;
  // Elapsed 3 moves the position three steps in one call. x gains 64 x 128 x 3 / 256 = 96 and
  // wraps from 1996 to 76; y loses 12 and wraps below zero to 1068.
  tick(2, 3);
  EXPECT_EQ(chain(2).pos_x, (1900 + 64 * 128 * 3 / 256) % 1920);
  EXPECT_EQ(chain(2).pos_y, 1080 - 8 * 128 * 3 / 256);
}

}  // namespace
