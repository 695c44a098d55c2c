#include "sources/text/about_screen.h"
#include "core/cpu_ident.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "../../../devtools/model_writer.h"
#include "core/crand.h"
#include "core/data_test_folder.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "picture/tga.h"
#include "render3d/renderer.h"
#include "sources/text/about_passes.h"
#include "reference_trail.h"

namespace {

uint64_t fnv(const uint32_t* p, size_t n) {
  uint64_t h = 1469598103934665603ull;
  const uint8_t* b = reinterpret_cast<const uint8_t*>(p);
  for (size_t i = 0; i < n * 4; ++i) h = (h ^ b[i]) * 1099511628211ull;
  return h;
}

// A 32-bit TGA of w x h whose pixel (x, y) is its own row number in every
// colour byte, so a texel names the strip row it came from.
std::string strip_tga(int w, int h) {
  std::string out(18, '\0');
  out[2] = 2;
  out[12] = char(w & 255);
  out[13] = char(w >> 8);
  out[14] = char(h & 255);
  out[15] = char(h >> 8);
  out[16] = 32;
  out[17] = 8;
  for (int y = h - 1; y >= 0; --y)
    for (int x = 0; x < w; ++x) {
      char px[4] = {char(y), char(y), char(y), char(255)};
      out.append(px, 4);
    }
  return out;
}

class AboutScreenTest : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    gfxlib_init();
  }
  void TearDown() override {
    velmor_reset();
    frames_free();
    set_fill_fn(0, nullptr);
    DataFolderTest::TearDown();
  }
  void size(int w, int h) {
    frames_free();
    frame_width = w;
    frame_height = h;
    frames_alloc();
    csrand(1);
  }
  void write_data(bool strip = true, bool model = true) {
    if (strip) write_file("dat/vexaline/velmor/txt3.tga", strip_tga(256, 256));
    if (model) {
      auto bytes = model_writer::write_3d({model_writer::torus(16.0f, 5.0f, 12, 6)});
      write_file("dat/vexaline/velmor/velmor.3d", std::string(bytes.begin(), bytes.end()));
    }
  }
  void send(uint8_t cmd, uint8_t elapsed = 0) {
    source_ctx ctx{};
    ctx.elapsed = elapsed;
    ctx.frame = &frame_out;
    velmor_dispatch(cmd, &ctx);
    EXPECT_EQ(ctx.param_block, &velmor_static);
    EXPECT_EQ(ctx.param_size, int32_t(sizeof(velmor_state)));
  }
  // The hashes of `count` frames drawn from a fresh start at w x h, row by
  // row or (separate) by the whole-frame passes.
  std::vector<uint64_t> run_frames(int w, int h, bool separate, int count) {
    velmor_reset();
    size(w, h);
    velmor_separate_passes(separate);
    send(cmd_startup);
    send(cmd_defaults);
    csrand(5);
    std::vector<uint64_t> got;
    for (int f = 0; f < count; ++f) got.push_back(render_guarded());
    velmor_separate_passes(false);
    return got;
  }
  // Renders one frame with a guard word after the frame's spare row.
  uint64_t render_guarded() {
    std::vector<uint32_t> buf(size_t(frame_width) * (frame_height + 1) + 1, 0xA5A5A5A5u);
    buf.back() = 0xDEADBEEFu;
    uint32_t* keep = frame_out;
    frame_out = buf.data();
    send(cmd_tick, 1);
    send(cmd_render);
    EXPECT_EQ(buf.back(), 0xDEADBEEFu);
    uint64_t h = fnv(frame_out, size_t(frame_width) * frame_height);
    // The render hands back one of its scratch frames by pointer: give the
    // pool frame the test set aside to whichever pointer now holds the guard
    // buffer, so no pointer outlives it.
    for (auto& sp : slot_spare_frame)
      if (sp == buf.data()) sp = keep;
    for (auto& sp : slot_spare_frame2)
      if (sp == buf.data()) sp = keep;
    if (frame_out != buf.data()) return h;
    frame_out = keep;
    return h;
  }
};

TEST_F(AboutScreenTest, TickAdvancesAnglesRowAndCounter) {
  size(64, 48);
  send(cmd_startup);
  send(cmd_defaults);
  send(cmd_tick, 0);  // no steps: only the counter moves
  EXPECT_EQ(velmor_static.dot_counter, 1);
  EXPECT_EQ(velmor_static.scroll_row, 0);
  EXPECT_EQ(velmor_static.spin, 0.0f);
  EXPECT_EQ(velmor_static.pulse_phase, 0.0f);
  send(cmd_tick, 2);
  EXPECT_EQ(velmor_static.scroll_row, 2);
  EXPECT_FLOAT_EQ(velmor_static.spin, 0.01f);
  EXPECT_FLOAT_EQ(velmor_static.tilt, 0.023f);
  EXPECT_FLOAT_EQ(velmor_static.glow_phase, -0.015f);
  EXPECT_FLOAT_EQ(velmor_static.pulse_phase, float(2 * 0.0245436926015625));
  struct row_case {
    int32_t row;
    uint8_t e;
    int32_t want;
  } rows[] = {{127, 1, 0}, {127, 3, 2}, {100, 255, 99}};
  for (const auto& c : rows) {
    velmor_static.scroll_row = c.row;
    send(cmd_tick, c.e);
    EXPECT_EQ(velmor_static.scroll_row, c.want) << c.row << "+" << int(c.e);
  }
  velmor_static.dot_counter = 31;
  send(cmd_tick, 0);
  EXPECT_EQ(velmor_static.dot_counter, 0);
  // Defaults start afresh.
  send(cmd_defaults);
  EXPECT_EQ(velmor_static.scroll_row, 0);
  EXPECT_EQ(velmor_static.dot_counter, 0);
  EXPECT_FLOAT_EQ(velmor_static.camera[14], -200.0f);
}

TEST(AboutDotStep, RunsTwoToSeventeenAndBack) {
  const int want[32] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                        17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2};
  for (int c = 0; c < 32; ++c) EXPECT_EQ(about_dot_step(uint8_t(c)), want[c]) << c;
}

TEST_F(AboutScreenTest, DottedOutlineSpreadsFromFixedCentreAndDrawsThreeNumbers) {
  size(640, 480);
  velmor_static = velmor_state{};  // pulse 0: s = 1.2
  vertex3d v[4]{};
  v[0].sx = 320, v[0].sy = 240;
  v[1].sx = 420, v[1].sy = 240;
  v[2].sx = 320, v[2].sy = 300;
  v[3].sx = 220, v[3].sy = 200;
  face3d f1{}, f2{};
  f1.a = &v[0], f1.b = &v[1], f1.c = &v[2];
  f2.a = &v[1], f2.b = &v[3], f2.c = &v[2];
  std::vector<uint32_t> frame(size_t(640) * 481, 0);
  csrand(7);
  int expect_r = crand() % 32, expect_g = crand() % 128, expect_b = crand() % 192;
  int after = crand();
  csrand(7);
  about_dotted_outline(frame.data(), 0, &f1);
  EXPECT_EQ(crand(), after);  // exactly three numbers taken
  EXPECT_EQ(v[0].sx, 320);
  EXPECT_EQ(v[0].sy, 240);
  EXPECT_EQ(v[1].sx, 440);  // 100 x 1.2
  EXPECT_EQ(v[2].sy, 312);
  // The first pixel of edge a-b is at the fixed centre, in the drawn colour.
  uint32_t want = uint32_t(expect_r) << 16 | uint32_t(expect_g) << 8 | uint32_t(expect_b);
  EXPECT_EQ(frame[240 * 640 + 320], want);
  // A shared corner ends at s^2 of its offset.
  about_dotted_outline(frame.data(), 0, &f2);
  EXPECT_EQ(v[1].sx, int32_t(float(120) * 1.2f + 320.0f));
  EXPECT_EQ(v[2].sy, int32_t(float(72) * 1.2f + 240.0f));
  // Far corners are held inside +-2^24.
  v[0].sx = 2000000000;
  for (int k = 0; k < 3; ++k) about_dotted_outline(frame.data(), 0, &f1);
  EXPECT_LE(v[0].sx, 1 << 24);
}

TEST_F(AboutScreenTest, TextureWindowMovesAndStaysInsideTheStrip) {
  size(64, 48);
  struct strip_case {
    int rows;
    int32_t scroll;
    int64_t want_offset;
  } cases[] = {{256, 0, 0}, {256, 127, 127 * 1024}, {130, 5, 2 * 1024}, {100, 50, 0}};
  for (const auto& c : cases) {
    velmor_reset();
    write_file("dat/vexaline/velmor/txt3.tga", strip_tga(256, c.rows));
    send(cmd_startup);
    ASSERT_NE(velmor_text_pixels, nullptr);
    EXPECT_EQ(velmor_text_picture.height, c.rows < 128 ? c.rows : 128);
    velmor_static.scroll_row = c.scroll;
    vertex3d v[3]{};
    face3d f{};
    f.a = &v[0], f.b = &v[1], f.c = &v[2];
    about_texture_fill(frame_out, 0, &f);
    EXPECT_EQ(f.texture, &velmor_text_picture);
    EXPECT_EQ(velmor_text_picture.pixels - velmor_text_pixels, c.want_offset) << c.rows << " " << c.scroll;
  }
  // Without the strip the face is left alone.
  velmor_reset();
  std::filesystem::remove("dat/vexaline/velmor/txt3.tga");
  send(cmd_startup);
  vertex3d v[3]{};
  face3d f{};
  f.a = &v[0], f.b = &v[1], f.c = &v[2];
  about_texture_fill(frame_out, 0, &f);
  EXPECT_EQ(f.texture, nullptr);
}

// Everything the logo's two passes draw lies inside the box they keep: the
// composite reads and clears the logo frame only there. Faces large and
// tiny, slivers, steep and flat, partly and wholly off the frame, at several
// outline scales.
TEST_F(AboutScreenTest, LogoPassesDrawInsideTheirBox) {
  const int w = 97, h = 61;
  size(w, h);
  write_data(true, false);
  send(cmd_startup);
  ASSERT_NE(velmor_text_pixels, nullptr);
  struct face_case {
    int32_t x[3], y[3];
  } cases[] = {
      {{10, 80, 30}, {5, 20, 55}},     {{0, 96, 0}, {0, 0, 60}},      {{40, 41, 40}, {30, 30, 31}},
      {{5, 90, 6}, {10, 11, 12}},      {{50, 51, 52}, {0, 60, 30}},   {{-30, 20, 10}, {-10, 40, 70}},
      {{90, 200, 150}, {50, 55, 90}},  {{-50, -10, -20}, {5, 9, 30}}, {{3, 3, 3}, {3, 3, 3}},
      {{96, 95, 96}, {60, 59, 58}},
  };
  // And faces at random, whose edges' steps are seldom whole.
  std::vector<face_case> all(std::begin(cases), std::end(cases));
  csrand(11);
  for (int k = 0; k < 300; ++k) {
    face_case c{};
    for (int i = 0; i < 3; ++i) c.x[i] = int32_t(crand() % 140) - 20, c.y[i] = int32_t(crand() % 100) - 20;
    all.push_back(c);
  }
  const float phases[] = {float(-M_PI / 2), 0.3f, float(M_PI / 2)};
  for (const auto& c : all)
    for (float phase : phases) {
      velmor_static = velmor_state{};
      velmor_static.pulse_phase = phase;
      vertex3d v[3]{};
      for (int k = 0; k < 3; ++k) {
        v[k].sx = c.x[k], v[k].sy = c.y[k];
        v[k].tz = 1.0f;
        v[k].u = k == 1 ? 1.0f : 0.0f;
        v[k].v = k == 2 ? 1.0f : 0.0f;
      }
      face3d f{};
      f.a = &v[0], f.b = &v[1], f.c = &v[2];
      std::vector<uint32_t> frame(size_t(w) * (h + 1), 0);
      velmor_logo_box = dot_box{w, h, 0, 0};
      about_texture_fill(frame.data(), 0, &f);
      about_pulse_outline(frame.data(), 0, &f);
      const dot_box b = velmor_logo_box;
      int outside = 0;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          if (frame[size_t(y) * w + x] && !(x >= b.x0 && x < b.x1 && y >= b.y0 && y < b.y1) && outside++ < 3)
            ADD_FAILURE() << "face " << c.x[0] << "," << c.y[0] << " " << c.x[1] << "," << c.y[1] << " " << c.x[2]
                          << "," << c.y[2] << " phase " << phase << ": pixel " << x << "," << y << " outside "
                          << b.x0 << ".." << b.x1 << " x " << b.y0 << ".." << b.y1;
      EXPECT_EQ(frame[size_t(w) * h], 0u) << "past the frame";
    }
}

TEST_F(AboutScreenTest, PulseOutlineAtFactorZeroIsTheCentroid) {
  size(64, 48);
  velmor_static = velmor_state{};
  velmor_static.pulse_phase = float(-M_PI / 2);
  vertex3d v[3]{};
  v[0].sx = 10, v[0].sy = 10;
  v[1].sx = 40, v[1].sy = 10;
  v[2].sx = 10, v[2].sy = 31;
  face3d f{};
  f.a = &v[0], f.b = &v[1], f.c = &v[2];
  std::vector<uint32_t> frame(size_t(64) * 49, 0);
  about_pulse_outline(frame.data(), 0, &f);
  EXPECT_EQ(v[1].sx, 40);  // the face itself is not moved
  // Everything drawn lies at the centroid (20, 17), none on the face's edges.
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      if (frame[y * 64 + x]) {
        EXPECT_TRUE(std::abs(x - 20) <= 1 && std::abs(y - 17) <= 1) << x << "," << y;
      }
  // At factor 1 the outline runs on the face's own edges, in red.
  velmor_static.pulse_phase = float(M_PI / 2);
  about_pulse_outline(frame.data(), 0, &f);
  EXPECT_NEAR(double((frame[10 * 64 + 25] >> 16) & 255), 200.0, 2.0);
  EXPECT_EQ(frame[10 * 64 + 25] & 0xFFFF, 0u);
}

TEST(VelmorTrailRise, LiftsOneRowAndClearsTheBorder) {
  const int w = 6, h = 6;
  std::vector<uint32_t> t(w * h, 0);
  t[4 * w + 2] = 0x80808080u;  // one pixel at (2, 4)
  velmor_trail_rise(t.data(), w, h);
  // Row 2 gets 2/8 of it at x 1..3 (the q(y+2) weights); row 3 1/8 at x 1, 3.
  EXPECT_EQ(t[2 * w + 2] & 255, 0x80u * 2 / 8);
  EXPECT_EQ(t[2 * w + 1] & 255, 0x80u * 2 / 8);
  EXPECT_EQ(t[3 * w + 1] & 255, 0x80u / 8);
  EXPECT_EQ(t[3 * w + 2] & 255, 0u);
  for (int x = 0; x < w; ++x) EXPECT_EQ(t[x], 0u);
  for (int x = 0; x < w; ++x) EXPECT_EQ(t[(h - 1) * w + x], 0u);
  for (int y = 0; y < h; ++y) EXPECT_EQ(t[y * w], 0u);
  // Row h - 2 keeps its bytes (apart from the border columns).
  std::vector<uint32_t> u(w * h, 0);
  u[(h - 2) * w + 2] = 0x11223344u;
  velmor_trail_rise(u.data(), w, h);
  EXPECT_EQ(u[(h - 2) * w + 2], 0x11223344u);
}

// The rise against its first form over tiny, odd and wide frames, with
// bytes that reach the sum's top (all 255) and random ones, in the
// machine's widest lanes, thirty-two-byte and sixteen-byte ones.
TEST(VelmorTrailRise, MatchesTheFirstFormAtEverySize) {
  const int sizes[][2] = {{1, 1}, {2, 1}, {1, 3}, {2, 3}, {3, 3},  {4, 5},  {5, 4},
                          {7, 9}, {8, 3}, {9, 4}, {17, 6}, {33, 3}, {41, 3}, {1921, 5}};
  for (const int lanes : {0, 32, 16})
  for (const auto& sz : sizes)
    for (int fill = 0; fill < 2; ++fill) {
      cpu_limit_lanes(lanes);
      const int w = sz[0], h = sz[1];
      std::vector<uint32_t> a(size_t(w) * h);
      csrand(uint32_t(w * 131 + h));
      for (uint32_t& v : a) v = fill ? 0xFFFFFFFFu : (uint32_t(crand()) << 17) ^ uint32_t(crand()) ^ (uint32_t(crand()) << 30);
      std::vector<uint32_t> b = a;
      velmor_trail_rise(a.data(), w, h);
      reference_trail_rise(b.data(), w, h);
      EXPECT_EQ(a, b) << w << "x" << h << (fill ? " full" : " random") << " lanes " << cpu_lane_bytes();
    }
  cpu_limit_lanes(0);
}

TEST_F(AboutScreenTest, GoldenFramesAt640x480) {
  size(640, 480);
  write_data();
  send(cmd_startup);
  send(cmd_defaults);
  uint64_t h1 = render_guarded();
  uint64_t h2 = render_guarded();
  EXPECT_NE(h1, h2);
  // The same start gives the same pictures.
  send(cmd_defaults);
  csrand(1);
  uint64_t again = render_guarded();
  csrand(1);
  send(cmd_defaults);
  csrand(1);
  EXPECT_EQ(render_guarded(), again);
  RecordProperty("golden", std::to_string(h1));
}

// The composite made row by row against the whole-frame passes, frame
// after frame (the trail carries over), at even sizes down to the smallest
// the rows take, with and without the model and the wordmark, in the
// machine's widest lanes, thirty-two-byte and sixteen-byte ones.
TEST_F(AboutScreenTest, RowByRowCompositeIsTheWholeFramePasses) {
  const int sizes[][2] = {{640, 480}, {322, 238}, {642, 362}, {160, 120}, {6, 4}, {4, 6}, {2, 4}, {1282, 6}};
  for (int with_data = 0; with_data < 2; ++with_data) {
    if (with_data) {
      write_data();
      write_file("dat/vexaline/velmor/vexa_logo.tga", strip_tga(200, 212));
    }
    for (const int lanes : {0, 32, 16})
      for (const auto& sz : sizes) {
        cpu_limit_lanes(lanes);
        const int used = cpu_lane_bytes();
        const std::vector<uint64_t> rows = run_frames(sz[0], sz[1], false, 5);
        cpu_limit_lanes(0);
        EXPECT_EQ(rows, run_frames(sz[0], sz[1], true, 5))
            << sz[0] << "x" << sz[1] << (with_data ? " with data" : " without data") << " lanes " << used;
      }
  }
}

// Over a long run the trail rises and spreads across much of the frame and
// thins into stretches of nothing; the row-by-row composite, which keeps
// only where each row holds anything, still gives the whole-frame bytes.
TEST_F(AboutScreenTest, RowByRowCompositeHoldsOverALongRun) {
  write_data();
  write_file("dat/vexaline/velmor/vexa_logo.tga", strip_tga(200, 212));
  const int sizes[][2] = {{322, 238}, {160, 120}};
  for (const auto& sz : sizes) {
    EXPECT_EQ(run_frames(sz[0], sz[1], false, 60), run_frames(sz[0], sz[1], true, 60)) << sz[0] << "x" << sz[1];
  }
}

TEST_F(AboutScreenTest, MissingFilesAndOddSizesDrawSafely) {
  const int sizes[][2] = {{640, 480}, {160, 120}, {3, 2}, {2, 2}, {4, 3}, {1, 1}, {1921, 7}};
  for (const auto& s : sizes) {
    velmor_reset();
    size(s[0], s[1]);
    send(cmd_startup);  // nothing in dat/: every resource is missing
    send(cmd_defaults);
    render_guarded();
    render_guarded();
  }
  EXPECT_TRUE(logged("3D model fileread error vexaline\\velmor\\velmor.3d") ||
              logged("FILEREAD ERROR: vexaline\\velmor\\velmor.3d"));
  // With the data, odd sizes too.
  write_data();
  for (const auto& s : sizes) {
    velmor_reset();
    size(s[0], s[1]);
    send(cmd_startup);
    send(cmd_defaults);
    render_guarded();
    render_guarded();
  }
}

}  // namespace
