// The per-frame composer: ticks the slots, the tool, the overcontrol source
// and the post-effect chains, takes an early road (monoscope, about screen,
// a marked slot) or mixes the layers and runs the master stages into
// frame_out. Engine thread only.
#pragma once
#include <cstdint>

// Layer shown in the control GUI's monitor: 0 output, 1..4 slots 0..3, 5 and
// 6 the results of mixes 1 and 2, 7 all source layers, 8 the tool slot.
extern uint8_t& monitor_view;  // the engine settings' view_mode
extern uint8_t about_screen_on;
// Switches the about screen; switched on, its source (the "velmor" row, when
// built) starts from its defaults.
void about_screen_toggle();
extern uint8_t marker_on;

void mix_frame(int32_t elapsed);
// Saves the three fader values and moves them by the fader generators (and
// steps master_gen), before the layers are rendered.
void faders_step();
// Exchanges the moved fader values with the plain ones after the render.
void fader_values_swap();
