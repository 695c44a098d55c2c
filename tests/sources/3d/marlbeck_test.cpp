// The star-model scene: the band and particle tick, the particles' wrap and
// projection rules, the particles left out off the frame, the panel and
// lines, hostile model files and golden frames of the generator's star at
// 320x180.
#include "sources/3d/marlbeck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/frames.h"
#include "draw/circles.h"

#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/colour_tables.h"
#include "scene3d_models.h"
#include "sources/source_harness.h"

namespace {

using namespace scene3d_fixture;

class Marlbeck : public SourceHarness {
 protected:
  void SetUp() override {
    SourceHarness::SetUp();
    gfxlib_init();
    use(marlbeck_dispatch);
  }
  star_params& params(int slot) { return block<star_params>(slot); }
  // The star scene on slot 0 at width x height, one frame at first_ms,
  // first_ms + step_ms, ... for each wanted hash: the hashes as a want-table
  // line, and true in *same when each is the one wanted.
  std::string frame_hashes(int width, int height, int32_t first_ms, int32_t step_ms, const std::vector<uint64_t>& want,
                           bool* same) {
    put_model("marlbeck\\star.3ds", scene3d_shapes::star_prism());
    frame_size(width, height);
    csrand(1);
    *same = start();
    if (!*same) return "no start";
    engine_now = 0;
    defaults(0);
    std::string got;
    for (size_t f = 0; f < want.size(); ++f) {
      engine_now = first_ms + step_ms * static_cast<int32_t>(f);
      tick(0, 40);
      render(0);
      char text[32];
      snprintf(text, sizeof text, "0x%016" PRIx64 "ull, ", hash());
      got += text;
      *same = *same && hash() == want[f];
      EXPECT_GT(count_not(0), 1000u) << f;  // the star and the field are there
    }
    return got;
  }
};

TEST_F(Marlbeck, BandRisesThenSwingsBetweenFifty) {
  put_model("marlbeck\\star.3ds", scene3d_shapes::star_prism());
  ASSERT_TRUE(start());
  defaults(0);
  EXPECT_EQ(params(0).osc, -100.0f);
  EXPECT_EQ(params(0).focal, 512.0f);
  float low = 0, high = 0;
  int flips = 0, dir = 0;
  for (int i = 0; i < 400; ++i) {
    tick(0, 200);  // 10 units a tick
    if (params(0).dir != dir) ++flips, dir = params(0).dir;
    if (i > 20) low = std::min(low, params(0).osc), high = std::max(high, params(0).osc);
  }
  EXPECT_GE(flips, 3);
  EXPECT_GE(low, -61.0f);
  EXPECT_LE(high, 61.0f);
  // Steps grow with the index; particle 0 never moves.
  EXPECT_EQ(params(0).particles[0].dy, 0.0f);
  EXPECT_NEAR(params(0).particles[2047].dy, 200 * 0.0023 * 2047 / 100.0, 1e-3);
}

TEST_F(Marlbeck, ParticlesWrapAboveTheTopAndParticleZeroStays) {
  put_model("marlbeck\\star.3ds", scene3d_shapes::star_prism());
  ASSERT_TRUE(start());
  defaults(0);
  star_params& p = params(0);
  const struct {
    float y, dy, want;
  } cases[] = {{256.0f, 0.0f, 256.0f}, {256.5f, 0.0f, -255.5f}, {255.0f, 1.5f, -255.5f},
               {768.5f, 0.0f, -255.5f}, {-300.0f, 0.0f, -300.0f}, {3e30f, 0.0f, NAN}};
  for (size_t i = 0; i < std::size(cases); ++i) {
    p.particles[i + 1].y = cases[i].y;
    p.particles[i + 1].dy = cases[i].dy;
  }
  float y0 = p.particles[0].y;
  tick(0, 255);
  for (size_t i = 0; i < std::size(cases); ++i) p.particles[i + 1].dy = cases[i].dy;
  star_particles_move(&p, 0.0f);
  for (size_t i = 0; i < std::size(cases) - 1; ++i) EXPECT_EQ(p.particles[i + 1].y, cases[i].want) << cases[i].y;
  // A huge height ends its wrap at once, whatever it becomes.
  for (int f = 0; f < 5; ++f) render(0);
  EXPECT_EQ(p.particles[0].y, y0);
  EXPECT_EQ(p.particles[0].y_now, y0);
}

TEST_F(Marlbeck, LinesChangeNothingSavesNothingAndThePanelIsTheHeader) {
  put_model("marlbeck\\star.3ds", scene3d_shapes::star_prism());
  ASSERT_TRUE(start());
  defaults(0);
  std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(&params(0)), reinterpret_cast<uint8_t*>(&params(0) + 1));
  load(0, "state,7");
  load(0, "");
  EXPECT_EQ(memcmp(before.data(), &params(0), before.size()), 0);
  EXPECT_TRUE(save(0).empty());
  source_ctx ctx = command(0, cmd_panel);
  ASSERT_NE(ctx.panel, nullptr);
  EXPECT_STREQ(ctx.panel->title, "EXTRA3D");
  ASSERT_NE(ctx.panel->first, nullptr);
  EXPECT_EQ(ctx.panel->first->type, uint32_t(item_custom));
  EXPECT_EQ(ctx.panel->first->next, nullptr);
  EXPECT_EQ(ctx.param_size, int32_t(sizeof(star_params)));
}

TEST_F(Marlbeck, HostileStarFilesFailTheStartWithALogLine) {
  std::string good = bytes_of(model_writer::write_3ds({scene3d_shapes::star_prism()}));
  model_writer::mesh bad_index = scene3d_shapes::star_prism();
  bad_index.faces[3].b = 60000;
  model_writer::mesh degenerate = scene3d_shapes::star_prism();
  degenerate.faces[0] = {4, 4, 4};
  const struct {
    const char* what;
    bool present;
    std::string bytes;
    bool starts;
  } cases[] = {{"missing", false, "", false},
               {"empty", true, "", false},
               {"truncated", true, good.substr(0, good.size() / 2), false},
               {"no mesh", true, bytes_of(model_writer::write_3ds({})), false},
               {"bad index", true, bytes_of(model_writer::write_3ds({bad_index})), false},
               {"degenerate face", true, bytes_of(model_writer::write_3ds({degenerate})), true}};
  for (const auto& c : cases) {
    std::filesystem::remove_all("dat/marlbeck");
    if (c.present) put_data("marlbeck\\star.3ds", c.bytes);
    logged_.clear();
    EXPECT_EQ(start(), c.starts) << c.what;
    if (!c.starts) {
      EXPECT_FALSE(logged_.empty()) << c.what;
    }
    defaults(0);
    for (int32_t t : {0, 40, 5000}) {
      engine_now = t;
      tick(0, 40);
      render(0);
      EXPECT_TRUE(guard_intact()) << c.what;
    }
  }
}

// Frames 0..7 of the star scene, 40 ms apart, slot 0 at 320x180.
TEST_F(Marlbeck, GoldenFrames) {
  const std::vector<uint64_t> want = {0xfc644e463c905824ull, 0x596ccf744bb96665ull, 0x0270e697629f8a88ull,
                                      0xe6a56e0d0825a447ull, 0xf549382368f5aae5ull, 0x0e9acddc05f952ecull,
                                      0xc044961c07488fb9ull, 0xfa7ec334fcf2443full};
  bool same = false;
  std::string got = frame_hashes(320, 180, 0, 40, want, &same);
  EXPECT_TRUE(same) << got;
}

// The star and its particles at the show's 1920x1080, a few seconds in.
TEST_F(Marlbeck, GoldenFramesAtFullSize) {
  const std::vector<uint64_t> want = {0x977d7d22e8bdc878ull, 0x9fef2968d601312dull, 0x382a9ec5ba27d291ull,
                                      0xe5bc2e8f9d11d3adull};
  bool same = false;
  std::string got = frame_hashes(1920, 1080, 3000, 1700, want, &same);
  EXPECT_TRUE(same) << got;
}

}  // namespace

namespace {

// The particle field as every particle was drawn before those off the frame
// were passed over: each disc and ring called whatever its place.
void particles_every_one(uint32_t* frame, const star_params* p) {
  static const uint8_t white[3] = {255, 255, 255};
  auto pixel_of = [](float v) { return static_cast<int32_t>(std::clamp(v, -16777216.0f, 16777216.0f)); };
  for (const star_particle& q : p->particles) {
    float r = p->focal / q.z;
    if (!(r > 0.0f && r < 500.0f) || !std::isfinite(q.sx) || !std::isfinite(q.sy)) continue;
    int32_t a = pixel_of(200.0f - q.z / 250.0f);
    gfx_circle(frame, pixel_of(q.sx), pixel_of(q.sy), static_cast<int32_t>(r), white, a >> 2);
    const uint8_t grey[3] = {uint8_t(a), uint8_t(a), uint8_t(a)};
    float fx = q.sx - std::floor(q.sx), fy = q.sy - std::floor(q.sy), fr = r - std::floor(r);
    int32_t x0 = pixel_of(std::floor(q.sx)), y0 = pixel_of(std::floor(q.sy));
    const int32_t radii[2] = {static_cast<int32_t>(r), static_cast<int32_t>(r + 1.0f)};
    const float wr[2] = {1.0f - fr, fr};
    const int corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int k = 0; k < 2; ++k)
      for (const auto& c : corners) {
        float wx = c[0] ? fx : 1.0f - fx, wy = c[1] ? fy : 1.0f - fy;
        int32_t alpha = static_cast<int32_t>(255.0f * wx * wy * wr[k]) & 255;
        gfx_circle_fill(frame, x0 + c[0], y0 + c[1], radii[k], grey, alpha);
      }
  }
}

// Particles in a band around every edge and corner of tiny, odd and
// full-size frames, just off, touching and just on, at fractional places and
// radii that round up in the ring's sum, drawn as when every particle was
// drawn wherever it stood.
TEST(MarlbeckParticles, OffFrameParticlesAreLeftOutWithTheSameBytes) {
  const int32_t saved_w = frame_width, saved_h = frame_height;
  gfxlib_init();
  const struct {
    int32_t w, h;
  } sizes[] = {{1, 1}, {2, 1}, {2, 2}, {7, 5}, {320, 180}, {1920, 1080}};
  // Depths giving radii 5, about 3, 2, just below 2 and just below 8.
  const float depths[] = {102.4f, 170.7f, 256.0f, 512.0f / 1.9999999f, 512.0f / 7.9999995f};
  auto star = std::make_unique<star_params>();
  for (const auto& size : sizes) {
    frame_width = size.w, frame_height = size.h;
    const float w = float(size.w), h = float(size.h);
    const float offsets[] = {-12.5f, -10.2f, -9.0f, -7.6f, -6.1f, -5.0f, -4.3f, -3.0f, -2.5f, -1.4f, -0.6f, 0.0f, 0.7f};
    std::vector<float> xs, ys;
    for (float o : offsets) xs.push_back(o), xs.push_back(w - 1.0f - o), ys.push_back(o), ys.push_back(h - 1.0f - o);
    xs.push_back(w * 0.5f), ys.push_back(h * 0.5f);
    struct place {
      float x, y, z;
    };
    std::vector<place> places;
    for (float z : depths)
      for (float x : xs)
        for (float y : ys) places.push_back({x, y, z});
    const size_t n = size_t(size.w) * size.h;
    std::vector<uint32_t> fast(n), plain(n);
    for (size_t first = 0; first < places.size(); first += STAR_PARTICLES) {
      *star = {};
      star->focal = 512.0f;
      for (size_t i = 0; i < size_t(STAR_PARTICLES); ++i) {
        star_particle& q = star->particles[i];
        if (first + i < places.size())
          q.sx = places[first + i].x, q.sy = places[first + i].y, q.z = places[first + i].z;
        else
          q.z = -1.0f;  // draws nothing in either form
      }
      for (size_t i = 0; i < n; ++i) fast[i] = plain[i] = uint32_t(i * 2654435761u) & 0x00FFFFFFu;
      star_particles_draw(fast.data(), star.get());
      particles_every_one(plain.data(), star.get());
      ASSERT_TRUE(fast == plain) << size.w << "x" << size.h << " from " << first;
    }
  }
  frame_width = saved_w, frame_height = saved_h;
}

}  // namespace
