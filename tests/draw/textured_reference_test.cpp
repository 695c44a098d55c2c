// The textured triangle filler against its earlier form
// (reference_textured.h), byte for byte at every lane width: tiny and odd
// frames, textures of one texel and more, flat triangles, triangles at one
// depth other than 1 (the pieces of the blow transition), triangles whose
// depth varies, corners far outside the frame and texture coordinates far
// outside the texture.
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

// Depths given to the three corners.
struct depths {
  const char* name;
  float a, b, c;
};

const size2 kFrames[] = {{1, 1}, {2, 1}, {1, 2}, {3, 7}, {17, 13}, {64, 48}};
// The last two are past what 16-bit texel columns and rows can index.
const size2 kTextures[] = {{1, 1}, {2, 1}, {5, 3}, {64, 48}, {40000, 1}, {2, 32769}};
const depths kDepths[] = {{"flat", 1, 1, 1},          {"ten", 10, 10, 10},       {"odd", 0.37f, 0.37f, 0.37f},
                          {"near", 3e-4f, 3e-4f, 3e-4f}, {"far", 4096, 4096, 4096}, {"slanted", 0.5f, 2, 7},
                          {"nearly flat", 1, 1, 1.5f}};

class TexturedReference : public DrawTest {
 protected:
  uint32_t seed = 12345;
  uint32_t next() { return seed = seed * 1664525u + 1013904223u; }
  // -range .. range with an eighth's resolution.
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

  // Draws with the earlier form and at each lane width this processor has
  // (its perspective divisions two lanes or eight at a time) into frames of
  // the same background and compares every word, the spare row included; the
  // first difference ends the test.
  bool same(const test_triangle& t, const char* what, int i) {
    frame_buffer want(frame_width, frame_height, 0x11223344u);
    reference::fill_textured(want.data(), 0, &t.face, 0);
    for (int lanes : {16, 32, 64}) {
      cpu_limit_lanes(lanes);
      frame_buffer got(frame_width, frame_height, 0x11223344u);
      poly_fill_textured(got.data(), 0, &t.face, 0);
      cpu_limit_lanes(0);
      EXPECT_EQ(got.pixels, want.pixels) << what << " triangle " << i << " lanes " << lanes << " at " << frame_width
                                         << "x" << frame_height << ", texture " << tex.width << "x" << tex.height
                                         << ": (" << t.v[0].sx << "," << t.v[0].sy << ") (" << t.v[1].sx << ","
                                         << t.v[1].sy << ") (" << t.v[2].sx << "," << t.v[2].sy << ")";
      if (got.pixels != want.pixels) return false;
    }
    return true;
  }
};

TEST_F(TexturedReference, RandomTrianglesOverEveryFrameTextureAndDepth) {
  for (size2 fs : kFrames)
    for (size2 ts : kTextures)
      for (const depths& d : kDepths) {
        set_size(fs.w, fs.h);
        make_texture(ts);
        for (int i = 0; i < 150; i++) {
          // Corners around the frame, over its edges; now and then far out.
          const float reach = i % 10 == 9 ? 1e6f : 1.5f;
          test_triangle t(int32_t(fs.w / 2 + spread(fs.w * reach)), int32_t(fs.h / 2 + spread(fs.h * reach)),
                          int32_t(fs.w / 2 + spread(fs.w * reach)), int32_t(fs.h / 2 + spread(fs.h * reach)),
                          int32_t(fs.w / 2 + spread(fs.w * reach)), int32_t(fs.h / 2 + spread(fs.h * reach)));
          // Texture coordinates mostly inside, some past the edges, some wild.
          const float wild = i % 7 == 6 ? 1e5f : 0.75f;
          for (auto& v : t.v) v.u = 0.5f + spread(wild), v.v = 0.5f + spread(wild);
          t.v[0].tz = d.a, t.v[1].tz = d.b, t.v[2].tz = d.c;
          t.face.texture = &tex;
          if (!same(t, d.name, i)) return;
        }
      }
}

// A grid of cells cut in two and turned about their centres, as the blow
// transition draws them: the corners hit texel boundaries exactly, where a
// quotient worked out any other way would land on the other side.
TEST_F(TexturedReference, TurnedGridPiecesAtOneDepth) {
  for (size2 fs : {size2{64, 48}, size2{61, 47}, size2{2, 1}})
    for (float depth : {10.0f, 1.0f, 3.0f}) {
      set_size(fs.w, fs.h);
      make_texture(fs);
      const int cols = 8, rows = 6;
      for (int a = 0; a < 12; a++) {
        const double angle = a * 0.13 - 0.4, cs = std::cos(angle), sn = std::sin(angle);
        for (int r = 0; r < rows; r++)
          for (int c = 0; c < cols; c++) {
            const int x0 = c * fs.w / cols, x1 = (c + 1) * fs.w / cols, y0 = r * fs.h / rows,
                      y1 = (r + 1) * fs.h / rows;
            const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
            test_triangle t(x0, y0, x1, y0, x0, y1);
            const float us[3] = {float(c) / cols, float(c + 1) / cols, float(c) / cols};
            const float vs[3] = {float(r) / rows, float(r) / rows, float(r + 1) / rows};
            for (int k = 0; k < 3; k++) {
              vertex3d& v = t.v[k];
              const double dx = v.sx - cx, dy = v.sy - cy;
              v.sx = int32_t(cx + a + dx * cs + dy * sn), v.sy = int32_t(cy - a / 2 - dx * sn + dy * cs);
              v.u = us[k], v.v = vs[k], v.tz = depth;
            }
            t.face.texture = &tex;
            if (!same(t, "grid", (a * rows + r) * cols + c)) return;
          }
      }
    }
}

// Spans that start on the frame's first and last columns and rows, and
// triangles of one row or one column.
TEST_F(TexturedReference, EdgesAndThinTriangles) {
  set_size(17, 13);
  make_texture({5, 3});
  struct corners {
    int32_t ax, ay, bx, by, cx, cy;
  } cases[] = {
      {0, 0, 16, 0, 0, 12},     {16, 0, 16, 12, 0, 12},  {-1, -1, 17, -1, -1, 13}, {0, 0, 1, 0, 0, 1},
      {16, 12, 17, 12, 16, 13}, {0, 5, 16, 5, 8, 6},     {5, 0, 5, 12, 6, 6},     {-30, 6, 40, 6, 5, -20},
      {8, -100000, 9, 100000, -100000, 6},               {0, 0, 0, 0, 0, 0},      {3, 3, 3, 9, 3, 12},
  };
  int i = 0;
  for (const corners& k : cases) {
    for (const depths& d : kDepths) {
      test_triangle t(k.ax, k.ay, k.bx, k.by, k.cx, k.cy);
      t.v[0].u = 0, t.v[0].v = 0, t.v[1].u = 1, t.v[1].v = 0, t.v[2].u = 0, t.v[2].v = 1;
      t.v[0].tz = d.a, t.v[1].tz = d.b, t.v[2].tz = d.c;
      t.face.texture = &tex;
      if (!same(t, d.name, i)) return;
    }
    i++;
  }
}

// Texture coordinates no texture holds: not-a-number, infinite, past what a
// 32-bit integer holds, on either side, on wide triangles whose spans run
// four pixels a step.
TEST_F(TexturedReference, CoordinatesBeyondEveryRange) {
  set_size(61, 17);
  make_texture({5, 3});
  const float huge[] = {std::nanf(""), INFINITY, -INFINITY, 3e9f, -3e9f, 1e30f, -1e30f, 2147483648.0f, -0.0f};
  int i = 0;
  for (float a : huge)
    for (float b : {0.5f, a, -a, 1e6f})
      for (const depths& d : kDepths) {
        test_triangle t(-3, 0, 60, 2, 20, 16);
        t.v[0].u = a, t.v[0].v = b, t.v[1].u = b, t.v[1].v = 0.25f, t.v[2].u = 1, t.v[2].v = a;
        t.v[0].tz = d.a, t.v[1].tz = d.b, t.v[2].tz = d.c;
        t.face.texture = &tex;
        if (!same(t, d.name, i++)) return;
      }
}

// Faces at one depth other than 1 whose texel coordinates land on whole
// texels or a hair either side, over depths of every size: there a
// quotient worked out any other way than the earlier form's division most
// often lands on the other side of the whole number. Triangles whose
// coordinates are the same at every corner (every pixel's quotient one
// whole texel over one depth), and ones whose corners lie on whole texels
// with steps of whole, halved and odd numbers of texels a pixel; nearly two
// million pixels in all.
TEST_F(TexturedReference, OneDepthQuotientsOnAndBesideWholeTexels) {
  struct texture_case {
    size2 frame, texture;
  };
  const texture_case cases[] = {{{13, 3}, {64, 48}}, {{61, 5}, {1920, 1080}}, {{9, 2}, {32767, 3}}};
  for (const texture_case& k : cases) {
    set_size(k.frame.w, k.frame.h);
    make_texture(k.texture);
    const float lu = float(k.texture.w - 1), lv = float(k.texture.h - 1);
    for (int i = 0; i < 6000; i++) {
      // Depths over 2^-12 .. 2^14, and the blow transition's.
      const float depth = i % 8 == 0 ? 10.0f : std::exp2(spread(13.0f) + 1.0f);
      auto texel = [&](float l) { return float(next() % uint32_t(l + 1)) + (i % 3 == 2 ? spread(1.0f) * 1e-3f : 0.0f); };
      test_triangle t(-2, -1, k.frame.w + 3, 0, 1, k.frame.h + 2);
      if (i % 2 == 0) {
        const float u = texel(lu) / lu, v = texel(lv) / lv;
        for (auto& c : t.v) c.u = u, c.v = v;
      } else {
        const float steps[] = {1.0f, 2.0f, 0.5f, 3.0f / 7.0f, -1.0f};
        const float su = steps[next() % 5], sv = steps[next() % 5];
        const float u0 = texel(lu), v0 = texel(lv);
        t.v[0].u = u0 / lu, t.v[0].v = v0 / lv;
        t.v[1].u = (u0 + su * float(k.frame.w + 5)) / lu, t.v[1].v = (v0 + sv) / lv;
        t.v[2].u = (u0 + su * 3) / lu, t.v[2].v = (v0 + sv * float(k.frame.h + 3)) / lv;
      }
      for (auto& c : t.v) c.tz = depth;
      t.face.texture = &tex;
      if (!same(t, "whole texels", i)) return;
    }
  }
}

// Faces drawn in turn through one call: runs of faces of one texture, a
// face with no usable texture and one behind the eye among them, each run
// long enough to queue more spans than are set up at once. The same bytes
// as each face drawn alone by the earlier form, in order, on every frame
// size; the walking mode writes nothing.
TEST_F(TexturedReference, FacesInTurnMatchEachFaceAlone) {
  picture other{}, empty{};
  std::vector<uint32_t> other_texels(7 * 5);
  for (size_t i = 0; i < other_texels.size(); i++) other_texels[i] = 0xFF808080u ^ uint32_t(i * 0x010305u);
  other.type = 2, other.width = 7, other.height = 5, other.pixels = reinterpret_cast<uint8_t*>(other_texels.data());
  empty.type = 2, empty.width = 4, empty.height = 4;  // no pixels
  constexpr int n = 40;
  for (size2 fs : {size2{1, 1}, size2{2, 1}, size2{17, 13}, size2{64, 48}})
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
      set_size(fs.w, fs.h);
      make_texture({5, 3});
      std::vector<vertex3d> v(3 * n);
      std::vector<poly3> faces(n);
      for (int i = 0; i < n; i++) {
        for (int k = 0; k < 3; k++) {
          vertex3d& c = v[3 * i + k];
          c.sx = int32_t(fs.w / 2 + spread(fs.w * 0.9f)), c.sy = int32_t(fs.h / 2 + spread(fs.h * 0.9f));
          c.u = 0.5f + spread(0.7f), c.v = 0.5f + spread(0.7f);
          c.tz = i % 5 == 4 ? 1.0f + float(k) : i % 3 == 0 ? 10.0f : 1.0f;
        }
        if (i == 17) v[3 * i + 1].tz = 0.0f;  // behind the eye: not drawn
        faces[i].a = &v[3 * i], faces[i].b = &v[3 * i + 1], faces[i].c = &v[3 * i + 2];
        faces[i].texture = i == 23 ? &empty : (i / 8) % 2 ? &other : &tex;
      }
      frame_buffer got(frame_width, frame_height, 0x11223344u), want(frame_width, frame_height, 0x11223344u);
      poly_fill_textured_faces(got.data(), 0, faces.data(), n, mode);
      for (const poly3& f : faces) reference::fill_textured(want.data(), 0, &f, mode);
      ASSERT_EQ(got.pixels, want.pixels) << fs.w << "x" << fs.h << " mode " << int(mode);
      poly_fill_textured_faces(got.data(), 0, faces.data(), 0, mode);
      poly_fill_textured_faces(got.data(), 0, faces.data(), -3, mode);
      poly_fill_textured_faces(got.data(), FILL_SLOTS, faces.data(), n, mode);
      EXPECT_EQ(got.pixels, want.pixels) << "no faces, or a slot out of range, draw nothing";
    }
}

}  // namespace
