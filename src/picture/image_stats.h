// Colour statistics of a frame: counts of B, G and R over a sparse grid of
// about 160 x 120 samples, and their conversion into bar heights.
#pragma once
#include <cstdint>

// Clears the 768 counters (B 0..255, G 256..511, R 512..767) and counts the
// sample pixels of a frame of the render size.
void histogram_rgb(int32_t* histogram, const uint32_t* frame);
// Replaces each channel's counts by smoothed bar heights 0..scale.
void histogram_levels(int32_t* histogram, int32_t scale);
