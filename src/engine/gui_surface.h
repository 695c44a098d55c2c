// The windowed surface: a window whose picture is a 32-bit top-down pixel
// area of the render size; the program writes pixels into it and puts the
// changed rectangles (or the whole area) on the screen.
#pragma once
#include <cstdint>

struct dirty_rect {
  int32_t x, y, width, height;
};

constexpr int DIRTY_RECT_MAX = 16384;

struct gui_surface_t {
  uint8_t gui_surface_ready;
  uint8_t* pixels;        // width x 4 x height bytes, B, G, R, unused
  int32_t width, height;
  uint32_t window;        // the window showing the surface
  int32_t dirty_count;
  dirty_rect dirty[DIRTY_RECT_MAX];
};

extern gui_surface_t gui_surface;
// gui_full_repaint lives with the window events (window_events.h).

// Creates the windowed main window and the surface; on failure shows the
// message, falls back to full screen (gui_windowed = 0) and returns 0.
int gui_window_create();
// The setup screen's surface: 960 x 640 pixels (120 x 80 cells).
constexpr int32_t SETUP_SURFACE_WIDTH = 960;
constexpr int32_t SETUP_SURFACE_HEIGHT = 640;
// Creates only the setup screen's surface inside an existing window.
int gui_surface_create(uint32_t window);
void gui_surface_release();

void dirty_rect_add(int32_t x, int32_t y, int32_t width, int32_t height);
void dirty_rect_add_merge(int32_t x, int32_t y, int32_t width, int32_t height);
// Copies the dirty rectangles, or the whole surface on a full repaint.
void gui_window_update();
// Copies frame_out into the surface and the whole surface to the window.
void gui_window_present_frame();
