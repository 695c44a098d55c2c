// The PRESETS window.
#include "gui/panels/presets_window.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "control/launcher.h"
#include "control/snapshot.h"
#include "core/data_files.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "gui/gui_state.h"
#include "gui/panels/timeline_windows.h"

// Shows one launcher bank at a time as a grid of preset icons and remembers the last slot chosen.
// A left click on a cell selects that slot in the launcher and stores its name, bank and number in
// the presets_last variables, from which the text below the grid and the update and replace links
// work. The grid callbacks look up presets_page when they are called, so a page change needs no
// copying, just a redraw of the grid. Opening the window loads the pictures and sets page, mode
// and last name back to their start values.
gui_window presets_window;
uint8_t presets_window_shown = 0;
int32_t presets_page = 0;
uint8_t presets_timeline_mode = 0;
const char* presets_last_name = nullptr;
int32_t presets_last_bank = 0, presets_last_slot = 0;
picture pst_title{}, pst_sel{}, pst_noicon{};

namespace {

constexpr uint8_t BLACK[3] = {0, 0, 0};
constexpr uint8_t WHITE[3] = {255, 255, 255};
constexpr uint8_t VIOLET[3] = {192, 0, 255};

// The window is 47 by 54 cells, so this leaves one column free at each side, two rows above and
// one below.
void background_draw(int32_t cx, int32_t cy, widget_custom*) { cells_clear(cx + 1, cy + 2, 45, 51); }

void background_update(int32_t X, int32_t Y, widget_custom*) {
  // 376 by 432 pixels are the window's 47 by 54 cells at 8 pixels each. The box goes first because
  // it would paint over the frame and title.
  gui_box(X, Y, 376, 432, BLACK);
  gui_pattern_frame(X, Y + 8, 376, 424, 16);
  if (pst_title.pixels) gui_blit(X, Y, -1, -1, &pst_title, 0, 0);
  gui_rect(X, Y + 8, 376, 424, VIOLET);
  gui_line_dotted(X, Y + 384, X + 375, Y + 384, 2, VIOLET);
}

int32_t grid_used(int32_t i) { return launcher_slot_used(presets_page, i); }

// x + 39 is the last pixel of the 40-pixel icon that grid_draw paints.
int32_t grid_hit(int32_t, int32_t x, int32_t y) { return gui_mouse_in(x, y, x + 39, y + 39); }

void grid_draw(int32_t i, int32_t used, int32_t x, int32_t y, int32_t hovered) {
  // The value passed in is replaced by a fresh look-up, so the cell follows the launcher's present
  // state. An empty cell gets a pattern and no hover frame.
  used = launcher_slot_used(presets_page, i);
  if (!used) {
    gui_pattern_fill(x, y, 40, 40, 10);
    return;
  }
  const picture* icon = launcher_slot_data(presets_page, i);
  // A slot without a usable icon falls back to pst_noicon; if that has no pixels either, the icon
  // blit is skipped.
  if (!icon || !icon->pixels) icon = &pst_noicon;
  if (icon->pixels) gui_blit(x, y, -1, -1, icon, 0, 0);
  if (launcher_slot_type(presets_page, i) && pst_sel.pixels) gui_blit_b(x, y, -1, -1, &pst_sel, 0, 0, 0x808080);
  // White outside and black inside, so one of the two edges stands out on light and dark icons
  // alike.
  if (hovered) {
    gui_rect(x, y, 40, 40, WHITE);
    gui_rect(x + 1, y + 1, 38, 38, BLACK);
  }
}

int32_t page_get() { return presets_page; }

widget_custom background_item{0, background_update, background_draw, nullptr, 0};
// The eight labels match the range 0 to 7 that presets_page_set accepts; change both together.
widget_spinner_cb page_item{8,
                            page_get,
                            presets_page_set,
                            -1,
                            {{"PAGE ~1~", nullptr},
                             {"PAGE ~2~", nullptr},
                             {"PAGE ~3~", nullptr},
                             {"PAGE ~4~", nullptr},
                             {"PAGE ~5~", nullptr},
                             {"PAGE ~6~", nullptr},
                             {"PAGE ~7~", nullptr},
                             {"PAGE ~8~", nullptr}}};
widget_toggle timeline_mode_item{&presets_timeline_mode,
                                 -1,
                                 {"timeline mode~166~#05#~160~~161~", nullptr},
                                 {"timeline mode~166~#01#~162~~163~", nullptr}};
widget_text_cb last_item{{}, presets_last_text, 0, nullptr, nullptr, 0};
widget_link update_item{"#09#~175~update~134~", presets_update_click, nullptr};
widget_link replace_item{"#09#~175~replac~134~", presets_replace_click, nullptr};

char last_text[64] = "";
// Address 1 equals neither null nor a real name, so the first call builds the text even while no
// preset has been chosen.
const char* last_text_of = reinterpret_cast<const char*>(1);  // the name the text was made from

}  // namespace

widget_cell_grid presets_grid{8, 8, 6, 0, grid_used, 46, 46, grid_draw, presets_cell_click, grid_hit, nullptr, -1, -1, 0};

void presets_window_open() {
  presets_timeline_mode = 0;
  presets_page = 0;
  presets_last_name = nullptr;
  for (auto [pic, name] : {std::pair{&pst_title, "vexaline\\gui\\pst.tga"}, std::pair{&pst_sel, "vexaline\\gui\\pst_sel.tga"},
                           std::pair{&pst_noicon, "vexaline\\gui\\pst_noicon.tga"}}) {
    // Releases the picture of an earlier opening before it is loaded again; on the first opening
    // it is still zeroed.
    picture_free(pic);
    data_read_picture(name, pic, -1, -1);
  }
  window_init(&presets_window, "PRESETS", 129, 5, 47, 54);
  const layout_row rows[] = {
      {0, 0, &background_item, item_custom},     {0, 2, &presets_grid, item_cell_grid},
      {36, 49, &page_item, item_spinner_cb},     {1, 50, &timeline_mode_item, item_toggle},
      {1, 51, &last_item, item_text_cb},         {36, 51, &update_item, item_link},
      {36, 52, &replace_item, item_link},        {0, 0, nullptr, -1},
  };
  window_add_layout(&presets_window, rows);
  window_register(&presets_window);
  window_create_items(&presets_window);
  window_draw(&presets_window);
  presets_window_shown = 1;
}

void presets_grid_redraw() {
  // -11 lies outside the cell numbers 0 to 63.
  presets_grid.previous = -11;
  presets_grid.redraw = gui_state.redraw_frames;
}

void presets_page_set(int32_t page) {
  // An invalid page is ignored, not clamped: the old page stays and nothing is redrawn.
  if (page < 0 || page >= 8) return;
  presets_page = page;
  presets_grid_redraw();
}

void presets_cell_click(int32_t i, int32_t, int32_t button) {
  if (button == 0) {
    launcher_slot_select(presets_page, i);
    presets_last_name = launcher_slot_name_if_used(presets_page, i);
    presets_last_bank = presets_page;
    presets_last_slot = i;
    // The slot is selected in the launcher whether used or not, but a timeline row is added just
    // for a used one.
    if (presets_timeline_mode && launcher_slot_used(presets_page, i)) timeline_add_slot_row(presets_page, i);
  } else if (button == 1) {
    // Flips the mark: type 0 becomes 1, and any other type becomes 0. The redraw is needed because
    // the mark is part of the cell's picture.
    launcher_slot_set_type(presets_page, i, launcher_slot_type(presets_page, i) == 0 ? 1 : 0);
    presets_grid_redraw();
  }
}

const char* presets_last_text(int32_t, uint8_t*) {
  // Addresses are compared, not letters: while the pointer stays the same, the text built earlier
  // is returned.
  if (presets_last_name == last_text_of) return last_text;
  last_text_of = presets_last_name;
  if (!presets_last_name) {
    // "no preset" is 9 characters, and 11 blanks bring it to the same 20 that a short name is
    // padded to.
    snprintf(last_text, sizeof last_text, "last~181~no preset%11s", "");
    return last_text;
  }
  char name[33];
  snprintf(name, sizeof name, "%.32s", presets_last_name);
  const int n = static_cast<int>(strlen(name));
  // Blanks make the text 29 characters long (the glyph code counted as
  // written); a name longer than 20 characters ends the text.
  const int blanks = n > 20 ? 0 : 20 - n;
  // A 5-letter name gets 15 blanks. The longest case is 9 characters of prefix plus 32 of name,
  // which fits the 64 bytes.
  snprintf(last_text, sizeof last_text, "last~181~%s%*s", name, blanks, "");
  return last_text;
}

void presets_update_click() {
  if (!presets_last_name) return;
  // The name is written before the request is raised, so whoever serves the request finds it in
  // place.
  snprintf(state_snapshot_name, sizeof state_snapshot_name, "%s", presets_last_name);
  state_snapshot_request = 1;
}

void presets_replace_click() {
  // Works from the stored bank and slot, not from the page now shown, so paging after the click
  // does not change what is put in.
  if (timeline_current_row >= 0) timeline_replace_preset(presets_last_bank, presets_last_slot);
}

void timeline_add_row(const char* preset_name) {
  if (presets_timeline_mode && preset_name) timeline_add_named_row(preset_name);
}
