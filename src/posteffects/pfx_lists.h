// What the chains use of the lists other parts of the system keep: the fader
// maps, the pictures the panels offer and the stored combos. Each answers
// "nothing" while its list is empty or not loaded.
#pragma once
#include <cstdint>

struct pfx_params;

// The owners' look-ups, behind pointers so a test can stand in for a list.
struct pfx_list_links {
  int32_t (*fader_map_count)();
  const char* (*fader_map_name)(int32_t index);  // null when there is none
  int32_t (*picture_count)();
  int32_t (*picture_item)(int32_t index);  // image-cache index, -1 none
  // State of combo `index` (0..449, 450 the default state), null when that
  // slot holds no combo.
  const pfx_params* (*combo_state)(int32_t index);
};
extern pfx_list_links pfx_list_source;

inline int32_t pfx_fader_map_count() { return pfx_list_source.fader_map_count(); }
inline const char* pfx_fader_map_name(int32_t index) { return pfx_list_source.fader_map_name(index); }
inline int32_t pfx_picture_choice_count() { return pfx_list_source.picture_count(); }
inline int32_t pfx_picture_choice_item(int32_t index) { return pfx_list_source.picture_item(index); }
inline const pfx_params* pfx_combo_state(int32_t index) { return pfx_list_source.combo_state(index); }
