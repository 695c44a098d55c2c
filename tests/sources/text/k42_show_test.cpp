#include "sources/text/k42_show.h"

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/crand.h"
#include "core/data_test_folder.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"

namespace {

uint64_t fnv(const uint32_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n * 4; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

std::string events_bytes(const std::vector<inst_event>& events, size_t pad_to = K42_EVENT_COUNT) {
  std::vector<inst_event> all = events;
  if (all.size() < pad_to) {
    inst_event never{0x7FFFFFFF, 0, 0, 0, 0, 0};
    all.resize(pad_to, never);
  }
  return std::string(reinterpret_cast<const char*>(all.data()), all.size() * sizeof(inst_event));
}

class K42Test : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    gfxlib_init();
    k42_reset();
    size(160, 120);
    engine_now = 1000;
    state = std::make_unique<k42_state>();
  }
  void TearDown() override {
    k42_reset();
    DataFolderTest::TearDown();
  }
  void size(int w, int h) {
    frame_width = w;
    frame_height = h;
    frame.assign(size_t(w) * (h + 1) + 1, 0);
    frame.back() = 0xDEADBEEFu;
  }
  void start(const std::string& events) {
    write_file("dat/demos/k42/inst.dat", events);
    source_ctx ctx{};
    k42_dispatch(cmd_startup, &ctx);
    defaults();
  }
  void defaults() {
    source_ctx ctx{};
    k42_dispatch(cmd_defaults, &ctx);
    EXPECT_EQ(ctx.step_mode, 1);
    EXPECT_EQ(ctx.param_size, int32_t(sizeof(k42_state)));
    memcpy(state.get(), ctx.param_block, sizeof(k42_state));
  }
  void tick(uint8_t steps) {
    source_ctx ctx{};
    ctx.slot_buffer = state.get();
    ctx.elapsed = steps;
    k42_dispatch(cmd_tick, &ctx);
  }
  uint64_t render() {
    uint32_t* f = frame.data();
    source_ctx ctx{};
    ctx.slot_buffer = state.get();
    ctx.frame = &f;
    k42_dispatch(cmd_render, &ctx);
    EXPECT_EQ(frame.back(), 0xDEADBEEFu);
    return fnv(frame.data(), size_t(frame_width) * frame_height);
  }
  void key(uint8_t k, uint8_t ctrl = 0) {
    input_record ev{};
    ev.kind = INPUT_KEY_DOWN;
    ev.key = k;
    ev.ctrl = ctrl;
    source_ctx ctx{};
    ctx.event = &ev;
    ctx.slot_buffer = state.get();
    k42_dispatch(cmd_input, &ctx);
  }
  int lit() const {
    int n = 0;
    for (int i = 0; i < frame_width * frame_height; ++i) n += (frame[i] & 0xFFFFFF) != 0;
    return n;
  }
  std::vector<uint32_t> frame;
  std::unique_ptr<k42_state> state;
};

TEST_F(K42Test, LoaderReadsTheWholeTableAndNothingAfterIt) {
  std::vector<inst_event> ev(K42_EVENT_COUNT, inst_event{5, 1, 0, 0, 0, 0});
  ev.back() = inst_event{77, 63, 1, 1, 9, 8};
  std::string bytes = events_bytes(ev) + std::string(48, '\x7f');
  EXPECT_EQ(bytes.size(), 280248u + 48u);
  start(bytes);
  EXPECT_EQ(k42_events[K42_EVENT_COUNT - 1].time, 77);
  EXPECT_EQ(k42_events[K42_EVENT_COUNT - 1].param2, 8);
  EXPECT_TRUE(logged_.empty() || !logged("k42: demos\\k42\\inst.dat not found, the show has no events"));
}

TEST_F(K42Test, MissingOrShortFileLogsAndLeavesZeroRecords) {
  source_ctx ctx{};
  k42_dispatch(cmd_startup, &ctx);
  EXPECT_EQ(ctx.failed, 0);
  EXPECT_TRUE(logged("k42: demos\\k42\\inst.dat not found, the show has no events"));
  // A short file: two whole records and part of a third.
  std::string bytes = events_bytes({{10, 1, 1, 1, 0, 0}, {20, 3, 1, 1, 0, 0}}, 2) + std::string(10, '\x55');
  start(bytes);
  EXPECT_TRUE(logged("k42: demos\\k42\\inst.dat holds 2 of 11677 records"));
  EXPECT_EQ(k42_events[1].time, 20);
  EXPECT_EQ(k42_events[2].time, 0);  // the partial record counts as unread
  EXPECT_EQ(k42_events[2].slot, 0);
  // The zero records fall due at once and set slot 0, which has no effect.
  engine_now += 100;
  tick(0);
  render();
  EXPECT_EQ(event_next, K42_EVENT_COUNT);
}

TEST_F(K42Test, DueRecordsApplyInFileOrderAndBadSlotsArePassedOver) {
  start(events_bytes({
      {0, 13, 1, 1, 4, 5},
      {0, 64, 1, 1, 0, 0},           // outside the slots: skipped
      {0, -1, 1, 1, 0, 0},           // likewise
      {0, 20, 1, 1, 1, 1},
      {0, 20, 0, 0, 7, 8},           // the later record of one slot wins whole
      {500, 6, 1, 0, 0, 0},          // on without active starts nothing
      {0x7FFFFFFF, 5, 1, 1, 0, 0},   // never due
  }, 7));
  render();  // the time-0 records fall due in the first frame
  EXPECT_EQ(event_next, 5);
  EXPECT_EQ(k42_slots[13].active, 1);  // crosshairs stay active
  EXPECT_EQ(k42_slots[13].on, 0);      // cleared after its run
  EXPECT_EQ(k42_slots[20].param, 7);
  EXPECT_EQ(k42_slots[20].active, 0);
  engine_now += 500;
  render();
  EXPECT_EQ(event_next, 6);
  EXPECT_EQ(k42_slots[6].on, 1);  // kept until the slot is drawn
  // The clock set back before the start: nothing more falls due.
  engine_now = -100000;
  render();
  EXPECT_EQ(event_next, 6);
  // A second defaults moves the origin but replays nothing.
  engine_now = 0x7FFFFFF0;
  defaults();
  render();
  EXPECT_EQ(event_next, 6);
  EXPECT_EQ(k42_slots[13].active, 0);
}

TEST_F(K42Test, DefaultsBuildTheQuadTableAndTheRecords) {
  start(events_bytes({}));
  EXPECT_EQ(state->quad_count, 5461);
  EXPECT_EQ(state->path_length, 5461);
  EXPECT_EQ(k42_quad_table[0].x, 80);
  EXPECT_EQ(k42_quad_table[0].y, 60);
  EXPECT_EQ(k42_quad_table[1].x, 40);  // the first quadrant's centre: (W/4, H/4)
  EXPECT_EQ(k42_quad_table[1].y, 30);
  EXPECT_EQ(k42_quad_table[2].x, 20);  // then its top-left quadrant's
  EXPECT_EQ(k42_quad_table[2].y, 15);
  EXPECT_EQ(state->centre_x, 80);
  EXPECT_EQ(state->markers[3].age, 255);
  EXPECT_EQ(state->beads[239].x, -1);
  EXPECT_EQ(state->spark_age[0], -1);
  EXPECT_EQ(state->bubble_y[63], -1);
  EXPECT_EQ(state->steps, 0);
  EXPECT_EQ(state->start_ms, 1000);
  tick(0);
  EXPECT_EQ(state->steps, 1);
  tick(255);
  EXPECT_EQ(state->steps, 256);
}

TEST_F(K42Test, KeysPlayInstrumentsByHand) {
  start(events_bytes({}));
  csrand(3);
  int p = crand() % 96;
  csrand(3);
  key('B');
  EXPECT_EQ(k42_slots[1].active, 1);
  EXPECT_EQ(k42_slots[1].on, 1);
  EXPECT_EQ(k42_slots[1].param, p);
  EXPECT_EQ(k42_slots[1].param2, 0);
  key('C', 1);  // Ctrl held: ignored
  EXPECT_EQ(k42_slots[2].active, 0);
  key('5');
  for (const instrument_slot& s : k42_slots) EXPECT_LE(s.active, 1);
  // B then one step: the snake glows 31 x 6 = 186 red.
  tick(0);
  render();
  EXPECT_EQ(k42_fx.snake_glow, 31);
  uint32_t brightest = 0;
  for (int i = 0; i < 160 * 120; ++i) brightest = std::max(brightest, (frame[i] >> 16) & 255);
  EXPECT_NEAR(double(brightest), 186.0, 2.0);  // 6 x 31, anti-aliased
  EXPECT_EQ(k42_slots[1].on, 0);
  // A frame with no active instrument is black.
  k42_slots[1].active = 0;
  render();
  EXPECT_EQ(lit(), 0);
}

struct countdown_case {
  const char* name;
  int instrument;
  int steps_per_frame;
  int frames_active;  // frames the effect still answers 1 after its trigger
};

TEST_F(K42Test, EffectsEndByThemselves) {
  const countdown_case cases[] = {
      {"snake", 1, 1, 31},      // glow 32 falls to 0 on the 32nd step
      {"spiral", 5, 1, 19},     // dark after 20 steps
      {"bolt", 10, 1, 27},      // off when the timer reaches 28
      {"spin web", 12, 1, 31},  // life 64, minus 2 a step
      {"tree ring", 8, 1, 77},  // ends on the 78th step
      {"ray burst", 7, 1, 63},  // 256 / 4 steps
  };
  for (const countdown_case& c : cases) {
    k42_reset();
    start(events_bytes({}));
    k42_slots[c.instrument].on = 1;
    k42_slots[c.instrument].active = 1;
    int frames = 0;
    while (k42_slots[c.instrument].active && frames < 1000) {
      tick(uint8_t(c.steps_per_frame - 1));
      render();
      if (k42_slots[c.instrument].active) ++frames;
    }
    EXPECT_EQ(frames, c.frames_active) << c.name;
  }
}

TEST_F(K42Test, SpinWebTriggeredWithFiveStepsStartsAtLife54) {
  start(events_bytes({}));
  k42_slots[12] = {1, 1, 0, 10};
  tick(4);
  render();
  EXPECT_EQ(k42_fx.web_life, 54);
  // A spread of 0 (size 0 on a short frame) counts as 1: every point at 0.
  k42_reset();
  size(160, 100);
  start(events_bytes({}));
  k42_slots[12] = {1, 1, 0, 0};
  render();
  for (const k42_web_point& p : state->web_points) EXPECT_EQ(p.x + p.y + p.z, 0.0);
  EXPECT_EQ(k42_fx.web_life, 64);  // steps 0 after defaults: nothing ages
}

TEST_F(K42Test, TreeRingBeforeItsFirstTriggerDrawsNoFigures) {
  start(events_bytes({}));
  k42_slots[8] = {0, 1, 0, 0};  // active without a trigger: ratio 0
  tick(0);
  render();
  EXPECT_EQ(k42_fx.tree_ratio, 0.0f);
  EXPECT_EQ(k42_slots[8].active, 1);
  // Triggers alternate the turning direction.
  k42_slots[8] = {1, 1, 0, 0};
  render();
  EXPECT_EQ(k42_fx.tree_reverse, 1);
  EXPECT_LT(k42_fx.tree_angle, 0.0f);
}

TEST_F(K42Test, ActivatedWithoutTriggers) {
  start(events_bytes({}));
  // The ray burst at level 0 draws nothing and turns itself off at once.
  k42_slots[7] = {0, 1, 0, 0};
  render();
  EXPECT_EQ(k42_slots[7].active, 0);
  EXPECT_EQ(lit(), 0);
  // Sparks before the snake has ever drawn start at the top-left corner and
  // soon leave the frame there.
  k42_slots[3] = {1, 1, 0, 0};
  tick(0);
  render();
  EXPECT_GT(lit(), 0);  // the flash at the corner
  int at_corner = 0;
  for (int i = 0; i < 64; ++i) at_corner += state->spark_age[i] >= 0 && state->spark_x[i] == 0 && state->spark_y[i] == 0;
  EXPECT_EQ(at_corner, 1);
  for (int f = 0; f < 6; ++f) render();
  int live = 0;
  for (int i = 0; i < 64; ++i) live += state->spark_age[i] >= 0;
  EXPECT_EQ(live, 0);
  // Steps 0 (a render before the first tick): nothing advances.
  defaults();
  k42_slots[5] = {1, 1, 0, 0};
  const float angle = k42_fx.spiral_angle;
  render();
  EXPECT_EQ(k42_fx.spiral_angle, angle);
  EXPECT_EQ(k42_fx.spiral_level, 32);
}

TEST_F(K42Test, BoltStaysInsideItsTableAndStartsWithTheRoot) {
  start(events_bytes({}));
  for (int seed = 1; seed < 20; ++seed) {
    csrand(uint32_t(seed));
    k42_slots[10] = {1, 1, 0, 0};
    tick(0);
    render();
    ASSERT_LE(state->bolt_count, K42_BOLT_TABLE);
    EXPECT_EQ(k42_fx.bolt_table[0].x1, state->centre_x);
    EXPECT_EQ(k42_fx.bolt_table[0].depth, 0);
    for (int i = 0; i < state->bolt_count; ++i) EXPECT_LT(k42_fx.bolt_table[i].depth, 12);
  }
}

TEST_F(K42Test, CrosshairMarkersChangeCornerEveryTrigger) {
  start(events_bytes({}));
  int last = -1;
  for (int i = 0; i < 40; ++i) {
    k42_slots[13] = {1, 1, 0, 0};
    tick(0);
    render();
    EXPECT_NE(k42_fx.marker_corner, last);
    if (i == 0) {
      EXPECT_NE(k42_fx.marker_corner, 0);  // statics start at corner 0
    }
    last = k42_fx.marker_corner;
  }
}

TEST_F(K42Test, HostileRecordsDrawSafely) {
  // Every instrument with extreme parameters, slots beyond the table, and a
  // time at the end of the clock.
  std::vector<inst_event> ev;
  for (int n = 0; n < 16; ++n) ev.push_back({0, n, 1, 1, INT32_MIN + n, INT32_MAX - n});
  ev.push_back({0, INT32_MIN, 1, 1, 0, 0});
  ev.push_back({0x7FFFFFFF, 3, 1, 1, 0, 0});
  const int sizes[][2] = {{160, 120}, {8, 8}, {3, 2}, {1, 1}, {641, 33}};
  for (const auto& s : sizes) {
    k42_reset();
    size(s[0], s[1]);
    start(events_bytes(ev, ev.size()));
    for (int f = 0; f < 12; ++f) {
      tick(uint8_t(f * 21));
      render();
      for (int n = 0; n < 16; ++n)
        if (f % 4 == 0) k42_slots[n].on = k42_slots[n].active = 1;
    }
  }
}

TEST_F(K42Test, GoldenFramesWithFixtureEventsAndKeys) {
  std::vector<inst_event> ev;
  const int order[] = {5, 1, 2, 3, 10, 6, 9, 7, 8, 13, 12};
  for (int i = 0; i < 11; ++i) ev.push_back({i * 40, order[i], 1, 1, 10, 6});
  start(events_bytes(ev, ev.size()));
  csrand(1);
  std::vector<uint64_t> hashes;
  for (int f = 0; f < 30; ++f) {
    engine_now += 40;
    if (f == 12) key('C');
    if (f == 20) key('K');
    tick(1);
    hashes.push_back(render());
  }
  EXPECT_GT(lit(), 100);
  // The same run again gives the same frames.
  k42_reset();
  engine_now = 1000;
  start(events_bytes(ev, ev.size()));
  csrand(1);
  for (int f = 0; f < 30; ++f) {
    engine_now += 40;
    if (f == 12) key('C');
    if (f == 20) key('K');
    tick(1);
    EXPECT_EQ(render(), hashes[size_t(f)]) << f;
  }
}

TEST_F(K42Test, TwoSlotsOnTwoThreadsDrawOneAfterTheOther) {
  start(events_bytes({}));
  for (int n : {1, 2, 3, 5, 6, 7, 8, 9, 10, 12, 13}) k42_slots[n] = {1, 1, 3, 5};
  auto other = std::make_unique<k42_state>(*state);
  std::vector<uint32_t> second(frame.size(), 0);
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) {
      uint32_t* f = second.data();
      source_ctx ctx{};
      ctx.slot_buffer = other.get();
      ctx.frame = &f;
      k42_dispatch(cmd_render, &ctx);
    }
  });
  for (int i = 0; i < 50; ++i) render();
  worker.join();
}

}  // namespace
