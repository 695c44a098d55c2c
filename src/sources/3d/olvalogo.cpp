// The logo scene: start-up packing and particles, the per-frame flight and
// swelling, and the empty panel.
#include "sources/3d/olvalogo.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/crand.h"
#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "draw/circles.h"
#include "draw/curves.h"
#include "draw/pixels.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "picture/picture.h"
#include "render3d/load_3ds.h"
#include "render3d/model3d_loader.h"
#include "render3d/scene3d.h"
#include "gui/source_panel.h"

logo_circle logo_circles[LOGO_CIRCLE_CAPACITY];
int32_t logo_circle_count = 0;
logo_particle* logo_particles = nullptr;
int32_t* logo_depth_order = nullptr;
logo_particle* logo_slot_particles[SLOT_COUNT] = {};
bool logo_every_disc_whole = false;

namespace {

constexpr const char* MASK_NAME = "olvalogo\\olvalogo_bw_sm.tga";
constexpr uint32_t MASK_BLACK = 0xFF000000u;
constexpr float FOCAL = 4096.0f;
constexpr int PICTURES = 5;
constexpr int MODELS = 3;

const char* const picture_names[PICTURES] = {"olvalogo\\olvalogo_sm.tga", "olvalogo\\olvalogo_sm.tga",
                                             "olvalogo\\colors.tga", "olvalogo\\android.tga", MASK_NAME};
const char* const model_names[MODELS] = {"olvalogo\\olvalogo2.3ds", "olvalogo\\olvaneuron2.3ds",
                                         "olvalogo\\olva_claim.3ds"};

// Read at start-up and kept; the scene draws none of them but the mask.
picture logo_pictures[PICTURES];
scene3d logo_models[MODELS];

double logo_curve_approach[LOGO_CURVE_ENTRIES * 2];
double logo_curve_turn[LOGO_CURVE_ENTRIES * 2];
double logo_curve_shift[LOGO_CURVE_ENTRIES * 2];

olvalogo_params logo_static;
gui_window logo_panel;
widget_custom header_item;

// The packing's cell grid: circle indexes chained per 16-pixel cell. Two
// circles conflict only when both axis distances are below half their radii's
// sum (at most 15), so a candidate need look at its own and the eight
// neighbouring cells; the grid only prunes, the test itself is unchanged.
constexpr int CELL = 16;
int32_t grid_w = 0, grid_h = 0;
std::vector<int32_t> grid_head;  // first circle of each cell, -1 none
std::vector<int32_t> grid_next;  // next circle in the same cell
int32_t grid_count = -1;         // circles entered; -1 no grid

void grid_reset() {
  grid_w = frame_width / CELL + 1;
  grid_h = frame_height / CELL + 1;
  grid_head.assign(static_cast<size_t>(grid_w) * grid_h, -1);
  grid_next.clear();
  grid_count = 0;
}

int cell_of(int32_t v, int32_t cells) { return std::clamp(v / CELL, 0, cells - 1); }

void grid_add(int32_t index) {
  const logo_circle& c = logo_circles[index];
  int32_t cell = cell_of(c.y, grid_h) * grid_w + cell_of(c.x, grid_w);
  grid_next.push_back(grid_head[cell]);
  grid_head[cell] = index;
  ++grid_count;
}

bool clear_of(const logo_circle& c, int32_t x, int32_t y, int32_t radius) {
  int32_t h = (c.radius + radius) / 2;
  return std::abs(c.x - x) >= h || std::abs(c.y - y) >= h;
}

void free_particles() {
  free(logo_particles);
  logo_particles = nullptr;
  free(logo_depth_order);
  logo_depth_order = nullptr;
  for (logo_particle*& p : logo_slot_particles) {
    free(p);
    p = nullptr;
  }
}

// The slot's particles back at rest and waiting.
void slot_particles_reset(int slot) {
  if (slot < 0 || slot >= SLOT_COUNT || !logo_slot_particles[slot] || !logo_particles) return;
  memcpy(logo_slot_particles[slot], logo_particles, sizeof(logo_particle) * static_cast<size_t>(logo_circle_count));
}

void curves_build() {
  const double approach[12] = {0, 512, 0, 512, 0.17, 512, 0.15, 1024, 1, 1024, 0.8, 1024};
  const double turn[12] = {0, 1.5707963265, 0, 1.5707963265, 0.77, 1.5707963265, 0.35, 0, 1, 0, 0.8, 0};
  const double shift[12] = {0, -512, 0, -512, 0.77, -512, 0.35, 0, 1, 0, 0.8, 0};
  bezier_eval(6, approach, LOGO_CURVE_ENTRIES, logo_curve_approach);
  bezier_eval(6, turn, LOGO_CURVE_ENTRIES, logo_curve_turn);
  bezier_eval(6, shift, LOGO_CURVE_ENTRIES, logo_curve_shift);
}

void startup() {
  for (picture& p : logo_pictures) picture_free(&p), p = {};
  for (scene3d& s : logo_models) scene3d_free(&s), s = {};
  free_particles();
  logo_circle_count = 0;
  grid_count = -1;

  for (int i = 0; i < PICTURES; ++i) data_read_picture(picture_names[i], &logo_pictures[i], -1, -1);
  for (int i = 0; i < MODELS; ++i) load_3ds(model_names[i], &logo_models[i]);

  csrand(13623);
  uint32_t* mask = logo_mask_for_frame(&logo_pictures[PICTURES - 1]);
  if (mask) {
    logo_pack_circles(mask, LOGO_CIRCLE_CAPACITY);
    free(mask);
  }
  logo_particles_build();
  curves_build();
}

int32_t slot_start(source_ctx* ctx) {
  const olvalogo_params* p = ctx->slot_buffer ? static_cast<const olvalogo_params*>(ctx->slot_buffer) : &logo_static;
  return p->start;
}

// Where a disc lands: skipped (false) when it is not finite or cannot reach
// the frame; its radius held at the farthest frame corner plus one so its
// cost stays bounded however long it has swelled. covers: it fills the frame.
bool disc_place(float sx, float sy, float radius, int32_t* cx, int32_t* cy, int32_t* ri, bool* covers) {
  if (!std::isfinite(sx) || !std::isfinite(sy) || !(radius >= 0.0f)) return false;
  *cx = static_cast<int32_t>(sx), *cy = static_cast<int32_t>(sy);
  double r = radius;
  double near_x = std::max({0.0, -double(*cx), double(*cx) - (frame_width - 1)});
  double near_y = std::max({0.0, -double(*cy), double(*cy) - (frame_height - 1)});
  if (std::sqrt(near_x * near_x + near_y * near_y) > r + 2.0) return false;
  double far_x = std::max(double(*cx), double(frame_width - 1) - *cx);
  double far_y = std::max(double(*cy), double(frame_height - 1) - *cy);
  double far = std::sqrt(far_x * far_x + far_y * far_y) + 1.0;
  *covers = r >= far;
  if (r > far) r = far;
  *ri = static_cast<int32_t>(r);
  return true;
}

// This frame's radius of a particle in front of the camera, or -1 when it is
// not drawn.
float disc_radius(const logo_particle& p) {
  if (!(p.moved_z > 0.0f)) return -1.0f;
  float base = p.size * FOCAL / p.moved_z;
  if (!(base < 256.0f)) return -1.0f;
  float radius = base;
  if (p.activation) radius += static_cast<float>(int64_t(engine_now) - p.activation + 1) * base / 200.0f;
  return radius;
}

// The frame's tiles for the discs: columns 0..w-2 in tiles of at least 32
// (at most 63 of them) and rows 0..h-2 in tiles of TILE_H, then the last column
// and the last row as tiles of their own: the runs are pulled in from the
// right and bottom edges and never paint those, so no disc fills them.
// Per thread: slots render on several workers at once.
constexpr int32_t TILE_H = 16;
struct disc_tiles {
  std::vector<int32_t> discs;  // disc index, centre x, centre y, radius per drawn disc
  std::vector<uint8_t> col_tile;
  std::vector<int32_t> col_end, row_tile, row_end;
  std::vector<uint64_t> on;
  std::vector<int32_t> from;              // per tile: the disc it is drawn from
  std::vector<uint8_t> filled;            // per tile: some disc fills it
  bool planned = false;
  std::vector<std::pair<int32_t, int32_t>> openings;  // (disc, tile) by disc
  size_t next_opening = 0;
  int32_t width = 0, height = 0, tile_w = 32, cols = 0, rows = 0;
  tile_gate gate{};

  void layout() {
    if (width == frame_width && height == frame_height) return;
    width = frame_width, height = frame_height;
    tile_w = std::max<int32_t>(32, (width - 1 + 62) / 63);
    int32_t inner_cols = (width - 1 + tile_w - 1) / tile_w, inner_rows = (height - 1 + TILE_H - 1) / TILE_H;
    cols = inner_cols + 1, rows = inner_rows + 1;
    col_tile.resize(size_t(width));
    row_tile.resize(size_t(height));
    col_end.assign(size_t(cols), width);
    row_end.assign(size_t(rows), height);
    for (int32_t x = 0; x < width - 1; ++x) col_tile[size_t(x)] = uint8_t(x / tile_w);
    col_tile[size_t(width - 1)] = uint8_t(inner_cols);
    for (int32_t c = 0; c < inner_cols; ++c) col_end[size_t(c)] = std::min(width - 1, (c + 1) * tile_w);
    for (int32_t y = 0; y < height - 1; ++y) row_tile[size_t(y)] = y / TILE_H;
    row_tile[size_t(height - 1)] = inner_rows;
    for (int32_t r = 0; r < inner_rows; ++r) row_end[size_t(r)] = std::min(height - 1, (r + 1) * TILE_H);
    gate = {col_tile.data(), col_end.data(), row_tile.data(), nullptr};
  }

  // Marks the tiles wholly within radius - 2 of the disc's centre: every
  // pixel there lies on one of the disc's runs.
  void mark_filled(int32_t n, int32_t cx, int32_t cy, int32_t radius) {
    int64_t reach = int64_t(radius) - 2;
    if (reach < 16) return;
    int32_t inner_cols = cols - 1, inner_rows = rows - 1;
    for (int32_t r = 0; r < inner_rows; ++r) {
      int64_t y0 = r * TILE_H, y1 = row_end[size_t(r)] - 1;
      int64_t dy = std::max(std::llabs(y0 - cy), std::llabs(y1 - cy));
      if (dy > reach) continue;
      // The widest half-width at which both rows stay within reach.
      int64_t room = reach * reach - dy * dy;
      int64_t half = static_cast<int64_t>(std::sqrt(static_cast<double>(room)));
      while (half * half > room) --half;
      while ((half + 1) * (half + 1) <= room) ++half;
      int64_t left = int64_t(cx) - half, right = int64_t(cx) + half;
      int64_t c0 = left <= 0 ? 0 : (left + tile_w - 1) / tile_w;
      for (int64_t c = c0; c < inner_cols && c * tile_w >= left; ++c) {
        if (col_end[size_t(c)] - 1 > right) break;
        from[size_t(r) * cols + size_t(c)] = n;
        filled[size_t(r) * cols + size_t(c)] = 1;
      }
    }
  }

  // Plans the frame's discs; null when every tile is drawn from the first
  // disc on (no gate needed).
  const tile_gate* plan(const std::vector<int32_t>& drawn) {
    planned = false;
    if (frame_width < 2 || frame_height < 2 || drawn.empty()) return nullptr;
    layout();
    planned = true;
    int32_t first = drawn[0];
    from.assign(size_t(rows) * cols, first);
    filled.assign(size_t(rows) * cols, 0);
    for (size_t k = 0; k < drawn.size(); k += 4) mark_filled(drawn[k], drawn[k + 1], drawn[k + 2], drawn[k + 3]);
    openings.clear();
    for (size_t t = 0; t < from.size(); ++t) openings.emplace_back(from[t], int32_t(t));
    std::sort(openings.begin(), openings.end());
    if (openings.back().first == first) return nullptr;
    on.assign(size_t(rows), 0);
    gate.on = on.data();
    next_opening = 0;
    return &gate;
  }

  // The clear before the discs, left out where a disc fills the tile: what
  // lay there is painted over before anything reads it.
  void clear_unfilled(uint32_t* frame) const {
    if (!planned) return gfx_clear_frame(frame);
    for (int32_t r = 0; r < rows; ++r) {
      const uint8_t* tiles = filled.data() + size_t(r) * cols;
      for (int32_t c = 0; c < cols;) {
        if (tiles[c]) {
          ++c;
          continue;
        }
        int32_t c1 = c;
        while (c1 < cols && !tiles[c1]) ++c1;
        int32_t x0 = c ? col_end[size_t(c - 1)] : 0, x1 = col_end[size_t(c1 - 1)];
        for (int32_t y = r ? row_end[size_t(r - 1)] : 0; y < row_end[size_t(r)]; ++y)
          memset(frame + int64_t(y) * width + x0, 0, size_t(x1 - x0) * 4);
        c = c1;
      }
    }
  }

  // How the tiles within a disc's reach (the radius plus the neighbour rows
  // and columns its runs and outline touch) stand.
  enum class reach_tiles { all_open, some_open, none_open };
  reach_tiles tiles_in_reach(int32_t cx, int32_t cy, int32_t radius) const {
    int64_t reach = int64_t(radius) + 2;
    int64_t x0 = std::max<int64_t>(0, cx - reach), x1 = std::min<int64_t>(width - 1, int64_t(cx) + reach);
    int64_t y0 = std::max<int64_t>(0, cy - reach), y1 = std::min<int64_t>(height - 1, int64_t(cy) + reach);
    if (x0 > x1 || y0 > y1) return reach_tiles::all_open;  // nothing of it lands in the frame
    int c0 = col_tile[size_t(x0)], c1 = col_tile[size_t(x1)];
    uint64_t want = (~0ull << c0) & ((2ull << c1) - 1);
    bool all = true, any = false;
    for (int32_t r = row_tile[size_t(y0)]; r <= row_tile[size_t(y1)]; ++r) {
      uint64_t open = on[size_t(r)] & want;
      all = all && open == want;
      any = any || open != 0;
    }
    return all ? reach_tiles::all_open : any ? reach_tiles::some_open : reach_tiles::none_open;
  }

  // Opens the tiles drawn from disc n on.
  void open_to(int32_t n) {
    for (; next_opening < openings.size() && openings[next_opening].first <= n; ++next_opening) {
      int32_t t = openings[next_opening].second;
      on[size_t(t / cols)] |= 1ull << (t % cols);
    }
  }
};
thread_local disc_tiles disc_scratch;

void render(source_ctx* ctx, uint32_t* frame) {
  // Differences in 64 bits: a clock far from the start never overflows.
  float t = static_cast<float>(int64_t(engine_now) - slot_start(ctx));
  logo_particle* parts = ctx->slot < SLOT_COUNT ? logo_slot_particles[ctx->slot] : nullptr;
  if (!parts || !logo_depth_order || logo_circle_count <= 0) {
    gfx_clear_frame(frame);
    return;
  }

  float q = t / 5.0f;
  int32_t k = q <= 0.0f ? 0 : q >= 1024.0f ? 1024 : static_cast<int32_t>(q);
  float u = static_cast<float>(k) * (1.0f / 1024.0f);
  float kp = static_cast<float>(k) * (1.0f - u);
  float s = static_cast<float>(kp + static_cast<double>(u) * logo_curve_approach[2 * k + 1]);
  float shift = static_cast<float>(-logo_curve_shift[2 * k + 1] / 32.0);
  float turn = static_cast<float>(logo_curve_turn[2 * k + 1] / 16.0);

  // Every particle turns by the same angles this frame: their sines and
  // cosines are taken once (rotate_point3_xyz adds the offsets the same way).
  const rotation3 rotation = rotation3_of(0.0f, turn, 0.0f);
  for (int32_t i = 0; i < logo_circle_count; ++i) {
    logo_particle& p = parts[i];
    float offset = s;
    if (p.activation) {
      offset = p.frozen_approach;
    } else if (p.rest_z < 768.0f && static_cast<float>(i) + t > 2500.0f) {
      p.frozen_approach = s;
      p.activation = engine_now;
    }
    float offset_z = offset - 1024.0f;
    rotate_point3_by(&p.moved_x, &p.moved_y, &p.moved_z, p.rest_x + shift, p.rest_y + 0.0f, p.rest_z + offset_z,
                     rotation);
  }
  for (int32_t i = 0; i < logo_circle_count; ++i) {
    logo_particle& p = parts[i];
    if (!(p.moved_z > 0.0f)) continue;
    float x = p.moved_x, y = p.moved_y, z = p.moved_z;
    project_point(&x, &y, &z, FOCAL);
    p.screen_x = x;
    p.screen_y = y;
  }
  // Once the discs have swelled, thousands of them fill the whole frame every
  // frame. Drawing starts at the last disc that covers the frame (white over
  // all that lies below it), so a frame costs a few full-frame fills at most.
  static const uint8_t white[3] = {255, 255, 255};
  // The same holds tile by tile: a tile wholly inside a disc's runs takes
  // the colour from that disc whatever lay below (the runs are opaque), so
  // each tile is drawn from the last disc that fills it, and the frame costs
  // about one disc per tile however many overlap.
  // One walk from the nearest disc back places every disc drawn and stops at
  // the last one that covers the frame (the deepest disc is drawn however it
  // lies); the list is then turned back into drawing order.
  std::vector<int32_t>& draw = disc_scratch.discs;
  draw.clear();
  int32_t cx, cy, ri;
  bool covers = false;
  for (int32_t n = logo_circle_count - 1; n >= 0; --n) {
    const logo_particle& p = parts[logo_depth_order[n]];
    float radius = disc_radius(p);
    if (radius < 0.0f || !disc_place(p.screen_x, p.screen_y, radius, &cx, &cy, &ri, &covers)) continue;
    draw.insert(draw.end(), {n, cx, cy, ri});
    if (covers && n > 0) break;
  }
  for (size_t a = 0, b = draw.size(); a + 4 < b; a += 4, b -= 4)
    for (int k = 0; k < 4; ++k) std::swap(draw[a + size_t(k)], draw[b - 4 + size_t(k)]);
  if (logo_every_disc_whole) {
    gfx_clear_frame(frame);
    for (size_t k = 0; k < draw.size(); k += 4) {
      gfx_circle(frame, draw[k + 1], draw[k + 2], draw[k + 3], white, 255);
      gfx_circle_aa(frame, draw[k + 1], draw[k + 2], draw[k + 3], white, 255);
    }
    return;
  }
  const tile_gate* gate = disc_scratch.plan(draw);
  disc_scratch.clear_unfilled(frame);
  for (size_t k = 0; k < draw.size(); k += 4) {
    const tile_gate* disc_gate = nullptr;
    if (gate) {
      // A disc among open tiles draws without per-run tile tests; one whose
      // tiles are all still closed (later discs fill them) changes nothing
      // and is left out.
      disc_scratch.open_to(draw[k]);
      const auto tiles = disc_scratch.tiles_in_reach(draw[k + 1], draw[k + 2], draw[k + 3]);
      if (tiles == disc_tiles::reach_tiles::none_open) continue;
      if (tiles == disc_tiles::reach_tiles::some_open) disc_gate = gate;
    }
    gfx_circle_gated(frame, draw[k + 1], draw[k + 2], draw[k + 3], white, 255, disc_gate);
    gfx_circle_aa_gated(frame, draw[k + 1], draw[k + 2], draw[k + 3], white, 255, disc_gate);
  }
}

void panel(source_ctx* ctx) {
  panel_header_only(ctx, &logo_panel, "EXTRA3D", &header_item);
}

}  // namespace

uint32_t* logo_mask_for_frame(const picture* pic) {
  if (!pic || pic->type != 2 || !pic->pixels || pic->width <= 0 || pic->height <= 0 || frame_width <= 0 ||
      frame_height <= 0) {
    log_line("olvalogo: mask picture %s missing or not 32-bit, no circles", MASK_NAME);
    return nullptr;
  }
  uint32_t* mask = nullptr;
  if (!alloc_zeroed(&mask, static_cast<int32_t>(sizeof(uint32_t) * size_t(frame_width) * frame_height))) return nullptr;
  if (pic->width != frame_width || pic->height != frame_height)
    log_line("olvalogo: mask picture %dx%d resampled to %dx%d", pic->width, pic->height, frame_width, frame_height);
  // Nearest neighbour: every word keeps its exact value, so only opaque black
  // stays mask.
  const uint32_t* src = reinterpret_cast<const uint32_t*>(pic->pixels);
  for (int32_t y = 0; y < frame_height; ++y) {
    int64_t sy = int64_t(y) * pic->height / frame_height;
    const uint32_t* row = src + sy * pic->width;
    uint32_t* out = mask + int64_t(y) * frame_width;
    for (int32_t x = 0; x < frame_width; ++x) out[x] = row[int64_t(x) * pic->width / frame_width];
  }
  return mask;
}

int logo_circle_fits(const uint32_t* mask, int32_t x, int32_t y, int32_t radius) {
  for (float rho = static_cast<float>(radius - 1); rho > 0.0f; rho -= 1.0f) {
    for (float a = 0.0f; a < 6.283185306; a = static_cast<float>(a + 0.78539816325)) {
      int32_t col = static_cast<int32_t>(x + double(rho) * std::sin(double(a)));
      int32_t row = static_cast<int32_t>(y + double(rho) * std::cos(double(a)));
      if (col < 0 || row < 0 || col >= frame_width || row >= frame_height) return 0;
      if (mask[int64_t(row) * frame_width + col] != MASK_BLACK) return 0;
    }
  }
  return logo_circle_separated(x, y, radius);
}

int logo_circle_separated(int32_t x, int32_t y, int32_t radius) {
  if (grid_count != logo_circle_count) {
    for (int32_t i = 0; i < logo_circle_count; ++i)
      if (!clear_of(logo_circles[i], x, y, radius)) return 0;
    return 1;
  }
  int gx = cell_of(x, grid_w), gy = cell_of(y, grid_h);
  for (int cy = std::max(0, gy - 1); cy <= std::min(grid_h - 1, gy + 1); ++cy)
    for (int cx = std::max(0, gx - 1); cx <= std::min(grid_w - 1, gx + 1); ++cx)
      for (int32_t i = grid_head[size_t(cy) * grid_w + cx]; i >= 0; i = grid_next[i])
        if (!clear_of(logo_circles[i], x, y, radius)) return 0;
  return 1;
}

int32_t logo_pack_circles(const uint32_t* mask, int32_t capacity, bool use_grid) {
  logo_circle_count = 0;
  grid_reset();
  if (!use_grid) grid_count = -1;
  for (int32_t r = 16; r >= 5; --r) {
    log_line("--------------------");
    int32_t step = r / 2;
    for (int32_t y = r; y + r < frame_height; y += step) {
      for (int32_t x = r; x + r < frame_width; x += step) {
        int32_t radius = step + crand() % step;
        if (!logo_circle_fits(mask, x, y, radius)) continue;
        if (logo_circle_count >= capacity) {
          log_line("out of data");
          return logo_circle_count;
        }
        logo_circles[logo_circle_count] = {x, y, radius};
        if (use_grid) grid_add(logo_circle_count);
        crand();
        ++logo_circle_count;
      }
    }
  }
  log_line("num: %d", logo_circle_count);
  return logo_circle_count;
}

int32_t logo_particle_nearest(int slot, int32_t skip, float x, float y, float near, float far) {
  if (slot < 0 || slot >= SLOT_COUNT || !logo_slot_particles[slot]) return -1;
  const logo_particle* parts = logo_slot_particles[slot];
  int32_t best = -1;
  float best_d = 0.0f;
  for (int32_t i = 0; i < logo_circle_count; ++i) {
    if (i == skip) continue;
    float dx = parts[i].screen_x - x, dy = parts[i].screen_y - y;
    float d = std::sqrt(dx * dx + dy * dy);
    if (!(d > near && d < far)) continue;
    if (best < 0 || d < best_d) best = i, best_d = d;
  }
  return best;
}

int logo_particle_depth_compare(const void* a, const void* b) {
  float za = logo_particles[*static_cast<const int32_t*>(a)].rest_z;
  float zb = logo_particles[*static_cast<const int32_t*>(b)].rest_z;
  return za > zb ? -1 : za < zb ? 1 : 0;
}

void logo_particles_build() {
  free_particles();
  int32_t count = logo_circle_count;
  if (count <= 0) return;
  // A failed allocation leaves the scene without particles: it only clears.
  bool ok = alloc_zeroed(&logo_particles, static_cast<int32_t>(sizeof(logo_particle) * size_t(count))) &&
            alloc_zeroed(&logo_depth_order, static_cast<int32_t>(sizeof(int32_t) * size_t(count)));
  for (int s = 0; ok && s < SLOT_COUNT; ++s)
    ok = alloc_zeroed(&logo_slot_particles[s], static_cast<int32_t>(sizeof(logo_particle) * size_t(count)));
  if (!ok) {
    free_particles();
    logo_circle_count = 0;
    return;
  }
  csrand(201527);
  float half_w = static_cast<float>(frame_width >> 1), half_h = static_cast<float>(frame_height >> 1);
  for (int32_t i = 0; i < count; ++i) {
    const logo_circle& c = logo_circles[i];
    logo_particle& p = logo_particles[i];
    p.rest_z = static_cast<float>(513 + crand() % 512 - 32 * c.radius);
    p.rest_x = (static_cast<float>(c.x) - half_w) * (1.0f / 4096.0f) * p.rest_z;
    p.rest_y = (half_h - static_cast<float>(c.y)) * (1.0f / 4096.0f) * p.rest_z;
    p.size = static_cast<float>(c.radius) * (1.0f / 4096.0f) * p.rest_z;
    logo_depth_order[i] = i;
  }
  // The rest depths never change, so the depth order is made once: deepest
  // first, equal depths by index.
  std::stable_sort(logo_depth_order, logo_depth_order + count,
                   [](int32_t a, int32_t b) { return logo_particle_depth_compare(&a, &b) < 0; });
  for (int s = 0; s < SLOT_COUNT; ++s) slot_particles_reset(s);
}

namespace {

// Parameter lines of any key change nothing; nothing is saved.
const source_module olvalogo_module = {
    .block = &logo_static, .block_size = sizeof(olvalogo_params), .needs = MODULE_NEEDS_FRAME,
    .startup = [](source_ctx*) { startup(); },
    .defaults = [](source_ctx* ctx) {
      logo_static = {};
      logo_static.start = engine_now;
      slot_particles_reset(ctx->slot);
    },
    .render = [](source_ctx* ctx) { render(ctx, *ctx->frame); },
    .attach = [](source_ctx* ctx) { slot_particles_reset(ctx->slot); },
    .swap = [](source_ctx* ctx) {
      if (ctx->swap_slot_a < SLOT_COUNT && ctx->swap_slot_b < SLOT_COUNT)
        std::swap(logo_slot_particles[ctx->swap_slot_a], logo_slot_particles[ctx->swap_slot_b]);
    },
    .panel = panel,
};

}  // namespace

void olvalogo_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(olvalogo_module, command, ctx); }
