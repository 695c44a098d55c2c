// The windowed surface: a 32-bit top-down pixel area of the render size that
// the GUI writes pixels into, with the list of changed rectangles the engine
// puts on the screen (engine/gui_surface.h).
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

// The setup screen's surface: 960 x 640 pixels (120 x 80 cells).
constexpr int32_t SETUP_SURFACE_WIDTH = 960;
constexpr int32_t SETUP_SURFACE_HEIGHT = 640;

// The next update shows the whole surface (the dirty list is not enough).
extern uint8_t gui_full_repaint;

void dirty_rect_add(int32_t x, int32_t y, int32_t width, int32_t height);
void dirty_rect_add_merge(int32_t x, int32_t y, int32_t width, int32_t height);
