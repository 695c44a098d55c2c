#include "sources/picture/rotozoom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/frame_blends.h"
#include "draw/frame_convert.h"
#include "draw/pixels.h"
#include "faders/level_tables.h"
#include "faders/luma_ops.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "picture/colour_tables.h"
#include "picture/image_cache.h"
#include "draw/warps.h"
#include "sources/picture/list_file.h"
#include "sources/picture/oscillator.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picture_blends.h"
#include "sources/picture/picture_source.h"
#include "sources/picture/picture_steps.h"

rotozoom_params rotozoom_static;
picture_list rotozoom_pictures{{}, {0}, PICTURE_LIST_CAPACITY};
gui_window rotozoom_window;

namespace {

constexpr const char* OWNER = "rotozoom";

const list_file_spec list_spec = {"rotozoom\\list.txt", "rotozoom\\%s", OWNER, 511, false,
                                  "error loading rotozoom picture %s", list_picture_to32};

#define RZ(field, kind) PARAM_ROW(rotozoom_params, field, kind, 0, 0)
// Saved in this order around the two picture lines; loaded unclamped.
const param_row head_rows[] = {RZ(blend, PARAM_INT_RAW), RZ(alfa, PARAM_INT_RAW), RZ(alfa_t, PARAM_INT_RAW),
                               RZ(alfa_a, PARAM_INT_RAW)};
const param_row tail_rows[] = {
    RZ(ans1, PARAM_INT_RAW),  RZ(adir1, PARAM_BYTE_RAW), RZ(anp1, PARAM_INT_RAW), RZ(ant1, PARAM_INT_RAW),
    RZ(ana1, PARAM_INT_RAW),  RZ(ans2, PARAM_INT_RAW),   RZ(adir2, PARAM_BYTE_RAW), RZ(anp2, PARAM_INT_RAW),
    RZ(ant2, PARAM_INT_RAW),  RZ(ana2, PARAM_INT_RAW),   RZ(zms1, PARAM_INT_RAW),  RZ(zmt1, PARAM_INT_RAW),
    RZ(zma1, PARAM_INT_RAW),  RZ(zms2, PARAM_INT_RAW),   RZ(zmt2, PARAM_INT_RAW),  RZ(zma2, PARAM_INT_RAW),
    RZ(x1, PARAM_INT_RAW),    RZ(y1, PARAM_INT_RAW),     RZ(x2, PARAM_INT_RAW),    RZ(y2, PARAM_INT_RAW)};
#undef RZ


void defaults() {
  rotozoom_static = {};
  rotozoom_static.alfa = 128;
  rotozoom_static.zms1 = rotozoom_static.zms2 = 128;
}

// The list picture at an index, held inside the list (a buffer copied from
// elsewhere may carry any index); null while the list is empty.
const picture* picture_at(int32_t index) {
  const int32_t n = picture_list_count(&rotozoom_pictures);
  if (n <= 0) return nullptr;
  return picture_list_at(&rotozoom_pictures, index < 0 ? 0 : index >= n ? n - 1 : index);
}

bool drawable(const picture* pic) { return pic->pixels && pic->width > 0 && pic->height > 0; }

// Rows the displacement reads below the row it writes (its largest step).
constexpr int DISPLACE_REACH = 127;
constexpr int DISPLACE_BAND = 32;

// The displaced mix (blend 7) a band of rows at a time: picture 1, the map,
// is drawn into a band of this thread's own and read from there while in
// the cache rather than through a whole frame; picture 2 is drawn into the
// frame only as far ahead as the displacement reads below the band. The
// mix lands in the spare frame with the bytes of the whole-frame passes:
// the displacement there, over picture 1 in the spare (the last column of an
// odd width is not displaced and keeps picture 1), then above the middle
// level the fade toward picture 2. Bands of an even number of rows keep the
// fade's pixel pairs where the whole frame has them.
void displaced_by_band(const picture* pic1, const picture* pic2, const rotozoom_params* p, float angle1,
                       float zoom1, float angle2, float zoom2, int32_t level, uint32_t* frame, uint32_t* spare) {
  const int64_t w = frame_width;
  const int h = frame_height;
  thread_local std::vector<uint32_t> bands;
  bands.resize(static_cast<size_t>(w) * DISPLACE_BAND * 2);
  uint32_t* const map = bands.data();
  uint32_t* const two = map + w * DISPLACE_BAND;
  const int32_t map_level = level < 127 ? level : 255 - level;
  int drawn = 0;  // rows of picture 2 in the frame
  for (int y0 = 0; y0 < h; y0 += DISPLACE_BAND) {
    const int y1 = std::min(h, y0 + DISPLACE_BAND);
    for (const int need = std::min(h, y1 + DISPLACE_REACH); drawn < need;) {
      const int d1 = std::min(h, drawn + DISPLACE_BAND);
      rotozoom_blit_band(two, pic2, p->y2, p->x2, angle2, zoom2, drawn, d1);
      memcpy(frame + drawn * w, two, static_cast<size_t>((d1 - drawn) * w) * 4);
      drawn = d1;
    }
    rotozoom_blit_band(map, pic1, p->y1, p->x1, angle1, zoom1, y0, y1);
    uint32_t* const out = spare + y0 * w;
    mmx_displace_rows(out, frame, map, map_level, y0, y1);
    if (w & 1)
      for (int64_t r = 0; r < y1 - y0; r++) out[r * w + w - 1] = map[r * w + w - 1];
    if (level >= 127) mmx_lerp(out, frame + y0 * w, 2 * level - 256, static_cast<int32_t>((y1 - y0) * w));
  }
}

void render(const rotozoom_params* p, int slot, uint32_t** frame) {
  const picture* pic1 = picture_at(p->p1);
  const picture* pic2 = picture_at(p->p2);
  uint32_t** spare = slot < SLOT_COUNT ? &slot_spare_frame[slot] : nullptr;
  if (!pic1 || !pic2) {
    gfx_clear_frame(*frame);  // nothing listed to draw
    return;
  }
  const int32_t now = engine_now;
  int32_t level = rotozoom_level(p, now);
  if (!spare || !*spare) level = 0;  // no frame for picture 1: picture 2 alone
  const float angle1 = rotozoom_angle(p, 0, now), zoom1 = rotozoom_zoom(p, 0, now);
  const float angle2 = rotozoom_angle(p, 1, now), zoom2 = rotozoom_zoom(p, 1, now);
  if (level >= 1 && level <= 254 && picture_blend_by_band(p->blend)) {
    // Both pictures and their mix a band of rows at a time, in two bands of
    // this thread's own that stay in the cache; the mixed band is then
    // copied out row after row, the frame written once and in order. The
    // bands hold whole pixel pairs but for the last, whose lone pixel is the
    // frame's last, as in one pass.
    if (p->blend == 1) level_tables_build(slot, 0);
    // Whether the colour table holds its computed rows, asked once for all
    // the bands rather than by each band's blend.
    const int computed = p->blend == 2 ? (coltab_weights_computed() ? 1 : 0) : -1;
    const int64_t w = frame_width;
    thread_local std::vector<uint32_t> bands;
    bands.resize(static_cast<size_t>(w) * PICTURE_BLEND_BAND * 2);
    uint32_t* const one = bands.data();
    uint32_t* const two = one + w * PICTURE_BLEND_BAND;
    for (int y0 = 0; y0 < frame_height; y0 += PICTURE_BLEND_BAND) {
      const int y1 = frame_height - y0 < PICTURE_BLEND_BAND ? frame_height : y0 + PICTURE_BLEND_BAND;
      const int64_t n = (y1 - y0) * w;
      rotozoom_blit_band(one, pic1, p->y1, p->x1, angle1, zoom1, y0, y1);
      rotozoom_blit_band(two, pic2, p->y2, p->x2, angle2, zoom2, y0, y1);
      picture_blend_band(p->blend, slot, two, one, level, y0 * w, n, computed);
      memcpy(*frame + y0 * w, two, static_cast<size_t>(n) * 4);
    }
    return;
  }
  if (p->blend == 7 && level >= 1 && level <= 254 && drawable(pic1) && drawable(pic2)) {
    // The displaced mix is made in the spare frame and shown from there.
    displaced_by_band(pic1, pic2, p, angle1, zoom1, angle2, zoom2, level, *frame, *spare);
    swap_buffer_ptrs(frame, spare);
    return;
  }
  if (level > 0) {
    rotozoom_blit(*spare, pic1, p->y1, p->x1, angle1, zoom1);
    if (level == 255) {
      swap_buffer_ptrs(frame, spare);
      return;
    }
  }
  rotozoom_blit(*frame, pic2, p->y2, p->x2, angle2, zoom2);
  if (level < 1 || level > 254) return;
  if (p->blend == 7) {
    // The displaced mix is made in the spare frame and shown from there.
    if (level < 127) {
      mmx_displace(*spare, *frame, *spare, level);
    } else {
      mmx_displace(*spare, *frame, *spare, 255 - level);
      mmx_lerp(*spare, *frame, 2 * level - 256, -1);
    }
    swap_buffer_ptrs(frame, spare);
  }
  // Any other mode mixes nothing: picture 2 shows.
}

void input(rotozoom_params* p, uint8_t key) {
  if (key == 'Z') p->blend = p->blend - 1 < 0 ? 9 : p->blend - 1;
  if (key == 'X') p->blend = (p->blend + 1) % 10;
  // With an empty list there is no picture to step to: the steps keep the index.
  if (key == 'Q' || key == 'W') picture_index_step(&rotozoom_pictures, &p->p1, key == 'Q');
  if (key == 'A' || key == 'S') picture_index_step(&rotozoom_pictures, &p->p2, key == 'A');
}

void save(const rotozoom_params* p, void (*write)(const char*)) {
  param_rows_save(head_rows, std::size(head_rows), p, write);
  picture_index_save(&rotozoom_pictures, "p1", p->p1, write);
  picture_index_save(&rotozoom_pictures, "p2", p->p2, write);
  param_rows_save(tail_rows, std::size(tail_rows), p, write);
}

void load(rotozoom_params* p, const char* line) {
  param_line l;
  param_line_split(line, &l);
  if (!strcmp(l.key, "p1"))
    picture_index_load(&rotozoom_pictures, l.value, &p->p1, "Rotozoom: image1 %s not found");
  else if (!strcmp(l.key, "p2"))
    picture_index_load(&rotozoom_pictures, l.value, &p->p2, "Rotozoom: image2 %s not found");
  else if (!param_rows_load(head_rows, std::size(head_rows), p, l.key, l.value))
    param_rows_load(tail_rows, std::size(tail_rows), p, l.key, l.value);
}

// ------------------------------------------------------------ panel

widget_custom header;
widget_slider sliders[19];
widget_xy_pad pads[2];
widget_toggle toggles[2];

void panel(source_ctx* ctx) {
  rotozoom_params& p = rotozoom_static;
  gui_window* w = &rotozoom_window;
  panel_window_begin(w, "BLACK", &header);
  int n = 0;
  auto slider = [&](int x, int y, const char* label, uint8_t width, int32_t min, int32_t max, int32_t* value) {
    sliders[n] = panel_slider(label, width, 8, min, max, value);
    window_add_item(w, x, y, &sliders[n++], item_slider);
  };
  slider(38, 0, "al", 2, 0, 255, &p.alfa);
  slider(41, 0, "aT", 2, 0, 50000, &p.alfa_t);
  slider(44, 0, "aA", 2, 0, 255, &p.alfa_a);
  struct half {
    int32_t *x, *y;
    uint8_t* dir;
    const char *off, *on;
    int32_t *anp, *ans, *ant, *ana, *zms, *zmt, *zma;
  };
  const half halves[2] = {{&p.x1, &p.y1, &p.adir1, "dir1~166~#05#~160~~161~", "dir1~166~#01#~162~~163~", &p.anp1,
                           &p.ans1, &p.ant1, &p.ana1, &p.zms1, &p.zmt1, &p.zma1},
                          {&p.x2, &p.y2, &p.adir2, "dir2~166~#05#~160~~161~", "dir2~166~#01#~162~~163~", &p.anp2,
                           &p.ans2, &p.ant2, &p.ana2, &p.zms2, &p.zmt2, &p.zma2}};
  for (int i = 0; i < 2; i++) {
    const half& h = halves[i];
    const int y = 10 * i;
    pads[i] = panel_pad(65, -1024, 1024, -1024, 1024, 0, 0, h.x, h.y, panel_pad_cross);
    window_add_item(w, 1, y, &pads[i], item_xy_pad);
    slider(10, y, "anp", 3, 0, 100000, h.anp);
    toggles[i] = {h.dir, -1, {h.off, "^HELP^"}, {h.on, "^HELP^"}};
    window_add_item(w, 10, y + 9, &toggles[i], item_toggle);
    slider(14, y, "rot", 3, 0, 256, h.ans);
    slider(18, y, "ant", 3, 0, 50000, h.ant);
    slider(22, y, "ans", 3, 0, 256, h.ana);
    slider(26, y, "zms", 3, 1, 256, h.zms);
    slider(30, y, "zmt", 3, 0, 50000, h.zmt);
    slider(34, y, "zms", 3, 0, 256, h.zma);
  }
  ctx->panel = w;
  window_create_items(w);
}

}  // namespace

int32_t rotozoom_level(const rotozoom_params* p, int32_t now) {
  int64_t level = p->alfa;
  if (p->alfa_t != 0) level = trunc_i32(p->alfa + p->alfa_a * osc_sin_f(now, p->alfa_t));
  return clamp_i32(level, 0, 255);
}

float rotozoom_angle(const rotozoom_params* p, int which, int32_t now) {
  const int32_t ans = which ? p->ans2 : p->ans1, anp = which ? p->anp2 : p->anp1;
  const int32_t ant = which ? p->ant2 : p->ant1, ana = which ? p->ana2 : p->ana1;
  const uint8_t dir = which ? p->adir2 : p->adir1;
  float a = static_cast<float>(static_cast<double>(2 * static_cast<int64_t>(ans)) * 0.01227184630078125);
  if (anp != 0) {
    const int64_t twice = 2 * (static_cast<int64_t>(now) % anp);
    a = static_cast<float>(a + static_cast<double>(twice) * 3.141592653 / anp);
  }
  if (dir) a = -a;
  if (ant != 0) a = static_cast<float>(a + ana * 0.0078125 * osc_sin_f(now, ant));
  return a;
}

float rotozoom_zoom(const rotozoom_params* p, int which, int32_t now) {
  const int32_t zms = which ? p->zms2 : p->zms1, zmt = which ? p->zmt2 : p->zmt1;
  const int32_t zma = which ? p->zma2 : p->zma1;
  float z = static_cast<float>(zms) * 0.0078125f;
  if (zmt != 0) z = static_cast<float>(z + zma * 0.00390625 * osc_sin_f(now, zmt));
  return z;
}

namespace {

using R = rotozoom_params;
const source_module rotozoom_module = {
    .block = &rotozoom_static, .block_size = sizeof(rotozoom_params), .needs = PICTURE_SOURCE_NEEDS,
    .startup = [](source_ctx*) { list_file_load(&rotozoom_pictures, list_spec); },
    .defaults = [](source_ctx*) { defaults(); },
    .input = [](source_ctx* ctx) { if (const uint8_t key = source_key_of(ctx)) input(slot_params_of<R>(ctx), key); },
    .render = [](source_ctx* ctx) { render(slot_params_of<R>(ctx), ctx->slot, ctx->frame); },
    .save = [](source_ctx* ctx) { save(slot_params_of<R>(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(slot_params_of<R>(ctx), ctx->line); },
    .release = source_release_inputs,
    .panel = panel,
    .piclist = [](source_ctx*) { picture_list_add_foreign(&rotozoom_pictures, OWNER, picture_admit_32); },
    .picadd = [](source_ctx* ctx) {
      picture_list_add_announced(&rotozoom_pictures, ctx->picture_flag, ctx->picture_record, picture_admit_32);
    },
};

}  // namespace

void rotozoom_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(rotozoom_module, command, ctx); }
