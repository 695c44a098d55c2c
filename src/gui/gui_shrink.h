// The GUI shrink transition: 64 steps, one per frame, that shrink the picture
// of the whole GUI towards the centre of its surface with a fading trail.
#pragma once
#include <cstdint>

// One step (0 first, 63 last) over a surface of the GUI surface's size. Step 0
// captures the surface; a step while no transition runs, or above 63, draws
// nothing; step 63 releases the buffers.
void gui_shrink_step(uint32_t* pixels, int32_t pitch, uint8_t step);
// The same on the given pixels (pitch: the surface width) or, with none, on
// the GUI's current target surface.
// Nothing calls this yet; the show keeps it.
void gui_shrink_step_gui(uint8_t step, uint32_t* pixels);
// True between a successful step 0 and step 63.
bool gui_shrink_running();
