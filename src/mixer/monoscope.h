// The monoscope: a 640 x 480 test card with moving grey noise in its top
// right corner and a clock over the noise, shown instead of the mix.
#pragma once
#include <cstdint>

#include "picture/picture.h"

constexpr int MONOSCOPE_WIDTH = 640;
constexpr int MONOSCOPE_HEIGHT = 480;

// 1 while the card replaces the output.
extern uint8_t monoscope_on;
extern picture monoscope_card;    // 32-bit 640 x 480, or no pixels
extern picture monoscope_digits;  // 8-bit strip, glyph k at rows 50k..50k+39
// The card is composed here when the frame is not exactly 640 x 480.
extern uint32_t* monoscope_scratch;

// Reads the card and the digit strip; a picture of the wrong kind or size is
// dropped with a log line (the card then shows flat grey, the clock nothing).
void monoscope_load();
// Draws the card into frame_out; frame_work keeps its buffer.
void monoscope_draw();
// The clock's text source, "DDMMYY-HHMMSS" (tests give a fixed time); null
// restores the local time.
using monoscope_clock_fn = void (*)(char* out);
void monoscope_clock_set(monoscope_clock_fn fn);
