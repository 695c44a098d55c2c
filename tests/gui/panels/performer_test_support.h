// The performer panels on a GUI surface of the engine's GUI-screen size, with
// a sources table of test modules (restored afterwards) and helpers that feed
// pointer and key events through gui_mouse_dispatch.
#pragma once
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/records.h"
#include "core/data_pack.h"
#include "core/source_host.h"
#include "panels_test_support.h"

// A module that counts its commands; "alpha" answers cmd_panel with a window.
struct test_module_state {
  int defaults = 0, releases = 0, panels = 0;
  gui_window panel{};
  int32_t params[4] = {};
};
inline test_module_state test_modules[3];

template <int N>
void test_module_dispatch(uint8_t command, source_ctx* ctx) {
  test_module_state& m = test_modules[N];
  if (command == cmd_defaults) {
    m.defaults++;
    m.params[0] = 7 + N;
  }
  if (command == cmd_release) m.releases++;
  if (command == cmd_panel) {
    m.panels++;
    if (N == 0) {
      window_init(&m.panel, "ALPHA", 0, 0, 0, 0);
      ctx->panel = &m.panel;
    }
  }
  ctx->param_block = m.params;
  ctx->param_size = sizeof m.params;
}

class PerformerTest : public PanelSurfaceTest {
 protected:
  source_entry saved_table_[SOURCE_ROW_COUNT + 1];
  source_slot saved_slots_[SLOT_COUNT];
  int32_t saved_gui_slot_ = 0, saved_gui_chain_ = 0;
  uint8_t buffers_[SLOT_COUNT][64] = {};

  // Rows: 0 "alpha" (source with a panel), 1 "beta" (source without), 2
  // "gadget" (a tool), then the end row.
  void SetUp() override {
    PanelSurfaceTest::SetUp();
    open_surface(1568, 896, false);
    memcpy(saved_table_, sources_table, sizeof saved_table_);
    memcpy(saved_slots_, source_slots, sizeof saved_slots_);
    saved_gui_slot_ = gui_slot;
    saved_gui_chain_ = gui_chain;
    for (auto& m : test_modules) m = test_module_state{};
    memset(sources_table, 0, sizeof sources_table);
    sources_table[0] = {test_module_dispatch<0>, "alpha", "alpha", SOURCE_FLAG_SOURCE, SOURCE_LOADED, nullptr,
                        test_modules[0].params, sizeof test_modules[0].params};
    sources_table[1] = {test_module_dispatch<1>, "beta", "beta", SOURCE_FLAG_SOURCE, SOURCE_LOADED, nullptr,
                        test_modules[1].params, sizeof test_modules[1].params};
    sources_table[2] = {test_module_dispatch<2>, "gadget", "gadget", SOURCE_FLAG_TOOL, SOURCE_LOADED, nullptr,
                        test_modules[2].params, sizeof test_modules[2].params};
    static const char* const words[SLOT_COUNT] = {"down", "up", "third", "master", "tool"};
    for (int i = 0; i < SLOT_COUNT; i++) {
      source_slots[i] = source_slot{};
      snprintf(source_slots[i].word, sizeof source_slots[i].word, "%s", words[i]);
      source_slots[i].source = -1;
      source_slots[i].speed = 100;
      source_slots[i].buffer = buffers_[i];
    }
    gui_slot = 0;
    gui_chain = 0;
  }
  void TearDown() override {
    memcpy(sources_table, saved_table_, sizeof saved_table_);
    memcpy(source_slots, saved_slots_, sizeof saved_slots_);
    gui_slot = saved_gui_slot_;
    gui_chain = saved_gui_chain_;
    PanelSurfaceTest::TearDown();
  }

  // A left press (and release) at GUI pixel (x, y), after a pass of the
  // windows' updates as every frame runs one.
  void click(int x, int y, bool right = false) {
    windows_update_all();
    gui_state.event_kind = GUI_EVENT_POINTER;
    gui_state.pointer_x = x;
    gui_state.pointer_y = y;
    gui_state.wheel = 0;
    (right ? gui_state.click_right : gui_state.click_left) = 1;
    (right ? gui_state.button_right : gui_state.button_left) = 1;
    gui_mouse_dispatch();
    gui_state.click_left = gui_state.click_right = 0;
    gui_mouse_dispatch();
    gui_state.button_left = gui_state.button_right = 0;
    gui_mouse_dispatch();
  }
  // The wheel turned by `steps` at GUI pixel (x, y).
  void wheel(int x, int y, int steps) {
    gui_state.event_kind = GUI_EVENT_POINTER;
    gui_state.pointer_x = x;
    gui_state.pointer_y = y;
    gui_state.wheel = steps;
    gui_mouse_dispatch();
    gui_state.wheel = 0;
  }
  // A key press with Alt held or not.
  void key(uint8_t scan, bool alt) {
    gui_state.event_kind = GUI_EVENT_KEY;
    gui_state.scan_code = scan;
    gui_state.key_alt = alt ? 1 : 0;
    gui_mouse_dispatch();
    gui_state.key_alt = 0;
    gui_state.event_kind = GUI_EVENT_POINTER;
  }
  // The text of n cells at (x, y) of the cell screen.
  std::string cells_at(int x, int y, int n) const {
    std::string s;
    for (int i = 0; i < n; i++) s += static_cast<char>(cell_screen.chars[y * cell_screen.cols + x + i]);
    return s;
  }
  // Opens the built pack and sets the GUI up again on a fresh surface, so a
  // golden picture is drawn with the pack's font whatever ran before.
  bool open_pack() {
    const std::string pack = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
    if (access(pack.c_str(), R_OK) != 0 || datapack_open(pack.c_str()) != 0) return false;
    open_surface(1568, 896, false);
    gui_state.pointer_x = gui_state.pointer_y = -100;  // hovering over nothing
    return true;
  }
  int record_count(const char* command, const char* value) const {
    int n = 0;
    for (const record* r = records_first(); r; r = r->next)
      if (strcmp(r->command, command) == 0 && r->value && strcmp(r->value, value) == 0) n++;
    return n;
  }
};
