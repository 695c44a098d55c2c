// The engine set-up: fills the engine's settings record (core/engine_settings.h)
// from the configuration store.
#pragma once
#include <cstdint>

#include "core/engine_settings.h"
#include "picture/picture.h"

// Choices of the output_mode key, index 0 first.
extern const char* const output_mode_choices;

// Sets the engine up from the store. A stop (quit_state 2) ends it after the
// step under way, the rest left undone.
void engine_init();
void engine_options();
