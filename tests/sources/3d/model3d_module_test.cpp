// The model viewer's list, parameter lines, keys and knobs, and panel.
#include <fstream>
#include <sstream>

#include "engine/engine_clock.h"
#include "core/input_record.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "model3d_fixture.h"

namespace {

// ------------------------------------------------------------ the list

struct list_case {
  const char* name;
  const char* text;
  int32_t models;
  int32_t sequences;
  std::vector<int32_t> sequence_of;  // per model, as far as given
  std::vector<int32_t> durations;    // of sequence 0
  int32_t loop;                      // of sequence 0, -1 not checked
};

void PrintTo(const list_case& c, std::ostream* os) { *os << c.name; }

class Model3dList : public Model3dTest, public ::testing::WithParamInterface<list_case> {};

TEST_P(Model3dList, EntriesAndSequences) {
  const list_case& c = GetParam();
  write_list(c.text);
  ASSERT_TRUE(start());
  EXPECT_EQ(model3d_models.count, c.models);
  EXPECT_EQ(model3d_sequence_count, c.sequences);
  for (size_t m = 0; m < c.sequence_of.size(); m++) EXPECT_EQ(model3d_sequence_of[m], c.sequence_of[m]) << m;
  if (!c.durations.empty()) {
    ASSERT_GE(model3d_sequence_count, 1);
    ASSERT_EQ(model3d_sequences[0].count, static_cast<int32_t>(c.durations.size()));
    for (size_t i = 0; i < c.durations.size(); i++) EXPECT_EQ(model3d_sequences[0].durations[i], c.durations[i]);
    EXPECT_EQ(model3d_sequences[0].start.load(), -1);
  }
  if (c.loop >= 0) {
    EXPECT_EQ(model3d_sequences[0].loop, c.loop);
  }
}

std::string lines(int n, const char* line) {
  std::string s;
  for (int i = 0; i < n; i++) s += std::string(line) + "\n";
  return s;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Model3dList,
    ::testing::Values(
        list_case{"OnceSequence", "a.3ds,is,500,once\nb.3ds,if,0\nc.3ds\n", 3, 1, {0, 0, -1}, {500, 1000}, 0},
        list_case{"LoopUnlessOnce", "a.3d,is,10,loop\nb.3d,if,20,once\n", 2, 1, {0, 0}, {10, 20}, 1},
        list_case{"IfWithoutSequenceIsPlain", "a.3ds,if,300\n", 1, 0, {-1}, {}, -1},
        list_case{"BlankAndHashAreEntries", "a.3d\n\n#b.3d\nc.3d\n", 4, 0, {-1, -1, -1, -1}, {}, -1},
        list_case{"SemicolonLinesSkipped", "; note\na.3d\n;b.3d\n", 1, 0, {-1}, {}, -1},
        list_case{"NegativeDurationIsASecond", "a.3d,is,-5\nb.3d,if,-2000\n", 2, 1, {0, 0}, {1000, 1000}, 1},
        list_case{"LongKindIsCutAndNamesNone", "a.3d,isxxxxxxxxxxxxxxxxxxxxxx,100\n", 1, 0, {-1}, {}, -1}),
    [](const ::testing::TestParamInfo<list_case>& i) { return std::string(i.param.name); });

// The two generated cases need texts too long for the table.
class Model3dListLong : public Model3dTest {};

TEST_F(Model3dListLong, HundredAndFiveLines) {
  write_list(lines(105, "x.3d"));
  ASSERT_TRUE(start());
  EXPECT_EQ(model3d_models.count, 100);
  EXPECT_EQ(logged_with("loading: x.3d").size(), 100u);
}

TEST_F(Model3dListLong, SequenceLimits) {
  std::string text = lines(21, "s.3d,is,100") + lines(25, "t.3d,if,50");
  write_list(text);
  ASSERT_TRUE(start());
  EXPECT_EQ(model3d_sequence_count, 20);
  EXPECT_EQ(model3d_sequence_of[20], -1);  // the 21st "is" is plain
  EXPECT_EQ(model3d_sequences[19].count, 20);
  EXPECT_EQ(model3d_sequence_of[21 + 18], 19);
  EXPECT_EQ(model3d_sequence_of[21 + 19], -1);  // past 20 members: plain
}

TEST_F(Model3dListLong, NamesCarryTheFolderAndLongNamesAreCut) {
  standard_models();
  std::string long_name(200, 'q');
  write_list("cube.3ds\n\n#odd.3d\n" + long_name + ".3d\nnotes.txt\n");
  ASSERT_TRUE(start());
  ASSERT_EQ(model3d_models.count, 5);
  EXPECT_STREQ(model3d_model_name(0), "3dview\\cube.3ds");
  EXPECT_STREQ(model3d_model_name(1), "");  // the blank line: no loader called
  EXPECT_STREQ(model3d_model_name(2), "3dview\\#odd.3d");
  // Cut to 120 characters the name loses its ending: nothing is loaded.
  EXPECT_STREQ(model3d_model_name(3), "");
  EXPECT_EQ(model3d_object(&model3d_models.model_base[3][0]), nullptr);
  EXPECT_STREQ(model3d_model_name(4), "");
  // Every slot and copy holds the cube's data.
  for (int s = 0; s < MODEL3D_SLOTS; s++) {
    EXPECT_EQ(model3d_vertex_count(&model3d_models.model_base[0][s]), 24);
    EXPECT_EQ(model3d_vertex_count(&model3d_models.model_base2[0][s]), 24);
    EXPECT_EQ(model3d_vertex_count(&model3d_models.model_work[0][s]), 24);
    EXPECT_NE(model3d_models.model_work[0][s].objects, model3d_models.model_base[0][0].objects);
  }
  EXPECT_EQ(model3d_object(&model3d_models.model_base[2][0]), nullptr);  // not on disk
}

TEST_F(Model3dListLong, HostileListFiles) {
  std::string garbage;
  for (int i = 0; i < 5000; i++) garbage.push_back(static_cast<char>((i * 7919) & 0xFF));
  const std::string cases[] = {garbage, lines(10000, "m.3d,is,1"), lines(300, std::string(600, 'z').c_str())};
  for (const std::string& text : cases) {
    model3d_reset();
    write_list(text);
    ASSERT_TRUE(start());
    EXPECT_LE(model3d_models.count, 100);
    for (int32_t m = 0; m < model3d_models.count; m++) EXPECT_LT(strlen(model3d_model_name(m)), 128u);
  }
}

TEST_F(Model3dListLong, MissingListLeavesNoModels) {
  ASSERT_TRUE(start());
  EXPECT_EQ(model3d_models.count, 0);
  EXPECT_FALSE(logged_with("3dview\\list.txt").empty());
  ready(0);
  render(0);  // nothing to draw, nothing to fail
  EXPECT_TRUE(guard_intact());
}

TEST_F(Model3dListLong, TextureListTakesThirtyTwoBitPicturesBelowIndex256) {
  static picture pics[300];
  static picture grey = make_picture8(4, 4, [](int, int) { return uint8_t{1}; });
  ASSERT_EQ(img_cache_add(&grey, "grey", "test"), 1);
  for (int i = 0; i < 299; i++) {
    pics[i] = make_picture32(2, 2, [](int, int) { return 0u; });
    ASSERT_EQ(img_cache_add(&pics[i], ("p" + std::to_string(i)).c_str(), "test"), 1);
  }
  ASSERT_TRUE(start());
  EXPECT_EQ(model3d_texture_count, 255);  // indexes 1..255; the 8-bit entry 0 is left out
  EXPECT_EQ(model3d_textures[0], &pics[0]);
}

// ------------------------------------------------------------ parameter lines

class Model3dParams : public Model3dTest {
 protected:
  void SetUp() override {
    Model3dTest::SetUp();
    write_model("other.3d", {triangle(0, 0, 0, 1, 0, 0, 0, 1, 0)});
    write_model("x.3d", {triangle(0, 0, 0, 1, 0, 0, 0, 1, 0)});
    standard_models();
    write_list("other.3d\nx.3d\ncube.3ds\nsphere.3d\n");
  }
};

TEST_F(Model3dParams, LoadRules) {
  static picture tex = make_picture32(8, 8, [](int x, int) { return 0xFF000000u | x; });
  ASSERT_EQ(img_cache_add(&tex, "tex.tga", "test"), 1);
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  struct {
    const char* line;
    int32_t model3d_params::*field;
    int32_t expected;
  } ints[] = {
      {"model,3dview\\cube.3ds", &model3d_params::model, 2},
      {"model,1", &model3d_params::model, 1},
      {"model2,3", &model3d_params::model2, 3},
      {"model_txt,-3", &model3d_params::model_txt, -3},
      {"model_txt,", &model3d_params::model_txt, 0},
      {"model_txt,-9", &model3d_params::model_txt, -9},
      {"model_txt,tex.tga", &model3d_params::model_txt, 0},
      {"model_flat_level,400", &model3d_params::model_flat_level, 255},
      {"obj_morph_speed,0", &model3d_params::obj_morph_speed, 1},
      {"render_effect,123456789", &model3d_params::render_effect, 123456789},
      {"pos_x_add,-2000000", &model3d_params::pos_x_add, -900000},
  };
  for (const auto& c : ints) {
    load(0, c.line);
    EXPECT_EQ(p.*(c.field), c.expected) << c.line;
  }
  struct {
    const char* line;
    uint8_t model3d_params::*field;
    uint8_t expected;
  } bytes[] = {
      {"model_on,256", &model3d_params::model_on, 0},   {"model_on,-1", &model3d_params::model_on, 255},
      {"col1_r,300", &model3d_params::col1_r, 44},      {"overlay,999", &model3d_params::overlay, 255},
      {"keep_bg,7", &model3d_params::keep_bg, 1},       {"show_effect_obj1,258", &model3d_params::show_effect_obj1, 2},
  };
  for (const auto& c : bytes) {
    load(0, c.line);
    EXPECT_EQ(p.*(c.field), c.expected) << c.line;
  }
}

TEST_F(Model3dParams, RefusedValuesKeepTheFieldAndLog) {
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  p.model = 1;
  logged_.clear();
  load(0, "model,cube.3ds");  // the name carries the folder
  load(0, "model,4");
  load(0, "model,-1");
  EXPECT_EQ(p.model, 1);
  EXPECT_EQ(logged_with("3dview: model cube.3ds not found").size(), 1u);
  EXPECT_EQ(logged_with("3dview: model 4 not found").size(), 1u);
  // No textures: a name is not found, a number out of range changes nothing.
  p.model_txt = 0;
  load(0, "model_txt,unknown");
  load(0, "model_txt,5");
  EXPECT_EQ(p.model_txt, 0);
  EXPECT_EQ(logged_with("3dview: texture image unknown not found").size(), 1u);
  EXPECT_EQ(logged_with("texture image 5").size(), 0u);
  // A key longer than any key names none, even when its start is a key.
  p.levels = 9;
  load(0, "levelsxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx,3");
  load(0, "nonsense,3");
  EXPECT_EQ(p.levels, 9);
}

TEST_F(Model3dParams, CommandsAndStartTimes) {
  ASSERT_TRUE(start());
  model3d_params& p = ready(1);
  engine_now = 4321;
  load(1, "pos_y_add,500");
  load(1, "obj2_morph,1");
  load(1, "show_effect_obj2,1");
  load(1, "master_morph,0");
  EXPECT_EQ(p.pos_y_add_start, 4321);
  EXPECT_EQ(p.obj2_morph_start, 4321);
  EXPECT_EQ(p.show_effect_obj2_start, 4321);
  EXPECT_EQ(p.master_morph_start, 4321);
  p.scale = 111;
  p.rot_zadd = 222;
  p.scale2 = 333;
  p.rot_zadd2 = 444;
  load(1, "master_morph_store,");
  EXPECT_EQ(model3d_morph_store[1][0], 111);
  EXPECT_EQ(model3d_morph_store[1][25], 222);
  EXPECT_EQ(model3d_morph_store[1][26], 333);
  EXPECT_EQ(model3d_morph_store[1][51], 444);
  EXPECT_EQ(model3d_morph_store[0][0], 0);  // other slots untouched
  // Dot keys write the shared styles.
  load(1, "dot2_size,20000");
  load(1, "dot3_size_wrap,1");
  EXPECT_EQ(dot_styles[1].size, 10000);
  EXPECT_EQ(dot_styles[2].size_wrap, 1);
}

TEST_F(Model3dParams, SavedDefaultsMatchTheGoldenFile) {
  ASSERT_TRUE(start());
  ready(0);
  defaults(0);
  std::vector<std::string> saved = save(0);
  std::ifstream golden(std::string(VEXALINE_SOURCE_DIR) + "/tests/sources/3d/golden/model3d_defaults.txt");
  ASSERT_TRUE(golden.good());
  std::vector<std::string> expected;
  for (std::string l; std::getline(golden, l);) expected.push_back(l);
  EXPECT_EQ(saved, expected);
}

TEST_F(Model3dParams, SaveLoadSaveRoundTrip) {
  static picture tex = make_picture32(8, 8, [](int, int) { return 0u; });
  ASSERT_EQ(img_cache_add(&tex, "wood.tga", "test"), 1);
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  p.model = 2;
  p.model2 = 3;
  p.model_txt = 0;
  p.model2_txt = -2;
  p.col3_g = 17;
  p.merge_skip = 5;
  p.rot_yadd2 = -4000;
  p.distort2_component = 3;
  p.render2_effect_level = -7;
  dot_styles[2].size_sin = 1234;
  std::vector<std::string> first = save(0);
  defaults(1);
  for (const std::string& l : first) load(1, l);
  EXPECT_EQ(save(1), first);
  EXPECT_EQ(params(1).model, 2);
  EXPECT_EQ(params(1).model_txt, 0);
  EXPECT_EQ(params(1).model2_txt, -2);
}

TEST_F(Model3dParams, UnknownTextureRoundTrip) {
  ASSERT_TRUE(start());
  ready(0);
  std::vector<std::string> saved = save(0);
  auto at = std::find(saved.begin(), saved.end(), "model_txt,unknown");
  ASSERT_NE(at, saved.end());
  logged_.clear();
  load(0, *at);
  EXPECT_EQ(logged_with("3dview: texture image unknown not found").size(), 1u);
}

TEST_F(Model3dParams, NewInterpolRestartsTheShownSequence) {
  write_list("other.3d,is,100\nx.3d,if,100\n");
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  p.model = 1;
  model3d_sequences[0].start.store(500);
  load(0, "new_interpol,1");
  EXPECT_EQ(model3d_sequences[0].start.load(), -1);
}

// ------------------------------------------------------------ keys and knobs

class Model3dInput : public Model3dParams {
 protected:
  void key(int slot, uint8_t k, bool ctrl = false, bool lalt = false) {
    input[slot] = {};
    input[slot].kind = INPUT_KEY_DOWN;
    input[slot].key = k;
    input[slot].ctrl = ctrl;
    input[slot].left_ctrl = ctrl;
    input[slot].left_alt = lalt;
    input[slot].alt = lalt;
    send_input(slot);
  }
  void knob(int slot, int k, int8_t delta, bool shift, bool lalt, bool lctrl) {
    input[slot] = {};
    input[slot].kind = INPUT_MIDI;
    input[slot].shift = shift;
    input[slot].left_alt = lalt;
    input[slot].left_ctrl = lctrl;
    input[slot].midi_knob_delta[slot * 8 + k] = delta;
    input[slot].midi_knob_changed[slot * 8 + k] = 1;
    send_input(slot);
  }
};

TEST_F(Model3dInput, PlainKeys) {
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  p.model = 3;
  key(0, 'W');
  EXPECT_EQ(p.model, 0);  // wraps at the count
  key(0, 'Q');
  EXPECT_EQ(p.model, 3);
  key(0, 'A');
  EXPECT_EQ(p.model2, 3);
  p.model_txt = -2;
  key(0, 'R');
  EXPECT_EQ(p.model_txt, -1);
  key(0, 'R');
  EXPECT_EQ(p.model_txt, 0);
  key(0, 'E');
  EXPECT_EQ(p.model_txt, -1);  // empty texture list: the last output of slot 0
  key(0, 'U');
  EXPECT_EQ(p.model_on, 0);
  engine_now = 777;
  key(0, 'L');
  EXPECT_EQ(p.show_effect_obj2, 1);
  EXPECT_EQ(p.show_effect_obj2_time, 1000);
  EXPECT_EQ(p.show_effect_obj2_start, 777);
}

TEST_F(Model3dInput, ModelKeysIgnoredWithoutModels) {
  write_list("");
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  for (uint8_t k : {'Q', 'W', 'A', 'S'}) key(0, k);
  EXPECT_EQ(p.model, 0);
  EXPECT_EQ(p.model2, 0);
}

TEST_F(Model3dInput, CtrlMapsPerObject) {
  ASSERT_TRUE(start());
  model3d_params& p = ready(2);
  key(2, '9', true);
  EXPECT_EQ(p.distort_level, 255);
  key(2, '3', true, true);
  EXPECT_EQ(p.distort2_level, 4);
  key(2, 'A', true);
  key(2, 'R', true);
  key(2, 'B', true);
  key(2, 'K', true);
  EXPECT_EQ(p.distort_style, 4);
  EXPECT_EQ(p.distort_type, 3);
  EXPECT_EQ(p.distort_component, 3);
  EXPECT_EQ(p.distort_dir, 2);
  key(2, 'I', true);
  EXPECT_EQ(p.distort_style, 0);
  EXPECT_EQ(p.distort_component, 7);
  EXPECT_EQ(p.distort_dir, 0);
  logged_.clear();
  key(2, 'D', true);
  EXPECT_EQ(p.fft_distort, 1);
  EXPECT_EQ(logged_with("fft distort: 1").size(), 1u);
  key(2, 'D', true, true);
  EXPECT_EQ(p.fft2_distort, 1);
  EXPECT_EQ(logged_with("fft distort").size(), 1u);  // object 2 logs nothing
  engine_now = 99;
  key(2, 'T', true, true);
  EXPECT_EQ(p.obj2_morph, 1);
  EXPECT_EQ(p.obj2_morph_start, 99);
  EXPECT_EQ(p.model, 0);  // Ctrl+W is not the plain W
}

TEST_F(Model3dInput, KnobsStopAtTheirEnds) {
  ASSERT_TRUE(start());
  model3d_params& p = ready(1);
  p.fft_bins = 1000;
  knob(1, 1, 100, false, true, false);
  EXPECT_EQ(p.fft_bins, 1024);
  knob(1, 0, -100, false, true, true);  // left Ctrl does not scale these
  EXPECT_EQ(p.fft_gain, 1);
  knob(1, 2, 3, false, false, true);
  EXPECT_EQ(p.rot_zadd, 3000);
  knob(1, 0, 127, true, false, true);
  EXPECT_EQ(p.pos_x, 10000);
  knob(1, 0, 5, true, true, false);  // Shift and left Alt: nothing
  EXPECT_EQ(p.pos_x, 10000);
  EXPECT_EQ(p.rot_xadd, 0);
}

// ------------------------------------------------------------ panel

TEST_F(Model3dParams, PanelItemsRangesAndLinks) {
  static picture pics[6];
  for (int i = 0; i < 6; i++) {
    pics[i] = make_picture32(2, 2, [](int, int) { return 0u; });
    ASSERT_EQ(img_cache_add(&pics[i], ("t" + std::to_string(i)).c_str(), "test"), 1);
  }
  int32_t model_max = 0, tmin = 0, tmax = 0;
  model3d_panel_ranges(&model_max, &tmin, &tmax);
  EXPECT_EQ(model_max, -1);
  EXPECT_EQ(tmax, 99);
  ASSERT_TRUE(start());
  source_ctx ctx = command(0, cmd_panel);
  ASSERT_EQ(ctx.panel, &model3d_panel);
  EXPECT_STREQ(model3d_panel.title, "BLACK");
  int items = 0;
  for (gui_item* it = model3d_panel.first; it; it = it->next) items++;
  EXPECT_EQ(items, 86);
  ASSERT_EQ(model3d_panel.first->type, static_cast<uint32_t>(item_custom));
  const widget_custom* header = static_cast<const widget_custom*>(model3d_panel.first->data);
  EXPECT_EQ(header->mouse, nullptr);
  model3d_panel_ranges(&model_max, &tmin, &tmax);
  EXPECT_EQ(model_max, 3);
  EXPECT_EQ(tmin, -4);
  EXPECT_EQ(tmax, 5);
  // The links work on the static block.
  shared_colours[0] = {200, 10, 30};
  shared_colours[4] = {300, 1, 2};
  model3d_static.rot_xadd = 5;
  model3d_static.rot_yadd2 = 6;
  for (gui_item* it = model3d_panel.first; it; it = it->next) {
    if (it->type != item_link) continue;
    const widget_link* l = static_cast<const widget_link*>(it->data);
    if (strcmp(l->text, "col") == 0 || it->y == 10) l->action();  // "col" and the first "r"
  }
  EXPECT_EQ(model3d_static.col1_r, 200);
  EXPECT_EQ(model3d_static.col1_g, 10);
  EXPECT_EQ(model3d_static.col1_b, 30);
  EXPECT_EQ(model3d_static.col5_r, 44);
  EXPECT_EQ(model3d_static.rot_xadd, 0);
  EXPECT_EQ(model3d_static.rot_yadd2, 6);  // the first "r" leaves object 2 alone
}

TEST_F(Model3dParams, ReleaseClearsTheSlotsInputRow) {
  ASSERT_TRUE(start());
  ready(2);
  for (int k = 0; k < 4; k++) mixer_state.slot_input_use[2][k] = 1;
  mixer_state.slot_input_use[1][0] = 1;
  command(2, cmd_release);
  for (int k = 0; k < 4; k++) EXPECT_EQ(mixer_state.slot_input_use[2][k], 0);
  EXPECT_EQ(mixer_state.slot_input_use[1][0], 1);
}

}  // namespace
