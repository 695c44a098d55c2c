// The per-frame composer: ticks the slots, takes or renders the layers,
// mixes them through the faders and runs the master stages into frame_out.
#pragma once
#include <cstdint>

void mix_frame(int32_t elapsed);
