/*
 * Holds the picblur parameters and the per-slot arrays the renderer uses, and ties them to the
 * host through one table of command handlers. Startup fills the picture list before the scaled
 * pictures are allocated for it. Defaults fill picblur_static, whose fields the panel's widgets
 * edit directly. For each slot, tick advances the orbit and either the GIF frame or the zoom
 * swing, and render reads the results. Settings travel as text lines whose order matters on
 * loading, and flags appear as bare words only where they differ from the defaults.
 */
#include "sources/picture/picblur_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "core/clock_state.h"
#include "core/config_store.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "gui/gui_state.h"
#include "gui/panel_parts.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/picblur_list.h"
#include "sources/picture/picblur_render.h"
#include "sources/picture/picture_source.h"
#include "gui/source_panel.h"

picblur_params picblur_static;
picture picblur_scaled[SLOT_COUNT];
// The entry each scaled picture was made from. -1 matches no entry, so a slot's first scaled
// render makes its copy.
int32_t picblur_scaled_file[SLOT_COUNT] = {-1, -1, -1, -1, -1};
// Size of the copy now in the buffer, which can be smaller than the buffer's allocated size.
int32_t picblur_copy_w[SLOT_COUNT];
int32_t picblur_copy_h[SLOT_COUNT];
// Size of the last window's source, written by the renderer and saved as scale_wid and scale_hei.
int32_t picblur_shown_w[SLOT_COUNT];
int32_t picblur_shown_h[SLOT_COUNT];
slot_previews picblur_preview;
gui_window picblur_window;
// Low bits affected by each cut index. Index 3 gives 0x0f, so a channel of 0x5a becomes 0x5f under
// cut kind 0 and 0x50 under kind 1.
const uint8_t picblur_cut_masks[8] = {0x7f, 0x3f, 0x1f, 0x0f, 0x07, 0x03, 0x01, 0x00};

namespace {

// The lower limit of 2 for scale_anim_time matters to picblur_tick, which divides by half of it.
#define PB(field, kind, lo, hi) PARAM_ROW(picblur_params, field, kind, lo, hi)
// Integer lines, loaded clamped: blur, the cut index and its kind index
// tables and a lerp factor, so they are held to those tables' ranges.
const param_row int_rows[] = {PB(shift_size, PARAM_INT_RAW, 0, 0), PB(rand_size, PARAM_INT_RAW, 0, 0),
                              PB(rot_size, PARAM_INT_RAW, 0, 0),   PB(blur, PARAM_INT, 0, 127),
                              PB(color_cut, PARAM_INT, 0, 7),      PB(color_cut_type, PARAM_INT, 0, 2),
                              PB(rot_speed, PARAM_INT, 0, 999),    PB(scale_anim_time, PARAM_INT, 2, 99999),
                              PB(scale_anim_min, PARAM_INT, 0, 255)};
#undef PB

// Ties a word to the flag it switches through a pointer to member, so saving and loading can share
// one table.
struct flag_word {
  const char* key;
  uint8_t picblur_params::*field;
};
// Saved as a bare word while set; loading the word sets it.
const flag_word set_words[] = {{"blur_flash", &picblur_params::blur_flash},
                               {"fire", &picblur_params::fire},
                               {"flash", &picblur_params::flash},
                               {"color_cut_rand", &picblur_params::color_cut_rand}};
// Saved as a bare word while the channel is off; loading it switches it off.
const flag_word off_words[] = {{"red_off", &picblur_params::red},
                               {"green_off", &picblur_params::green},
                               {"blue_off", &picblur_params::blue}};

// Only loading goes through this table; save writes the three floats by hand, so a new one has to
// be added in both places.
struct float_word {
  const char* key;
  float picblur_params::*field;
};
const float_word float_words[] = {
    {"pos_x", &picblur_params::pos_x}, {"pos_y", &picblur_params::pos_y}, {"rot_pos", &picblur_params::rot_pos}};

// Every formatted line goes through the same buffer, so write has to be finished with the text
// when it returns.
void save(const picblur_params* b, int slot, void (*write)(const char*)) {
  char line[300];
  const int32_t n = picblur_file_count.load(std::memory_order_acquire);
  // An index outside the list is saved as an empty name.
  snprintf(line, sizeof line, "pic,%s", b->file_index >= 0 && b->file_index < n ? picblur_files[b->file_index].name : "");
  write(line);
  auto num = [&](const char* key, long long v) {
    snprintf(line, sizeof line, "%s,%lld", key, v);
    write(line);
  };
  auto flt = [&](const char* key, float v) {
    snprintf(line, sizeof line, "%s,%f", key, static_cast<double>(v));
    write(line);
  };
  const int s = slot >= 0 && slot < SLOT_COUNT ? slot : 0;
  flt("pos_x", b->pos_x);
  flt("pos_y", b->pos_y);
  // scale has to precede the two size lines, because loading it resets both sizes to 0.
  num("scale", b->scale);
  num("scale_wid", picblur_shown_w[s]);
  num("scale_hei", picblur_shown_h[s]);
  num("scale_anim", b->scale_anim);
  num("scale_anim_time", b->scale_anim_time);
  num("scale_anim_min", b->scale_anim_min);
  num("shift_size", b->shift_size);
  num("rand_size", b->rand_size);
  num("rot_size", b->rot_size);
  flt("rot_pos", b->rot_pos);
  num("rot_speed", b->rot_speed);
  num("blur", b->blur);
  // Covers the first three words only; color_cut_rand, the fourth, is written further down beside
  // the other cut settings. A word added to the table needs its own place here.
  for (int i = 0; i < 3; ++i)
    if (b->*set_words[i].field) write(set_words[i].key);
  num("color_cut", b->color_cut);
  num("color_cut_type", b->color_cut_type);
  if (b->color_cut_rand) write("color_cut_rand");
  for (const flag_word& w : off_words)
    if (!(b->*w.field)) write(w.key);
}

}  // namespace

// Resets picblur_static to the first list entry, taking group and animation flag from it, or
// leaving them 0 while the list is empty. The slot's spare frame is blanked as well.
void picblur_defaults(int slot) {
  picblur_params& d = picblur_static;
  d = {};
  const int32_t n = picblur_file_count.load(std::memory_order_acquire);
  if (n > 0) {
    d.is_anim = picblur_files[0].animated;
    d.group = picblur_files[0].group;
  }
  d.rebuild = 1;
  d.pos_x = d.pos_y = 0.5f;
  d.rot_speed = 128;
  d.blur = 64;
  d.color_cut = 7;
  d.red = d.green = d.blue = 1;
  d.scale = d.cached_scale = 255;
  // -1 matches no entry, so the first zoomed render cannot mistake an old copy for its own.
  d.cached_file = -1;
  d.cached_slot = static_cast<uint8_t>(slot);
  d.scale_anim_time = 1000;
  d.gif_speed = 128;
  if (slot >= 0 && slot < SLOT_COUNT && slot_spare_frame[slot])
    memset(slot_spare_frame[slot], 0, static_cast<size_t>(frame_width) * frame_height * 4);
}

void picblur_tick(picblur_params* b, uint8_t elapsed) {
  // At the default speed of 128 each unit of elapsed adds 0.0005 radians, a full turn in about
  // 12566 units. The sum is rounded to float at every step, so one multiplied addition could give
  // a slightly different angle.
  for (int i = 0; i < elapsed; ++i) b->rot_pos = static_cast<float>(b->rot_pos + b->rot_speed * 7.8125e-05 / 20.0);
  const int32_t n = picblur_file_count.load(std::memory_order_acquire);
  const picblur_file* e = b->file_index >= 0 && b->file_index < n ? &picblur_files[b->file_index] : nullptr;
  if (e && e->animated && e->frame_count != 0) {
    // The factor is 1/8192: at speed 128 the position gains 1/64 frame per unit, so a GIF frame
    // lasts 64 units. gif_pos keeps counting, and the remainder wraps it to a frame.
    b->gif_pos = static_cast<float>(b->gif_pos + static_cast<float>(elapsed * b->gif_speed) * 0.0001220703125);
    b->gif_frame = rem_i32(trunc_i32(b->gif_pos), e->frame_count);
    if (b->gif_frame < 0) b->gif_frame = 0;
  } else if (b->scale_anim) {
    // The swing starts from the clock at the first tick with scale_anim on; switching it off
    // clears anim_running, so the next start begins at phase 0.
    if (!b->anim_running) {
      b->anim_running = 1;
      b->anim_start = engine_now;
    }
    const int32_t p = b->scale_anim_time > 1 ? b->scale_anim_time : 2;
    const int32_t half = p / 2;
    int32_t phase = static_cast<int32_t>((static_cast<int64_t>(engine_now) - b->anim_start) % p);
    // Folds the second half of the period back into a triangle: with a period of 1000, phase 750
    // becomes 249. Zoom 255 with minimum 0 then runs from 255 through 128 at phase 250 to 1 at
    // phase 500, and back. The turning point is scale_anim_min + 1.
    if (phase > half) phase = p - 1 - phase;
    b->scale_now = static_cast<int32_t>(b->scale - (static_cast<int64_t>(b->scale - b->scale_anim_min - 1) * phase) / half);
  } else {
    b->anim_running = 0;
  }
}

// Applies one saved line. An unknown key changes nothing, and a missing line leaves its field as
// it was, so a complete set of lines gives a full state only on top of the defaults.
void picblur_load(picblur_params* b, int slot, const char* line) {
  param_line l;
  param_line_split(line, &l);
  const int s = slot >= 0 && slot < SLOT_COUNT ? slot : 0;
  if (!strcmp(l.key, "load")) {
    // The value's fields are its own: take the whole text after the key.
    const char* comma = strchr(line, ',');
    char value[300];
    snprintf(value, sizeof value, "%s", comma ? comma + 1 : "");
    text_trim_lower(value);
    // This only offers the picture to the list; showing it takes a pic line, which must come later
    // to find the entry.
    picblur_load_line(value);
    return;
  }
  if (!strcmp(l.key, "pic")) {
    const int32_t n = picblur_file_count.load(std::memory_order_acquire);
    // The first match from the front wins, so of two entries with the same name the later one
    // cannot be reached by it. Empty titles are skipped, or an empty value would match them.
    for (int32_t i = 0; i < n; ++i)
      if (!strcmp(picblur_files[i].name, l.value) || (picblur_files[i].title[0] && !strcmp(picblur_files[i].title, l.value))) {
        picblur_select(b, i, true);
        return;
      }
    // The slot keeps the entry it was showing.
    log_line("Picblur: image %s not found", l.value);
    return;
  }
  for (const float_word& w : float_words)
    if (!strcmp(l.key, w.key)) {
      b->*w.field = static_cast<float>(atof(l.value));
      return;
    }
  if (!strcmp(l.key, "scale")) {
    b->scale = text_to_int_clamped(l.value, 0, 255);
    // Dropping the cached entry makes zoomed build its copy again on the next render that uses it.
    b->cached_scale = 255;
    b->cached_file = -1;
    picblur_shown_w[s] = picblur_shown_h[s] = 0;
  } else if (!strcmp(l.key, "scale_wid")) {
    picblur_shown_w[s] = text_atoi(l.value);
  } else if (!strcmp(l.key, "scale_hei")) {
    picblur_shown_h[s] = text_atoi(l.value);
  } else if (!strcmp(l.key, "scale_anim")) {
    // Only the low byte is kept, so a value of 256 switches the animation off.
    b->scale_anim = static_cast<uint8_t>(text_atoi(l.value) & 0xFF);
    b->anim_start = engine_now;
  } else if (!param_rows_load(int_rows, std::size(int_rows), b, l.key, l.value)) {
    // Bare words carry no value: these can only switch on, and those of the second table only off.
    for (const flag_word& w : set_words)
      if (!strcmp(l.key, w.key)) b->*w.field = 1;
    for (const flag_word& w : off_words)
      if (!strcmp(l.key, w.key)) b->*w.field = 0;
  }
}

// ------------------------------------------------------------ panel

namespace {

widget_custom header;
widget_callback update_item;
widget_picture preview_item;
widget_text_menu step_menu;
// The window is given the addresses of these items, so they need static storage. The helpers in
// panel fill the arrays without a bounds test, and all five sliders are in use, so a sixth needs a
// larger array.
widget_number numbers[8];
widget_toggle toggles[8];
widget_slider sliders[5];

void panel_wheel(widget_picture*) {
  // The wheel steps through pictures only while the pointer is over the preview.
  if (gui_state.wheel == 0 || !gui_mouse_in(0, 0, 79, 59)) return;
  picblur_panel_step(gui_state.wheel > 0 ? 1 : 0);
}

void panel(source_ctx* ctx) {
  slot_previews_alloc(&picblur_preview);
  picblur_params& p = picblur_static;
  gui_window* w = &picblur_window;
  panel_window_begin(w, "PICBLUR", &header);
  update_item = {2, picblur_panel_update};
  window_add_item(w, 0, 0, &update_item, item_callback);
  preview_item = {&picblur_preview.pics[slot_previews_slot()], "^HELP^", panel_wheel, nullptr, 0};
  window_add_item(w, 1, 0, &preview_item, item_picture);
  step_menu =
      panel_text_menu(picblur_panel_step, {{0, 0, "~175~prev~134~", "^HELP^"}, {7, 0, "~175~next~134~", "^HELP^"}});
  window_add_item(w, 12, 1, &step_menu, item_text_menu);
  int nn = 0, nt = 0, ns = 0;
  auto number = [&](int y, const char* label, int32_t lo, int32_t hi, int32_t* v) {
    numbers[nn] = {label, lo, hi, v, -1, "", 0};
    window_add_item(w, 15, y, &numbers[nn++], item_number);
  };
  auto toggle = [&](int x, int y, const widget_toggle& t) {
    toggles[nt] = t;
    window_add_item(w, x, y, &toggles[nt++], item_toggle);
  };
  auto slider = [&](int x, int y, const char* label, int32_t lo, int32_t hi, int32_t* v) {
    sliders[ns] = panel_slider(label, 3, 4, lo, hi, v);
    window_add_item(w, x, y, &sliders[ns++], item_slider);
  };
  number(3, "~169~~167~~167~~170~blur", 0, 127, &p.blur);
  toggle(15, 5, PANEL_TOGGLE(&p.fire, "fire"));
  toggle(15, 6, PANEL_TOGGLE(&p.flash, "flash"));
  toggle(15, 8, PANEL_TOGGLE(&p.red, "red"));
  toggle(15, 9, PANEL_TOGGLE(&p.green, "green"));
  toggle(15, 10, PANEL_TOGGLE(&p.blue, "blue"));
  number(12, "~169~~167~~167~~170~rand size", 0, 999, &p.rand_size);
  number(14, "~169~~167~~167~~170~rot size", 0, 999, &p.rot_size);
  number(15, "~169~~167~~167~~170~rot speed", 0, 999, &p.rot_speed);
  number(17, "~169~~167~~167~~170~shift", -99, 99, &p.shift_size);
  number(19, "~169~~167~~167~~170~color cut", 0, 7, &p.color_cut);
  number(20, "~169~~167~~167~~170~cut type", 0, 2, &p.color_cut_type);
  toggle(15, 21, PANEL_TOGGLE(&p.color_cut_rand, "cut rand"));
  slider(30, 1, "SCL", 0, 255, &p.scale);
  slider(34, 1, "scT", 2, 10000, &p.scale_anim_time);
  slider(38, 1, "scM", 0, 255, &p.scale_anim_min);
  slider(42, 1, "gif", 0, 255, &p.gif_speed);
  toggle(34, 7, PANEL_TOGGLE(&p.scale_anim, "sc anim"));
  // Edits the same field as the rot speed number above, but reaches only 512 instead of 999.
  slider(1, 10, "rot", 0, 512, &p.rot_speed);
  ctx->panel = w;
  window_create_items(w);
}

}  // namespace

void picblur_panel_update(int32_t) {
  preview_item.pic = slot_previews_refresh(&picblur_preview);
  preview_item.redraw = gui_state.redraw_frames;
}

void picblur_panel_step(int32_t entry) {
  // Entry 1 is next and anything else previous; a negative result means there is nothing to step
  // to. The selection is not forced, so it may be refused.
  const int32_t f = picblur_group_step(&picblur_static, entry == 1);
  if (f >= 0) picblur_select(&picblur_static, f);
}

namespace {

using B = picblur_params;

const source_module picblur_module = {
    .block = &picblur_static, .block_size = sizeof(picblur_params), .needs = PICTURE_SOURCE_NEEDS,
    .startup = [](source_ctx*) {
      picblur_list_clear();
      if (strcmp(ini_get("picblur_dir"), "<none>") != 0) picblur_list_read("", 0, 0);
      picblur_scaled_alloc();
    },
    .defaults = [](source_ctx* ctx) { picblur_defaults(ctx->slot); },
    .tick = [](source_ctx* ctx) { picblur_tick(slot_params_of<B>(ctx), ctx->elapsed); },
    .input = [](source_ctx* ctx) { picblur_input(slot_params_of<B>(ctx), ctx); },
    .render = [](source_ctx* ctx) {
      picblur_render(slot_params_of<B>(ctx), ctx->slot, *ctx->frame);
      // Sampling follows the render because the preview is taken from the finished frame.
      slot_previews_sample(&picblur_preview, ctx->slot, *ctx->frame);
    },
    .save = [](source_ctx* ctx) { save(slot_params_of<B>(ctx), ctx->slot, ctx->line_writer); },
    .load = [](source_ctx* ctx) { picblur_load(slot_params_of<B>(ctx), ctx->slot, ctx->line); },
    .release = [](source_ctx* ctx) {
      if (B* b = slot_params_of<B>(ctx)) picblur_release(b);
    },
    .attach = [](source_ctx* ctx) {
      B* b = slot_params_of<B>(ctx);
      if (!b) return;
      b->rebuild = 1;
      const int32_t n = picblur_file_count.load(std::memory_order_acquire);
      // A block that arrives with holds_ref set claims a hold its entry has not counted for this
      // slot. Without the extra ref, a release by one holder could free pixels that another still
      // shows.
      if (b->holds_ref && b->file_index >= 0 && b->file_index < n)
        picblur_files[b->file_index].refs.fetch_add(1, std::memory_order_acq_rel);
    },
    .swap = [](source_ctx* ctx) {
      if (B* b = slot_params_of<B>(ctx)) b->rebuild = 1;
      const int a = ctx->swap_slot_a, c = ctx->swap_slot_b;
      // These arrays are indexed by slot, so they have to change places together: a scaled picture
      // parted from its file index or size would be taken for another entry's copy or read with
      // the wrong row width.
      if (a < SLOT_COUNT && c < SLOT_COUNT && a != c) {
        std::swap(slot_spare_frame[a], slot_spare_frame[c]);
        std::swap(picblur_scaled[a], picblur_scaled[c]);
        std::swap(picblur_scaled_file[a], picblur_scaled_file[c]);
        std::swap(picblur_copy_w[a], picblur_copy_w[c]);
        std::swap(picblur_copy_h[a], picblur_copy_h[c]);
        std::swap(picblur_shown_w[a], picblur_shown_w[c]);
        std::swap(picblur_shown_h[a], picblur_shown_h[c]);
      }
    },
    .panel = panel,
    .picadd = [](source_ctx* ctx) {
      if (ctx->picture_flag == 0) picblur_add_announced(ctx->picture_record);
    },
};

}  // namespace

void picblur_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(picblur_module, command, ctx); }
