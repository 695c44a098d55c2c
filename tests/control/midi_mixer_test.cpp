/*
 * Sends the mixer's MIDI controls one message at a time and checks what each leaves in the mixer
 * state, the volume, the recording mode, the snapshot requests and the GUI. Most tests put a
 * control's name and value into a map and call midi_mixer_apply, which asks the installed query
 * functions about its controls. One test compares that path with the control map's own queries,
 * which need a store before the apply and a release after it. The targets are globals, so the
 * fixture resets them around each test. The last test leaves messages aside and checks which
 * pointer view a fader edit loads.
 */
#include "control/midi_mixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "control/midi_map.h"
#include "control/snapshot.h"
#include "core/config_store.h"
#include "core/input_record.h"
#include "engine/engine_clock.h"
#include "engine/engine_test_support.h"
#include "faders/fader_maps.h"
#include "gui/gui_state.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"
#include "mixer/monoscope.h"

namespace {

// The message being handled: the controls mapped to its controller, with
// its value.
std::map<std::string, int32_t> handled;
// Being in the map is all that counts: a control with value 0 still fires, as a button's release
// does.
int fake_enabled(const char* name) { return handled.count(name) ? 1 : 0; }
// Gives -1 for a control that is not handled, the same answer as the control map's own value
// query.
int32_t fake_value(const char* name) {
  auto it = handled.find(name);
  return it == handled.end() ? -1 : it->second;
}

class MidiMixer : public testing::Test {
 protected:
  // The queries are installed after the resets, and the globals that tests change beside the mixer
  // state are put to 0 one by one. The map count is saved because several tests overwrite it.
  void SetUp() override {
    engine_test_reset();
    mixer_reset();
    handled.clear();
    midi_mixer_queries_set(fake_enabled, fake_value);
    saved_maps = fader_map_count;
    record_mode = 0;
    monoscope_on = 0;
    master_volume = 0;
  }
  void TearDown() override {
    // Null pointers bring back the control map's own queries, so code that runs later does not
    // read this file's map.
    midi_mixer_queries_set(nullptr, nullptr);
    fader_map_count = saved_maps;
    record_mode = 0;
    monoscope_on = 0;
    screen_snapshot_request = state_snapshot_request = 0;
    mixer_reset();
  }
  // Assigning a new map drops the control of the call before, so exactly one control fires per
  // message.
  void message(const char* name, int32_t v) {
    handled = {{name, v}};
    midi_mixer_apply();
  }
  int32_t saved_maps = 0;
};

TEST_F(MidiMixer, SeventyTwoNamesInTheirOrder) {
  const char* names[] = {
      "midi_mixer_xfade", "midi_mixer_blur", "midi_mixer_tdistort", "midi_mixer_xfade2", "midi_mixer_xfade3",
      "midi_mixer_contrast", "midi_mixer_brightness", "midi_mixer_colorize", "midi_mixer_colorize_color",
      "midi_snap_screen", "midi_snap_state", "midi_save_avi", "midi_mixer_tdistort_map", "midi_mixer_fader_fmap_3rd",
      "midi_monoscope", "midi_mixer_fader_fmap", "midi_mixer_fader_key_level", "midi_mixer_fader_outline",
      "midi_mixer_fader_outline_r", "midi_mixer_fader_outline_g", "midi_mixer_fader_outline_b",
      "midi_mixer_fader_rotate", "midi_mixer_fader_rotate_add", "midi_mixer_fader_rotate_dir", "midi_mixer_fader_seq",
      "midi_mixer_fader_seq_delay", "midi_mixer_fader2_fmap", "midi_mixer_fader2_key_level",
      "midi_mixer_fader2_outline", "midi_mixer_fader2_outline_r", "midi_mixer_fader2_outline_g",
      "midi_mixer_fader2_outline_b", "midi_mixer_fader2_rotate", "midi_mixer_fader2_rotate_add",
      "midi_mixer_fader2_rotate_dir", "midi_mixer_fader2_seq", "midi_mixer_fader2_seq_delay", "midi_mixer_fader3_fmap",
      "midi_mixer_fader3_key_level", "midi_mixer_fader3_outline", "midi_mixer_fader3_outline_r",
      "midi_mixer_fader3_outline_g", "midi_mixer_fader3_outline_b", "midi_mixer_fader3_rotate",
      "midi_mixer_fader3_rotate_add", "midi_mixer_fader3_rotate_dir", "midi_mixer_fader3_seq",
      "midi_mixer_fader3_seq_delay", "midi_mixer_fader_gen_rnd", "midi_mixer_fader_gen_sin",
      "midi_mixer_fader_gen_frq", "midi_mixer_fader_gen_dly", "midi_mixer_fader2_gen_rnd",
      "midi_mixer_fader2_gen_sin", "midi_mixer_fader2_gen_frq", "midi_mixer_fader2_gen_dly",
      "midi_mixer_fader3_gen_rnd", "midi_mixer_fader3_gen_sin", "midi_mixer_fader3_gen_frq",
      "midi_mixer_fader3_gen_dly", "midi_mixer_mouse_gen_rnd", "midi_mixer_mouse_gen_sin",
      "midi_mixer_mouse_gen_frq", "midi_mixer_mouse_gen_dly", "midi_mixer_key_down", "midi_mixer_key_up",
      "midi_mixer_key_color", "midi_mixer_row_start", "midi_mixer_row_pos", "midi_mixer_row_size",
      "midi_mixer_master_volume", "midi_timeline_play"};
  // Stops the build when the number of controls and this list part ways, before the loop could
  // read past the array.
  static_assert(sizeof names / sizeof names[0] == MIDI_MIXER_CONTROLS);
  for (int i = 0; i < MIDI_MIXER_CONTROLS; ++i) EXPECT_STREQ(midi_mixer_control_name(i), names[i]) << i;
  // One past the last index gives null, so a caller can walk the names without knowing their
  // count.
  EXPECT_EQ(midi_mixer_control_name(MIDI_MIXER_CONTROLS), nullptr);
}

TEST_F(MidiMixer, ValuesReachTheirTargets) {
  mixer_state_record& m = mixer_state;
  // With five maps the highest index is 4, and the value is spread over 0 to 4 and cut down: 64
  // gives 2, 31 gives just under 1 and so 0, and only 127 reaches 4.
  fader_map_count = 5;
  struct {
    const char* name;
    int32_t v;
    const int32_t* target;
    // The expected values show three kinds of target. Blur, delays and row sizes take the value as
    // it is; cross fade, outline colours and key colour are doubled, with 127 giving 255; the
    // volume is spread over 0 to 100 and cut, so 1 gives 0 and 64 gives 50.
    int32_t want;
  } const cases[] = {
      {"midi_mixer_xfade", 127, &m.cross_fade, 255},       {"midi_mixer_xfade", 126, &m.cross_fade, 252},
      {"midi_mixer_xfade", 0, &m.cross_fade, 0},           {"midi_mixer_blur", 77, &m.blur, 77},
      {"midi_mixer_fader_fmap", 127, &m.fader_map, 4},     {"midi_mixer_fader_fmap", 64, &m.fader_map, 2},
      {"midi_mixer_fader_fmap", 31, &m.fader_map, 0},      {"midi_mixer_fader3_fmap", 127, &m.fader3_map, 4},
      {"midi_mixer_tdistort_map", 96, &m.time_distort_map, 3},
      {"midi_mixer_fader2_outline_g", 127, &m.fader2_outline_g, 255},
      {"midi_mixer_fader3_seq_delay", 9, &m.fader_opt[2].seq_delay, 9},
      {"midi_mixer_mouse_gen_dly", 12, &m.mouse_generator.dly, 12},
      {"midi_mixer_fader2_gen_frq", 40, &m.fader_gen[1].frq, 40},
      {"midi_mixer_row_size", 40, &m.effect_row_size, 40}, {"midi_mixer_key_color", 10, &m.key_color, 20},
      {"midi_mixer_master_volume", 1, &master_volume, 0},  {"midi_mixer_master_volume", 127, &master_volume, 100},
      {"midi_mixer_master_volume", 64, &master_volume, 50},
  };
  for (const auto& c : cases) {
    message(c.name, c.v);
    EXPECT_EQ(*c.target, c.want) << c.name << " " << c.v;
  }
  // With one map (the mask row) every value gives 0; never -1 without maps.
  for (int32_t count : {1, 0}) {
    // The highest index is the count less one, which would be -1 when there are no maps; the
    // result has to stay a usable 0.
    fader_map_count = count;
    message("midi_mixer_fader_fmap", 127);
    EXPECT_EQ(m.fader_map, 0) << count;
  }
}

TEST_F(MidiMixer, CtrlSendsRowControlsToTheirRandomParts) {
  mixer_state_record& m = mixer_state;
  // While ctrl is held, the same three controls write the random parts instead of the plain ones.
  input_event.ctrl = 1;
  message("midi_mixer_row_size", 40);
  message("midi_mixer_row_start", 3);
  message("midi_mixer_row_pos", 5);
  EXPECT_EQ(m.effect_row_size_rand, 40);
  EXPECT_EQ(m.effect_row_start_add_rand, 3);
  EXPECT_EQ(m.effect_row_pos_add_rand, 5);
  // The plain parts start at 0 and must stay there; a value sent to both places would show in this
  // sum.
  EXPECT_EQ(m.effect_row_size + m.effect_row_start_add + m.effect_row_pos_add, 0);
}

TEST_F(MidiMixer, TogglesAndTriggersActOnEveryMessage) {
  mixer_state_record& m = mixer_state;
  // A toggle acts on each message and does not look at the value, so 127 followed by 0 returns to
  // the start.
  message("midi_mixer_fader_rotate", 127);
  message("midi_mixer_fader_rotate", 0);
  EXPECT_EQ(m.fader_opt[0].rotate, 0) << "press and release flip it twice";
  message("midi_mixer_fader2_rotate", 127);
  EXPECT_EQ(m.fader_opt[1].rotate, 1);
  // Value 0 is sent on its own here and still switches the monoscope on.
  message("midi_monoscope", 0);
  EXPECT_EQ(monoscope_on, 1);
  // The direction is negated, not stepped through a list, so 1 and -1 change places and 0 stays 0.
  for (int32_t dir : {1, -1, 0}) {
    m.fader_opt[2].rotate_dir = dir;
    message("midi_mixer_fader3_rotate_dir", 5);
    EXPECT_EQ(m.fader_opt[2].rotate_dir, -dir);
  }
  // Recording: start (frames zeroed), then stop, and stop again.
  record_frame_count = 33;
  message("midi_save_avi", 127);
  EXPECT_EQ(record_mode, 1);
  EXPECT_EQ(record_frame_count, 0);
  message("midi_save_avi", 0);
  EXPECT_EQ(record_mode, 2);
  // Mode 2 is not left by another message: the control starts a recording from 0 and stops it from
  // 1, but does nothing more while the stop stands.
  message("midi_save_avi", 127);
  EXPECT_EQ(record_mode, 2);
  // Snapshots flash their icons only while the GUI is shown.
  gui_state.snapshot_flash = 0;
  message("midi_snap_screen", 1);
  EXPECT_EQ(screen_snapshot_request, 1);
  EXPECT_EQ(gui_state.snapshot_flash, 0);
  // The same kind of request is made with the GUI shown, so the flash can now be told from the
  // request itself, which is set in both cases.
  engine_settings.gui_on_display = 1;
  message("midi_snap_state", 1);
  EXPECT_EQ(state_snapshot_request, 1);
  EXPECT_EQ(gui_state.state_snapshot_flash, 1);
}

// With the map's own queries each control's row is tested before its name
// is asked: every one of the 72 on a controller of its own, and two sharing
// one controller, do exactly what the name queries make them do.
TEST_F(MidiMixer, TheMapsRowsActAsTheNameQueries) {
  ini_clear();
  // Control i gets controller i + 1, except that control 1 shares controller 1 with control 0.
  // Nothing is left on controller 2, so that turn of the loop below checks a message that no
  // control takes.
  for (int i = 0; i < MIDI_MIXER_CONTROLS; ++i)
    ini_add_line((std::string(midi_mixer_control_name(i)) + "=" + std::to_string(i == 1 ? 1 : i + 1)).c_str());
  midi_mapper_init();
  fader_map_count = 5;
  // Gathers the values a message can change, copied out because the next run resets the globals.
  struct outcome {
    mixer_state_record state;
    int32_t volume, record;
    uint8_t screen, snap_state, mono;
  };
  // Starts from the same reset state each time, so a difference between two outcomes can only come
  // from the way the queries were made.
  auto run = [&](bool map_queries, int controller, int32_t v) {
    mixer_reset();
    record_mode = 0;
    monoscope_on = 0;
    master_volume = 0;
    screen_snapshot_request = state_snapshot_request = 0;
    if (map_queries) {
      midi_mixer_queries_set(nullptr, nullptr);
      // The store marks the controller as received, which the map's queries require, so it must
      // come before the apply. The release ends the handling, so the next run does not find this
      // controller still marked.
      midi_control_store(static_cast<uint8_t>(controller), static_cast<uint8_t>(v));
      midi_mixer_apply();
      midi_control_release(static_cast<uint8_t>(controller));
    } else {
      midi_mixer_queries_set(fake_enabled, fake_value);
      handled.clear();
      // Uses the same numbering as the configuration lines above; if one is changed, the other has
      // to follow. For controller 1 it puts two names in the map.
      for (int i = 0; i < MIDI_MIXER_CONTROLS; ++i)
        if ((i == 1 ? 1 : i + 1) == controller) handled[midi_mixer_control_name(i)] = v;
      midi_mixer_apply();
    }
    return outcome{mixer_state, master_volume, record_mode.load(), screen_snapshot_request, state_snapshot_request,
                   monoscope_on};
  };
  // The timeline's toggle acts outside these values: left to its own tests.
  for (int c = 1; c < MIDI_MIXER_CONTROLS; ++c)
    for (int32_t v : {0, 64, 127}) {
      SCOPED_TRACE(testing::Message() << "controller " << c << " value " << v);
      const outcome by_name = run(false, c, v), by_row = run(true, c, v);
      // Compares the whole record, so a write to a field that the control should not touch is
      // caught as well.
      EXPECT_EQ(memcmp(&by_name.state, &by_row.state, sizeof by_name.state), 0);
      EXPECT_EQ(by_name.volume, by_row.volume);
      EXPECT_EQ(by_name.record, by_row.record);
      EXPECT_EQ(by_name.screen, by_row.screen);
      EXPECT_EQ(by_name.snap_state, by_row.snap_state);
      EXPECT_EQ(by_name.mono, by_row.mono);
    }
  // Blur takes 100 as it is, while the cross fade doubles it to 200, so both controls acted on the
  // one message.
  EXPECT_EQ(run(true, 1, 100).state.blur, 100) << "controller 1 carries xfade and blur";
  EXPECT_EQ(run(true, 1, 100).state.cross_fade, 200);
  // Configuration and map are global; reading the map again from no lines switches these controls
  // off for later tests.
  ini_clear();
  midi_mapper_init();
}

TEST_F(MidiMixer, UnmappedMessageChangesNothing) {
  mixer_state_record before = mixer_state;
  handled.clear();
  // With nothing handled, each value query answers -1; this shows that the -1 is never written to
  // a target.
  midi_mixer_apply();
  EXPECT_EQ(memcmp(&before, &mixer_state, sizeof before), 0);
}

}  // namespace

namespace {

// Each fader's mode event loads its own input view first: view 1 for
// fader 1, 2 for fader 2, 0 for fader 3; the pointer x shows which ran.
TEST_F(MidiMixer, FaderParamEditReachesTheViewsFader) {
  struct {
    int view;
    int32_t x;
  } const cases[] = {{1, 11}, {2, 22}, {0, 33}, {-1, 99}, {3, 99}};
  // The views 1, 2 and 0 bring in their own pointer x. The views -1 and 3 lie outside the range
  // and leave the 99 in place.
  for (const auto& c : cases) {
    // The pointer fields are set anew for each case, so x must come from this call and not from
    // the one before.
    input_event.target_x[1] = 11;
    input_event.target_x[2] = 22;
    input_event.target_x[0] = 33;
    input_event.x = 99;
    fader_param_edit(c.view);
    EXPECT_EQ(input_event.x, c.x) << c.view;
  }
}

}  // namespace
