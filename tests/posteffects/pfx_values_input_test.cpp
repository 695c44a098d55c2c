// Effective parameter values and the live keys, pointer and knobs.
#include <gtest/gtest.h>

#include <functional>

#include "control/touchpad.h"
#include "core/crand.h"
#include "core/input_record.h"
#include "pfx_fixture.h"

namespace {

// Checks how stored settings become the values used for a frame, and how live input changes them.
// The first tests call pfx_param_value with selectors for generators and the touch pad, or tick a
// chain and watch its generators. The rest build an input_record, pass it to pfx_dispatch through
// send, and look at the chain of that slot. Touch-pad state, list counts and the random seed are
// global, so tests set them before use.
TEST_F(PfxTest, SelectorsTurnStoredLevelsIntoValues) {
  pfx_params& r = chain(1);
  int32_t level = 250;
  // None: the level as stored, whatever the generators do.
  r.generators[0].out_x = 20;
  EXPECT_EQ(pfx_param_value(1, &r, &level, 0, 0, 255, 0), 250);
  // One generator: clamped or wrapped, the stored level untouched.
  EXPECT_EQ(pfx_param_value(1, &r, &level, 1, 0, 255, 0), 255);
  // 250 + 20 = 270 is past the limit. With the last argument 0 it stops at 255; with 1 it wraps
  // over the 256 values of the range, 270 - 256 = 14.
  EXPECT_EQ(pfx_param_value(1, &r, &level, 1, 0, 255, 1), 14);
  EXPECT_EQ(level, 250);
  // An idle generator leaves the level as it is.
  EXPECT_EQ(pfx_param_value(1, &r, &level, 2, 0, 255, 0), 250);
  // A pair code on a single value, and the touch pad while it is off.
  EXPECT_EQ(pfx_param_value(1, &r, &level, 12, 0, 255, 0), 250);
  EXPECT_EQ(pfx_param_value(1, &r, &level, 76, 0, 255, 0), 250);
  EXPECT_EQ(level, 250);
}

TEST_F(PfxTest, TouchPadRewritesTheStoredLevelForTheNextFrame) {
  pfx_params& r = chain(1);
  int32_t level = 40;
  // The pad state is global, so it is reset here and again at the end to keep it from reaching
  // other tests.
  touchpad_reset();
  touchpad_state.on = 1;
  touchpad_state.x = 127;
  // The pad acts only on the slot named here, which has to match the first argument of
  // pfx_param_value.
  touchpad_state.param_row = 1;
  // The call returns the old level, 40, and then stores the pad's: x at 127 is full scale and
  // becomes 255. The next call, on the other axis, therefore returns 255 and stores 0.
  EXPECT_EQ(pfx_param_value(1, &r, &level, 76, 0, 255, 0), 40);
  EXPECT_EQ(level, 255);
  EXPECT_EQ(pfx_param_value(1, &r, &level, 77, 0, 255, 0), 255);
  EXPECT_EQ(level, 0);
  // Another slot's pad leaves the level alone.
  touchpad_state.param_row = 2;
  EXPECT_EQ(pfx_param_value(1, &r, &level, 76, 0, 255, 0), 0);
  EXPECT_EQ(level, 0);
  touchpad_reset();
}

TEST_F(PfxTest, GeneratorsStepOnTheChainsTick) {
  // A fixed seed makes the outputs repeat from run to run, since they may draw on random numbers.
  csrand(1);
  pfx_params& r = chain(0);
  // The delay counts ticks: with 5 and one elapsed tick per call, renewals fall on t = 4, 9 and
  // 14.
  r.generators[0].dly = 5;
  r.generators[0].sin = 100;
  r.generators[0].frq = 10;
  std::vector<int32_t> outputs;
  std::vector<float> phases;
  source_ctx ctx{};
  ctx.slot = 0;
  ctx.slot_buffer = &r;
  ctx.elapsed = 1;
  for (int t = 0; t < 15; ++t) {
    pfx_dispatch(cmd_tick, &ctx);
    outputs.push_back(r.generators[0].out_x);
    phases.push_back(r.generators[0].phase);
  }
  // Renewed on every fifth tick only; the phase moves with it.
  for (int t = 0; t < 15; ++t) {
    bool renewal = (t + 1) % 5 == 0;
    // The first tick has no earlier phase to compare with.
    if (t == 0) continue;
    EXPECT_EQ(phases[t] != phases[t - 1], renewal) << t;
  }
  // These are the values of the first two renewals.
  EXPECT_NE(outputs[9], outputs[4]);
  // An idle generator stays at 0.
  EXPECT_EQ(r.generators[3].out_x, 0);
}

// Key events with the modifiers spelled out.
struct key_mods {
  // The order matters, because the tests fill this by position: {true, false, false, false, true}
  // means right Ctrl with Shift.
  bool rc = false, lc = false, ra = false, la = false, shift = false;
};

input_record key_event(uint8_t key, key_mods m) {
  input_record in{};
  in.kind = INPUT_KEY_DOWN;
  in.key = key;
  in.right_ctrl = m.rc;
  in.left_ctrl = m.lc;
  // The combined flags are derived from the two sides, so a record cannot claim Ctrl or Alt
  // without saying which key is held.
  in.ctrl = m.rc || m.lc;
  in.right_alt = m.ra;
  in.left_alt = m.la;
  in.alt = m.ra || m.la;
  in.shift = m.shift;
  return in;
}

// Delivers one event to a slot the way the host would. slot_buffer points at the live chain, so
// changes are visible to the caller at once; the cast is needed because the context holds a
// pointer to non-const input.
void send(int slot, const input_record& in) {
  source_ctx ctx{};
  ctx.slot = static_cast<uint8_t>(slot);
  ctx.slot_buffer = pfx_chain(slot);
  ctx.input = const_cast<input_record*>(&in);
  pfx_dispatch(cmd_input, &ctx);
}

TEST_F(PfxTest, KeyCases) {
  // In order: right Ctrl, right Ctrl with Shift, right Ctrl with right Alt, and left Ctrl alone.
  const key_mods rc{true}, rcs{true, false, false, false, true}, rca{true, false, true}, lc{false, true};
  struct Case {
    const char* what;
    std::vector<std::pair<uint8_t, key_mods>> keys;
    std::function<void(pfx_params&)> before;
    std::function<bool(const pfx_params&)> check;
  } cases[] = {
      {"RC+1 with DITHER off", {{'1', rc}}, [](auto& r) { r.dither_type = 3; },
       [](auto& r) { return r.dither_type == 3 && !r.dither; }},
      {"RC+3 with DITHER on", {{'3', rc}}, [](auto& r) { r.dither = 1; }, [](auto& r) { return r.dither_type == 2; }},
      {"RC+Shift+B twice", {{'B', rcs}}, [](auto& r) { r.emboss = 1; }, [](auto& r) { return r.emboss == 0; }},
      {"RC+Shift+B twice, second", {{'B', rcs}, {'B', rcs}}, [](auto& r) { r.emboss = 1; },
       [](auto& r) { return r.emboss == 1 && r.emboss_type == 0; }},
      {"RC+Shift+M switches type", {{'M', rcs}}, [](auto& r) { r.emboss = 1; },
       [](auto& r) { return r.emboss == 1 && r.emboss_type == 2; }},
      {"RC+A switches the others off", {{'A', rc}}, [](auto& r) { r.dither = 1; r.trashhold = 1; },
       [](auto& r) { return r.posterize && !r.dither && !r.trashhold; }},
      {"RC+X copies zoom2x", {{'X', rc}}, [](pfx_params&) {}, [](auto& r) { return r.zoom2x && r.zoom2x_copy; }},
      {"RC+0 then RC+J", {{'0', rc}, {'J', rc}}, [](pfx_params&) {},
       [](auto& r) { return r.lens_twirl && r.lens_twirl_mode == 1; }},
      {"RC+J twice", {{'J', rc}, {'J', rc}}, [](pfx_params&) {},
       [](auto& r) { return !r.lens_twirl && r.lens_twirl_mode == 1; }},
      {"RC+9 without fonts", {{'9', rc}}, [](pfx_params&) {}, [](auto& r) { return r.font_face == 0; }},
      {"RC+Shift+U and Y without maps", {{'U', rcs}, {'Y', rcs}}, [](pfx_params&) {},
       [](auto& r) { return r.offset_map == 0; }},
      {"RC+A+O does both", {{'O', rca}}, [](pfx_params&) {},
       [](auto& r) { return r.countour == 1 && r.offset_map == 0; }},
      {"RC+A+F does both", {{'F', rca}}, [](pfx_params&) {},
       [](auto& r) { return r.feedback_fader == 1 && r.gapper_xfd == 0; }},
      {"RC+Shift+1 wraps the type", {{'1', rcs}}, [](pfx_params&) {}, [](auto& r) { return r.vertical3d_type == 4; }},
      {"RC+S screenshot", {{'S', rc}}, [](pfx_params&) {}, [](auto& r) { return r.screenshot_take == 1; }},
      {"RC+S releases a held picture", {{'S', rc}}, [](auto& r) { r.screenshot_held = 1; },
       [](auto& r) { return r.screenshot_held == 0 && r.screenshot_take == 0; }},
      {"LC+space", {{' ', lc}}, [](pfx_params&) {}, [](auto& r) { return r.nega == 1 && !r.strobo; }},
      {"RC+space", {{' ', rc}}, [](pfx_params&) {}, [](auto& r) { return r.strobo == 1 && r.strobo_rising == 1; }},
      {"RC+A+S snaps", {{'S', rca}}, [](pfx_params&) {}, [](auto& r) { return r.fader_snap == 1; }},
      {"RC+I resets", {{'I', rc}}, [](auto& r) { r.nega = 1; r.mosaic_size = 9; },
       [](auto& r) { return !r.nega && r.mosaic_size == 0; }},
      {"no right Ctrl", {{'H', lc}}, [](pfx_params&) {}, [](auto& r) { return !r.flip_hor; }},
  };
  for (const auto& c : cases) {
    pfx_module_reset(640, 480);
    c.before(chain(1));
    // Keys of one case go to the same chain in turn, so the second sees what the first left. J
    // pressed twice first switches the effect on with mode 1, then off, and the mode stays 1.
    for (const auto& [key, m] : c.keys) send(1, key_event(key, m));
    EXPECT_TRUE(c.check(chain(1))) << c.what;
  }
}

TEST_F(PfxTest, FontAndMapKeysStepThroughLoadedLists) {
  // Only the counts are set; stepping through the lists needs no loaded fonts or maps here.
  pfx_font_count = 3;
  pfx_offset_map_count = 4;
  chain(0).font_face = 2;
  // Face 2 is the last of three, so the step wraps to 0. Below, Y steps back from map 0 to 3, the
  // last of four, and U steps forward from 3 to 0.
  send(0, key_event('9', {true}));
  EXPECT_EQ(chain(0).font_face, 0);
  send(0, key_event('Y', {true, false, false, false, true}));
  EXPECT_EQ(chain(0).offset_map, 3);
  send(0, key_event('U', {true, false, false, false, true}));
  EXPECT_EQ(chain(0).offset_map, 0);
}

TEST_F(PfxTest, RandomMirrorKeyDrawsFourNumbers) {
  csrand(7);
  int draws[4];
  for (int& d : draws) d = crand();
  // Seeding again with the same number makes the key handler draw the four values just recorded.
  // The checks use the lowest bit of each, in order, so an extra or reordered draw would break
  // them.
  csrand(7);
  send(0, key_event('X', {true, false, false, false, true}));
  const pfx_params& r = chain(0);
  EXPECT_EQ(r.flip_hor, draws[0] & 1);
  EXPECT_EQ(r.flip_ver, draws[1] & 1);
  EXPECT_EQ(r.mirror_hor_cross, draws[2] & 1);
  EXPECT_EQ(r.mirror_ver_cross, draws[3] & 1);
}

TEST_F(PfxTest, PointerSteersZoom2xInsideTheFrame) {
  pfx_params& r = chain(2);
  r.zoom2x = 1;
  input_record in{};
  in.kind = INPUT_POINTER;
  // Outside the 1920 by 1080 frame on both axes: x ends at the last column, 1919, and y at row 0.
  in.x = 5000;
  in.y = -30;
  send(2, in);
  EXPECT_EQ(r.zoom2x_pos_x, 1919);
  EXPECT_EQ(r.zoom2x_pos_y, 0);
  // With zoom2x_mouse at 0 the pointer is ignored, so x = 10 leaves the position at 1919.
  r.zoom2x_mouse = 0;
  in.x = 10;
  send(2, in);
  EXPECT_EQ(r.zoom2x_pos_x, 1919);
}

TEST_F(PfxTest, KnobCases) {
  struct Case {
    const char* what;
    int knob;
    int delta;
    key_mods m;
    std::function<void(pfx_params&)> before;
    std::function<bool(const pfx_params&)> check;
  } cases[] = {
      {"knob 3 with RC wraps the hue", 3, 2, {true}, [](auto& r) { r.hue_level = 380; },
       [](auto& r) { return r.hue_level == 4; }},
      {"knob 3 with Shift moves the levels of effects that are on", 3, 3, {false, false, false, false, true},
       [](auto& r) { r.trashhold = 1; r.dither = 1; r.posterize_level = 64; },
       [](auto& r) { return r.trashhold_level == 131 && r.dither_level == 3 && r.posterize_level == 64; }},
      {"knob 3 with Shift and LC multiplies", 3, 3, {false, true, false, false, true}, [](auto& r) { r.dither = 1; },
       [](auto& r) { return r.dither_level == 12; }},
      {"knob 3 plain moves FEEDBACK", 3, -4, {}, [](auto& r) { r.feedback_level = 5; },
       [](auto& r) { return r.feedback_level == 0; }},
      {"knob 4 with RA", 4, 100, {false, false, true}, [](pfx_params&) {}, [](auto& r) { return r.gausian_size == 132; }},
      {"knob 4 plain", 4, -7, {}, [](pfx_params&) {}, [](auto& r) { return r.pos_x == -7; }},
      {"knob 5 with LA", 5, 2, {false, false, false, true}, [](auto& r) { r.high_color_r = 100; },
       [](auto& r) { return r.high_color_r == 132; }},
      {"knob 5 with Shift", 5, 100, {false, false, false, false, true}, [](pfx_params&) {},
       [](auto& r) { return r.shift_y == -64; }},
      {"knob 6 never below 0", 6, -20, {}, [](auto& r) { r.mosaic_size = 5; },
       [](auto& r) { return r.mosaic_size == 0; }},
      {"knob 7 with RC and Shift", 7, -100, {true, false, false, false, true}, [](pfx_params&) {},
       [](auto& r) { return r.countour_step == 16; }},
      {"knob 7 plain", 7, 50, {}, [](auto& r) { r.zoom_size = 300; }, [](auto& r) { return r.zoom_size == 320; }},
  };
  for (const auto& c : cases) {
    pfx_module_reset(640, 480);
    c.before(chain(1));
    input_record in = key_event(0, c.m);
    // key_event is used only for its modifier fields; the kind is then changed so that the record
    // counts as knob input.
    in.kind = INPUT_MIDI;
    // Knobs are stored eight to a slot, so knob 3 of slot 1 is entry 11. The delta is a signed
    // byte, which holds the largest steps used here, 100 and -100.
    in.midi_knob_delta[1 * 8 + c.knob] = static_cast<int8_t>(c.delta);
    in.midi_knob_changed[1 * 8 + c.knob] = 1;
    // Another slot's knob does not reach this chain.
    in.midi_knob_delta[0 * 8 + 7] = 50;
    in.midi_knob_changed[0 * 8 + 7] = 1;
    send(1, in);
    EXPECT_TRUE(c.check(chain(1))) << c.what;
  }
}

}  // namespace
