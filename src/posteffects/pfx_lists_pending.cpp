// TEMPORARY: the fader maps, the picture list and the combo store are not
// built yet, so every list is empty and no combo exists.
#include "posteffects/pfx_lists.h"

pfx_list_links pfx_list_source = {
    [] { return int32_t{0}; },
    [](int32_t) -> const char* { return nullptr; },
    [] { return int32_t{0}; },
    [](int32_t) { return int32_t{-1}; },
    [](int32_t) -> const pfx_params* { return nullptr; },
};
