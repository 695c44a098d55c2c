// The lower half of the clip player's panel: one bank of clips as a
// keyboard-shaped grid of thumbnails, the slot's clip shown live, and the
// controls that choose the bank.
#include <cstring>

#include "core/clock_state.h"
#include "core/source_host.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "gui/gui_items.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "sources/media/aviplay/aviplay.h"
#include "sources/media/aviplay/avi_file.h"
#include "sources/media/aviplay/aviplay_clips.h"
#include "sources/media/aviplay/aviplay_panel_parts.h"

int32_t aviplay_cell_clips[30];
int32_t aviplay_grid_bank = -1;

namespace {

constexpr char LAYOUT[] = "QWERTYUIOPASDFGHJKL?ZXCVBNM???";
constexpr int32_t ROW_OFFSET[3] = {0, 7, 28};
constexpr uint8_t SLOT_COLOURS[4][3] = {{255, 170, 128}, {190, 240, 128}, {128, 190, 255}, {255, 255, 255}};
constexpr uint8_t WHITE[3] = {255, 255, 255};
constexpr uint8_t BLACK[3] = {0, 0, 0};
constexpr const char* HELP = "^HELP^";

widget_callback grid_keeper;
widget_custom live_painter;
widget_cell_grid grid;
widget_picture_buttons bank_units;
widget_spinner_cb bank_tens;
widget_spinner_cb bank_step;
widget_spinner_cb page;

aviplay_params& P() { return aviplay_static; }
bool has_clip() { return P().clip >= 0 && P().clip < clip_count; }

int32_t cell_of_key(uint8_t key) {
  for (int32_t i = 0; i < 30; ++i)
    if (LAYOUT[i] != '?' && static_cast<uint8_t>(LAYOUT[i]) == key) return i;
  return -1;
}

void full_redraw() {
  grid.previous = -11;
  grid.redraw = gui_state.redraw_frames > 0 ? gui_state.redraw_frames : 1;
}

const uint8_t* slot_colour() { return SLOT_COLOURS[gui_slot >= 0 && gui_slot < 4 ? gui_slot : 0]; }

void letter_draw(int32_t x, int32_t y, const avi_clip& c) {
  const picture& g = glyph_masks[c.key];
  if (g.pixels) gui_blit_tint(x + 13, y + 9, g.width, g.height, &g, 0, 0, slot_colour());
}

void icons_draw(int32_t x, int32_t y, const avi_clip& c) {
  const picture* info = &aviplay_pics.info;
  if (!info->pixels) return;
  if (c.has_sound) gui_blit(x + 25, y + 2, 9, 9, info, 0, 0);
  if (c.prev[0]) gui_blit(x + 2, y + 17, 5, 9, info, 9, 0);
  if (c.next[0]) gui_blit(x + 29, y + 17, 5, 9, info, 13, 0);
  if (c.group[0]) gui_blit(x + 2, y + 2, 6, 7, info, 18, 1);
}

void frames_draw(int32_t x, int32_t y) {
  gui_rect(x, y, AVI_THUMB_W, AVI_THUMB_H, WHITE);
  gui_rect(x + 1, y + 1, AVI_THUMB_W - 2, AVI_THUMB_H - 2, WHITE);
}

int32_t cell_used(int32_t i) { return i >= 0 && i < 30 && aviplay_cell_clips[i] != -1; }

void cell_draw(int32_t i, int32_t used, int32_t x, int32_t y, int32_t lit) {
  if (i < 0 || i >= 30) return;
  x += ROW_OFFSET[i / 10];
  const int32_t k = aviplay_cell_clips[i];
  if (!used || k == -1) {
    if (LAYOUT[i] != '?') gui_box(x, y, AVI_THUMB_W, AVI_THUMB_H, BLACK);
    return;
  }
  if (i == aviplay_live_cell) return;  // the live cell painter draws it
  const avi_clip& c = clips[k];
  if (k != P().clip && c.thumb.pixels) gui_blit(x, y, AVI_THUMB_W, AVI_THUMB_H, &c.thumb, 0, 0);
  if (lit) frames_draw(x, y);
  if (!c.failed) letter_draw(x, y, c);
  icons_draw(x, y, c);
}

int32_t cell_hit(int32_t i, int32_t x, int32_t y) {
  if (i < 0 || i >= 30) return 0;
  x += ROW_OFFSET[i / 10];
  return gui_mouse_in(x, y, x + AVI_THUMB_W - 1, y + AVI_THUMB_H - 1);
}

void live_draw(int32_t x, int32_t y, widget_custom* record) {
  const int32_t i = aviplay_live_cell;
  if (i < 0 || i >= 30 || aviplay_cell_clips[i] == -1) return;
  const avi_clip& c = clips[aviplay_cell_clips[i]];
  const int32_t cx = x + grid.x + (i % 10) * grid.col_step + ROW_OFFSET[i / 10];
  const int32_t cy = y + grid.y + (i / 10) * grid.row_step;
  if (aviplay_live_picture.pixels) gui_blit(cx, cy, AVI_THUMB_W, AVI_THUMB_H, &aviplay_live_picture, 0, 0);
  if (grid.hot == i) frames_draw(cx, cy);
  if ((engine_now - aviplay_live_time) % 1000 < 500 && !c.failed) letter_draw(cx, cy, c);
  icons_draw(cx, cy, c);
  if (record) record->redraw = gui_state.redraw_frames > 0 ? gui_state.redraw_frames : 1;
}

int32_t step_get() { return 1; }
int32_t page_get() { return 0; }
void page_set(int32_t) {}

}  // namespace

int32_t aviplay_bank_tens_get() { return P().bank / 10; }
void aviplay_bank_tens_set(int32_t choice) { P().bank = P().bank % 10 + 10 * choice; }
void aviplay_bank_step_set(int32_t choice) {
  if (choice == 0) P().bank = P().bank <= 0 ? AVI_BANKS - 1 : P().bank - 1;
  if (choice == 2) P().bank = P().bank >= AVI_BANKS - 1 ? 0 : P().bank + 1;
}
int32_t aviplay_bank_unit_lit(int32_t button) { return P().bank % 10 == button; }
void aviplay_bank_unit_press(int32_t button) { P().bank = P().bank / 10 * 10 + button; }

void aviplay_cell_click(int32_t cell, int32_t, int32_t) {
  if (!cell_used(cell)) return;
  source_ctx ctx = aviplay_panel_ctx();
  aviplay_select(&ctx, aviplay_cell_clips[cell]);
}

void aviplay_grid_update(int32_t) {
  const aviplay_params& p = P();
  if (aviplay_grid_bank != p.bank) {
    for (int32_t& c : aviplay_cell_clips) c = -1;
    for (int32_t i = 0; i < clip_count; ++i) {
      if (clips[i].bank != p.bank) continue;
      const int32_t cell = cell_of_key(clips[i].key);
      if (cell != -1) aviplay_cell_clips[cell] = i;
    }
    aviplay_grid_bank = p.bank;
    full_redraw();
  }
  const int32_t before = aviplay_live_cell;
  if (!has_clip()) {
    aviplay_live_cell = -1;
  } else if (aviplay_live_cell < 0 || aviplay_live_cell >= 30 || aviplay_cell_clips[aviplay_live_cell] != p.clip) {
    aviplay_live_cell = -1;
    for (int32_t i = 0; i < 30; ++i) {
      if (aviplay_cell_clips[i] != p.clip) continue;
      aviplay_live_cell = i;
      aviplay_live_time = engine_now;
      break;
    }
  }
  if (aviplay_live_cell != before) {
    full_redraw();
    if (aviplay_live_cell != -1) live_painter.redraw = gui_state.redraw_frames > 0 ? gui_state.redraw_frames : 1;
  }
}

void aviplay_grid_setup() {
  aviplay_grid_bank = -1;
  aviplay_live_cell = -1;
  for (int32_t& c : aviplay_cell_clips) c = -1;
  if (!aviplay_live_picture.pixels) picture_alloc32(&aviplay_live_picture, AVI_THUMB_W, AVI_THUMB_H);
}

void aviplay_grid_add(gui_window* window) {
  grid_keeper = {2, aviplay_grid_update};
  live_painter = {};
  live_painter.update = live_draw;
  grid = {};
  grid.cols = 10;
  grid.rows = 3;
  grid.enabled = cell_used;
  grid.col_step = AVI_THUMB_W;
  grid.row_step = AVI_THUMB_H;
  grid.draw = cell_draw;
  grid.click = aviplay_cell_click;
  grid.hit = cell_hit;
  grid.help = HELP;
  bank_units = {};
  bank_units.count = 10;
  bank_units.y = -2;
  bank_units.sheet = &aviplay_pics.banks;
  bank_units.row_step = 11;
  bank_units.is_selected = aviplay_bank_unit_lit;
  bank_units.select = aviplay_bank_unit_press;
  for (int i = 0; i < 10; ++i) bank_units.buttons[i] = {11 * i, 0, 11, 11, 11 * i, 0, HELP, -1, 0};
  static const char* const tens_labels[10] = {"#01#00+", "#01#10+", "#01#20+", "#01#30+", "#01#40+",
                                              "#01#50+", "#01#60+", "#01#70+", "#01#80+", "#01#90+"};
  bank_tens = {};
  bank_tens.count = 10;
  bank_tens.get = aviplay_bank_tens_get;
  bank_tens.set = aviplay_bank_tens_set;
  bank_tens.last = -1;
  for (int i = 0; i < 10; ++i) bank_tens.entries[i] = {tens_labels[i], HELP};
  const choice_entry step_entry = {"#01#-#00#/#01#+", HELP};
  bank_step = panel_choices<widget_spinner_cb>(step_get, aviplay_bank_step_set, {step_entry, step_entry, step_entry});
  page =
      panel_choices<widget_spinner_cb>(page_get, page_set, {{"-BANX-", HELP}, {"-GROUPS-", HELP}, {"PLAYLIST", HELP}});
  window_add_item(window, 0, 0, &grid_keeper, item_callback);
  window_add_item(window, 1, 12, &live_painter, item_custom);
  window_add_item(window, 1, 12, &grid, item_cell_grid);
  window_add_item(window, 9, 10, &bank_units, item_picture_buttons);
  window_add_item(window, 1, 10, &bank_tens, item_spinner_cb);
  window_add_item(window, 24, 10, &bank_step, item_spinner_cb);
  window_add_item(window, 36, 10, &page, item_spinner_cb);
}
