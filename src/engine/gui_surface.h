// The windowed surface's window: creates the window whose picture is the
// surface of core/gui_surface_state.h and puts the changed rectangles (or the
// whole area) on the screen.
#pragma once
#include <cstdint>

#include "core/gui_surface_state.h"

// Creates the windowed main window and the surface; on failure shows the
// message, falls back to full screen (gui_windowed = 0) and returns 0.
int gui_window_create();
// Creates only the setup screen's surface inside an existing window.
int gui_surface_create(uint32_t window);
void gui_surface_release();

// Copies the dirty rectangles, or the whole surface on a full repaint.
void gui_window_update();
// Copies frame_out into the surface and the whole surface to the window.
void gui_window_present_frame();
// Adds the frames in which the engine waited for the window's presenter,
// and the milliseconds of those waits.
void gui_window_present_waits(int32_t* frames, double* ms);
// Adds the pictures the window's presenter showed and the time it took.
void gui_window_present_shows(int32_t* count, double* ms);
