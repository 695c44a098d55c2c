/*
 * The panel shows the chosen bank's live preview and a keyboard-shaped grid of bank thumbnails,
 * and edits the bank's timing. slider_panel_build maps grid cells to bank rows and wires up the
 * widgets. On each callback slider_panel_update finds the cell of the current bank and refreshes
 * the preview; that one cell is painted by selected_draw, the others by cell_draw. A click changes
 * slider_static, and the getters and setters follow whichever bank it names, so the next update
 * picks the change up.
 */
#include "sources/picture/slider_panel.h"

#include <cstring>

#include "core/clock_state.h"
#include "core/source_host.h"
#include "draw/pixels.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "gui/gui_state.h"
#include "picture/colour_tables.h"
#include "picture/scaling.h"
#include "gui/panel_parts.h"
#include "sources/picture/slider_source.h"
#include "gui/source_panel.h"

gui_window slider_window;
slot_previews slider_previews;
// The bank row behind each grid cell, or -1 for a cell without a bank.
int32_t slider_cell_bank[SLIDER_GRID_CELLS];
int32_t slider_selected_cell = -1;
// The value of engine_now when the selection last changed; the key letter's blinking is timed from
// it.
int32_t slider_selected_since = 0;
// The selected cell's picture, sampled from the running preview instead of taken from the bank's
// stored thumbnail.
picture slider_cell_thumb;

const slider_key_cell slider_key_grid[36] = {
    {'1', 0, 0}, {'2', 1, 0}, {'3', 2, 0}, {'4', 3, 0}, {'5', 4, 0}, {'6', 5, 0}, {'7', 6, 0}, {'8', 7, 0},
    {'9', 8, 0}, {'0', 9, 0}, {'Q', 0, 1}, {'W', 1, 1}, {'E', 2, 1}, {'R', 3, 1}, {'T', 4, 1}, {'Y', 5, 1},
    {'U', 6, 1}, {'I', 7, 1}, {'O', 8, 1}, {'P', 9, 1}, {'A', 0, 2}, {'S', 1, 2}, {'D', 2, 2}, {'F', 3, 2},
    {'G', 4, 2}, {'H', 5, 2}, {'J', 6, 2}, {'K', 7, 2}, {'L', 8, 2}, {'Z', 0, 3}, {'X', 1, 3}, {'C', 2, 3},
    {'V', 3, 3}, {'B', 4, 3}, {'N', 5, 3}, {'M', 6, 3}};

namespace {

// Ten labels per grid row, indexed by cell number; '?' marks the four cells that have no key. The
// order has to agree with slider_key_grid, which places the banks.
const char GRID_LABELS[] = "1234567890QWERTYUIOPASDFGHJKL?ZXCVBNM???";
const uint8_t SLOT_COLOURS[4][3] = {{255, 170, 128}, {190, 240, 128}, {128, 190, 255}, {255, 255, 255}};
const uint8_t WHITE[3] = {255, 255, 255};
const uint8_t BLACK[3] = {0, 0, 0};

widget_custom header, idle_item, selected_item;
widget_callback update_item;
widget_picture preview_item;
widget_text bank_text{"bank:"};
widget_text_cb label_item;
widget_knob_cb cross_knob, still_knob;
widget_number_cb cross_number, still_number;
widget_choice_cb rand_choice;
widget_spinner_cb blend_spinner;
widget_toggle scroll_toggle, pause_toggle;
widget_cell_grid grid;
char name_text[34];

// The bank chosen in the static block, or null when its number is outside the table. The getters
// then return 0 and the setters do nothing.
slider_bank* static_bank() {
  const int32_t row = slider_static.bank;
  return row >= 0 && row < SLIDER_BANK_COUNT ? &slider_banks[row] : nullptr;
}

int gui_selected() { return slot_previews_slot(); }

const uint8_t* slot_colour() { return SLOT_COLOURS[gui_selected()]; }

// The label goes through uint8_t before indexing the glyph table, because a plain char may be
// signed. The colour shows which slot is selected.
void key_glyph(int32_t cell, int32_t x, int32_t y) {
  const auto ch = static_cast<uint8_t>(GRID_LABELS[cell]);
  gui_blit_recolour(x + 13, y + 9, -1, -1, &glyph_masks[ch], 0, 0, 0, 255, slot_colour());
}

void hover_frame(int32_t x, int32_t y) {
  gui_rect(x, y, 36, 27, WHITE);
  gui_rect(x + 1, y + 1, 34, 25, BLACK);
}

// Paints a pattern where the preview sits while no bank is chosen. With a bank it draws nothing
// but keeps its counter topped up, so the pattern appears as soon as the bank goes away.
void preview_idle(int32_t x, int32_t y, widget_custom* rec) {
  if (!static_bank()) {
    if (rec->redraw > 0) gui_pattern_fill(x, y, 80, 60, 10);
  } else {
    rec->redraw = gui_state.redraw_frames;
  }
}

// Draws one grid cell. The selected cell is left to selected_draw, as painting it here too would
// put the stored thumbnail over the moving one.
void cell_draw(int32_t cell, int32_t live, int32_t x, int32_t y, int32_t hovered) {
  if (cell < 0 || cell >= SLIDER_GRID_CELLS || cell == slider_selected_cell) return;
  const int32_t xs = x + slider_row_shift(cell / 10);
  if (!live) {
    if (GRID_LABELS[cell] != '?') gui_box(xs, y, 36, 27, BLACK);
    return;
  }
  const int32_t row = slider_cell_bank[cell];
  // The current bank's stored thumbnail is skipped even before slider_panel_update has marked its
  // cell as selected.
  if (row != slider_static.bank && slider_banks[row].thumb.pixels)
    gui_blit(xs, y, -1, -1, &slider_banks[row].thumb, 0, 0);
  if (hovered) hover_frame(xs, y);
  key_glyph(cell, xs, y);
}

// Receives the grid's origin, not a cell's, so it works out the place itself: cell 23 is column 3
// of row 2, at x + 108 + 7 and y + 54.
void selected_draw(int32_t x, int32_t y, widget_custom* rec) {
  const int32_t cell = slider_selected_cell;
  if (cell >= 0 && cell < SLIDER_GRID_CELLS) {
    const int32_t xs = x + (cell % 10) * 36 + slider_row_shift(cell / 10), ys = y + (cell / 10) * 27;
    if (slider_cell_thumb.pixels) gui_blit(xs, ys, -1, -1, &slider_cell_thumb, 0, 0);
    // slider_cell_hit adds the row shift itself, so it is given the unshifted x; passing xs would
    // shift it twice.
    if (slider_cell_hit(cell, x + (cell % 10) * 36, ys)) hover_frame(xs, ys);
    // Shows the letter for the first half of each 1000 units: after 1700 the remainder is 700 and
    // it is hidden. The subtraction is done in 64 bits so that it cannot overflow.
    if (slider_floor_mod(static_cast<int64_t>(engine_now) - slider_selected_since, 1000) < 500)
      key_glyph(cell, xs, ys);
  }
  rec->redraw = gui_state.redraw_frames;
}

widget_custom custom_record(void (*update)(int32_t, int32_t, widget_custom*)) {
  widget_custom c{};
  c.update = update;
  return c;
}

}  // namespace

// Pixels by which each row is moved right, like the staggered rows of a keyboard. Drawing and hit
// testing both use it and must stay in step.
int32_t slider_row_shift(int32_t row) {
  static const int32_t shift[4] = {0, 0, 7, 28};
  return row >= 0 && row < 4 ? shift[row] : 0;
}

// The widgets count in steps of 40: a stored 2000 shows as 50, and a remainder is dropped.
int32_t slider_still_get() {
  const slider_bank* b = static_bank();
  return b ? b->still_ms.load(std::memory_order_relaxed) / 40 : 0;
}
// While cross_ms is 0 the value is ignored and 40 is stored. slider_cross_set mirrors this, so
// through these two setters the times cannot both end up at 0.
void slider_still_set(int32_t v) {
  if (slider_bank* b = static_bank())
    b->still_ms.store(b->cross_ms.load(std::memory_order_relaxed) != 0 ? v * 40 : 40, std::memory_order_relaxed);
}
int32_t slider_cross_get() {
  const slider_bank* b = static_bank();
  return b ? b->cross_ms.load(std::memory_order_relaxed) / 40 : 0;
}
void slider_cross_set(int32_t v) {
  if (slider_bank* b = static_bank())
    b->cross_ms.store(b->still_ms.load(std::memory_order_relaxed) != 0 ? v * 40 : 40, std::memory_order_relaxed);
}
int32_t slider_rand_get() {
  const slider_bank* b = static_bank();
  return b ? b->random.load(std::memory_order_relaxed) : 0;
}
void slider_rand_set(int32_t v) {
  if (slider_bank* b = static_bank()) b->random.store(static_cast<uint8_t>(v), std::memory_order_relaxed);
}
int32_t slider_blend_get() {
  const slider_bank* b = static_bank();
  return b ? b->blend.load(std::memory_order_relaxed) : 0;
}
void slider_blend_set(int32_t v) {
  if (slider_bank* b = static_bank()) b->blend.store(static_cast<uint8_t>(v), std::memory_order_relaxed);
}

// Builds the bank's name in a shared buffer, valid until the next call. It is padded with spaces
// to 33 characters, so a short name covers all of a longer one drawn before.
const char* slider_bank_label(int32_t, uint8_t*) {
  memset(name_text, ' ', 33);
  name_text[33] = 0;
  const slider_bank* b = static_bank();
  if (!b) {
    static const char none[] = "~174~none~175~";
    // Copied without its terminator, which would otherwise cut off the padding.
    memcpy(name_text, none, sizeof none - 1);
    return name_text;
  }
  const size_t n = strnlen(b->name, 33);
  memcpy(name_text, b->name, n);
  for (int i = 0; i < 33; ++i)
    if (name_text[i] >= 'a' && name_text[i] <= 'z') name_text[i] = static_cast<char>(name_text[i] - 32);
  return name_text;
}

int32_t slider_cell_active(int32_t cell) {
  return cell >= 0 && cell < SLIDER_GRID_CELLS && slider_cell_bank[cell] != -1;
}

int32_t slider_cell_hit(int32_t cell, int32_t x, int32_t y) {
  const int32_t xs = x + slider_row_shift(cell / 10);
  // 35 and 26 are the offsets of the last column and row of a 36x27 cell.
  return gui_mouse_in(xs, y, xs + 35, y + 26);
}

// Acts on button 0 over a cell with a bank, and only if that bank is playable, so a click on an
// empty bank keeps the current choice.
void slider_cell_click(int32_t cell, int32_t, int32_t button) {
  if (button != 0 || !slider_cell_active(cell)) return;
  const int32_t row = slider_cell_bank[cell];
  if (!slider_bank_playable(row)) return;
  slider_choose_bank(&slider_static, row);
}

void slider_panel_update(int32_t) {
  if (!static_bank()) {
    // Stops the preview's painting, which would cover the pattern drawn by preview_idle at the
    // same place.
    preview_item.redraw = 0;
    slider_selected_cell = -1;
    return;
  }
  int32_t found = -1;
  for (int32_t c = 0; c < SLIDER_GRID_CELLS && found < 0; ++c)
    if (slider_cell_bank[c] == slider_static.bank) found = c;
  // Runs only when the selection moves. The grid is repainted so the cell just left gets its
  // stored thumbnail back, and the time is restarted so the new cell's letter is visible at once.
  if (found != slider_selected_cell) {
    slider_selected_cell = found;
    grid.hot = grid.previous = -11;
    grid.redraw = gui_state.redraw_frames;
    slider_selected_since = engine_now;
  }
  // No second render of the slot for the preview: that would advance its
  // show and write into another frame's scratch.
  preview_item.pic = slot_previews_refresh(&slider_previews);
  preview_item.redraw = gui_state.redraw_frames;
  // Has to follow the refresh, so that the small picture is taken from the current preview.
  if (slider_selected_cell != -1 && slider_cell_thumb.pixels) thumb36x27_sample(&slider_cell_thumb, preview_item.pic);
  if (idle_item.redraw == 0) idle_item.redraw = gui_state.redraw_frames;
}

// Creates the window and its cell map. The items stay at file level since the window holds their
// addresses, and they are created in the last step, after the map the grid relies on is filled.
void slider_panel_build(source_ctx* ctx) {
  slot_previews_alloc(&slider_previews);
  gui_window* w = &slider_window;
  panel_window_begin(w, "SLIDER", &header);
  update_item = {2, slider_panel_update};
  window_add_item(w, 0, 0, &update_item, item_callback);
  idle_item = custom_record(preview_idle);
  window_add_item(w, 1, 0, &idle_item, item_custom);
  preview_item = {&slider_previews.pics[gui_selected()], "^HELP^", nullptr, nullptr, 0};
  window_add_item(w, 1, 0, &preview_item, item_picture);
  window_add_item(w, 12, 0, &bank_text, item_text);
  label_item = {};
  label_item.produce = slider_bank_label;
  label_item.help = "";
  window_add_item(w, 12, 1, &label_item, item_text_cb);
  // The knob and the number field below it share one getter and setter, so they show the same
  // value; their top of 500 is stored as 20000.
  cross_knob = {"", 0, 500, slider_cross_get, slider_cross_set, -1, "", 0, {}};
  window_add_item(w, 23, 3, &cross_knob, item_knob_cb);
  cross_number = {"~169~~170~CROSS", 0, 500, slider_cross_get, slider_cross_set, -1, ""};
  window_add_item(w, 23, 6, &cross_number, item_number_cb);
  still_knob = {"", 1, 500, slider_still_get, slider_still_set, -1, "", 0, {}};
  window_add_item(w, 12, 3, &still_knob, item_knob_cb);
  still_number = {"~169~~170~STILL", 1, 500, slider_still_get, slider_still_set, -1, ""};
  window_add_item(w, 12, 6, &still_number, item_number_cb);
  rand_choice = panel_choices<widget_choice_cb>(
      slider_rand_get, slider_rand_set, {{"rand~166~#05#~160~~161~", "^HELP^"}, {"rand~166~#01#~162~~163~", "^HELP^"}});
  window_add_item(w, 39, 3, &rand_choice, item_choice_cb);
  blend_spinner =
      panel_choices<widget_spinner_cb>(slider_blend_get, slider_blend_set, {{"xfd", ""}, {"ads", ""}, {"lum", ""}});
  window_add_item(w, 39, 4, &blend_spinner, item_spinner_cb);
  scroll_toggle = PANEL_TOGGLE(&slider_static.scroll, "scroll");
  window_add_item(w, 37, 5, &scroll_toggle, item_toggle);
  pause_toggle = PANEL_TOGGLE(&slider_static.paused, "pause");
  window_add_item(w, 38, 6, &pause_toggle, item_toggle);
  selected_item = custom_record(selected_draw);
  window_add_item(w, 1, 8, &selected_item, item_custom);
  grid = {};
  grid.cols = 10;
  grid.rows = 4;
  grid.col_step = 36;
  grid.row_step = 27;
  grid.enabled = slider_cell_active;
  grid.draw = cell_draw;
  grid.click = slider_cell_click;
  grid.hit = slider_cell_hit;
  grid.help = "^HELP^";
  grid.hot = grid.previous = -11;
  window_add_item(w, 1, 8, &grid, item_cell_grid);
  ctx->panel = w;
  // Emptied before filling, so a rebuilt panel keeps no cell from banks that are gone.
  for (int32_t& c : slider_cell_bank) c = -1;
  for (int row = 0; row < SLIDER_BANK_COUNT; ++row) {
    if (!slider_banks[row].key) continue;
    for (const slider_key_cell& k : slider_key_grid)
      if (k.key == slider_banks[row].key) {
        // The cell number is row times ten plus column: 'X', column 1 of row 3, is cell 31.
        slider_cell_bank[k.row * 10 + k.column] = row;
        break;
      }
  }
  slider_selected_cell = -1;
  // Allocated on the first build and reused by later ones.
  if (!slider_cell_thumb.pixels) picture_alloc32(&slider_cell_thumb, 36, 27);
  window_create_items(w);
}
