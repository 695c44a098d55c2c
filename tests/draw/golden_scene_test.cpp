// A small deterministic scene drawn with every family of primitives; its
// checksum changes whenever any pixel rule changes.
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "core/crand.h"
#include "core/frames.h"
#include "draw/blitters.h"
#include "draw/circles.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "draw/glyphs.h"
#include "draw/lines.h"
#include "draw/pixels.h"
#include "draw/triangles.h"
#include "draw_fixture.h"

namespace {

class GoldenScene : public DrawTest {};

// The order of the calls is part of the result, since blends read what earlier calls drew. Moving,
// adding or dropping one can change the checksum even if no pixel rule did.
uint64_t draw_scene(frame_buffer& f) {
  const int w = f.width, h = f.height;
  // At 64x48 the channels peak at 252, 235 and 220, so none spills into the next.
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) f.at(x, y) = uint32_t(x * 4) | uint32_t(y * 5) << 8 | uint32_t((x + y) * 2) << 16;
  frame_buffer other(w, h);
  // The product wraps at 32 bits and the shift leaves 24 of them, so the top byte is 0x80 in every
  // pixel.
  for (int i = 0; i < w * h; i++) other.pixels[i] = 0x80000000u | uint32_t(i * 2654435761u >> 8);
  const uint8_t red[3] = {220, 30, 40}, green[3] = {20, 200, 60}, blue[3] = {30, 60, 230}, white[3] = {255, 255, 255};

  gfx_line(f.data(), -5, 3, 70, 20, white);
  gfx_line_step(f.data(), 0, 47, 63, 0, 3, red);
  gfx_line_aa(f.data(), 2, 40, 60, 5, green, 200, 0);
  gfx_line_aa_alpha(f.data(), 10, 0, 20, 47, 2, blue, 255, 1);
  gfx_line_blend(f.data(), 0, 10, 63, 30, red, 90);
  gfx_rect(f.data(), 5, 5, 30, 20, blue);
  gfx_rect_aa(f.data(), 8, 8, 56, 40, white, 100);

  // t4 has a corner at x = -10, which brings in clipping at the left edge.
  test_triangle t1(3, 30, 25, 44, 12, 60), t2(40, 2, 62, 12, 35, 25), t3(20, 20, 44, 26, 28, 40),
      t4(-10, 10, 20, 0, 5, 30);
  poly_fill_flat(f.data(), 0, &t1.face, green);
  poly_fill_blend(f.data(), 1, &t2.face, red, 150);
  poly_fill_frame_blend(f.data(), 2, &t3.face, other.data(), 90);
  poly_fill_tint(f.data(), 3, &t4.face, blue);
  std::vector<uint32_t> texels(5 * 7);
  for (int i = 0; i < 35; i++) texels[i] = 0xFF000000u | uint32_t(i * 7919);
  picture tex{2, 5, 7, reinterpret_cast<uint8_t*>(texels.data()), nullptr, nullptr, 0};
  test_triangle t5(30, 30, 63, 35, 40, 47);
  t5.v[0].u = 0, t5.v[0].v = 0, t5.v[0].tz = 1.0f;
  t5.v[1].u = 1, t5.v[1].v = 0.2f, t5.v[1].tz = 2.0f;
  t5.v[2].u = 0.4f, t5.v[2].v = 1, t5.v[2].tz = 1.5f;
  t5.face.texture = &tex;
  poly_fill_textured(f.data(), 4, &t5.face, 0);

  gfx_circle_plain(f.data(), 50, 30, 9, red);
  gfx_circle_alpha(f.data(), 12, 12, 7, white, 130);
  // The sparse circles depend on the random sequence, so it is restarted here to make them repeat.
  csrand(7);
  gfx_circle_sparse(f.data(), 32, 24, 14, 140, green);
  gfx_circle(f.data(), 45, 10, 5, blue, 180);
  gfx_circle_frame_blend(f.data(), 20, 36, 8, other.data(), 170);
  gfx_circle_aa(f.data(), 32, 24, 20, white, 255);
  gfx_circle_aa_sparse(f.data(), 60, 44, 11, 160, red, 210);

  std::vector<uint8_t> grey8(6 * 4);
  for (int i = 0; i < 24; i++) grey8[i] = uint8_t(i * 11);
  picture p8{1, 6, 4, grey8.data(), nullptr, nullptr, 0};
  picture p32{2, 5, 7, reinterpret_cast<uint8_t*>(texels.data()), nullptr, nullptr, 0};
  // Drawn whole, the 5x7 picture would reach column 64 and row 50, past the right and bottom
  // edges; the next call starts left of the frame.
  blit_copy(f.data(), 60, 44, -1, -1, &p32, 0, 0);
  blit_add(f.data(), -2, 20, -1, -1, &p32, 0, 0);
  blit_grey_lut(f.data(), 40, 40, -1, -1, &p8, 1, 1, 120);
  blit8_add_tinted(f.data(), 2, 2, -1, -1, &p8, 0, 0, 200, green);
  row_fill_gradient(f.data() + 46 * w, 0xFF8040C0u, 40, 2);

  // These last three go over the whole frame, on top of everything drawn above.
  mmx_crossfade_add(f.data(), other.data(), 40, -1);
  mmx_multiply_blend(f.data(), other.data(), 200);
  mmx_saturation(f.data(), 96);
  return frame_hash(f);
}

TEST_F(GoldenScene, ChecksumOfTheTestScene) {
  // Must match the buffer below, because the primitives get only a pointer to its pixels.
  set_size(64, 48);
  frame_buffer f(64, 48);
  uint64_t h = draw_scene(f);
  // After an intended change of a pixel rule, the message prints the value to put here.
  EXPECT_EQ(h, 0x7fa5c151104fd72bull) << std::hex << "scene checksum 0x" << h;
  // The row after the frame must still be zero, so no primitive wrote past the last row.
  for (int x = 0; x < 64; x++) EXPECT_EQ(f.spare(x), 0u);
}

}  // namespace
