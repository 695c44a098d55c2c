// TEMPORARY: the setup screen's main window until the setup-screen issue
// builds it: registers and draws an empty "SETUP MAIN".
#include "gui/gui_state.h"
#include "gui/gui_windows.h"

namespace {
gui_window setup_main;
}

void setup_window_build(uint8_t) {
  window_init(&setup_main, "SETUP MAIN", 0, 0, 100, 100);
  window_register(&setup_main);
  window_draw(&setup_main);
}
