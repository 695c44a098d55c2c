// The painter's brush shape: an 8-bit 512 x 512 soft round falloff, 255 at
// the centre down to 0 at the rim. The build writes it as the brush file; the
// painter computes it when that file is missing or unusable.
#pragma once
#include <cstdint>

// Fills 512 x 512 bytes.
void brush_soft_disc(uint8_t* plane);
