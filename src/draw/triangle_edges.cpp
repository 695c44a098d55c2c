#include <algorithm>
#include <vector>

#include "core/frames.h"
#include "draw/lines.h"
#include "core/simd_lanes.h"
#include "draw/triangles.h"
#include "picture/colour_tables.h"

namespace {

constexpr int32_t EMPTY_MIN = 777777;
constexpr int32_t EMPTY_MAX = -777777;

// Per-slot edge tables, grown to the frame height the first time a slot
// fills a frame that tall, so no accepted render height overruns them.
std::vector<int32_t> edge_min_x[FILL_SLOTS];
std::vector<int32_t> edge_max_x[FILL_SLOTS];

bool in_range(const vertex3d* v, int64_t range) {
  int64_t w = int64_t(frame_width) * range, h = int64_t(frame_height) * range;
  return v->sx >= -w && v->sx < w && v->sy >= -h && v->sy < h;
}

}  // namespace

bool triangle_scan(uint32_t* target, int32_t slot, const poly3* tri, int32_t range, span_fn span,
                   const void* context) {
  if (slot < 0 || slot >= FILL_SLOTS || !tri) return false;
  int32_t fw = frame_width, fh = frame_height;
  if (fh <= 0 || fw <= 0) return false;
  if (!in_range(tri->a, range) || !in_range(tri->b, range) || !in_range(tri->c, range)) return false;
  std::vector<int32_t>& mins = edge_min_x[slot];
  std::vector<int32_t>& maxs = edge_max_x[slot];
  if (int64_t(mins.size()) < fh) {
    mins.assign(size_t(fh), EMPTY_MIN);
    maxs.assign(size_t(fh), EMPTY_MAX);
  }
  // Edges only reach rows between the smallest and largest vertex row, so
  // only those rows are cleared and scanned.
  int32_t top = std::max(0, std::min({tri->a->sy, tri->b->sy, tri->c->sy}));
  int32_t bottom = std::min(fh - 1, std::max({tri->a->sy, tri->b->sy, tri->c->sy}));
  if (top > bottom) return true;
  std::fill(mins.begin() + top, mins.begin() + bottom + 1, EMPTY_MIN);
  std::fill(maxs.begin() + top, maxs.begin() + bottom + 1, EMPTY_MAX);
  const vertex3d *a = tri->a, *b = tri->b, *c = tri->c;
  edge_walk(a->sx, a->sy, b->sx, b->sy, mins.data(), maxs.data(), fh);
  edge_walk(a->sx, a->sy, c->sx, c->sy, mins.data(), maxs.data(), fh);
  edge_walk(b->sx, b->sy, c->sx, c->sy, mins.data(), maxs.data(), fh);
  for (int32_t y = top; y <= bottom; y++) {
    int32_t mn = mins[y], mx = maxs[y];
    if (mn == EMPTY_MIN || mx == EMPTY_MAX || mn > mx || mx < 0 || mn >= fw) continue;
    span(target + int64_t(y) * fw, y, std::max(mn, 0), std::min(mx, fw - 1), context);
  }
  return true;
}

void poly_fill_flat(uint32_t* target, int32_t slot, const poly3* tri, const uint8_t* rgb) {
  uint32_t colour = (uint32_t(rgb[0]) << 16) | (uint32_t(rgb[1]) << 8) | rgb[2];
  triangle_scan(target, slot, tri, 2,
                [](uint32_t* row, int32_t, int32_t left, int32_t right, const void* ctx) {
                  uint32_t c = *static_cast<const uint32_t*>(ctx);
                  simd::fill_words(row + left, int64_t(right) - left + 1, c);
                },
                &colour);
}

namespace {

struct blend_terms {
  const uint8_t* keep;
  uint32_t cb, cg, cr;
};

struct frame_terms {
  const uint8_t* take;
  const uint8_t* keep;
  const uint32_t* other;
  const uint32_t* target;
};

}  // namespace

void poly_fill_blend(uint32_t* target, int32_t slot, const poly3* tri, const uint8_t* rgb, int32_t level) {
  uint32_t w = (uint32_t(level) & 255) >> 1;
  const uint8_t* row = coltab + w * 256;
  blend_terms t{coltab + (127 - w) * 256, row[rgb[2]], row[rgb[1]], row[rgb[0]]};
  triangle_scan(target, slot, tri, 2,
                [](uint32_t* px, int32_t, int32_t left, int32_t right, const void* ctx) {
                  const blend_terms& t = *static_cast<const blend_terms*>(ctx);
                  for (int32_t x = left; x <= right; x++) {
                    uint32_t o = px[x];
                    uint32_t b = (t.cb + t.keep[o & 255]) & 255;
                    uint32_t g = (t.cg + t.keep[(o >> 8) & 255]) & 255;
                    uint32_t r = (t.cr + t.keep[(o >> 16) & 255]) & 255;
                    px[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
                  }
                },
                &t);
}

void poly_fill_frame_blend(uint32_t* target, int32_t slot, const poly3* tri, const uint32_t* other, int32_t level) {
  uint32_t w = (uint32_t(level) & 255) >> 1;
  frame_terms t{coltab + w * 256, coltab + (127 - w) * 256, other, target};
  triangle_scan(target, slot, tri, 2,
                [](uint32_t* px, int32_t y, int32_t left, int32_t right, const void* ctx) {
                  const frame_terms& t = *static_cast<const frame_terms*>(ctx);
                  const uint32_t* src = t.other + (px - t.target);
                  for (int32_t x = left; x <= right; x++) {
                    uint32_t o = px[x], s = src[x];
                    uint32_t b = (t.take[s & 255] + t.keep[o & 255]) & 255;
                    uint32_t g = (t.take[(s >> 8) & 255] + t.keep[(o >> 8) & 255]) & 255;
                    uint32_t r = (t.take[(s >> 16) & 255] + t.keep[(o >> 16) & 255]) & 255;
                    px[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
                  }
                },
                &t);
}

void poly_fill_tint(uint32_t* target, int32_t slot, const poly3* tri, const uint8_t* rgb) {
  // Rows for blue, green and red: half of each colour channel.
  const uint8_t* rows[3] = {coltab + (rgb[2] >> 1) * 256, coltab + (rgb[1] >> 1) * 256, coltab + (rgb[0] >> 1) * 256};
  triangle_scan(target, slot, tri, 8,
                [](uint32_t* px, int32_t, int32_t left, int32_t right, const void* ctx) {
                  const uint8_t* const* rows = static_cast<const uint8_t* const*>(ctx);
                  for (int32_t x = left; x <= right; x++) {
                    uint32_t o = px[x];
                    uint32_t b = rows[0][o & 255], g = rows[1][(o >> 8) & 255], r = rows[2][(o >> 16) & 255];
                    px[x] = (r << 16) | (g << 8) | b;
                  }
                },
                rows);
}
