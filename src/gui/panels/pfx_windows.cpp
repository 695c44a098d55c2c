// The post-effect windows: chain choice.
#include "gui/panels/pfx_windows.h"

#include "core/source_host.h"
#include "gui/cells.h"
#include "gui/gui_state.h"
#include "gui/panels/slot_select.h"

gui_window pfx_windows[PFX_WINDOW_COUNT];

namespace {

struct chain_colour {
  uint32_t tint;
  uint8_t frame[3];
  int32_t pattern;
};
constexpr chain_colour CHAIN_COLOURS[PFX_WINDOW_COUNT] = {
    {0xffd8d8, {192, 0, 0}, 3}, {0xd8ffd8, {0, 128, 0}, 4}, {0xd8d8ff, {0, 0, 192}, 5}, {0xc8c8c8, {192, 192, 192}, 9}};

// Ink 14 takes the chain's tint; only the chain's window is shown.
void chain_window_show() {
  if (gui_chain < 0 || gui_chain >= PFX_WINDOW_COUNT) return;
  cells_ink_set(14, CHAIN_COLOURS[gui_chain].tint);
  for (int32_t i = 0; i < PFX_WINDOW_COUNT; i++)
    if (i != gui_chain) window_hide(&pfx_windows[i]);
  if (pfx_windows[gui_chain].registered) window_draw(&pfx_windows[gui_chain]);
}

}  // namespace

uint32_t pfx_chain_tint(int32_t chain) {
  return chain >= 0 && chain < PFX_WINDOW_COUNT ? CHAIN_COLOURS[chain].tint : CHAIN_COLOURS[0].tint;
}

const uint8_t* pfx_chain_colour(int32_t chain) {
  return CHAIN_COLOURS[chain >= 0 && chain < PFX_WINDOW_COUNT ? chain : 0].frame;
}

void pfx_window_select(int32_t n) {
  const bool from_slots = n >= 4;
  if (from_slots) n -= 4;
  slot_posteffect_restore(gui_chain);
  if (n >= 0 && n <= 3) gui_chain = n;
  slot_posteffect_save(gui_chain);
  chain_window_show();
  if (slot_lock && n >= 0 && n < 3 && !from_slots) gui_slot_select(n + 5);
}
