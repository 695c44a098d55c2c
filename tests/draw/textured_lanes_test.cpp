// The textured filler at each lane width this processor has (its perspective
// divisions two lanes or eight at a time), held byte for byte to the earlier
// per-pixel form: tiny and odd frames, every kind of depth, corners far out,
// texture coordinates no texture holds, quotients on and beside whole
// texels, and nothing written on the spare row after the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/cpu_ident.h"
#include "core/frames.h"
#include "draw/triangles.h"
#include "draw_fixture.h"
#include "reference_textured.h"

namespace {

struct size2 {
  int32_t w, h;
};

struct depths {
  const char* name;
  float a, b, c;
};

const int kLanes[] = {16, 32, 64};
const depths kDepths[] = {{"flat", 1, 1, 1},        {"ten", 10, 10, 10},           {"odd", 0.37f, 0.37f, 0.37f},
                          {"near", 3e-4f, 3e-4f, 3e-4f}, {"far", 4096, 4096, 4096}, {"slanted", 0.5f, 2, 7},
                          {"nearly flat", 1, 1, 1.5f}};

class TexturedLanes : public DrawTest {
 protected:
  uint32_t seed = 777;
  uint32_t next() { return seed = seed * 1664525u + 1013904223u; }
  float spread(float range) { return (float(next() >> 8) / float(1 << 24) * 2 - 1) * range; }

  picture tex{};
  std::vector<uint32_t> texels;
  void make_texture(size2 s) {
    texels.resize(size_t(s.w) * s.h);
    for (int y = 0; y < s.h; y++)
      for (int x = 0; x < s.w; x++) texels[size_t(y) * s.w + x] = 0xFF000000u | uint32_t(y) << 12 | uint32_t(x);
    tex.type = 2, tex.width = s.w, tex.height = s.h, tex.pixels = reinterpret_cast<uint8_t*>(texels.data());
  }

  void TearDown() override {
    cpu_limit_lanes(0);
    DrawTest::TearDown();
  }

  // The triangle drawn at each lane width and by the earlier form over one
  // background; every word, the spare row included, must agree.
  bool same(const test_triangle& t, const char* what, int i) {
    frame_buffer want(frame_width, frame_height, 0x11223344u);
    reference::fill_textured(want.data(), 0, &t.face, 0);
    for (int lanes : kLanes) {
      cpu_limit_lanes(lanes);
      frame_buffer got(frame_width, frame_height, 0x11223344u);
      poly_fill_textured(got.data(), 0, &t.face, 0);
      cpu_limit_lanes(0);
      EXPECT_EQ(got.pixels, want.pixels) << what << " triangle " << i << " lanes " << lanes << " at " << frame_width
                                         << "x" << frame_height << ", texture " << tex.width << "x" << tex.height;
      if (got.pixels != want.pixels) return false;
    }
    return true;
  }
};

// Random triangles over tiny, odd and wider frames at every kind of depth:
// spans of every length, so every tail after the four-pixel steps.
TEST_F(TexturedLanes, RandomTrianglesAtEveryDepth) {
  const size2 frames[] = {{1, 1}, {2, 1}, {3, 7}, {17, 13}, {61, 47}};
  for (size2 fs : frames)
    for (const depths& d : kDepths) {
      set_size(fs.w, fs.h);
      make_texture({64, 48});
      for (int i = 0; i < 60; i++) {
        const float reach = i % 10 == 9 ? 1e6f : 1.5f;
        test_triangle t(int32_t(fs.w / 2 + spread(fs.w * reach)), int32_t(fs.h / 2 + spread(fs.h * reach)),
                        int32_t(fs.w / 2 + spread(fs.w * reach)), int32_t(fs.h / 2 + spread(fs.h * reach)),
                        int32_t(fs.w / 2 + spread(fs.w * reach)), int32_t(fs.h / 2 + spread(fs.h * reach)));
        const float wild = i % 7 == 6 ? 1e5f : 0.75f;
        for (auto& v : t.v) v.u = 0.5f + spread(wild), v.v = 0.5f + spread(wild);
        t.v[0].tz = d.a, t.v[1].tz = d.b, t.v[2].tz = d.c;
        t.face.texture = &tex;
        if (!same(t, d.name, i)) return;
      }
    }
}

// Not-a-number, infinite and out-of-range texture coordinates on a wide
// triangle, and one-depth quotients landing on whole texels or a hair
// beside them, where any other way of working them out rounds otherwise.
TEST_F(TexturedLanes, EdgeCoordinatesAndWholeTexelQuotients) {
  set_size(61, 17);
  make_texture({5, 3});
  const float huge[] = {std::nanf(""), INFINITY, -INFINITY, 3e9f, -3e9f, 2147483648.0f, -0.0f};
  int i = 0;
  for (float a : huge)
    for (float b : {0.5f, -a, 1e6f})
      for (const depths& d : kDepths) {
        test_triangle t(-3, 0, 60, 2, 20, 16);
        t.v[0].u = a, t.v[0].v = b, t.v[1].u = b, t.v[1].v = 0.25f, t.v[2].u = 1, t.v[2].v = a;
        t.v[0].tz = d.a, t.v[1].tz = d.b, t.v[2].tz = d.c;
        t.face.texture = &tex;
        if (!same(t, d.name, i++)) return;
      }
  set_size(61, 5);
  make_texture({1920, 1080});
  const float lu = 1919, lv = 1079;
  for (int k = 0; k < 1500; k++) {
    const float depth = k % 4 == 0 ? 10.0f : std::exp2(spread(13.0f) + 1.0f);
    const float u0 = float(next() % 1920) + (k % 3 == 2 ? spread(1e-3f) : 0.0f);
    const float v0 = float(next() % 1080) + (k % 3 == 1 ? spread(1e-3f) : 0.0f);
    const float steps[] = {1.0f, 2.0f, 0.5f, 3.0f / 7.0f, -1.0f};
    const float su = steps[next() % 5], sv = steps[next() % 5];
    test_triangle t(-2, -1, 64, 0, 1, 7);
    t.v[0].u = u0 / lu, t.v[0].v = v0 / lv;
    t.v[1].u = (u0 + su * 66) / lu, t.v[1].v = (v0 + sv) / lv;
    t.v[2].u = (u0 + su * 3) / lu, t.v[2].v = (v0 + sv * 8) / lv;
    for (auto& c : t.v) c.tz = depth;
    t.face.texture = &tex;
    if (!same(t, "whole texels", k)) return;
  }
}

}  // namespace
