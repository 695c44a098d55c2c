// The links the chains start with: the fader maps are read directly; the
// picture list is empty and no combo exists until the combo store loads and
// installs its own look-ups.
#include "posteffects/pfx_lists.h"

#include "faders/fader_maps.h"

pfx_list_links pfx_list_source = {
    [] { return fader_map_count; },
    [](int32_t i) -> const char* { return i >= 0 && i < fader_map_count ? fader_maps[i].name : nullptr; },
    [] { return int32_t{0}; },
    [](int32_t) { return int32_t{-1}; },
    [](int32_t) -> const pfx_params* { return nullptr; },
};
