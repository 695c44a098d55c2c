// The colour stage: a black point (contrast), a brightening or darkening
// curve (brightness), a tint from the hue wheel (colorize), a level key with
// soft edges and grey output, carrying the picture from frame_work into
// frame_out through per-channel tables rebuilt every frame.
#pragma once
#include <cstdint>

// A hue wheel at full strength, 256 rows of R, G, B.
extern const uint8_t hue_palette[256][3];
extern const uint8_t bright_up_curve[256];
extern const uint8_t bright_down_curve[256];
// The blue, green and red tables back to back, as the last run built them.
extern uint8_t channel_lut[768];

void colour_correct();
