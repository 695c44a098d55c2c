// The clip player's panel: live preview, clip name, time display, time bar
// with range markers and playhead, transport buttons, speed, crossfade and
// scratch controls and the loop switches. Every control works on the static
// block, which holds the GUI-selected slot's buffer while the GUI runs.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/clock_state.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "draw/gui_fonts.h"
#include "gui/gui_items.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "core/data_files.h"
#include "picture/scaling.h"
#include "sources/media/aviplay/aviplay.h"
#include "sources/media/aviplay/avi_file.h"
#include "sources/media/aviplay/aviplay_clips.h"
#include "sources/media/aviplay/aviplay_panel_parts.h"
#include "gui/source_panel.h"

gui_window aviplay_window;
int32_t aviplay_flash[4];
aviplay_panel_pictures aviplay_pics;

namespace {

constexpr int32_t BAR_PIXELS = 160;
constexpr const char* HELP = "^HELP^";
constexpr int32_t BUTTON_X[10] = {0, 14, 28, 39, 50, 64, 78, 92, 106, 117};
constexpr uint8_t RANGE_COLOURS[5][3] = {{155, 25, 25}, {25, 120, 25}, {25, 25, 170}, {170, 170, 170}, {25, 25, 25}};
constexpr uint8_t BLACK[3] = {0, 0, 0};
constexpr uint8_t GREY[3] = {128, 128, 128};

picture time_picture;
uint32_t* preview_scratch = nullptr;  // the on-demand render's own frame
int32_t preview_scratch_bytes = 0;

widget_callback preview_keeper;
widget_custom header_item;
widget_picture preview_item;
widget_text_cb name_item;
widget_text fps_label;
widget_slider fps_slider;
widget_picture_buttons transport;
widget_custom time_bar;
widget_drag_list markers[3];
widget_toggle rnd_toggle;
widget_text xfade_label;
widget_slider xfade_slider;
widget_toggle xfade_toggle;
widget_text scratch_label;
widget_xy_pad_cb scratch_pad;
widget_picture time_item;
widget_choice_cb pingpong_choice;
widget_choice_cb loop_choice;

aviplay_params& P() { return aviplay_static; }
bool has_clip() { return P().clip >= 0 && P().clip < clip_count; }
avi_clip* clip_of() { return has_clip() ? &clips[P().clip] : nullptr; }
int32_t field_factor() { return has_clip() && clips[P().clip].deinterlace ? 2 : 1; }
int32_t current_frame() { return field_factor() == 2 ? (P().frame >> 1) : P().frame; }
int32_t bar_span() { return P().frame_total - 1; }
int selected_slot() { return gui_slot >= 0 && gui_slot < AVI_PREVIEWS ? gui_slot : 0; }

int32_t flash_lit(int i) {
  if (aviplay_flash[i] <= 0) return 0;
  aviplay_flash[i]--;
  return 1;
}

const char* name_produce(int32_t, uint8_t*) { return aviplay_name_text(); }

}  // namespace

const char* aviplay_name_text() {
  static char shown[160];
  char padded[24];
  const avi_clip* c = clip_of();
  snprintf(padded, sizeof padded, "%-20.20s", c ? c->name : "no video");
  char escaped[120];
  markup_escape(escaped, sizeof escaped, padded);
  snprintf(shown, sizeof shown, "~181~%s", escaped);
  return shown;
}

namespace {

// ------------------------------------------------------------ markers

enum { MARK_START = 0, MARK_END = 1, MARK_HEAD = 2 };

int32_t value_at(int32_t x) {
  const int32_t T = bar_span();
  return T < 1 ? 0 : static_cast<int32_t>(static_cast<int64_t>(x) * T / (BAR_PIXELS - 1));
}

int32_t marker_get_start(int32_t) { return aviplay_marker_pixel(MARK_START); }
int32_t marker_get_end(int32_t) { return aviplay_marker_pixel(MARK_END); }
int32_t marker_get_head(int32_t) { return aviplay_marker_pixel(MARK_HEAD); }
void marker_set_start(int32_t x, int32_t) { aviplay_marker_drag(MARK_START, x); }
void marker_set_end(int32_t x, int32_t) { aviplay_marker_drag(MARK_END, x); }
void marker_set_head(int32_t x, int32_t) { aviplay_marker_drag(MARK_HEAD, x); }
void marker_draw_start(int32_t x, int32_t y) { gui_blit(x - 5, y + 5, 6, 19, &aviplay_pics.icons, 10, 0); }
void marker_draw_end(int32_t x, int32_t y) { gui_blit(x, y + 5, 6, 19, &aviplay_pics.icons, 0, 0); }
void marker_draw_head(int32_t x, int32_t y) { gui_blit(x - 4, y + 3, 9, 16, &aviplay_pics.icons, 20, 0); }
int32_t marker_grab_start(int32_t x, int32_t) { return gui_mouse_in(x - 5, 19, x, 23); }
int32_t marker_grab_end(int32_t x, int32_t) { return gui_mouse_in(x, 19, x + 5, 23); }
int32_t marker_grab_head(int32_t x, int32_t) { return gui_mouse_in(x - 4, 3, x + 4, 15); }

// ------------------------------------------------------------ scratch pad

void pad_get(widget_xy_pad_cb* s) { aviplay_pad_get(&s->x, &s->y); }
void pad_set(widget_xy_pad_cb* s) { aviplay_pad_set(s->x, s->y); }
void pad_guides(widget_xy_pad_cb* s) {
  if (!s->face.pixels) return;
  for (int y = 0; y <= 51 && y < s->h; ++y) s->face.pixels[y * s->w + 26] = 128;
  for (int row : {18, 34})
    if (row < s->h) memset(s->face.pixels + row * s->w, 128, static_cast<size_t>(s->w));
}

// ------------------------------------------------------------ time display

void time_update(widget_picture* s) {
  if (!time_picture.pixels) return;
  memset(time_picture.pixels, 0, static_cast<size_t>(time_picture.width) * time_picture.height);
  char text[40];
  aviplay_time_text(text, sizeof text);
  font_printf(&time_picture, 255, 3, has_clip() && clips[P().clip].fps >= 1.0 ? 1 : 2, 0, "%s", text);
  s->redraw = 1;
}

// ------------------------------------------------------------ switches

int32_t pingpong_get() { return has_clip() ? clips[P().clip].pingpong : 0; }
void pingpong_set(int32_t v) {
  if (has_clip()) clips[P().clip].pingpong = v ? 1 : 0;
}
int32_t loop_get() { return has_clip() ? clips[P().clip].loop : 0; }
void loop_set(int32_t v) {
  if (has_clip()) clips[P().clip].loop = v ? 1 : 0;
}

void widgets_fill() {
  preview_keeper = {2, aviplay_preview_update};
  header_item = source_panel_header();
  preview_item = {&aviplay_previews[0], HELP, aviplay_preview_wheel, nullptr, 0};
  name_item = {};
  name_item.produce = name_produce;
  fps_label = {"FPS"};
  fps_slider = panel_slider(nullptr, 3, 6, -128, 128, &aviplay_static.fps_scale, HELP);
  transport = {};
  transport.count = 10;
  transport.y = 6;
  transport.sheet = &aviplay_pics.buttons;
  transport.row_step = 11;
  transport.is_selected = aviplay_button_lit;
  transport.select = aviplay_button_press;
  for (int i = 0; i < 10; ++i) transport.buttons[i] = {BUTTON_X[i], 0, 11, 11, BUTTON_X[i], 0, HELP, -1, 0};
  time_bar = {};
  time_bar.update = aviplay_time_bar_draw;
  markers[MARK_START] = {0, BAR_PIXELS, marker_get_start, marker_set_start, marker_draw_start, marker_grab_start,
                         nullptr, HELP, 0, 0, 0};
  markers[MARK_END] = {0, BAR_PIXELS, marker_get_end, marker_set_end, marker_draw_end, marker_grab_end,
                       nullptr, HELP, 0, 0, 0};
  markers[MARK_HEAD] = {0, BAR_PIXELS, marker_get_head, marker_set_head, marker_draw_head, marker_grab_head,
                        nullptr, HELP, 0, 0, 0};
  rnd_toggle = {&aviplay_static.rand_frame, -1, {"#03#rnd~166~#05#~160~~161~", HELP},
                {"#03#rnd~166~#01#~162~~163~", HELP}};
  xfade_label = {"X"};
  xfade_slider = panel_slider(nullptr, 1, 6, 0, 5000, &aviplay_static.crossfade_ms, HELP);
  xfade_toggle = {&aviplay_static.crossfade, -1, {"#03#xfd~166~#05#~160~~161~", HELP},
                  {"#03#xfd~166~#01#~162~~163~", HELP}};
  scratch_label = {"scratch"};
  scratch_pad = {};
  scratch_pad.w = 53;
  scratch_pad.h = 53;
  scratch_pad.x_max = 127;
  scratch_pad.y_max = 127;
  scratch_pad.x_home = 64;
  scratch_pad.y_home = 64;
  scratch_pad.get = pad_get;
  scratch_pad.set = pad_set;
  scratch_pad.help = HELP;
  scratch_pad.draw_hook = pad_guides;
  time_item = {&time_picture, nullptr, nullptr, time_update, 0};
  pingpong_choice = panel_choices<widget_choice_cb>(
      pingpong_get, pingpong_set, {{"#00#NORM#03#~166~loop", HELP}, {"#00#PONG#03#~166~loop", HELP}});
  loop_choice = panel_choices<widget_choice_cb>(
      loop_get, loop_set, {{"#03#~166~#05#~160~~161~", HELP}, {"#03#~166~#01#~162~~163~", HELP}});
}

void pictures_load() {
  struct named {
    const char* name;
    picture* pic;
  } const rows[] = {{"vexaline\\gui\\aviplay\\buttons.tga", &aviplay_pics.buttons},
                    {"vexaline\\gui\\aviplay\\icons.tga", &aviplay_pics.icons},
                    {"vexaline\\gui\\aviplay\\banks.tga", &aviplay_pics.banks},
                    {"vexaline\\gui\\aviplay\\info.tga", &aviplay_pics.info},
                    {"vexaline\\gui\\aviplay\\corrupt.tga", &aviplay_pics.corrupt}};
  for (const named& r : rows) {
    if (r.pic->pixels) continue;  // a second panel build keeps the first load
    if (data_read_picture(r.name, r.pic, 0, 0) != 0) *r.pic = picture{};
  }
}

// A fast-wind button: on at its speed (the other direction off), or off.
void rewind_toggle(int32_t* on, int32_t* other, int32_t speed) {
  if (*on == 0) {
    *on = speed;
    *other = 0;
  } else {
    *on = 0;
  }
}

}  // namespace

source_ctx aviplay_panel_ctx() {
  source_ctx ctx{};
  ctx.slot = static_cast<uint8_t>(gui_slot >= 0 && gui_slot < SLOT_COUNT ? gui_slot : 0);
  ctx.plus_slot = -1;
  ctx.slot_buffer = &aviplay_static;
  return ctx;
}

// ------------------------------------------------------------ pieces the tests drive

int32_t aviplay_button_lit(int32_t button) {
  const aviplay_params& p = P();
  switch (button) {
    case 0: return p.rewind_backward != 0;
    case 1: return p.rewind_forward != 0;
    case 2: return has_clip() && p.direction == 1 && !p.paused;
    case 3: return has_clip() && p.direction == 0 && !p.paused;
    case 4: return p.paused != 0;
    case 5: return flash_lit(0);
    case 6: return flash_lit(1);
    case 7: return !has_clip();
    case 8: return flash_lit(2);
    case 9: return flash_lit(3);
    default: return 0;
  }
}

void aviplay_button_press(int32_t button) {
  aviplay_params& p = P();
  switch (button) {
    case 0: rewind_toggle(&p.rewind_backward, &p.rewind_forward, 500); break;
    case 1: rewind_toggle(&p.rewind_forward, &p.rewind_backward, 250); break;
    case 2:
    case 3:
      if (!has_clip()) break;
      p.direction = button == 2 ? 1 : 0;
      p.paused = 0;
      aviplay_anchor_here(&p);
      break;
    case 4: aviplay_pause_toggle(&p); break;
    case 5:
    case 6:
      if (!p.paused) break;
      p.step = button == 5 ? -1 : 1;
      aviplay_flash[button - 5] = 4;
      break;
    case 7: {
      source_ctx ctx = aviplay_panel_ctx();
      aviplay_stop(&ctx, &p);
      break;
    }
    case 8:
    case 9: {
      if (!has_clip()) break;
      const int32_t c = current_frame();
      if (button == 8 && p.range_end - c > 1) p.range_start = c;
      if (button == 9 && c - p.range_start > 1) p.range_end = c;
      aviplay_flash[button - 6] = 4;
      break;
    }
    default: break;
  }
}

int32_t aviplay_marker_pixel(int32_t which) {
  if (!has_clip()) return -1;
  const int32_t T = bar_span();
  if (T < 1) return 0;
  const aviplay_params& p = P();
  const int64_t v = which == MARK_START ? p.range_start : (which == MARK_END ? p.range_end : current_frame());
  int64_t x = v * (BAR_PIXELS - 1) / T;
  return static_cast<int32_t>(x < 0 ? 0 : (x > BAR_PIXELS - 1 ? BAR_PIXELS - 1 : x));
}

void aviplay_marker_drag(int32_t which, int32_t x) {
  if (!has_clip()) return;
  aviplay_params& p = P();
  const int32_t v = value_at(x), c = current_frame(), k = field_factor();
  if (which == MARK_HEAD) {
    if (p.paused) {
      p.step = v * k - p.frame;
    } else if (p.range_start <= v && v <= p.range_end) {
      p.anchor_time = engine_now;
      p.anchor_frame = v * k;
      p.frame = v * k;
    }
  } else if (which == MARK_START) {
    const int32_t w = v < c ? v : c;
    if (w < p.range_end) p.range_start = w;
  } else {
    const int32_t w = v > c ? v : c;
    if (w > p.range_start) p.range_end = w;
  }
}

void aviplay_pad_get(int32_t* x, int32_t* y) {
  const aviplay_params& p = P();
  int32_t vx = p.rewind_backward ? 64 - p.rewind_backward / 2 : 64 + p.rewind_forward / 2;
  int32_t vy = p.nudge == 0 ? 64 : (p.nudge < 0 ? p.nudge + 48 : p.nudge + 80);
  *x = vx < 0 ? 0 : (vx > 127 ? 127 : vx);
  *y = vy < 0 ? 0 : (vy > 127 ? 127 : vy);
}

void aviplay_pad_set(int32_t x, int32_t y) {
  aviplay_params& p = P();
  p.nudge = y < 48 ? y - 48 : (y > 80 ? y - 80 : 0);
  if (x >= 64) {
    p.rewind_backward = 0;
    p.rewind_forward = x < 68 ? 0 : 2 * x - 134;
  } else {
    p.rewind_forward = 0;
    p.rewind_backward = x > 59 ? 0 : 120 - 2 * x;
  }
}

void aviplay_time_text(char* out, int cap) {
  const avi_clip* c = clip_of();
  // A rate below one frame a second has no time to show (and would divide by 0).
  if (!c || c->fps < 1.0) {
    snprintf(out, static_cast<size_t>(cap), "-- : -- : -- . ---");
    return;
  }
  const int64_t t = static_cast<int64_t>(P().frame) * 1000 / static_cast<int64_t>(c->fps);
  const int64_t a = t < 0 ? 0 : t;
  snprintf(out, static_cast<size_t>(cap), "%02d : %02d : %02d . %03d", static_cast<int>(a / 3600000),
           static_cast<int>(a / 60000 % 60), static_cast<int>(a / 1000 % 60), static_cast<int>(a % 1000));
}

bool aviplay_thumb_shared(const picture* pic) {
  return pic->pixels && aviplay_pics.corrupt.pixels && pic->pixels == aviplay_pics.corrupt.pixels;
}

// ------------------------------------------------------------ the three callbacks of the top strip

void aviplay_preview_update(int32_t) {
  if (!has_clip()) {
    preview_item.redraw = 0;
    return;
  }
  const int s = selected_slot();
  preview_item.pic = &aviplay_previews[s];
  preview_item.redraw = gui_state.redraw_frames;
  if (!aviplay_preview_valid[s]) {
    // Rendered into a frame of our own: slot 0's spare frame holds its blend picture.
    const int32_t bytes = frame_buffer_bytes();
    if (bytes > 0 && bytes != preview_scratch_bytes) {
      free(preview_scratch);
      preview_scratch = static_cast<uint32_t*>(calloc(1, static_cast<size_t>(bytes)));
      preview_scratch_bytes = preview_scratch ? bytes : 0;
    }
    if (preview_scratch) {
      uint32_t* target = preview_scratch;
      slot_render_source(s, &target);
    }
  }
  aviplay_preview_valid[s] = 0;
  if (aviplay_live_cell != -1 && aviplay_live_picture.pixels && aviplay_previews[s].pixels)
    thumb36x27_sample(&aviplay_live_picture, &aviplay_previews[s]);
  if (time_bar.redraw <= 0) time_bar.redraw = gui_state.redraw_frames;
}

void aviplay_preview_wheel(widget_picture*) {
  if (!gui_state.wheel || !P().paused) return;
  if (gui_mouse_in(0, 0, 79, 59) || gui_mouse_in(88, 0, 247, 22)) P().step = gui_state.wheel;
}

void aviplay_time_bar_draw(int32_t x, int32_t y, widget_custom* record) {
  gui_box(x - 5, y, 170, 8, BLACK);
  gui_box(x - 5, y + 16, 170, 8, BLACK);
  if (!has_clip()) {
    gui_pattern_fill(x, y + 8, BAR_PIXELS, 8, 10);
    gui_pattern_fill(x - 88, y, 80, 60, 10);
    return;
  }
  const int32_t T = bar_span();
  int32_t e = BAR_PIXELS - 1, f = 0;
  if (T >= 1) {
    e = static_cast<int32_t>(static_cast<int64_t>(P().range_end) * (BAR_PIXELS - 1) / T);
    f = static_cast<int32_t>(static_cast<int64_t>(P().range_start) * (BAR_PIXELS - 1) / T);
  }
  const uint8_t* range = RANGE_COLOURS[gui_slot >= 0 && gui_slot < 4 ? gui_slot : 4];
  if (f > 1) gui_box(x, y + 8, f, 8, GREY);
  if (e > f) gui_box(x + f, y + 8, e - f + 1, 8, range);
  if (e < BAR_PIXELS - 1) gui_box(x + e + 1, y + 8, BAR_PIXELS - 1 - e, 8, GREY);
  if (record) record->redraw += gui_state.redraw_frames;
}

// ------------------------------------------------------------ build and free

void aviplay_panel_build(source_ctx* ctx) {
  for (int s = 0; s < AVI_PREVIEWS; ++s) {
    if (!aviplay_previews[s].pixels) picture_alloc32(&aviplay_previews[s], AVI_PREVIEW_W, AVI_PREVIEW_H);
    aviplay_preview_valid[s] = 0;
  }
  pictures_load();
  for (int32_t i = 0; i < clip_count; ++i) {
    avi_clip& c = clips[i];
    if (!c.thumb.pixels && c.failed && aviplay_pics.corrupt.pixels) c.thumb = aviplay_pics.corrupt;
  }
  if (!time_picture.pixels) picture_alloc8(&time_picture, 80, 8);
  // The item records keep run-time fields and pictures: built once, the
  // window's item list with them.
  if (!aviplay_window.first) {
  widgets_fill();
  window_init(&aviplay_window, "AVIPLAY", 0, 0, 0, 0);
  window_add_item(&aviplay_window, 0, 0, &preview_keeper, item_callback);
  window_add_item(&aviplay_window, 0, 0, &header_item, item_custom);
  window_add_item(&aviplay_window, 1, 0, &preview_item, item_picture);
  window_add_item(&aviplay_window, 11, 6, &name_item, item_text_cb);
  window_add_item(&aviplay_window, 33, 0, &fps_label, item_text);
  window_add_item(&aviplay_window, 33, 1, &fps_slider, item_slider);
  window_add_item(&aviplay_window, 14, 3, &transport, item_picture_buttons);
  window_add_item(&aviplay_window, 12, 0, &time_bar, item_custom);
  for (widget_drag_list& m : markers) window_add_item(&aviplay_window, 12, 0, &m, item_drag_list);
  window_add_item(&aviplay_window, 25, 8, &rnd_toggle, item_toggle);
  window_add_item(&aviplay_window, 37, 0, &xfade_label, item_text);
  window_add_item(&aviplay_window, 37, 1, &xfade_slider, item_slider);
  window_add_item(&aviplay_window, 32, 8, &xfade_toggle, item_toggle);
  window_add_item(&aviplay_window, 39, 0, &scratch_label, item_text);
  window_add_item(&aviplay_window, 39, 1, &scratch_pad, item_xy_pad_cb);
  window_add_item(&aviplay_window, 1, 8, &time_item, item_picture);
  window_add_item(&aviplay_window, 12, 8, &pingpong_choice, item_choice_cb);
  window_add_item(&aviplay_window, 21, 8, &loop_choice, item_choice_cb);
  aviplay_grid_add(&aviplay_window);
  }
  aviplay_grid_setup();
  ctx->panel = &aviplay_window;
  window_create_items(&aviplay_window);
}

void aviplay_panel_free() {
  window_free_items(&aviplay_window);
  free(preview_scratch);
  preview_scratch = nullptr;
  preview_scratch_bytes = 0;
}
