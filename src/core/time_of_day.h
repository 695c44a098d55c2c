// Wall-clock time of day in milliseconds since local midnight (whole seconds).
#pragma once
#include <cstdint>

int32_t hour_of_day();
// Milliseconds of an "hh:mm:ss" text; missing or non-numeric fields count 0.
int32_t clock_text_to_ms(const char* text);
