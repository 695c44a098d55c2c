/*
 * Runs whole composer frames on the solid-colour sources and checks the output colour, the render
 * counters and the mixer state left behind. Most tests call start, set faders or options, run
 * frame and compare. Colours are worked out by hand or with lerp, which repeats the cross mix in
 * plain arithmetic. Tests that loop over cases pair each start with a TearDown, because workers,
 * layers and mixer settings are global. A few tests call single steps such as fader_values_swap to
 * look at the state in the middle of a frame.
 */
#include "composer_fixture.h"

#include <vector>

#include "core/records.h"
#include "posteffects/posteffects.h"

namespace {

// What "cross" gives: A at 0, B at 255, else a + floor((b - a) v / 256).
uint32_t lerp(uint32_t a, uint32_t b, int v) {
  if (v == 0) return a;
  if (v == 255) return b;
  uint32_t r = 0;
  for (int s = 0; s < 32; s += 8) {
    int x = (a >> s) & 255, y = (b >> s) & 255;
    int d = y - x;
    int step = d * v;
    // Division in C++ rounds toward zero, so a negative step needs its own form. From 200 to 0 at
    // 77 the step is -15400, which must give -61 and so 139, where plain division would give -60.
    int q = step >= 0 ? step / 256 : -((-step + 255) / 256);  // floor
    r |= static_cast<uint32_t>(x + q) << s;
  }
  return r;
}

// One frame's settings with the renders expected of slots 0 to 3. view goes to monitor_view and
// mode to render_mode; in mode 4 all four slots render whatever the faders say.
struct mix_case {
  const char* what;
  uint8_t mode;
  int f1, f2, f3;
  uint8_t master_last;
  uint8_t view;
  int renders[4];  // renders per slot in the frame
};

// Which sources render, by render counters, and what reaches the output.
TEST_F(ComposerTest, WhichSourcesRenderAndWhatReachesTheOutput) {
  // A source hidden by a later fader at full is skipped: fader 2 at 255 needs neither slot 0 nor
  // slot 1. Fader 3 at 255 drops slot 2, but mix 1 still renders its two sources. Monitor views
  // add the layers they show, so view 4 renders the master even with fader 3 at 0.
  const mix_case cases[] = {
      {"fader 1 at 0", 0, 0, 0, 0, 0, 0, {1, 0, 0, 0}},
      {"fader 1 at 255", 0, 255, 0, 0, 0, 0, {0, 1, 0, 0}},
      {"fader 1 half", 0, 128, 0, 0, 0, 0, {1, 1, 0, 0}},
      {"fader 2 at 255", 0, 128, 255, 0, 0, 0, {0, 0, 1, 0}},
      {"fader 2 half", 0, 0, 128, 0, 0, 0, {1, 0, 1, 0}},
      {"fader 3 at 255", 0, 128, 128, 255, 0, 0, {1, 1, 0, 1}},
      {"all half", 0, 128, 128, 128, 0, 0, {1, 1, 1, 1}},
      {"master last at 0", 0, 0, 0, 0, 1, 0, {1, 0, 0, 0}},
      {"master last half", 0, 0, 0, 128, 1, 0, {1, 0, 0, 1}},
      {"monitor 4, fader 3 at 0", 0, 0, 0, 0, 0, 4, {1, 0, 0, 1}},
      {"monitor 7", 0, 0, 0, 0, 0, 7, {1, 1, 1, 0}},
      {"monitor 2, fader 1 at 255", 0, 255, 0, 0, 0, 2, {0, 1, 0, 0}},
      {"workers: fader 1 at 0", 4, 0, 0, 0, 0, 0, {1, 1, 1, 1}},
      {"workers: fader 3 at 255", 4, 128, 0, 255, 0, 0, {1, 1, 1, 1}},
      {"workers: all half", 4, 128, 128, 128, 0, 0, {1, 1, 1, 1}},
      {"workers: master last half", 4, 0, 0, 128, 1, 0, {1, 1, 1, 1}},
  };
  for (const mix_case& c : cases) {
    SCOPED_TRACE(c.what);
    start(64, 48, c.mode);
    engine_settings.master_last = c.master_last;
    monitor_view = c.view;
    faders(c.f1, c.f2, c.f3);
    frame();
    for (int s = 0; s < 4; ++s) EXPECT_EQ(solid_renders[s], c.renders[s]) << "slot " << s;
    uint32_t* col = solid_colours;
    // The mixes nest in fader order. With all three at 128 red goes from 200 to 100, then 55, then
    // 152, and the pixel ends as (152, 197, 152).
    uint32_t expect = lerp(lerp(lerp(col[0], col[1], c.f1), col[2], c.f2), col[3], c.f3) & 0xFFFFFF;
    if (c.f2 == 255) expect = lerp(col[2], col[3], c.f3) & 0xFFFFFF;
    if (c.f3 == 255) expect = col[3] & 0xFFFFFF;
    EXPECT_EQ(out(), expect);
    // The last pixel is checked as well as the first, so a mix that stops short is noticed.
    EXPECT_EQ(out(63, 47), expect);
    if (c.view == 4) {
      EXPECT_EQ(layer_buffers[3][5], col[3]) << "the monitor's master layer";
    }
    if (c.view == 7) {
      for (int s = 0; s < 3; ++s) EXPECT_EQ(layer_buffers[s][5], col[s]) << "monitor layer " << s;
    }
    // Ends this case's workers before start launches those of the next mode.
    TearDown();
  }
}

TEST_F(ComposerTest, MasterLastKeepsTheMasterOutOfTheMasterStages) {
  start(64, 48, 0);
  mixer_state.brightness = 127;
  faders(0, 0, 128);
  frame();
  uint32_t a = solid_colours[0];
  // Colour correction brightens source 1 only; the master is blended after it.
  uint32_t bright = 0xFF000000u | 250u << 16 | 57u << 8 | 0u;  // (200, 40, 0) brightened
  // With master_last off the correction also covers the blended master, so the plain blend must
  // not appear.
  EXPECT_NE(out(), lerp(a, solid_colours[3], 128) & 0xFFFFFF);
  engine_settings.master_last = 1;
  frame();
  // Half of the brightened (250, 57, 0) and half of the master's 250 grey give (250, 153, 125).
  EXPECT_EQ(out(), lerp(bright, solid_colours[3], 128) & 0xFFFFFF);
}

// The master chain (here NEGA) runs on the mix, or with master_with_fx on the
// master layer as it is drawn, never both: the master at full shows negated
// once, and the mix of the other sources is left alone.
TEST_F(ComposerTest, MasterChainRunsOnTheMixOrOnTheMasterLayerNeverBoth) {
  // with_fx chooses where the chain runs, f3 whether the master or source 1 is visible. Only with
  // with_fx set and fader 3 at 0 is the visible picture outside the chain, so only those rows
  // expect no negation.
  struct row {
    uint8_t mode, with_fx;
    int f3;
    bool master_shown, negated;
  };
  const row cases[] = {
      {0, 0, 0, false, true},  {0, 1, 0, false, false}, {0, 0, 255, true, true},
      {0, 1, 255, true, true}, {4, 1, 0, false, false}, {4, 1, 255, true, true},
  };
  for (const row& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " master_with_fx " << int(c.with_fx) << " f3 " << c.f3);
    start(64, 48, c.mode);
    engine_settings.master_with_fx = c.with_fx;
    pfx_params* r = pfx_chain(3);
    ASSERT_NE(r, nullptr);
    r->nega = 1;
    r->pos_gen = 0;
    faders(0, 0, c.f3);
    frame();
    frame();
    uint32_t shown = (c.master_shown ? solid_colours[3] : solid_colours[0]) & 0xFFFFFF;
    // Negating flips all colour bits, so the master's (250, 250, 250) shows as (5, 5, 5). A chain
    // that ran twice would cancel itself and show the plain colour.
    if (c.negated) shown ^= 0xFFFFFF;
    EXPECT_EQ(out(), shown);
    EXPECT_EQ(out(63, 47), shown);
    TearDown();
    // TearDown resets master_last but not this setting, so it is put back here for the next case
    // and the next test.
    engine_settings.master_with_fx = 0;
  }
}

TEST_F(ComposerTest, FaderThreeAtFullWithWorkersReachesBothFrames) {
  start(64, 48, 4);
  faders(0, 0, 255);
  frame();
  EXPECT_EQ(out(), solid_colours[3] & 0xFFFFFF);
  EXPECT_EQ(frame_work[7] & 0xFFFFFF, solid_colours[3] & 0xFFFFFF);
}

TEST_F(ComposerTest, SourceThreeRendersOnceAFrame) {
  start(64, 48, 0);
  faders(0, 128, 0);
  // frame() is not used here, so the rendered flags are cleared by hand; a flag left set would
  // suppress the render being counted.
  memset(mixer_state.slot_rendered, 0, 4);
  fader_values_swap();
  faders(0, 0, 0);
  // A mode that takes source 3 as its map in mix 1, then mix 2's input B.
  uint32_t* map = mix_input_source3();
  uint32_t* b = mix_input_source3();
  // The second call finds the slot already marked as rendered and hands back the same layer.
  EXPECT_EQ(solid_renders[2], 1);
  EXPECT_EQ(map, layer_buffers[2]);
  EXPECT_EQ(b, layer_buffers[2]);
  EXPECT_EQ(mixer_state.slot_rendered[2], 1);
}

TEST_F(ComposerTest, AModeNameNoRowCarriesRunsNoMix) {
  start(64, 48, 0);
  faders(128, 0, 0);
  frame();
  uint32_t before = out();
  counts_clear();
  mixer_text_copy(mixer_state.fader_mode[0].mode_name, "nosuchmode");
  // The new colour would show in the output if mix 1 ran after all.
  solid_colours[0] = rgb(1, 2, 3);
  frame();
  EXPECT_EQ(solid_renders[0] + solid_renders[1], 0);
  EXPECT_EQ(out(), before) << "the work frame keeps what it held";
  // Mix 2 with an unknown mode leaves the mix-1 result in the work frame.
  mixer_text_copy(mixer_state.fader_mode[0].mode_name, "cross");
  mixer_text_copy(mixer_state.fader_mode[1].mode_name, "nosuchmode");
  faders(0, 128, 0);
  frame();
  // Fader 1 is at 0, so mix 1 passes source 1 through in its new colour, and source 3 is not
  // rendered for a mix that doesn't run.
  EXPECT_EQ(out(), rgb(1, 2, 3) & 0xFFFFFF);
  EXPECT_EQ(solid_renders[2], 0);
}

TEST_F(ComposerTest, FaderGeneratorMovesTheMixNotTheSetValue) {
  start(64, 48, 0);
  faders(200, 0, 0);
  // 200 + 100 = 300 is clamped to 255, so source 2 alone shows. The moved value stays readable in
  // cross_fade_saved after the frame, while cross_fade has the set value again.
  mixer_state.fader_gen[0].base = 100;  // out_x 100 at every renewal
  frame();
  EXPECT_EQ(mixer_state.cross_fade, 200) << "scripts, keys and the recorder see the set value";
  EXPECT_EQ(mixer_state.cross_fade_saved, 255);
  EXPECT_EQ(out(), solid_colours[1] & 0xFFFFFF);
  // Enabled with every setting 0: the fader keeps its place.
  mixer_state.fader_gen[0].base = 0;
  frame();
  EXPECT_EQ(mixer_state.cross_fade_saved, 200);
  // Disabled: an output does not move it.
  mixer_state.fader_gen[0].base = -50;
  mixer_state.fader_gen[0].enable = 0;
  frame();
  EXPECT_EQ(mixer_state.cross_fade_saved, 200);
  mixer_state.fader_gen[0].enable = 1;
  frame();
  EXPECT_EQ(mixer_state.cross_fade_saved, 150);
  mixer_state.fader_gen[0].base = -500;
  frame();
  EXPECT_EQ(mixer_state.cross_fade_saved, 0) << "a moved value never leaves 0..255";
}

// In step mode 1 a source gets whole ticks of 20 ms and the remainder carries over. At 16 ms a
// frame the first frame gives 0, the second reaches 32 ms and gives 1, and the sixth reaches only
// 96 ms and gives 0. Speed is a percentage, so 50 counts 8 ms a frame. Without step mode the
// source gets the milliseconds themselves.
TEST_F(ComposerTest, TickBytes) {
  start(32, 24, 0);
  source_slots[0].step_mode = 1;
  source_slots[1].step_mode = 1;
  source_slots[1].speed = 50;
  std::vector<int> exact, half, plain;
  for (int n = 0; n < 10; ++n) {
    frame(16);
    exact.push_back(solid_last_tick[0]);
    half.push_back(solid_last_tick[1]);
    plain.push_back(solid_last_tick[2]);
  }
  EXPECT_EQ(exact, (std::vector<int>{0, 1, 1, 1, 1, 0, 1, 1, 1, 1}));
  // 8 ms a frame: one tick every two or three frames.
  EXPECT_EQ(half, (std::vector<int>{0, 0, 1, 0, 1, 0, 0, 1, 0, 1}));
  EXPECT_EQ(plain, std::vector<int>(10, 16));
  frame(300);
  EXPECT_EQ(solid_last_tick[2], 255) << "a long frame saturates, it does not wrap to 44";
  // Ten frames made 160 ms, which is 8 ticks. With 300 more the total is 460 ms or 23 ticks, so
  // this frame delivers 15.
  EXPECT_EQ(solid_last_tick[0], 15);
  source_slots[2].speed = 200;
  frame(100);
  // 100 ms at speed 200 count as 200, still within a byte.
  EXPECT_EQ(solid_last_tick[2], 200);
}

// T is the frame time in units of 20 ms, so 60 ms moves the angle by 3. Forward, 254 + 3 = 257
// wraps to 2; backward, 1 - 3 = -2 wraps to 253. With rotation off the angle stands still, but the
// offset is still taken from it, with the fraction cut off.
TEST_F(ComposerTest, MapRotationWrapsAt255) {
  start(32, 24, 0);
  fader_options& o = mixer_state.fader_opt[0];
  o.rotate = 1;
  o.rotate_add = 50;  // 50 x T / 50 = T
  o.rotate_angle = 254.0f;
  frame(60);          // T = 3
  EXPECT_FLOAT_EQ(o.rotate_angle, 2.0f);
  EXPECT_EQ(o.rotate_offset, 2);
  o.rotate_angle = 1.0f;
  o.rotate_dir = -1;
  frame(60);
  EXPECT_FLOAT_EQ(o.rotate_angle, 253.0f);
  EXPECT_EQ(o.rotate_offset, 253);
  o.rotate = 0;
  o.rotate_angle = 77.9f;
  frame(60);
  EXPECT_FLOAT_EQ(o.rotate_angle, 77.9f);
  EXPECT_EQ(o.rotate_offset, 77);
}

// Row 0 plays only on the first pass, so 15 frames cover 8 rows and then 7. The digit at index 4
// of each name tells which row was active. The sequence writes to mix_frame_mode, the copy used
// for the frame, and not to the fader's own mode.
TEST_F(ComposerTest, SequenceRowsPlayZeroToSevenThenOneToSeven) {
  start(32, 24, 0);
  fader_options& o = mixer_state.fader_opt[1];
  for (int r = 0; r < 8; ++r) {
    mixer_text_copy(o.history_mode[r], ("mode" + std::to_string(r)).c_str());
    mixer_text_copy(o.history_param[r], std::to_string(r * 10).c_str());
  }
  o.seq_play = 1;
  std::string rows, params;
  for (int n = 0; n < 15; ++n) {
    frame();
    rows += mix_frame_mode[1].mode_name[4];
    params += mix_frame_mode[1].param_text;
    params += ' ';
  }
  EXPECT_EQ(rows, "012345671234567");
  EXPECT_EQ(params.substr(0, 12), "0 10 20 30 4");
  EXPECT_STREQ(mixer_state.fader_mode[1].mode_name, "cross") << "the fader's own mode is untouched";
  EXPECT_STREQ(mix_frame_mode[0].mode_name, "cross");
  // Delay 127 stands still.
  o.seq_delay = 127;
  float pos = o.seq_pos;
  frame();
  EXPECT_FLOAT_EQ(o.seq_pos, pos);
}

// At 51 of 255 a fading colour keeps a fifth: 255 gives 51 and 100 gives 20. Only the low byte of
// a set colour counts, so 0x1FF acts as 255. Direction -1 uses 255 - 51 = 204 instead.
TEST_F(ComposerTest, OutlineColoursFadeWithTheMovedValue) {
  start(32, 24, 0);
  mixer_state.fader_outline_r = 255;
  mixer_state.fader_outline_g = 100;
  mixer_state.fader_outline_b = 0x1FF;  // low byte 255
  mixer_state.fader2_outline_r = 30;
  mixer_state.fader_opt[0].outline_fade = 1;
  faders(51, 0, 0);
  frame();
  EXPECT_EQ(mixer_state.outline_color[0][0], 255 * 51 / 255);
  EXPECT_EQ(mixer_state.outline_color[0][1], 100 * 51 / 255);
  EXPECT_EQ(mixer_state.outline_color[0][2], 255 * 51 / 255);
  EXPECT_EQ(mixer_state.outline_color[1][0], 30) << "no fade: the colour as set";
  mixer_state.fader_opt[0].outline_fade_dir = -1;
  frame();
  EXPECT_EQ(mixer_state.outline_color[0][0], 255 - 51) << "direction -1 fades the other way";
}

TEST_F(ComposerTest, FaderSetsLoadAndRestore) {
  start(32, 24, 0);
  mixer_state_record& m = mixer_state;
  m.fader_map = 1;
  m.fader_map_3rd = 1;
  m.fader2_map = 2;
  m.fader3_map = 3;
  m.fader_key_level = 10;
  m.fader2_key_level = 20;
  m.fader_opt[0].outline = 0;
  m.fader_opt[1].outline = 1;
  m.fader_opt[2].rotate_offset = 99;
  m.outline_color[2][0] = 77;
  // Index 2 puts fader 3's map, options and outline colour into fader 1's place. The third-map
  // flag is cleared along with it.
  fader_settings_load(2);
  EXPECT_EQ(m.fader_map, 3);
  EXPECT_EQ(m.fader_map_3rd, 0);
  EXPECT_EQ(m.fader_opt[0].rotate_offset, 99);
  EXPECT_EQ(m.outline_color[0][0], 77);
  // Fader 1 now holds borrowed values. Saving them again would lose the originals, and the restore
  // below would bring back map 3 instead of map 1.
  fader_settings_load(1);  // a second load keeps fader 1's saved values
  EXPECT_EQ(m.fader_map, 2);
  EXPECT_EQ(m.fader_key_level, 20);
  EXPECT_EQ(m.fader_opt[0].outline, 1);
  fader_settings_restore();
  EXPECT_EQ(m.fader_map, 1);
  EXPECT_EQ(m.fader_map_3rd, 1);
  EXPECT_EQ(m.fader_key_level, 10);
  EXPECT_EQ(m.fader_opt[0].outline, 0);
  EXPECT_EQ(m.fader_opt[0].rotate_offset, 0);
}

TEST_F(ComposerTest, MouseGeneratorMovesThePointerForOneFrame) {
  start(64, 48, 0);
  engine_settings.norecord = 0;
  input_event.x = 10;
  input_event.y = 20;
  frame();
  EXPECT_EQ(records_count(), 0) << "at rest: no record";
  // 10 + 100 and 20 + 100 both lie outside the 64 by 48 frame, so the pointer is clamped to its
  // last pixel. Each of the two frames writes one record.
  mixer_state.mouse_generator.base = 100;
  engine_now = 500;
  frame();
  frame();
  int moves = 0;
  for (int i = 0; i < records_count(); ++i)
    if (std::string(records_get(i)->command) == "mouse_position") {
      ++moves;
      EXPECT_STREQ(records_get(i)->value, "63,47") << "clamped to the frame";
      EXPECT_EQ(records_get(i)->done, 1) << "saved, not replayed";
    }
  EXPECT_EQ(moves, 2);
  EXPECT_EQ(input_event.x, 10) << "the real pointer is back";
  EXPECT_EQ(input_event.y, 20);
}

TEST_F(ComposerTest, MarkedSlotGoesStraightToTheOutput) {
  start(64, 48, 0);
  faders(128, 128, 128);
  // Two slots are marked and the lower one is shown, although it is marked second. Nothing else
  // renders, whatever the faders say, and a master level of 128 halves (0, 40, 200) to (0, 20,
  // 100).
  source_slots[2].mark = 1;
  source_slots[1].mark = 1;
  mixer_state.master_levels = 128;
  frame();
  EXPECT_EQ(solid_renders[0] + solid_renders[2] + solid_renders[3], 0);
  EXPECT_EQ(solid_renders[1], 1);
  uint32_t c = solid_colours[1];
  uint32_t dim = ((c & 255) * 128 / 256) | (((c >> 8) & 255) * 128 / 256) << 8 | (((c >> 16) & 255) * 128 / 256) << 16;
  EXPECT_EQ(out(), dim) << "the output stages still run";
}

TEST_F(ComposerTest, RecorderWritesLastingChangesOnly) {
  start(32, 24, 0);
  // The recorder works from the difference to last, so every variable starts level here and only
  // later changes can produce records.
  for (mixer_var* r = mixer_var_table; r->name; ++r) r->last = *r->value;
  engine_settings.norecord = 0;
  auto mixer_records = [] {
    std::vector<std::string> v;
    for (int i = 0; i < records_count(); ++i)
      if (std::string(records_get(i)->command) == "mixer") v.emplace_back(records_get(i)->value);
    return v;
  };
  mixer_state.blur = 5;
  mixer_state.blur = 0;  // undone in the same frame
  mixer_state.fader_opt[0].rotate_dir = -1;
  mixer_value_recorder();
  EXPECT_EQ(mixer_records(), std::vector<std::string>{"fader_rotate_dir,-1"});
  mixer_value_recorder();
  EXPECT_EQ(mixer_records().size(), 1u) << "one record per change";
  // Generator motion is never recorded.
  mixer_state.fader_gen[0].base = 40;
  faders(100, 0, 0);
  mixer_value_recorder();
  // Drops the record for fader 1's move to 100, so whatever appears after the loop comes from the
  // generator.
  records_clear();
  // These are the steps of frame() with the recorder between the swap and the mix, where a
  // generator's moved value would be picked up if the recorder looked at it.
  for (int n = 0; n < 3; ++n) {
    memset(mixer_state.slot_rendered, 0, 4);
    faders_step();
    fader_values_swap();
    mixer_value_recorder();
    mix_frame(20);
  }
  EXPECT_TRUE(mixer_records().empty());
  // A variable set by a mixer command is not recorded again.
  mixer_var_set_text("contrast", "9");
  mixer_value_recorder();
  EXPECT_TRUE(mixer_records().empty());
  // A reset: each variable it changed once.
  mixer_reset();
  // Two calls in a row: the second must add nothing. blur is missing from the expected list
  // because it was already back at 0.
  mixer_value_recorder();
  mixer_value_recorder();
  std::vector<std::string> expect = {"cross_fade,0", "contrast,0", "fader_rotate_dir,1"};
  EXPECT_EQ(mixer_records(), expect);
  // Replaying the -1 record restores it.
  mixer_var_set_text("fader_rotate_dir", "-1");
  EXPECT_EQ(mixer_state.fader_opt[0].rotate_dir, -1);
}

}  // namespace
