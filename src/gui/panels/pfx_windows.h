// The post-effect windows: one main window per chain (only the GUI's chain's
// window shown), each with five tabs choosing one of the shared sub-windows.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"

constexpr int PFX_WINDOW_COUNT = 4;

// POSTEFFECTS 1, 2, 3 and MASTER POSTEFFECTS.
extern gui_window pfx_windows[PFX_WINDOW_COUNT];

// 0..3 a chain chosen in the post-effect windows; 4..7 chain n - 4 chosen by
// the slot selection, which is not called back.
void pfx_window_select(int32_t n);
// Ink 14 (0x00RRGGBB) and the frame colour of a chain.
uint32_t pfx_chain_tint(int32_t chain);
const uint8_t* pfx_chain_colour(int32_t chain);
