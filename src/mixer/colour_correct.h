// The colour stage: contrast, brightness, colorize, key, grey, carrying the
// picture from frame_work into frame_out.
#pragma once
#include <cstdint>

void colour_correct();
