// ROTATE 90 turns the centred square of the layer a quarter turn; hologram
// repeats the square's top quarter, turned, on its other three sides; STRETCH
// redraws the layer as a quadrilateral with its corners pushed in or out.
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/memory.h"
#include "draw/pixels.h"
#include "draw/triangles.h"
#include "picture/picture.h"
#include "picture/scaling.h"
#include "posteffects/pfx_call.h"
#include "posteffects/pfx_effects.h"
#include "render3d/scene3d.h"

namespace {

// The columns left and right of the centred square become black.
void clear_margins(uint32_t* f, int e) {
  const int w = frame_width, h = frame_height;
  for (int y = 0; y < h; y++) {
    uint32_t* row = f + size_t(y) * w;
    memset(row, 0, size_t(e) * 4);
    memset(row + e + h, 0, size_t(w - e - h) * 4);
  }
}

// T(e + x, y) = F(e + y, H - 1 - x) clockwise, F(e + H - 1 - y, x) counter-
// clockwise; walked in tiles so the column writes stay in cache.
void turn_square(uint32_t* t, const uint32_t* f, int e, bool counter) {
  const int w = frame_width, h = frame_height;
  constexpr int TILE = 32;
  for (int y0 = 0; y0 < h; y0 += TILE)
    for (int x0 = 0; x0 < h; x0 += TILE) {
      const int y1 = std::min(y0 + TILE, h), x1 = std::min(x0 + TILE, h);
      for (int x = x0; x < x1; x++) {
        const uint32_t* src_row = counter ? f + size_t(x) * w : f + size_t(h - 1 - x) * w;
        for (int y = y0; y < y1; y++)
          t[size_t(y) * w + e + x] = counter ? src_row[e + h - 1 - y] : src_row[e + y];
      }
    }
}

}  // namespace

void pfx_rotate_90_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  const int w = frame_width, h = frame_height;
  if (w < h) return;  // no centred square fits across
  const int e = (w - h) / 2;
  uint32_t* f = *c.frame;
  uint32_t* t = *c.spare();
  clear_margins(t, e);
  turn_square(t, f, e, c.r->rotate_90_dir != 0);
  if (!c.r->rotate_90_fit) {
    swap_buffer_ptrs(c.frame, c.spare());
    return;
  }
  // The turned square (H x H at column e of the spare frame, rows W apart)
  // stretched over the whole layer: the margins are not part of the picture,
  // and reading runs across row ends would shear it.
  scale_bilinear(f, w, h, t + e, h, h, w, w);
}

void pfx_hologram_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  const int w = frame_width, h = frame_height;
  if (w < h) return;
  const int e = (w - h) / 2;
  uint32_t* f = *c.frame;
  auto at = [&](int x, int y) -> uint32_t& { return f[size_t(y) * w + x]; };
  thread_local std::vector<uint32_t> top;
  if (top.size() < size_t(h)) top.resize(size_t(h));
  for (int i = 0; i < h / 2; i++) {
    const int n = h - 2 * i;
    memcpy(top.data(), &at(e + i, i), size_t(n) * 4);
    for (int k = 0; k < n; k++) {
      at(e + h - 1 - i, i + k) = top[size_t(k)];
      at(e + h - 1 - i - k, h - 1 - i) = top[size_t(k)];
      at(e + i, h - 1 - i - k) = top[size_t(k)];
    }
  }
  clear_margins(f, e);
}

void pfx_stretch_apply(source_ctx* ctx) {
  pfx_call c;
  if (!pfx_call_of(ctx, &c)) return;
  const int w = frame_width, h = frame_height;
  swap_buffer_ptrs(c.frame, c.spare());
  gfx_clear_frame(*c.frame);
  const int32_t d = c.value(&c.r->stretch_level, c.r->stretch_level_gen, 0, 255) - 128;

  picture texture{};
  texture.type = 2;
  texture.width = w;
  texture.height = h;
  texture.pixels = reinterpret_cast<uint8_t*>(*c.spare());
  auto corner = [](int x, int y, float u, float v) {
    vertex3d p{};
    p.tz = 1.0f;
    p.sx = x, p.sy = y, p.u = u, p.v = v;
    return p;
  };
  vertex3d tl = corner(0, 0, 0, 0), tr = corner(w - 1, 0, 1, 0), bl = corner(0, h - 1, 0, 1),
           br = corner(w - 1, h - 1, 1, 1);
  switch (c.r->stretch_type) {
    case 0:
      tl.sx -= d, bl.sx -= d, tr.sx += d, br.sx += d;
      break;
    case 1:
      tl.sy -= d, tr.sy -= d, bl.sy += d, br.sy += d;
      break;
    case 2:
      tl.sx -= d, tr.sx -= d, bl.sx += d, br.sx += d;
      break;
    case 3:
      tr.sy -= d, br.sy -= d, tl.sy += d, bl.sy += d;
      break;
    default:
      break;
  }
  poly3 tri{};
  tri.texture = &texture;
  tri.a = &tl, tri.b = &tr, tri.c = &bl;
  poly_fill_textured(*c.frame, c.slot, &tri, 0);
  tri.a = &tr, tri.b = &br, tri.c = &bl;
  poly_fill_textured(*c.frame, c.slot, &tri, 0);
}
