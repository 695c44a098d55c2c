// The GUI's answers to the layers below it: what they tell it goes through
// their hook tables, which the GUI's set-up fills.
#include "control/control_hooks.h"
#include "gui/gui_state.h"
#include "gui/panels/pfx_windows.h"
#include "gui/panels/presets_window.h"
#include "posteffects/pfx_hooks.h"

void gui_hooks_install() {
  pfx_hooks.grid_layout = pfx_grid_layout;
  pfx_hooks.panel_limits_update = pfx_panel_limits_update;
  control_hooks.combo_grid_redraw = combo_grid_redraw;
  control_hooks.combo_saved = combo_panel_saved;
  control_hooks.presets_grid_redraw = presets_grid_redraw;
  control_hooks.preset_picked = timeline_add_row;
}
