/*
 * Places the stems in one shared array at startup, then redraws them each frame as curved outlines
 * worked out afresh from the clock. For each stem, shape turns the stored offsets into two Bezier
 * edges, and render joins these with black fills and white lines. The stems are common to all
 * slots, while the background levels and the start time come from the parameter block chosen for
 * the context. tapgrove_layout has to run before the first render, once the frame size is known.
 */
#include "sources/generated/tapgrove.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/curves.h"
#include "draw/lines.h"
#include "draw/triangles.h"
#include "gui/gui_windows.h"
#include "render3d/scene3d.h"
#include "sources/generated/colour_levels.h"
#include "sources/generated/generated_common.h"

tapgrove_params tapgrove_static;
stem tapgrove_stems[TAPGROVE_STEMS];

namespace {

using generated::TWO_PI;

constexpr uint32_t LAYOUT_SEED = 74735;
constexpr int EDGE_POINTS = 32;
// Stems from this index up are drawn as outlines alone.
constexpr int FILLED_STEMS = 32;
constexpr uint8_t white[3] = {255, 255, 255};
constexpr uint8_t black[3] = {0, 0, 0};

gui_window window;
colour_levels_panel panel_items;

colour_levels* levels_of(tapgrove_params* p) { return &p->levels; }

// Falls from 63/64 for stem 0 to 0 for stem 63, so later stems are smaller and the last one
// shrinks to a point at its foot.
double stem_scale(int j) { return (63 - j) / 64.0; }

// ------------------------------------------------------------ load words

struct word_row {
  const char* word;
  size_t flag;   // field set to `value`
  int32_t value;
  // Offset 0 can stand for none because it belongs to start_time, which no word sets.
  size_t time;   // field that takes engine_now, or 0 for none
};
#define WORD(w, f, v, t) {w, offsetof(tapgrove_params, f), v, t}
constexpr word_row word_rows[] = {
    WORD("stop", show, 0, 0),
    WORD("show", show, 1, 0),
    WORD("rot", rot, 1, 0),
    WORD("flow", flow, 1, offsetof(tapgrove_params, flow_time)),
    WORD("zoom", zoom, 1, offsetof(tapgrove_params, zoom_time)),
    WORD("zoom_pause", zoom_pause, 1, offsetof(tapgrove_params, zoom_pause_time)),
    WORD("scale", scale, 1, offsetof(tapgrove_params, scale_time)),
    WORD("scale_pause", scale_pause, 1, offsetof(tapgrove_params, scale_pause_time)),
};
#undef WORD

// The offset must be that of a four-byte integer field of the block, as the table rows give it.
void set_int(tapgrove_params* p, size_t offset, int32_t value) {
  memcpy(reinterpret_cast<uint8_t*>(p) + offset, &value, sizeof value);
}

// The words are recorded and change nothing on screen; the three level lines
// that a save writes load back, so a saved state keeps its background.
void load(tapgrove_params* p, const char* line) {
  const generated::line_fields parts(line);
  const char* key = parts.key;
  const char* value = parts.value;
  // Handled apart from the table because the number comes from the line, while a table word stores
  // a constant.
  if (strcmp(key, "credits") == 0) {
    p->credits = text_atoi(value);
    return;
  }
  for (const word_row& row : word_rows)
    if (strcmp(key, row.word) == 0) {
      set_int(p, row.flag, row.value);
      if (row.time) set_int(p, row.time, engine_now);
      return;
    }
  colour_levels_load(levels_of(p), key, value);
}

void tick(tapgrove_params* p, uint8_t elapsed) {
  p->tick_sum += 2.0f * elapsed;
  // The angles live in the shared array, so every slot with rot set adds its own ticks to the same
  // stems.
  if (p->rot)
    for (stem& s : tapgrove_stems) s.angle += elapsed / 900.0;
}

// ------------------------------------------------------------ drawing

struct stem_edges {
  double right[EDGE_POINTS][2];
  double left[EDGE_POINTS][2];
};

// Taking the remainder in whole numbers first keeps the angle exact however large the clock grows.
// With period 17000, t = 4250 gives a quarter turn.
double sway_angle(int64_t t, int32_t period) { return TWO_PI * static_cast<double>(t % period) / period; }

// Computes both edges of one stem. g scales every offset from the foot, so at g = 0 the whole stem
// lies on its foot; r blends from the still shape at 0 to the fully swaying one at 1.
void shape(const stem& s, int32_t now, double g, double r, stem_edges* out) {
  const int j = s.index;
  const double scale = stem_scale(j);
  const double w = g * s.half_width;
  const double sway_w = 80 * g * scale, sway_h = 16 * g * scale;
  const double mx = s.base_x + g * (s.bend_dx + s.half_width / 2), my = s.base_y + g * s.bend_dy;
  const double tx = mx + w + g * s.tip_dx, ty = my + g * s.tip_dy;
  // The index shifts the phase by 10 per stem, so neighbours move slightly apart in time: stem 63
  // runs 630 ahead of stem 0 here. The sum is 64-bit so that it cannot overflow near the end of
  // the clock's range.
  const double a1 = sway_angle(static_cast<int64_t>(now) + 10 * j, 17000);
  const double a2 = sway_angle(static_cast<int64_t>(now) - 10 * j, 5000);
  const double a3 = sway_angle(static_cast<int64_t>(now) + 10 * j, 25000);
  const double a4 = sway_angle(static_cast<int64_t>(now) - 10 * j, 2400);
  auto lerp = [r](double p, double q) { return p + r * (q - p); };
  const double mid_y = lerp(my, my + sway_h * std::cos(a2));
  const double tip_x = lerp(tx, tx + sway_w * std::sin(a3)), tip_y = lerp(ty, ty + sway_h * std::cos(a4));
  // Three x, y pairs: foot, bend and tip. Both edges share the tip, which closes the outline
  // there, and their feet lie w to either side of base_x.
  const double right[6] = {s.base_x + w, s.base_y, lerp(mx + w, mx + w + sway_w * std::sin(a1)), mid_y, tip_x, tip_y};
  const double left[6] = {s.base_x - w, s.base_y, lerp(mx, mx + w + sway_w * std::sin(a1)), mid_y, tip_x, tip_y};
  bezier_eval(3, right, EDGE_POINTS, &out->right[0][0]);
  bezier_eval(3, left, EDGE_POINTS, &out->left[0][0]);
}

void triangle(uint32_t* frame, int slot, const double* p0, const double* p1, const double* p2) {
  vertex3d v[3] = {};
  const double* points[3] = {p0, p1, p2};
  for (int i = 0; i < 3; ++i) {
    // Truncated to whole pixels just as edge_line does, so the fill and its outline use the same
    // corners.
    v[i].sx = static_cast<int32_t>(points[i][0]);
    v[i].sy = static_cast<int32_t>(points[i][1]);
  }
  face3d tri{};
  tri.a = &v[0];
  tri.b = &v[1];
  tri.c = &v[2];
  poly_fill_flat(frame, slot, &tri, black);
}

void edge_line(uint32_t* frame, const double* p0, const double* p1) {
  gfx_line_aa(frame, static_cast<int32_t>(p0[0]), static_cast<int32_t>(p0[1]), static_cast<int32_t>(p1[0]),
              static_cast<int32_t>(p1[1]), white, 128, 1);
}

void render(source_ctx* ctx, tapgrove_params* p) {
  uint32_t* frame = generated::render_target(ctx);
  // Called even when there is no frame; only the stem drawing below needs one.
  colour_levels_fill(levels_of(p), frame);
  if (!frame) return;
  const int32_t now = engine_now;
  const double growth = (static_cast<int64_t>(now) - p->start_time) / 17000.0;
  // Growth stops at full size. At 8500 after start_time, g is 0.5 and a stem has half its reach.
  const double g = growth < 1.0 ? growth : 1.0;
  // The sway fades in over the first 10000 of the engine clock itself, not of start_time, so a
  // source restarted later sways fully at once.
  const double r = now < 10000 ? now / 10000.0 : 1.0;
  stem_edges e;
  // Runs from the smallest stem to the largest, so the black fill of a nearer stem covers the
  // lines of those behind it.
  for (int j = TAPGROVE_STEMS - 1; j >= 0; --j) {
    shape(tapgrove_stems[j], now, g, r, &e);
    // Each step reads point k + 1, so 32 points make 31 strips. A filled strip is two triangles
    // sharing the diagonal from left[k] to right[k + 1].
    for (int k = 0; k < EDGE_POINTS - 1; ++k) {
      if (j < FILLED_STEMS) {
        triangle(frame, ctx->slot, e.right[k], e.right[k + 1], e.left[k]);
        triangle(frame, ctx->slot, e.left[k + 1], e.right[k + 1], e.left[k]);
      }
      edge_line(frame, e.right[k], e.right[k + 1]);
      edge_line(frame, e.left[k], e.left[k + 1]);
    }
  }
}

}  // namespace

void tapgrove_layout() {
  // Reseeding here makes each call give the same stems for the same frame size. The order of the
  // crand calls below is part of the layout: moving or adding one changes every later stem.
  csrand(LAYOUT_SEED);
  double y = frame_height - 1, d = 3.0;
  int32_t x = 0, a = 0, b = 0, c = 0, e = 0;
  double foot_y = y;
  for (int j = 0; j < TAPGROVE_STEMS; ++j) {
    const double s = stem_scale(j);
    // Stems come in pairs. The even one draws new numbers and the odd one reuses its foot and bend
    // with the tip leaning the other way, at a slightly smaller scale.
    if (j % 2 == 0) {
      // frame_width must be non-zero by now, as it is the divisor.
      x = crand() % frame_width;
      a = (crand() & 255) - 128;
      b = -(crand() & 127) - 576;
      c = (crand() & 127) - 64;
      e = -(crand() & 31) - 288;
      foot_y = y;
    } else {
      c = -c;
    }
    stem& st = tapgrove_stems[j];
    st.index = j;
    st.base_x = x;
    st.base_y = foot_y;
    st.bend_dx = std::trunc(a * s);
    st.bend_dy = std::trunc(b * s);
    st.tip_dx = std::trunc(c * s);
    st.tip_dy = std::trunc(e * s);
    st.half_width = 16 * s;
    st.angle = 0.0;
    // Truncation turns each rise into a whole pixel count, at least 1 even when d has dropped
    // below 1. From y = 1079, d = 3 gives 1076, then 2.91 gives 1073, the foot of the next pair.
    y = std::trunc(y - d);
    d *= 0.97;
  }
}

namespace {

tapgrove_params* params_of(source_ctx* ctx) { return generated::slot_block(ctx, &tapgrove_static); }

const source_module tapgrove_module = {
    .block = &tapgrove_static, .block_size = sizeof(tapgrove_params),
    .startup = [](source_ctx*) { tapgrove_layout(); },
    .defaults = [](source_ctx*) {
      memset(&tapgrove_static, 0, sizeof tapgrove_static);
      // Restarts the growth; the stem layout stays as it was.
      tapgrove_static.start_time = engine_now;
      tapgrove_static.show = 1;
    },
    .tick = [](source_ctx* ctx) { tick(params_of(ctx), ctx->elapsed); },
    .input = [](source_ctx* ctx) { colour_levels_input(levels_of(params_of(ctx)), ctx); },
    .render = [](source_ctx* ctx) { render(ctx, params_of(ctx)); },
    .save = [](source_ctx* ctx) { colour_levels_save(levels_of(params_of(ctx)), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(params_of(ctx), ctx->line); },
    .panel = [](source_ctx* ctx) {
      ctx->panel = &window;
      colour_levels_panel_build(&window, "BLACK", &panel_items, &tapgrove_static.levels);
    },
};

}  // namespace

void tapgrove_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(tapgrove_module, command, ctx); }
