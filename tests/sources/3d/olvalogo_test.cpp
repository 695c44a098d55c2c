// The logo scene: the mask and separation tests of the packing, masks of the
// wrong size or kind, the flight and swelling of single particles, per-slot
// state, bounded discs and golden frames of a fixture mask.
#include "sources/3d/olvalogo.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "core/data_files.h"
#include "picture/colour_tables.h"
#include "picture/picture.h"
#include "picture/tga.h"
#include "render3d/model3d_loader.h"
#include "render3d/scene3d.h"
#include "sources/3d/figure_fills.h"
#include "sources/source_harness.h"

namespace {

constexpr uint32_t BLACK = 0xFF000000u;

class Olvalogo : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    gfxlib_init();  // the curve tables need the factorials
    use(olvalogo_dispatch);
  }
  // A mask of black shapes on white written as 24-bit (so black reads back
  // as opaque black): two bars and a disc, like letters of a wordmark.
  static void write_mask(int w, int h, bool with_shapes = true) {
    std::vector<uint32_t> px(size_t(w) * h, 0x00FFFFFFu);
    if (with_shapes) {
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          double u = double(x) / w, v = double(y) / h;
          bool bar = v > 0.25 && v < 0.75 && ((u > 0.1 && u < 0.3) || (u > 0.4 && u < 0.55));
          bool disc = (u - 0.75) * (u - 0.75) * 3.0 + (v - 0.5) * (v - 0.5) < 0.06;
          if (bar || disc) px[size_t(y) * w + x] = 0;
        }
    }
    std::filesystem::create_directories("dat/olvalogo");
    ASSERT_EQ(tga_write("dat/olvalogo/olvalogo_bw_sm.tga", px.data(), w, h, 2, 0), 0);
  }
  int count_logged(const std::string& text) const {
    int n = 0;
    for (const auto& l : logged_) n += l == text;
    return n;
  }
  bool logged_part(const std::string& part) const {
    for (const auto& l : logged_)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  // One particle of the given circle and rest depth on a wide frame with an
  // empty mask, put on slot 0 at engine time 0.
  void one_particle(int x, int y, int radius, float rest_z) {
    frame_size(1280, 360);
    write_mask(1280, 360, false);
    ASSERT_TRUE(start());
    logo_circles[0] = {x, y, radius};
    logo_circle_count = 1;
    logo_particles_build();
    ASSERT_NE(logo_particles, nullptr);
    logo_particle& p = logo_particles[0];
    p.rest_z = rest_z;
    p.rest_x = (float(x) - 640.0f) / 4096.0f * rest_z;
    p.rest_y = (180.0f - float(y)) / 4096.0f * rest_z;
    p.size = float(radius) / 4096.0f * rest_z;
    engine_now = 0;
    defaults(0);
  }
  void render_at(int32_t t, int slot = 0) {
    engine_now = t;
    render(slot);
  }
  // The frame rendered at time t on the slot, its spare row left out.
  std::vector<uint32_t> render_at_copy(int32_t t, int slot) {
    render_at(t, slot);
    return std::vector<uint32_t>(output(), output() + size_t(frame_width) * frame_height);
  }
  // White pixels in the column through the particle's screen position.
  int column_extent(const logo_particle& p) const {
    if (!(p.screen_x >= 0.0f && p.screen_x < float(frame_width))) return -1;
    int x = int(p.screen_x), n = 0;
    for (int y = 0; y < frame_height; ++y) n += (output()[size_t(y) * frame_width + x] & 0xFF) >= 128;
    return n;
  }
};

TEST_F(Olvalogo, MaskWithoutBlackGivesNoCirclesAndOnlyClears) {
  write_mask(320, 180, false);
  ASSERT_TRUE(start());
  EXPECT_EQ(count_logged("--------------------"), 12);
  EXPECT_TRUE(logged("num: 0"));
  defaults(0);
  for (int32_t t : {0, 3000, 9000}) {
    render_at(t);
    EXPECT_EQ(count_not(0), 0u) << t;
    EXPECT_EQ(output()[0], 0u);
    EXPECT_TRUE(guard_intact());
  }
}

// Masks the packing cannot read as frame words: a log line, no circles.
struct bad_mask {
  const char* name;
  int kind;  // 0 no file, 1 8-bit, 3 empty file, 4 truncated
};
class OlvalogoBadMask : public Olvalogo, public ::testing::WithParamInterface<bad_mask> {};

TEST_P(OlvalogoBadMask, LogsAndDrawsOnlyTheClear) {
  const bad_mask& m = GetParam();
  std::filesystem::create_directories("dat/olvalogo");
  if (m.kind == 1) {
    std::vector<uint8_t> px(320 * 180, 0);
    ASSERT_EQ(tga_write("dat/olvalogo/olvalogo_bw_sm.tga", px.data(), 320, 180, 1, 0), 0);
  } else if (m.kind == 3) {
    write_file("dat/olvalogo/olvalogo_bw_sm.tga", "");
  } else if (m.kind == 4) {
    write_mask(320, 180);
    std::string bytes = read_whole("dat/olvalogo/olvalogo_bw_sm.tga");
    write_file("dat/olvalogo/olvalogo_bw_sm.tga", bytes.substr(0, bytes.size() / 2));
  }
  ASSERT_TRUE(start()) << m.name;
  EXPECT_TRUE(logged_part("olvalogo: mask picture")) << m.name;
  EXPECT_EQ(logo_circle_count, 0) << m.name;
  defaults(0);
  render_at(4000);
  EXPECT_EQ(count_not(0), 0u) << m.name;
  EXPECT_TRUE(guard_intact());
}

INSTANTIATE_TEST_SUITE_P(Masks, OlvalogoBadMask,
                         ::testing::Values(bad_mask{"missing", 0}, bad_mask{"eight_bit", 1}, bad_mask{"empty", 3},
                                           bad_mask{"truncated", 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Olvalogo, MaskOfAnotherSizeIsResampledExactly) {
  // The same shapes at 1280x720 pack into a 320x180 frame as they do at
  // 320x180 (nearest neighbour keeps the words exact, so they stay mask).
  write_mask(1280, 720);
  frame_size(320, 180);
  ASSERT_TRUE(start());
  EXPECT_TRUE(logged("olvalogo: mask picture 1280x720 resampled to 320x180"));
  EXPECT_GT(logo_circle_count, 20);
  for (int32_t i = 0; i < logo_circle_count; ++i) {
    EXPECT_LT(logo_circles[i].x + 2, 320);
    EXPECT_LT(logo_circles[i].y + 2, 180);
  }
  // A picture of 0xFE000000 words is no mask at any size.
  picture pic{};
  ASSERT_EQ(picture_alloc32(&pic, 7, 5), 1);
  for (int i = 0; i < 35; ++i) reinterpret_cast<uint32_t*>(pic.pixels)[i] = 0xFE000000u;
  uint32_t* mask = logo_mask_for_frame(&pic);
  ASSERT_NE(mask, nullptr);
  for (int i = 0; i < 320 * 180; ++i) ASSERT_EQ(mask[i], 0xFE000000u);
  free(mask);
  picture_free(&pic);
}

// The mask test on a 64x48 all-black mask with one foreign word.
struct mask_case {
  const char* name;
  int px, py;      // the foreign word, -1 none
  uint32_t value;  // its value
  int fits;
};
class OlvalogoMaskTest : public Olvalogo, public ::testing::WithParamInterface<mask_case> {};

TEST_P(OlvalogoMaskTest, SamplesOnlyItsRings) {
  const mask_case& c = GetParam();
  frame_size(64, 48);
  std::vector<uint32_t> mask(64 * 48, BLACK);
  logo_pack_circles(mask.data(), 0, false);  // empties the table (and logs no circle)
  logo_circle_count = 0;
  if (c.px >= 0) mask[size_t(c.py) * 64 + c.px] = c.value;
  EXPECT_EQ(logo_circle_fits(mask.data(), 32, 24, 5), c.fits) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OlvalogoMaskTest,
    ::testing::Values(mask_case{"all_black", -1, -1, 0, 1}, mask_case{"alpha_fe_on_ring", 32, 28, 0xFE000000u, 0},
                      mask_case{"white_on_inner_ring", 32, 26, 0xFFFFFFFFu, 0},
                      // The innermost ring truncates onto the centre's pixel.
                      mask_case{"centre_pixel_by_truncation", 32, 24, 0xFFFFFFFFu, 0},
                      // The ninth sample lies one column left of the first,
                      // one row nearer the centre.
                      mask_case{"ninth_sample", 31, 27, 0xFE000000u, 0},
                      mask_case{"outside_ring", 32, 29, 0xFFFFFFFFu, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Olvalogo, SeparationKeepsHalfTheRadiiApart) {
  frame_size(200, 200);
  std::vector<uint32_t> mask(200 * 200, 0);
  logo_pack_circles(mask.data(), 10);
  logo_circles[0] = {100, 100, 10};
  logo_circle_count = 1;
  struct {
    int dx, dy, clear;
  } cases[] = {{9, 0, 1}, {8, 0, 0}, {-9, 0, 1}, {0, 9, 1}, {0, -8, 0}, {8, 8, 0}, {8, 9, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(logo_circle_separated(100 + c.dx, 100 + c.dy, 8), c.clear) << c.dx << "," << c.dy;
}

TEST_F(Olvalogo, CellGridPacksAsTheFullComparison) {
  frame_size(320, 180);
  write_mask(320, 180);
  ASSERT_TRUE(start());
  std::vector<logo_circle> grid(logo_circles, logo_circles + logo_circle_count);
  ASSERT_GT(grid.size(), 50u);
  std::vector<uint32_t> mask(320 * 180);
  picture pic{};
  ASSERT_EQ(data_read_picture("olvalogo\\olvalogo_bw_sm.tga", &pic, -1, -1), 0);
  uint32_t* m = logo_mask_for_frame(&pic);
  ASSERT_NE(m, nullptr);
  csrand(13623);
  logo_pack_circles(m, LOGO_CIRCLE_CAPACITY, false);
  ASSERT_EQ(size_t(logo_circle_count), grid.size());
  for (size_t i = 0; i < grid.size(); ++i) {
    EXPECT_EQ(logo_circles[i].x, grid[i].x) << i;
    EXPECT_EQ(logo_circles[i].y, grid[i].y) << i;
    EXPECT_EQ(logo_circles[i].radius, grid[i].radius) << i;
  }
  free(m);
  picture_free(&pic);
}

TEST_F(Olvalogo, FullTableStopsWithoutNum) {
  frame_size(320, 180);
  write_mask(320, 180);
  std::vector<uint32_t> mask(320 * 180, BLACK);
  csrand(13623);
  EXPECT_EQ(logo_pack_circles(mask.data(), 3), 3);
  EXPECT_TRUE(logged("out of data"));
  EXPECT_FALSE(logged_part("num: "));
}

TEST_F(Olvalogo, ActivatedDiscSwellsToTwiceItsBase) {
  one_particle(640, 180, 10, 700.0f);
  render_at(2501);
  const logo_particle& p = logo_slot_particles[0][0];
  ASSERT_EQ(p.activation, 2501);
  ASSERT_GT(p.moved_z, 0.0f);
  float base = 10.0f * 700.0f / 4096.0f * 4096.0f / p.moved_z;
  EXPECT_NEAR(column_extent(p), 2 * int(base * 1.005f) + 1, 2);
  // The frozen approach keeps the depth; the disc doubles 199 ms later.
  render_at(2700);
  EXPECT_EQ(p.activation, 2501);
  EXPECT_NEAR(column_extent(p), 2 * int(2.0f * base) + 1, 2);
}

// Rest depth 768 or more never activates; after 5120 ms such a particle sits
// on its circle.
TEST_F(Olvalogo, WaitingParticleRestsOnItsCircle) {
  struct {
    float z;
    bool activates;
  } cases[] = {{767.0f, true}, {768.0f, false}, {900.0f, false}};
  for (const auto& c : cases) {
    one_particle(700, 150, 12, c.z);
    render_at(3000);
    EXPECT_EQ(logo_slot_particles[0][0].activation != 0, c.activates) << c.z;
    if (c.activates) continue;
    for (int32_t t : {5120, 8000}) {
      render_at(t);
      const logo_particle& p = logo_slot_particles[0][0];
      EXPECT_NEAR(p.moved_x, p.rest_x, 1e-3f);
      EXPECT_NEAR(p.moved_z, p.rest_z, 1e-3f);
      EXPECT_NEAR(p.screen_x, 700.0f, 0.01f);
      EXPECT_NEAR(p.screen_y, 150.0f, 0.01f);
      EXPECT_NEAR(column_extent(p), 25, 2);
    }
  }
}

TEST_F(Olvalogo, LongSwellCoversTheFrameAtBoundedCost) {
  one_particle(640, 180, 10, 700.0f);
  render_at(2600);
  // Ten minutes on, the radius would be millions of pixels; the disc still
  // reaches every corner.
  render_at(600000);
  for (size_t i : {size_t(2) * 1280 + 2, size_t(2) * 1280 + 1270, size_t(350) * 1280 + 2, size_t(350) * 1280 + 1270})
    EXPECT_GE(output()[i] & 0xFF, 0xF0u) << i;
  EXPECT_TRUE(guard_intact());
  // Clocks at the ends of their range neither overflow nor draw outside.
  for (int32_t t : {INT32_MAX, INT32_MIN, 0}) {
    render_at(t);
    EXPECT_TRUE(guard_intact()) << t;
  }
}

TEST_F(Olvalogo, SlotsKeepTheirOwnParticles) {
  write_mask(320, 180);
  frame_size(320, 180);
  ASSERT_TRUE(start());
  ASSERT_GT(logo_circle_count, 0);
  defaults(0);
  render_at(4000, 0);
  auto activated = [](int slot) {
    int n = 0;
    for (int32_t i = 0; i < logo_circle_count; ++i) n += logo_slot_particles[slot][i].activation != 0;
    return n;
  };
  int on0 = activated(0);
  EXPECT_GT(on0, 0);
  defaults(1);
  EXPECT_EQ(activated(1), 0);
  EXPECT_EQ(activated(0), on0);
  source_ctx swap = for_slot(0);
  swap.swap_slot_a = 0;
  swap.swap_slot_b = 1;
  olvalogo_dispatch(cmd_swap, &swap);
  EXPECT_EQ(activated(1), on0);
  EXPECT_EQ(activated(0), 0);
  command(1, cmd_attach);
  EXPECT_EQ(activated(1), 0);
  // A parameter line of any key changes nothing; a save writes nothing.
  load(0, "state,1");
  EXPECT_TRUE(save(0).empty());
  EXPECT_EQ(command(0, cmd_tick).param_size, 76);
}

TEST_F(Olvalogo, GoldenFrames) {
  frame_size(320, 180);
  write_mask(320, 180);
  csrand(1);
  ASSERT_TRUE(start());
  EXPECT_TRUE(logged("num: " + std::to_string(logo_circle_count)));
  defaults(0);
  struct {
    int32_t t;
    uint64_t hash;
  } frames[] = {{0, 10899314016002978691ull}, {2600, 1726458547028231095ull}, {6000, 4573807962806706129ull}};
  for (const auto& f : frames) {
    render_at(f.t);
    EXPECT_TRUE(guard_intact());
    EXPECT_EQ(hash(), f.hash) << f.t;
    // Nothing shows before the approach brings the discs in front.
    if (f.t == 0) {
      EXPECT_EQ(count_not(0), 0u);
    } else if (f.t == 6000) {
      EXPECT_GT(count_not(0), 320u * 180 / 2);
    }
  }
}

// A full-size show as a performer plays it: the flight, the swelling (the
// busiest second, when a hundred frame-sized discs overlap) and the long
// rest, frame after frame every 40 ms. One checksum per moment pins every
// byte of every frame.
TEST_F(Olvalogo, FullSizeFramesThroughTheSwellKeepTheirBytes) {
  frame_size(1920, 1080);
  write_mask(1920, 1080);
  csrand(1);
  ASSERT_TRUE(start());
  ASSERT_GT(logo_circle_count, 1000);
  defaults(0);
  struct {
    int32_t from, frames;
    uint64_t want;
  } moments[] = {{1000, 3, 16182177250188490036ull},
                 {2000, 3, 2681050686649888719ull},
                 {3000, 2, 9079437077802976067ull},
                 {4000, 2, 491496484035565484ull},
                 {5000, 8, 14261747853560566755ull},
                 {6000, 2, 12997229155340950233ull},
                 {30000, 2, 2487056452382750107ull}};
  for (const auto& m : moments) {
    uint64_t h = 1469598103934665603ull;
    for (int k = 0; k < m.frames; ++k) {
      render_at(m.from + 40 * k);
      EXPECT_TRUE(guard_intact());
      h = (h ^ hash()) * 1099511628211ull;
    }
    EXPECT_EQ(h, m.want) << m.from;
  }
}

// Drawing each tile from the last disc that fills it gives every frame the
// bytes of drawing every disc whole: frames of odd sizes, tiny ones, and one
// wide enough for tiles wider than 32 columns, through the whole swell.
TEST_F(Olvalogo, TiledDiscsGiveTheBytesOfEveryDiscDrawnWhole) {
  const int32_t sizes[][2] = {{1, 1}, {2, 1}, {1, 2}, {3, 3}, {97, 61}, {1283, 721}, {4099, 301}};
  const int32_t times[] = {1000, 2600, 3000, 3400, 3800, 4200, 5000, 5400, 6000, 9000};
  for (const auto& wh : sizes) {
    frame_size(wh[0], wh[1]);
    write_mask(wh[0], wh[1]);
    csrand(1);
    ASSERT_TRUE(start());
    // Tiny frames hold no circle: one fixture disc in the middle then.
    if (logo_circle_count == 0) {
      logo_circles[0] = {wh[0] / 2, wh[1] / 2, 2};
      logo_circle_count = 1;
      logo_particles_build();
    }
    engine_now = 0;
    for (int slot : {0, 1}) defaults(slot);
    for (int32_t t : times) {
      logo_every_disc_whole = true;
      std::vector<uint32_t> whole = render_at_copy(t, 0);
      logo_every_disc_whole = false;
      std::vector<uint32_t> tiled = render_at_copy(t, 1);
      EXPECT_TRUE(guard_intact());
      ASSERT_TRUE(whole == tiled) << wh[0] << "x" << wh[1] << " at " << t;
    }
  }
}

// Four workers rendering slots 0-3 at once give each slot the frames one
// thread gives it.
TEST_F(Olvalogo, FourThreadsMatchOneThread) {
  frame_size(160, 90);
  write_mask(160, 90);
  ASSERT_TRUE(start());
  ASSERT_GT(logo_circle_count, 0);
  const int32_t starts[4] = {0, 700, 1900, 3100};
  const size_t n = size_t(160) * 91;
  auto run = [&](int slot, std::vector<uint32_t>* out) {
    olvalogo_params block{};
    block.start = starts[slot];
    std::vector<uint32_t> frame(n);
    uint32_t* target = frame.data();
    for (int round = 0; round < 50; ++round) {
      source_ctx ctx{};
      ctx.slot = uint8_t(slot);
      ctx.slot_buffer = &block;
      ctx.frame = &target;
      // Engine time is fixed per round and read by every worker.
      olvalogo_dispatch(cmd_render, &ctx);
      out->insert(out->end(), frame.begin(), frame.end());
    }
  };
  engine_now = 5000;
  std::vector<uint32_t> alone[4], together[4];
  for (int s = 0; s < 4; ++s) {
    defaults(s);
    run(s, &alone[s]);
    defaults(s);
  }
  std::vector<std::thread> workers;
  for (int s = 0; s < 4; ++s) workers.emplace_back(run, s, &together[s]);
  for (auto& w : workers) w.join();
  for (int s = 0; s < 4; ++s) EXPECT_TRUE(alone[s] == together[s]) << s;
}

TEST_F(Olvalogo, NearestParticleInsideTheBand) {
  frame_size(200, 100);
  write_mask(200, 100, false);
  ASSERT_TRUE(start());
  for (int i = 0; i < 4; ++i) logo_circles[i] = {10 + 20 * i, 50, 4};
  logo_circle_count = 4;
  logo_particles_build();
  defaults(0);
  const float xs[4] = {10, 30, 50, 70};
  for (int i = 0; i < 4; ++i) logo_slot_particles[0][i].screen_x = xs[i], logo_slot_particles[0][i].screen_y = 50;
  struct {
    int32_t skip;
    float x, near, far;
    int32_t want;
  } cases[] = {{-1, 31, 0, 100, 1}, {1, 31, 0, 100, 2}, {-1, 30, 0, 100, 0}, {-1, 30, -1, 100, 1},
               {-1, 30, 5, 20, -1}, {-1, 30, 5, 21, 0}, {-1, 500, 0, 100, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(logo_particle_nearest(0, c.skip, c.x, 50, c.near, c.far), c.want) << c.skip << " " << c.x;
  EXPECT_EQ(logo_particle_nearest(7, -1, 30, 50, -1, 100), -1);
}

// A fan of ten faces round vertex 0 (rim 1..11) and a face whose three
// corners are one vertex (12, in no other face).
struct fan_mesh {
  object3d o{};
  explicit fan_mesh(bool degenerate) {
    int faces = degenerate ? 11 : 10;
    EXPECT_EQ(object3d_alloc(&o, 13, faces), 1);
    for (int i = 0; i < 13; ++i) o.vertices[i].index = i;
    for (int f = 0; f < 10; ++f) {
      o.faces[f].a = &o.vertices[0];
      o.faces[f].b = &o.vertices[f + 1];
      o.faces[f].c = &o.vertices[f + 2];
    }
    if (degenerate) o.faces[10].a = o.faces[10].b = o.faces[10].c = &o.vertices[12];
  }
  ~fan_mesh() { object3d_free(&o); }
  bool share_face(int v, int w) const {
    for (int f = 0; f < o.face_num; ++f) {
      const face3d& face = o.faces[f];
      bool hv = face.a->index == v || face.b->index == v || face.c->index == v;
      bool hw = face.a->index == w || face.b->index == w || face.c->index == w;
      if (hv && hw) return true;
    }
    return false;
  }
};

TEST_F(Olvalogo, MeshWalksStepAlongFaces) {
  csrand(7);
  fan_mesh fan(false);
  std::vector<int32_t> out(size_t(10) * 3 * 32, -1);
  ASSERT_EQ(mesh_walks_strided(&fan.o, out.data(), 1, 1, 32), 30);
  for (int w = 0; w < 30; ++w) {
    const int32_t* walk = &out[size_t(w) * 32];
    for (int j = 0; j + 1 < 32; ++j) {
      EXPECT_NE(walk[j], walk[j + 1]) << w << ":" << j;
      EXPECT_TRUE(fan.share_face(walk[j], walk[j + 1])) << w << ":" << j;
      // From the hub only its first eight faces are taken: rim 1..9.
      if (walk[j] == 0) {
        EXPECT_LE(walk[j + 1], 9) << w << ":" << j;
      }
    }
  }
  // Strides: every second face, corners 0 and 2.
  EXPECT_EQ(mesh_walks_strided(&fan.o, out.data(), 2, 2, 4), 10);
}

// Two faces share vertex 0: face 0 (0, 1, 2) and face 1 (0, 3, 4). A walk's
// first step avoids the object's first face as it avoids the face of the step
// before, so from vertex 0 it goes on to 3 or 4 unless face 0 is drawn eight
// times running.
TEST_F(Olvalogo, MeshWalkFirstStepAvoidsTheFirstFace) {
  object3d o{};
  ASSERT_EQ(object3d_alloc(&o, 5, 2), 1);
  for (int i = 0; i < 5; ++i) o.vertices[i].index = i;
  o.faces[0].a = &o.vertices[0];
  o.faces[0].b = &o.vertices[1];
  o.faces[0].c = &o.vertices[2];
  o.faces[1].a = &o.vertices[0];
  o.faces[1].b = &o.vertices[3];
  o.faces[1].c = &o.vertices[4];
  csrand(11);
  int from_hub = 0, into_first_face = 0;
  std::vector<int32_t> out(size_t(2) * 3 * 2, -1);
  for (int run = 0; run < 100; ++run) {
    ASSERT_EQ(mesh_walks_strided(&o, out.data(), 1, 1, 2), 6);
    for (int w = 0; w < 6; ++w) {
      if (out[size_t(w) * 2] != 0) continue;
      ++from_hub;
      const int32_t next = out[size_t(w) * 2 + 1];
      if (next == 1 || next == 2) ++into_first_face;
    }
  }
  object3d_free(&o);
  EXPECT_EQ(from_hub, 200);
  // One walk in 256 may still take face 0; half of them would without the rule.
  EXPECT_LE(into_first_face, 5);
}

TEST_F(Olvalogo, MeshWalkOnAOneVertexFaceEnds) {
  csrand(7);
  fan_mesh fan(true);
  std::vector<int32_t> out(size_t(11) * 3 * 32, -1);
  ASSERT_EQ(mesh_walks_strided(&fan.o, out.data(), 1, 1, 32), 33);
  for (int w = 30; w < 33; ++w)
    for (int j = 0; j < 32; ++j) EXPECT_EQ(out[size_t(w) * 32 + j], 12) << w << ":" << j;
  EXPECT_EQ(mesh_walks_strided(nullptr, out.data(), 1, 1, 32), 0);
}

TEST_F(Olvalogo, SmallOddFrameKeepsItsGuard) {
  frame_size(67, 41);
  write_mask(67, 41);
  ASSERT_TRUE(start());
  defaults(0);
  for (int32_t t : {0, 1000, 2600, 5200, 60000}) {
    render_at(t);
    EXPECT_TRUE(guard_intact()) << t;
  }
}

}  // namespace
