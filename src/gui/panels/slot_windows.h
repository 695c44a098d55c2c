// The SOURCE and TOOL windows: one window per slot on the same cell rectangle,
// only the GUI's slot's window shown, with the slot's chooser, label, title,
// speed, mark, none/init actions, the copy/swap/roll request and, below them,
// the panel the slot's module built (or a NONE / EFFECT NO GUI placeholder).
#pragma once
#include <cstdint>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"

constexpr int SLOT_WINDOW_COUNT = 5;
constexpr int CHOOSER_MAX = 20;

// SOURCE 1, SOURCE 2, SOURCE 3, SOURCE M, TOOL (slots 0..4).
extern gui_window slot_windows[SLOT_WINDOW_COUNT];
extern gui_window none_placeholder, no_gui_placeholder;
extern widget_subwindow hosted_panel;
extern widget_colour_choice source_chooser, tool_chooser;
// Row of the sources table per chooser entry, ended by -1.
extern int32_t source_chooser_rows[CHOOSER_MAX + 1];
extern int32_t tool_chooser_rows[CHOOSER_MAX + 1];
// The row whose panel hosted_panel shows now, -1 after an empty slot.
extern int32_t shown_row;
// The copy/swap/roll operands the spinners and toggles edit.
extern uint8_t slot_op_from, slot_op_to;

// Asks every loaded module for its panel once.
void sources_build_panels();
void source_windows_open();
// The title item's text; keeps hosted_panel in step with the slot's module.
const char* source_window_update(int32_t arg, uint8_t* force);
const char* slot_label_text(int32_t arg, uint8_t* force);
int32_t source_chooser_current();
int32_t tool_chooser_current();
void source_chooser_pick(int32_t entry);
void tool_chooser_pick(int32_t entry);
void slot_none_init(int32_t entry);
void slot_copy_swap_roll(int32_t entry);
// Paper 7 of the cell screen takes the slot's colour.
void slot_paper_apply(int32_t slot);
