// The per-frame control tick of the engine; the clock and the values the tick
// serves are core state (core/clock_state.h).
#pragma once
#include <cstdint>

#include "core/clock_state.h"

void engine_tick();
