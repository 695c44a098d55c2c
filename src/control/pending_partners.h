// TEMPORARY: a call into the presets panel, which is being built elsewhere,
// declared as its owner names it. The weak form in pending_partners.cpp
// stands in until the owner lands.
#pragma once
#include <cstdint>

// The presets panel: a timeline row for the launcher preset of that name.
void timeline_add_row(const char* preset_name);
