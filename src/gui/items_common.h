// Small helpers shared by the item type files.
#pragma once
#include <cstdint>

#include "core/input_record.h"
#include "gui/gui_state.h"

inline bool left_ctrl_held() { return input_event.left_ctrl != 0; }
inline bool left_alt_held() { return input_event.left_alt != 0; }

inline int32_t clamp_range(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

inline int32_t redraw_count() { return gui_state.redraw_frames; }
