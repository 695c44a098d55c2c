// The post-effect windows: one main window per chain (only the GUI's chain's
// window shown), each with five tabs choosing one of the shared sub-windows
// SET 1, SET 2, SET 3, PIPELINE and COMBO. Every item of the sub-windows is
// bound to pfx_edit_block, into which the GUI copies the edited chain.
#pragma once
#include <cstdint>
#include <deque>
#include <vector>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "posteffects/pfx_params.h"

constexpr int PFX_WINDOW_COUNT = 4;
constexpr int PFX_SUB_COUNT = 5;
enum { PFX_SET1 = 0, PFX_SET2, PFX_SET3, PFX_PIPELINE, PFX_COMBO };

// POSTEFFECTS 1, 2, 3 and MASTER POSTEFFECTS.
extern gui_window pfx_windows[PFX_WINDOW_COUNT];
// SET 1, SET 2, SET 3, PIPELINE, COMBO.
extern gui_window pfx_sub_windows[PFX_SUB_COUNT];
extern widget_picture_tabs pfx_tabs[PFX_WINDOW_COUNT];
extern widget_subwindow pfx_holders[PFX_WINDOW_COUNT];
extern int32_t pfx_selected_tab[PFX_WINDOW_COUNT];

// The label pictures of the 60 effects (the pipeline board draws them).
struct effect_label_record {
  picture normal;  // 8-bit: name in 255 on 0 inside a frame of 200
  picture active;  // 8-bit: name in 0 on 255
  int32_t width;
};
extern effect_label_record effect_label[PFX_ROW_COUNT];

extern picture pfx_tab_picture, pfx_pipe_in, pfx_pipe_out, pfx_pipe_order, pfx_combo_overlay, pfx_combo_brackets;
extern picture pfx_zoom_view, pfx_gamma_curve;

void pfx_windows_open();
// 0..3 a chain chosen in the post-effect windows; 4..7 chain n - 4 chosen by
// the slot selection, which is not called back.
void pfx_window_select(int32_t n);
void pfx_tab_select_in(int32_t window, int32_t tab);
void pfx_tab_key();
// Alt+F5..F8 choose chains 0..3 as pfx_window_select does.
void pfx_window_select_key();
// Two more ways to choose a chain, kept with the window data for a layout
// that wants them; none places them: a hotspot for Alt+F5..F8 and four
// picture tabs (no picture is loaded for them).
extern widget_hotspot pfx_select_key_item;
extern widget_picture_tabs pfx_select_tabs;
void pfx_header_paint(int32_t x, int32_t y, widget_custom* item);
void pfx_panel_cells_clear(int32_t cx, int32_t cy, widget_custom* item);
// The sub-window background of one form (SET 1..3, PIPELINE, COMBO).
void pfx_panel_paint_form(int32_t form, int32_t x, int32_t y);
void pfx_panel_limits_update();
void effect_label_build(int32_t row);
// Frame colour and border pattern of a chain.
const uint8_t* pfx_chain_colour(int32_t chain);
int32_t pfx_chain_pattern(int32_t chain);
// The chain reset of the RST links.
void pfx_reset_click();

// Builders shared by the sub-window layouts: records live in deques (stable
// addresses) and the rows are appended to a layout.
struct pfx_layout {
  std::vector<layout_row> rows;
  void add(int32_t x, int32_t y, void* data, int32_t type) { rows.push_back({x, y, data, type}); }
  const layout_row* finish() {
    rows.push_back({0, 0, nullptr, -1});
    return rows.data();
  }
};
template <typename T>
T* pfx_item(const T& value) {
  // Never destroyed: the items keep pointing into it (and at the faces their
  // create step made) until the program ends.
  static std::deque<T>& pool = *new std::deque<T>;
  pool.push_back(value);
  return &pool.back();
}
// The corner controls and, for the SETs, the two generator strips.
void pfx_corner_controls(pfx_layout& l, bool full);
void pfx_generator_strip(pfx_layout& l, int32_t g, int32_t column);

// Built by the sub-window files.
void pfx_sets_build(pfx_layout layouts[3]);
void pfx_pipeline_build(pfx_layout& l);
// Moves effect i's label to (x, y) on the board unless it would touch another
// label or share its y; 1 when the move stood (the order is sorted again).
int pfx_pipeline_move(int32_t i, int32_t x, int32_t y);
// The COMBO grid: every cell drawn again.
void combo_grid_redraw();
// After a combo save: the grid, the page label and the emptied name entry.
void combo_panel_saved();
void combos_delete_selected(int32_t entry);
void pfx_combo_build(pfx_layout& l);
