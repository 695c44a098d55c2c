// The model viewer's frame: transforms, drawing passes, shape changes, the
// spectrum distortion, golden frames and slots rendered at once.
#include <cmath>
#include <cstdio>
#include <thread>

#include "engine/engine_clock.h"
#include "core/frames.h"
#include "model3d_fixture.h"
#include "render3d/matrix4.h"

namespace {

using model_writer::mesh;

uint32_t rgb(uint32_t p) { return p & 0xFFFFFF; }

class Model3dFrame : public Model3dTest {
 protected:
  uint32_t at(int x, int y) const { return rgb(output()[y * frame_width + x]); }
  // Hash of frames at engine times 0, 125, .. 875 (the slot's block as set).
  uint64_t eight_frames(int slot) {
    uint64_t h = 0;
    for (int k = 0; k < 8; k++) {
      engine_now = k * 125;
      render(slot);
      EXPECT_TRUE(guard_intact());
      h = h * 31 + hash();
    }
    return h;
  }
};

// Two quads side by side, the left one farther from the viewer.
mesh two_quads() {
  mesh m{"quads", {}, {}};
  auto quad = [&m](float x0, float x1, float z) {
    uint16_t b = static_cast<uint16_t>(m.vertices.size());
    m.vertices.push_back({x0, -20, z, 0, 0});
    m.vertices.push_back({x1, -20, z, 1, 0});
    m.vertices.push_back({x1, 20, z, 1, 1});
    m.vertices.push_back({x0, 20, z, 0, 1});
    m.faces.push_back({b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2)});
    m.faces.push_back({b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)});
  };
  quad(-60, -20, 20);
  quad(20, 60, -20);
  return m;
}

TEST_F(Model3dFrame, DefaultsDrawWhiteOutlinesAtEverySize) {
  standard_models();
  write_list("cube.3ds\n");
  ASSERT_TRUE(start());
  for (auto size : {std::pair{320, 180}, {1, 1}, {7, 3}, {33, 17}, {64, 48}}) {
    frame_size(size.first, size.second);
    ready(0).rot_yadd = 3000;
    render(0);
    EXPECT_TRUE(guard_intact()) << size.first << "x" << size.second;
    if (size.first == 320) {
      EXPECT_GT(count_not(0), 100u);
      EXPECT_LT(count_not(0), 320u * 180u / 4);  // outlines only: most of the frame stays black
    }
  }
}

TEST_F(Model3dFrame, ShowEffectBuildsFromTheBack) {
  write_model("quads.3d", {two_quads()});
  write_list("quads.3d\n");
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  p.model_on = 0;
  p.model_flat = 1;
  p.model_flat_level = 0;
  load(0, "show_effect_obj1,1");
  p.show_effect_obj1_time = 3000;
  engine_now = 1500;
  render(0);
  // The left quad is at x 160 - 4096 * 40 / 3020, the right at 160 + 4096 * 40 / 2980.
  // Level 0: every face 255 x 255 >> 8.
  EXPECT_EQ(at(160 - 54, 90), 0xFEFEFEu);
  EXPECT_EQ(at(160 + 55, 90), 0u);
  EXPECT_EQ(p.show_effect_obj1, 1);
  engine_now = 3000;
  render(0);
  EXPECT_EQ(p.show_effect_obj1, 0);
  EXPECT_EQ(at(160 - 54, 90), 0xFEFEFEu);
  EXPECT_EQ(at(160 + 55, 90), 0xFEFEFEu);
}

TEST_F(Model3dFrame, MasterMorphHalfwayAndTurns) {
  standard_models();
  write_list("cube.3ds\n");
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  engine_now = 0;
  load(0, "master_morph_store,");
  p.pos_x = 1000;
  p.master_morph_time = 2000;
  load(0, "master_morph,1");
  object3d* obj = model3d_object(&model3d_models.model_base[0][0]);
  int32_t near_plane = 0, far_plane = 0;
  model3d_object_matrix(&p, 0, 0, 1000, obj, &near_plane, &far_plane);
  EXPECT_FLOAT_EQ(obj->matrix[12], 50.0f);  // halfway from 0 to 100 units
  model3d_object_matrix(&p, 0, 0, 2000, obj, &near_plane, &far_plane);
  EXPECT_FLOAT_EQ(obj->matrix[12], 100.0f);  // the window has passed
  // A long morph: the products no longer fit 32 bits, the blend still halves.
  p.master_morph_time = 100000;
  p.pos_x = 100000;
  model3d_object_matrix(&p, 0, 0, 50000, obj, &near_plane, &far_plane);
  EXPECT_FLOAT_EQ(obj->matrix[12], 5000.0f);
  // rot_xadd -4000: a quarter turn backwards after one second.
  p.master_morph_start = -1;
  p.pos_x = 0;
  p.rot_xadd = -4000;
  model3d_object_matrix(&p, 0, 0, 1000, obj, &near_plane, &far_plane);
  float expected[16];
  mat4_identity(expected);
  mat4_translate(expected, 0, 0, 3000);
  mat4_rotate_x(expected, -1.5707963f);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(obj->matrix[i], expected[i], 1e-3f) << i;
  // Near plane raised to the master's lower bound.
  p.hor_s = 5;
  p.master_hor_s = 40;
  model3d_object_matrix(&p, 0, 0, 0, obj, &near_plane, &far_plane);
  EXPECT_EQ(near_plane, 40);
  EXPECT_EQ(far_plane, 100000);
}

TEST_F(Model3dFrame, FlatShadingByTheNormalsSideways) {
  write_model("quads.3d", {two_quads()});
  write_list("quads.3d\n");
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  p.model_on = 0;
  p.model_flat = 1;
  render(0);
  EXPECT_EQ(at(160 - 54, 90), 0xFDFDFDu);  // level 255, no sideways part: 253
  p.rot_y = 128;                          // an eighth of a turn: sin 45 degrees sideways
  p.pos_x = 0;
  render(0);
  EXPECT_EQ(at(160, 90) & 0xFF, 73u);
}

TEST_F(Model3dFrame, SharedCornerGivesOneDot) {
  write_model("fan.3d", {mesh{"fan",
                              {{0, 0, 0, 0, 0}, {-40, 30, 0, 0, 0}, {-40, -30, 0, 0, 0}, {40, 30, 0, 0, 0},
                               {40, -30, 0, 0, 0}},
                              {{0, 1, 2}, {0, 3, 4}}}});
  write_list("fan.3d\n");
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  p.model_on = 0;
  p.model_dots = 1;
  p.model_dots_alfa = 128;
  render(0);
  EXPECT_NE(at(160, 90), 0u);
  EXPECT_EQ(at(160, 90), at(105, 49));  // blended once, as an unshared corner
}

TEST_F(Model3dFrame, DotSizeClampsOrWraps) {
  dot_style ds = dot_styles[0];
  ds.size = 45;
  uint8_t colour = 0, size = 0;
  model3d_dot_pick(ds, 0, 0, 0, 0.0f, &colour, &size);
  EXPECT_EQ(size, 39);
  ds.size_wrap = 1;
  model3d_dot_pick(ds, 0, 0, 0, 0.0f, &colour, &size);
  EXPECT_EQ(size, 5);
  ds.size = -3;
  model3d_dot_pick(ds, 0, 0, 0, 0.0f, &colour, &size);
  EXPECT_EQ(size, 37);
  ds.colour = -1;
  ds.sin = 0;  // a period of 0 adds no wave
  ds.amp = 10;
  model3d_dot_pick(ds, 1234, 0, 0, 0.0f, &colour, &size);
  EXPECT_EQ(colour, 4);  // -1 + 5, modulo 32
}

TEST_F(Model3dFrame, FoldMirrorsAboutItsPoint) {
  write_model("tri.3d", {triangle(200, 200, 0, -100, 0, 0, 0, -100, 0)});
  write_list("tri.3d\n");
  ASSERT_TRUE(start());
  frame_size(2000, 1000);
  struct {
    int32_t level;
    int32_t x;
  } cases[] = {{1, 800}, {2, 900}, {0, 1200}};
  for (const auto& c : cases) {
    model3d_params& p = ready(0);
    p.pos_z = 40960;
    p.render_effect = 3;
    p.render_effect_level = c.level;
    render(0);
    EXPECT_EQ(model3d_object(&model3d_models.model_base[0][0])->vertices[0].sx, c.x) << c.level;
  }
}

TEST_F(Model3dFrame, LineStepsBelowOneDrawAsOne) {
  standard_models();
  write_list("cube.3ds\ntorus.3d\n");
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  p.model2 = 1;
  p.merge_on = 1;
  p.merge_line = 1;
  render(0);
  const uint64_t solid = hash();
  for (int32_t step : {0, -5}) {
    p.model_line = step;
    p.merge_line = step;
    render(0);  // returns: the stepped lines advance
    EXPECT_EQ(hash(), solid) << step;
  }
}

// ------------------------------------------------------------ shape

class Model3dShape : public Model3dFrame {
 protected:
  // Member k: a triangle whose first corner lies at x = 100 k.
  void members(const char* list) {
    for (int k = 0; k < 3; k++)
      write_model(std::string(1, static_cast<char>('a' + k)) + ".3d",
                  {triangle(100.0f * k, 0, 0, 0, 10, 0, 0, 0, 10)});
    write_list(list);
    ASSERT_TRUE(start());
  }
  float first_x(int32_t model, int32_t now, int slot = 0) {
    params(slot).model = model;
    scene3d* s = model3d_shape(&params(slot), 0, slot, now);
    return s ? model3d_object(s)->vertices[0].x : NAN;
  }
};

TEST_F(Model3dShape, SequenceBlendsAndLoops) {
  members("a.3d,is,1000\nb.3d,if,2000\nc.3d,if,500\n");
  ready(0);
  EXPECT_FLOAT_EQ(first_x(0, 0), 0.0f);    // the first frame starts it
  EXPECT_FLOAT_EQ(first_x(0, 1500), 125.0f);  // a quarter from b to c
  EXPECT_FLOAT_EQ(first_x(0, 3500), 50.0f);   // halfway from a to b again
  EXPECT_EQ(model3d_sequences[0].start.load(), 0);
}

TEST_F(Model3dShape, OnceSequenceHoldsJustShortOfTheEnd) {
  members("a.3d,is,1000,once\nb.3d,if,2000\nc.3d,if,500\n");
  ready(0);
  first_x(0, 100);
  EXPECT_FLOAT_EQ(first_x(0, 3100), 199.95f);
  EXPECT_FLOAT_EQ(first_x(0, 900000), 199.95f);
}

TEST_F(Model3dShape, MembersOfOtherSizesAndEmptyMembers) {
  write_model("a.3d", {triangle(0, 0, 0, 0, 10, 0, 0, 0, 10)});
  write_model("big.3d", {model_writer::sphere(50, 8, 6)});
  write_model("empty.3d", {});
  write_list("big.3d,is,100\na.3d,if,100\nbig.3d,if,100\nempty.3d,if,100\nbig.3d\n");
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  for (int32_t now : {0, 50, 150, 250, 299, 350}) {
    engine_now = now;
    render(0);  // the blend walks the smallest count; the empty member is not drawn
    EXPECT_TRUE(guard_intact());
  }
  EXPECT_NE(model3d_shape(&p, 0, 0, 50), nullptr);
  EXPECT_EQ(model3d_shape(&p, 0, 0, 250), nullptr);  // from the empty member on
}

TEST_F(Model3dShape, TwistAndPulse) {
  write_model("t.3d", {triangle(100, 0, 0, 100, 100, 0, 0, 50, 0)});
  write_model("flat.3d", {triangle(100, 0, 0, 0, 0, 100, -100, 0, 0)});
  write_list("t.3d\nflat.3d\n");
  ASSERT_TRUE(start());
  model3d_params& p = ready(0);
  p.obj_morph = 1;
  p.obj_morph_type = 0;
  p.obj_morph_level = 250;
  p.obj_morph_speed = 4000;
  p.obj_morph_start = 0;
  object3d* w = model3d_object(model3d_shape(&p, 0, 0, 0));
  ASSERT_NE(w, nullptr);
  // At the start every vertex is turned by -45 degrees about the vertical axis.
  EXPECT_NEAR(w->vertices[0].x, 70.7107f, 1e-3f);
  EXPECT_NEAR(w->vertices[0].z, 70.7107f, 1e-3f);
  EXPECT_NEAR(w->vertices[1].x, 70.7107f, 1e-3f);
  // After one second the top is a quarter turn ahead of the bottom.
  w = model3d_object(model3d_shape(&p, 0, 0, 1000));
  EXPECT_NEAR(w->vertices[0].x * w->vertices[1].x + w->vertices[0].z * w->vertices[1].z, 0.0f, 1e-2f);
  EXPECT_NEAR(w->vertices[1].z, -70.7107f, 1e-3f);
  // A flat model has no height range: the copy stays as it was.
  p.model = 1;
  object3d* f = model3d_object(&model3d_models.model_work[1][0]);
  f->vertices[0].x = 1.0f;
  w = model3d_object(model3d_shape(&p, 0, 0, 1000));
  EXPECT_EQ(w, f);
  EXPECT_FLOAT_EQ(w->vertices[0].x, 1.0f);
  // Pulse: 1.25 times as far at 500 ms, 0.75 at 1500 ms.
  p.model = 0;
  p.obj_morph_type = 1;
  p.obj_morph_speed = 2000;
  w = model3d_object(model3d_shape(&p, 0, 0, 500));
  EXPECT_FLOAT_EQ(w->vertices[1].y, 125.0f);
  w = model3d_object(model3d_shape(&p, 0, 0, 1500));
  EXPECT_FLOAT_EQ(w->vertices[1].y, 75.0f);
  // Half period 0: unchanged, no division.
  p.obj_morph_speed = 1;
  w->vertices[1].y = 7.0f;
  model3d_shape(&p, 0, 0, 1500);
  EXPECT_FLOAT_EQ(w->vertices[1].y, 7.0f);
  // Morph off, distortion off: the base copy is drawn.
  p.obj_morph = 0;
  EXPECT_EQ(model3d_shape(&p, 0, 0, 0), &model3d_models.model_base[0][0]);
}

// ------------------------------------------------------------ spectrum distortion

class Model3dDistort : public Model3dFrame {
 protected:
  void SetUp() override {
    Model3dFrame::SetUp();
    // A column of eight vertices at heights 0 .. 7.
    mesh m{"column", {}, {}};
    for (int i = 0; i < 8; i++) m.vertices.push_back({10, static_cast<float>(i), 10, 0, 0});
    for (uint16_t i = 0; i + 2 < 8; i++) m.faces.push_back({i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 2)});
    write_model("column.3d", {m});
    write_list("column.3d\n");
    ASSERT_TRUE(start());
    for (int i = 0; i < 1024; i++) fft_values_array[i] = i / 1024.0f;
  }
  // Distorted x of each vertex.
  std::vector<float> run(model3d_params& p) {
    model3d_fft_distort(&p, 0, 0, 0, 0);
    std::vector<float> xs;
    object3d* w = model3d_object(&model3d_models.model_work[0][0]);
    for (int i = 0; i < 8; i++) xs.push_back(w->vertices[i].x);
    return xs;
  }
};

TEST_F(Model3dDistort, ThresholdAndAmount) {
  model3d_params& p = ready(0);
  p.distort_style = 4;  // vertex i reads bin i
  p.fft_bins = 64;
  p.fft_threshold = 0;
  std::vector<float> xs = run(p);
  EXPECT_FLOAT_EQ(xs[0], 10.0f);  // bin 0 is the minimum: it never passes
  for (int i = 1; i < 8; i++) EXPECT_LT(xs[i], 10.0f) << i;  // direction bits clear: inwards
  p.fft_threshold = 256;
  xs = run(p);
  for (float x : xs) EXPECT_FLOAT_EQ(x, 10.0f);
  p.distort_type = 2;
  xs = run(p);
  for (float x : xs) EXPECT_FLOAT_EQ(x, 0.0f);
  // Gain 1 with level 63: the amount truncates to 0.
  p.fft_threshold = 0;
  p.distort_type = 0;
  p.fft_gain = 1;
  p.distort_level = 63;
  xs = run(p);
  for (float x : xs) EXPECT_FLOAT_EQ(x, 10.0f);
  // A component of 0 copies the source.
  p.fft_gain = 64;
  p.distort_component = 0;
  xs = run(p);
  for (float x : xs) EXPECT_FLOAT_EQ(x, 10.0f);
}

TEST_F(Model3dDistort, BinsStayInsideTheSpectrum) {
  struct {
    int32_t style, bins;
    float y, ymin, yrange;
    int32_t index, now, bin;
  } cases[] = {
      {0, 1024, 7, 0, 7, 0, 0, 1023},     // style 0 at the top would read one past the end
      {0, 64, 7, 0, 7, 0, 0, 64},
      {1, 64, 7, 0, 7, 0, 0, 0},
      {1, 64, 3.5f, 0, 7, 0, 0, 32},
      {2, 64, 0, 0, 7, 0, 2, 1},          // one bin every 2 ms
      {3, 64, 0, 0, 7, 0, 8000, 0},       // repeats after 8000 ms
      {4, 64, 0, 0, 0, 130, 0, 2},
      {0, 64, 5, 5, 0, 3, 0, 0},          // height range 0
      {9, 64, 5, 0, 7, 3, 0, 0},          // unknown style
      {-1, 64, 5, 0, 7, 3, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(model3d_distort_bin(c.style, c.bins, c.y, c.ymin, c.yrange, c.index, c.now), c.bin)
        << c.style << " " << c.bins << " " << c.y;
}

TEST_F(Model3dDistort, FlatSpectrumAndWildValues) {
  model3d_params& p = ready(0);
  memset(fft_values_array, 0, sizeof fft_values_array);
  p.distort_type = 1;
  for (float x : run(p)) EXPECT_FLOAT_EQ(x, 10.0f);
  p.distort_type = 3;
  for (float x : run(p)) EXPECT_FLOAT_EQ(x, 0.0f);
  fft_values_array[5] = NAN;
  fft_values_array[6] = INFINITY;
  p.distort_type = 0;
  run(p);  // no trap, no read outside
}

// ------------------------------------------------------------ golden frames

class Model3dGolden : public Model3dFrame {
 protected:
  void SetUp() override {
    Model3dFrame::SetUp();
    static picture tex = make_picture32(16, 16, [](int x, int y) { return 0xFF000000u | (x * 16) << 16 | (y * 16) << 8 | 0x40; });
    ASSERT_EQ(img_cache_add(&tex, "checker.tga", "test"), 1);
    standard_models();
    write_model("a.3d", {model_writer::sphere(50, 8, 6)});
    write_model("b.3d", {model_writer::torus(35, 15, 8, 6)});
    write_list("cube.3ds\nsphere.3d\ntorus.3d\na.3d,is,300\nb.3d,if,300\n");
    ASSERT_TRUE(start());
    for (int i = 0; i < 1024; i++) fft_values_array[i] = 0.001f * ((i * 37) % 101);
  }
};

TEST_F(Model3dGolden, EightFrames) {
  struct golden_case {
    const char* name;
    void (*setup)(model3d_params&);
    uint64_t hash;
  };
  const golden_case cases[] = {
      {"defaults", [](model3d_params&) {}, 0xd105c38125d63b00ull},
      {"all passes, dots and merge",
       [](model3d_params& p) {
         p.model = 1;
         p.model2 = 1;
         p.model_tmap = p.model_flat = p.model_dots = 1;
         p.model2_on = p.model2_dots = 1;
         p.rot_yadd = 2000;
         p.rot_xadd2 = 3000;
         p.pos_x2 = 300;
         p.merge_on = p.merge_dots = 1;
         p.merge_skip = 2;
         p.model_line = 2;
         p.col2_g = 0;
       },
       0x97f01ea92ff18a6bull},
      {"sequence", [](model3d_params& p) { p.model = 3; p.model_flat = 1; p.rot_zadd = 5000; }, 0x41095baf04b28a15ull},
      {"distortion and twist",
       [](model3d_params& p) {
         p.model = 2;
         p.fft_distort = 1;
         p.distort_style = 2;
         p.obj_morph = 1;
         p.obj_morph_level = 300;
         p.render_effect = 4;
         p.render_effect_level = 40;
         p.model_tmap = 1;
       },
       0xba0e67c1fa6ae037ull},
  };
  for (const golden_case& c : cases) {
    model3d_params& p = ready(0);
    c.setup(p);
    uint64_t h = eight_frames(0);
    printf("golden %s: 0x%016llxull\n", c.name, static_cast<unsigned long long>(h));
    if (c.hash) {
      EXPECT_EQ(h, c.hash) << c.name;
    }
  }
}

// Four slots rendered at once give what each gives alone.
TEST_F(Model3dGolden, FourSlotsAtOnceMatchOneAtATime) {
  frame_size(64, 48);
  for (int s = 0; s < 4; s++) {
    model3d_params& p = ready(s);
    p.pos_z = p.pos_z2 = 60000;
    p.model = s % 4;
    p.model2 = (s + 1) % 4;
    p.model2_on = 1;
    p.model_flat = p.model_dots = 1;
    p.merge_on = 1;
    p.fft_distort = s & 1;
    p.obj2_morph = 1;
    p.obj2_morph_type = s & 1;
    p.rot_yadd = 1000 + 500 * s;
  }
  const size_t n = pixels();
  std::vector<uint32_t> alone[4], together[4];
  auto render_slot = [&](int s, int round, std::vector<uint32_t>& out) {
    std::vector<uint32_t> frame(n, 0);
    uint32_t* target = frame.data();
    source_ctx ctx = for_slot(s);
    ctx.frame = &target;
    model3d_render(&ctx);
    out.insert(out.end(), frame.begin(), frame.end());
    (void)round;
  };
  constexpr int ROUNDS = 200;
  engine_now = 1000;
  for (int s = 0; s < 4; s++)
    for (int r = 0; r < ROUNDS; r++) render_slot(s, r, alone[s]);
  std::vector<std::thread> threads;
  for (int s = 0; s < 4; s++)
    threads.emplace_back([&, s] {
      for (int r = 0; r < ROUNDS; r++) render_slot(s, r, together[s]);
    });
  for (auto& t : threads) t.join();
  for (int s = 0; s < 4; s++) EXPECT_TRUE(alone[s] == together[s]) << s;
}

// ------------------------------------------------------------ hostile models

TEST_F(Model3dFrame, DamagedModelsAreLeftOut) {
  std::vector<uint8_t> good = model_writer::write_3ds({model_writer::cube(50)});
  write_file("dat/3dview/cut.3ds", std::string(good.begin(), good.begin() + good.size() / 2));
  std::vector<uint8_t> good3d = model_writer::write_3d({model_writer::cube(50)});
  write_file("dat/3dview/cut.3d", std::string(good3d.begin(), good3d.begin() + 50));
  write_model("none.3d", {});
  write_file("dat/3dview/junk.3ds", std::string(300, '\x7f'));
  write_list("cut.3ds\ncut.3d\nnone.3d\nmissing.3d\njunk.3ds\n");
  ASSERT_TRUE(start());
  EXPECT_EQ(model3d_models.count, 5);
  for (int32_t m = 0; m < 5; m++) {
    model3d_params& p = ready(0);
    p.model = m;
    p.model2 = (m + 1) % 5;
    p.model2_on = p.merge_on = p.model_dots = p.fft_distort = p.obj_morph = 1;
    render(0);
    EXPECT_TRUE(guard_intact());
  }
  // Indexes outside the list and texture codes outside -4 .. count - 1.
  model3d_params& p = ready(0);
  p.model = 77;
  p.model2 = -3;
  p.model2_on = 1;
  p.model_tmap = 1;
  p.model_txt = -9;
  render(0);
  EXPECT_TRUE(guard_intact());
}

TEST_F(Model3dFrame, KeptBackgroundAndOwnSlotTexture) {
  static picture tex = make_picture32(4, 4, [](int, int) { return 0xFF808080u; });
  ASSERT_EQ(img_cache_add(&tex, "grey.tga", "test"), 1);
  standard_models();
  write_list("cube.3ds\n");
  ASSERT_TRUE(start());
  model3d_params& p = ready(1);
  p.keep_bg = 1;
  p.clear_bg = 0;
  p.rot_yadd = 700;
  engine_now = 0;
  render(1);
  const uint64_t first = hash();
  engine_now = 300;
  render(1);  // the frame starts from the kept one: both poses show
  EXPECT_NE(hash(), first);
  uint32_t* keep = slot_keep_frame(1);
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(memcmp(keep, output(), static_cast<size_t>(frame_width) * frame_height * 4), 0);
  // The own output as texture is the frame drawn so far; another slot's is marked used.
  p.model_tmap = 1;
  p.model_txt = -2;
  render(1);
  EXPECT_EQ(mixer_state.slot_input_use[1][1], 0);
  p.model_txt = -1;
  render(1);
  EXPECT_EQ(mixer_state.slot_input_use[1][0], 1);
  EXPECT_TRUE(guard_intact());
  // The defaults command clears the kept picture.
  defaults(1);
  size_t lit = 0;
  for (size_t i = 0; i < static_cast<size_t>(frame_width) * frame_height; i++) lit += keep[i] != 0;
  EXPECT_EQ(lit, 0u);
}

}  // namespace
