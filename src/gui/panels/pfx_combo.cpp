// The COMBO sub-window: the stored combos nine pages of fifty, applied,
// chosen for the autochange, saved and deleted; the chain's autochange set-up.
#include <cstdlib>
#include <cstring>

#include "control/combos.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "draw/gui_fonts.h"
#include "gui/gui_state.h"
#include "gui/panels/pfx_windows.h"
#include "posteffects/autochange.h"
#include "posteffects/posteffects.h"

namespace {

// Draws and drives a paged grid of stored combos, plus the controls that set the current chain's
// autochange. The page, marks, selections and fade settings live in that chain's autochange_state,
// which is looked up through chain_state() at each use, while the combos themselves sit in the
// shared combo_slot array. A click or a delete changes that data and then calls
// combo_grid_redraw(), which schedules a black clear and a repaint of the grid. pfx_combo_build()
// places the items and keeps pointers to the two that combo_panel_saved() must refresh.
constexpr uint8_t BLACK[3] = {0, 0, 0};
constexpr uint8_t WHITE[3] = {255, 255, 255};

// Set by combo_grid_redraw() and dropped by grid_clear_update() on its last pass; while it is 0
// the clear item does nothing.
uint8_t combo_grid_dirty = 0;
widget_text_entry* name_entry_item = nullptr;
widget_spinner_cb* page_item = nullptr;
// Written only on a hit, so it keeps its old value once the mouse leaves; grid_draw() therefore
// tests its hover argument as well.
int32_t hover_kind = 0;  // 1 icon, 2 name

// A gui_chain outside 0 to 3 falls back to chain 0, so the array is never indexed out of range.
autochange_state& chain_state() { return autochange_states[gui_chain >= 0 && gui_chain < 4 ? gui_chain : 0]; }
// Turns a cell of the shown page into a combo number: page 2, cell 7 gives 2 * 50 + 7 = 107. The
// result is not range-checked here, so callers compare it with COMBO_SLOTS before indexing.
int32_t combo_of(int32_t cell) { return chain_state().page * COMBO_PAGE_SIZE + cell; }

void grid_clear_draw(int32_t cx, int32_t cy, widget_custom*) {
  if (combo_grid_dirty) cells_clear(cx, cy, 45, 40);
}
void grid_clear_update(int32_t x, int32_t y, widget_custom* s) {
  if (!combo_grid_dirty) return;
  gui_box(x, y, 360, 320, BLACK);
  // The flag must outlast every repaint frame; clearing it earlier would leave the remaining
  // frames without the black box.
  if (s->redraw <= 1) combo_grid_dirty = 0;
}

int32_t grid_state(int32_t c) {
  const int32_t n = combo_of(c);
  return n >= 0 && n < COMBO_SLOTS ? combo_slot[n].used : 0;
}

// Gives 0 when there is no name picture, which places the brackets close around the cell's centre
// line.
int32_t name_width(int32_t n) { return combo_slot[n].name_picture.pixels ? combo_slot[n].name_picture.width : 0; }

// Returns 1 over the icon, 2 over the name strip and 0 elsewhere; grid_click() receives kinds with
// the same numbers. The name zone follows the picture's width: 40 wide spans cx + 12 to cx + 52.
int32_t grid_hit(int32_t c, int32_t cx, int32_t cy) {
  const int32_t n = combo_of(c);
  if (n < 0 || n >= COMBO_SLOTS) return 0;
  if (gui_mouse_in(cx, cy, cx + 63, cy + 23)) {
    hover_kind = 1;
    return 1;
  }
  const int32_t W = name_width(n);
  if (gui_mouse_in(cx + 32 - W / 2, cy + 24, cx + 32 + W / 2, cy + 31)) {
    hover_kind = 2;
    return 2;
  }
  return 0;
}

void grid_draw(int32_t c, int32_t, int32_t cx, int32_t cy, int32_t hover) {
  const int32_t n = combo_of(c);
  if (n < 0 || n >= COMBO_SLOTS || !combo_slot[n].used) {
    // Paints the whole 64 by 32 cell, icon and name strip together, so a deleted combo leaves
    // nothing behind.
    gui_box(cx, cy, 64, 32, BLACK);
    return;
  }
  const combo_slot_record& s = combo_slot[n];
  const int32_t W = name_width(n);
  if (s.name_picture.pixels) gui_blit_grey(cx + 32 - W / 2, cy + 25, -1, -1, &s.name_picture, 0, 0);
  if (pfx_combo_brackets.pixels) {
    const bool marked = chain_state().marks[n] != 0;
    // The bracket picture is cut into pieces 3 wide: offsets 0 and 3 are the left and right of a
    // marked combo, and 6 serves both sides of an unmarked one. With a name 40 wide they land at
    // cx + 8 and cx + 52.
    gui_blit_b(cx + 32 - W / 2 - 4, cy + 25, 3, pfx_combo_brackets.height, &pfx_combo_brackets, marked ? 0 : 6, 0, 0);
    gui_blit_b(cx + 32 - W / 2 + W, cy + 25, 3, pfx_combo_brackets.height, &pfx_combo_brackets, marked ? 3 : 6, 0, 0);
  }
  // The height is fixed at 24 whatever the icon's own, keeping the strip below free for the name.
  if (s.icon.pixels) gui_blit(cx, cy, s.icon.width, 24, &s.icon, 0, 0);
  if (chain_state().selected[n] && pfx_combo_overlay.pixels)
    gui_blit_b(cx, cy, -1, -1, &pfx_combo_overlay, 0, 0, 0x808080);
  if (hover && hover_kind == 1) {
    gui_rect(cx, cy, 64, 24, WHITE);
    gui_rect(cx + 1, cy + 1, 62, 22, BLACK);
  }
}

void grid_click(int32_t c, int32_t kind, int32_t button) {
  const int32_t n = combo_of(c);
  if (n < 0 || n >= COMBO_SLOTS) return;
  autochange_state& a = chain_state();
  // On the icon, button 0 applies the combo and button 1 toggles its selection; on the name,
  // button 1 toggles the mark that deletion goes by.
  if (kind == 1 && button == 0) combo_apply(gui_chain, n);
  if (kind == 1 && button == 1) a.selected[n] = a.selected[n] ? 0 : 1;
  if (kind == 2 && button == 1) a.marks[n] = a.marks[n] ? 0 : 1;
  combo_grid_redraw();
}

// Cells are 64 by 32 on a 72 by 36 pitch, leaving gaps of 8 and 4 pixels.
widget_cell_grid grid_item{5, 10, 0, 0, grid_state, 72, 36, grid_draw, grid_click, grid_hit, nullptr, -1, -1, 0};
widget_custom background_item{0, [](int32_t x, int32_t y, widget_custom*) { pfx_panel_paint_form(PFX_COMBO, x, y); },
                              pfx_panel_cells_clear, nullptr, 0};
widget_custom grid_clear_item{0, grid_clear_update, grid_clear_draw, nullptr, 0};
widget_slider fade_slider{0x81, "", 8, 1, 0, 255, nullptr, -1, nullptr, 0, nullptr, {}, 0, 0, 0, 0, 0};
// The slider holds a plain pointer, unlike the callback widgets, so it has to be pointed at the
// current chain's level again whenever the chain may have changed. Its flags become 1 only while a
// manual fade is running.
widget_callback fade_bind_item{3, [](int32_t) {
                                 autochange_state& a = chain_state();
                                 fade_slider.value = &a.fade_level;
                                 fade_slider.flags = a.manual && a.fading ? 1 : 0x81;
                               }};

}  // namespace

void combo_grid_redraw() {
  combo_grid_dirty = 1;
  // The clear and the grid get the same frame count, so cells are painted again for as long as the
  // black box is.
  grid_clear_item.redraw = gui_state.redraw_frames;
  grid_clear_item.draw_count = 1;
  // Lies outside the cell numbers 0 to 49, so it cannot be taken for a real cell.
  grid_item.previous = -11;
  grid_item.redraw = gui_state.redraw_frames;
}

void combo_panel_saved() {
  combo_grid_redraw();
  // The saved combo's page may be the one shown already: the label is drawn
  // again either way, and so is the name entry the save emptied.
  if (page_item) page_item->last = -1;
  // Both pointers are null until pfx_combo_build() has run, hence the tests.
  if (name_entry_item) name_entry_item->dirty = 1;
}

// Deletes the marked combos of the page shown (its fifty entries).
void combos_delete_selected(int32_t) {
  autochange_state& a = chain_state();
  const int32_t first = a.page * COMBO_PAGE_SIZE;
  int32_t gone = 0;
  for (int32_t n = first; n < first + COMBO_PAGE_SIZE && n < COMBO_SLOTS; n++) {
    combo_slot_record& s = combo_slot[n];
    // The marks decide here, not the selected flags, despite the function's name. Marks on other
    // pages stay untouched.
    if (!s.used || !a.marks[n]) continue;
    a.marks[n] = 0;
    free(s.state);
    // Pointer, pictures, used flag and count change together, so the slot reads as empty
    // everywhere and its state cannot be freed twice.
    s.state = nullptr;
    picture_free(&s.name_picture);
    picture_free(&s.icon);
    s.used = 0;
    combo_used_count--;
    gone++;
  }
  if (gone) combo_grid_redraw();
}

void pfx_combo_build(pfx_layout& l) {
  l.add(0, 0, &fade_bind_item, item_callback);
  l.add(0, 0, &background_item, item_custom);
  l.add(1, 1, &grid_clear_item, item_custom);
  l.add(1, 1, &grid_item, item_cell_grid);
  name_entry_item = pfx_item(widget_text_entry{"#0b#name", combo_name_entry, 13, 13, nullptr, nullptr, nullptr, 0, 0});
  l.add(1, 47, name_entry_item, item_text_entry);
  l.add(21, 47, pfx_item(widget_link{"#09#~175~SAVE~134~", combo_save, nullptr}), item_link);
  widget_spinner_cb page{9, combo_page_get, combo_page_set, -1, {}};
  static const char* const PAGES[9] = {"PAGE ~1~", "PAGE ~2~", "PAGE ~3~", "PAGE ~4~", "PAGE ~5~",
                                       "PAGE ~6~", "PAGE ~7~", "PAGE ~8~", "PAGE ~9~"};
  // Entry i stands for page i counted from 0, so "PAGE ~9~" is page 8 and covers combos 400 to
  // 449.
  for (int i = 0; i < 9; i++) page.entries[i] = {PAGES[i], nullptr};
  page_item = pfx_item(page);
  l.add(36, 47, page_item, item_spinner_cb);
  l.add(38, 48, pfx_item(widget_text_menu{1, combos_delete_selected, {{0, 0, "#09#~175~delete~134~", nullptr}}}),
        item_text_menu);
  // The getter and setter call chain_state() each time, so the same widget follows a change of
  // chain without being rebuilt.
  l.add(1, 50,
        pfx_item(widget_choice_cb{2,
                                  -1,
                                  [] { return static_cast<int32_t>(chain_state().fade != 0); },
                                  [](int32_t v) { chain_state().fade = static_cast<uint8_t>(v ? 1 : 0); },
                                  {{"#0e#xfade~166~#05#~160~~161~", nullptr}, {"#0e#xfade~166~#01#~162~~163~", nullptr}}}),
        item_choice_cb);
  // The lower bound of 1 keeps this control from storing a zero time.
  l.add(10, 50,
        pfx_item(widget_number_cb{"#02#~169~time", 1, 255, [] { return chain_state().fade_time; },
                                  [](int32_t v) { chain_state().fade_time = v; }, -1, nullptr}),
        item_number_cb);
  l.add(19, 50, &fade_slider, item_slider);
  l.add(28, 50,
        pfx_item(widget_choice_cb{2,
                                  -1,
                                  [] { return static_cast<int32_t>(chain_state().manual != 0); },
                                  [](int32_t v) {
                                    autochange_state& a = chain_state();
                                    a.manual = static_cast<uint8_t>(v ? 1 : 0);
                                    // Leaving manual mode drops a fade in progress and its level,
                                    // which also sends the slider's flags back to 0x81 at the next
                                    // fade_bind_item call.
                                    if (!v) {
                                      a.fading = 0;
                                      a.fade_level = 0;
                                    }
                                  },
                                  {{"#03#man~166~#05#~160~~161~", nullptr}, {"#03#man~166~#01#~162~~163~", nullptr}}}),
        item_choice_cb);
  l.add(35, 50,
        pfx_item(widget_choice_cb{2,
                                  -1,
                                  [] { return static_cast<int32_t>(chain_state().delux != 0); },
                                  [](int32_t v) { chain_state().delux = static_cast<uint8_t>(v ? 1 : 0); },
                                  {{"#03#delux~166~#05#~160~~161~", nullptr}, {"#03#delux~166~#01#~162~~163~", nullptr}}}),
        item_choice_cb);
  l.add(1, 51,
        pfx_item(widget_choice_cb{2,
                                  -1,
                                  [] { return static_cast<int32_t>(chain_state().on != 0); },
                                  [](int32_t v) {
                                    autochange_state& a = chain_state();
                                    // Switching on restarts the count and forgets the last step
                                    // before the flag is set; switching off leaves both as they
                                    // were.
                                    if (v == 1) {
                                      a.counter = 0;
                                      a.last_step = -1;
                                    }
                                    a.on = static_cast<uint8_t>(v ? 1 : 0);
                                  },
                                  {{"#0e#autochange~166~#05#~160~~161~", nullptr},
                                   {"#0e#autochange~166~#01#~162~~163~", nullptr}}}),
        item_choice_cb);
  l.add(15, 51,
        pfx_item(widget_number_cb{"#02#~169~time", 1, 255, [] { return chain_state().time; },
                                  [](int32_t v) { chain_state().time = v; }, -1, nullptr}),
        item_number_cb);
  // The entry's position is stored directly as the mode, 0 to 3, so reordering the labels would
  // change what a stored mode means.
  l.add(24, 51,
        pfx_item(widget_spinner_cb{4,
                                   [] { return chain_state().mode; },
                                   [](int32_t v) { chain_state().mode = v; },
                                   -1,
                                   {{"#0a#~183~#00#~24~#0a#~182~", nullptr},
                                    {"#0a#~183~#00#~25~#0a#~182~", nullptr},
                                    {"~24~+~25~", nullptr},
                                    {"rnd", nullptr}}}),
        item_spinner_cb);
  pfx_corner_controls(l, false);
}
