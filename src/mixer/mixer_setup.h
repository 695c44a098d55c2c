// The mixer's set-up (once at engine start) and its return to defaults.
#pragma once
#include <cstdint>

#include "picture/picture.h"

extern picture motion_mask;
extern uint32_t* blur_history;
extern uint32_t* tdistort_ring;
extern uint8_t* tdistort_plane;
// The time distortion's grey image of the frame (width x height bytes).
extern uint8_t* tdistort_grey;
extern uint8_t blur_clamp_table[512];
extern uint8_t grey_lut[768];
// Source names for F1..F10 without and with Ctrl; null when not configured.
extern const char* fkey_source[10];
extern const char* fkey_source_alt[10];

void mixer_init();
void mixer_reset();
