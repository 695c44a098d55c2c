// The windowed surface: a pixel area of the render size shown in a window,
// updated by dirty rectangles (setup screen) or whole (engine, windowed).
#include "engine/gui_surface.h"

#include <cstdlib>
#include <cstring>

#include "engine/displays.h"
#include "engine/engine_setup.h"
#include "core/frames.h"
#include "core/log.h"
#include "engine/output_copy.h"
#include "engine/present_handover.h"
#include "engine/program_entry.h"
#include "engine/window_events.h"
#include "gui/gui_state.h"
#include "platform/platform.h"

namespace {

// The engine's frames on their way to the window.
present_handover window_handover;

bool surface_alloc(uint32_t window, int32_t width, int32_t height) {
  free(gui_surface.pixels);
  memset(&gui_surface, 0, sizeof gui_surface);
  const size_t bytes = static_cast<size_t>(width) * 4 * static_cast<size_t>(height);
  if (window == 0 || width <= 0 || height <= 0) return false;
  gui_surface.pixels = static_cast<uint8_t*>(calloc(1, bytes));
  if (!gui_surface.pixels) return false;
  gui_surface.width = width;
  gui_surface.height = height;
  gui_surface.window = window;
  return true;
}

void show_whole() {
  platform_window_update(gui_surface.window, gui_surface.pixels, gui_surface.width, gui_surface.height,
                         gui_surface.width * 4, nullptr, 0);
}

}  // namespace

int gui_surface_create(uint32_t window) {
  // The setup screen's editor needs 120 x 80 cells whatever the render size;
  // its window shows the top left until a configuration page is chosen.
  if (!surface_alloc(window, SETUP_SURFACE_WIDTH, SETUP_SURFACE_HEIGHT)) return 0;
  gui_state.surface_width = SETUP_SURFACE_WIDTH;
  gui_state.surface_height = SETUP_SURFACE_HEIGHT;
  gui_state.width = SETUP_SURFACE_WIDTH;
  gui_state.height = SETUP_SURFACE_HEIGHT;
  gui_surface.gui_surface_ready = 1;
  log_line("> gui windowed <");
  return 1;
}

int gui_window_create() {
  platform_window_desc desc = main_window_desc(1);
  // The main thread made the main window hidden, of this description, and
  // its renderer while this thread read the show's data: it is shown rather
  // than made again, which would start a graphics context once more.
  const bool reused = main_window && platform_window_exists(main_window);
  if (reused) {
    platform_window_show(main_window, true);
  } else {
    main_window = platform_window_create(&desc);
  }
  if (!main_window || !surface_alloc(main_window, frame_width, frame_height)) {
    platform_message_box(long_window_title, "Failed to start windowed GUI! Running full-screen..");
    if (main_window) platform_window_destroy(main_window);
    desc.borderless = 1;
    desc.topmost = 1;
    desc.accept_drops = 0;
    main_window = platform_window_create(&desc);
    if (main_window) platform_window_fullscreen(main_window, 0, frame_width, frame_height);
    engine_settings.gui_windowed = 0;
    return 0;
  }
  gui_state.surface_width = frame_width;
  gui_state.surface_height = frame_height;
  log_line("> gui windowed <");
  gui_surface.gui_surface_ready = 1;
  platform_window_set_title(main_window, long_window_title);
  // A window made here is drawn black at once. The main window was drawn
  // black by the main thread when it made it, and the first frame follows.
  if (!reused) show_whole();
  return 1;
}

void gui_surface_release() {
  window_handover.shutdown();
  free(gui_surface.pixels);
  memset(&gui_surface, 0, sizeof gui_surface);
}

void gui_window_update() {
  if (!gui_surface.gui_surface_ready) return;
  if (gui_full_repaint) {
    show_whole();
    gui_full_repaint = 0;
    return;
  }
  if (gui_surface.dirty_count == 0) return;
  static platform_rect rects[DIRTY_RECT_MAX];
  for (int32_t i = 0; i < gui_surface.dirty_count; i++) {
    const dirty_rect& r = gui_surface.dirty[i];
    rects[i] = {r.x, r.y, r.width, r.height};
  }
  platform_window_update(gui_surface.window, gui_surface.pixels, gui_surface.width, gui_surface.height,
                         gui_surface.width * 4, rects, gui_surface.dirty_count);
}

void gui_window_present_frame() {
  if (!gui_surface.gui_surface_ready || !frame_out) return;
  if (gui_surface.width != frame_width || gui_surface.height != frame_height) return;
  if ((!window_handover.ready() || window_handover.width() != frame_width || window_handover.height() != frame_height) &&
      !window_handover.setup(PRESENT_BUFFERS, frame_width, frame_height, platform_window_show_picture, platform_post)) {
    // Without memory for the buffers the surface shows the frame as it is.
    blit_frame(gui_surface.pixels, frame_out, gui_surface.width * 4);
    show_whole();
    return;
  }
  uint8_t* pixels = reinterpret_cast<uint8_t*>(window_handover.acquire());
  if (!pixels) return;
  output_copy_to(pixels, frame_width, frame_height, frame_width * 4, nullptr);
  displays_hand_over(window_handover, gui_surface.window);
}

void gui_window_present_waits(int32_t* frames, double* ms) {
  *frames += window_handover.waits();
  *ms += window_handover.wait_ms();
}

void gui_window_present_shows(int32_t* count, double* ms) {
  *count += window_handover.shows();
  *ms += window_handover.show_ms();
}
