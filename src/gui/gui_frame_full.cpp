// The full GUI frame pass and the list of windows a repaint draws again.
#include "gui/gui_frame_full.h"

#include <cstring>

#include "core/gui_surface_state.h"
#include "core/program_state.h"
#include "core/source_host.h"
#include "gui/cells.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"
#include "gui/panels/infoview.h"
#include "gui/panels/runtime_setup.h"
#include "gui/panels/pfx_windows.h"
#include "gui/panels/mixer_windows.h"
#include "gui/panels/presets_window.h"
#include "gui/panels/slot_select.h"
#include "gui/panels/slot_windows.h"
#include "gui/panels/upbar.h"
#include "gui/panels/structure_view.h"
#include "gui/panels/timeline_windows.h"
#include "gui/panels/view_selector.h"

// Runs one GUI frame on the surface it is given: background when asked for, old pointer taken off,
// windows drawn and updated, cells rendered, new pointer put on. Outside windowed mode the pointer
// is painted into the surface, so the pixels under it are kept in up to four entries, indexed by
// sprite_buffer_index. Two counters drive repaints: one repaints the background alone, the other
// also clears the cells and draws the windows again. The pointer must come off before anything
// else is drawn and go on last, or its image would be saved as background.
int32_t sprite_buffer_index = 0;
uint32_t* sprite_last_pixels = nullptr;
// Set once gui_pointer_draw has filled an entry; until then a restore would copy pixels that were
// never saved.
uint8_t sprite_saved_valid[4] = {};
// Starts at 1 so that the first pass paints the background.
int32_t gui_repaint_countdown = 1;
// Another name for the counter in gui_state: code that raises either one requests the same redraw.
int32_t& gui_repaint_request = gui_state.full_redraw_count;

namespace {

// Three window records that no builder fills: drawn without items.
gui_window unfilled_windows[3];

// The pitch counts bytes, so the row offset is added to a byte pointer.
uint32_t* row_at(uint32_t* pixels, int32_t pitch, int32_t y) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + static_cast<intptr_t>(y) * pitch);
}

// Covers the GUI size, not the surface size. The background picture is packed at gui_width pixels
// a row; without one the area is filled with zero.
void background_paint(uint32_t* pixels, int32_t pitch) {
  const int32_t w = gui_state.gui_width, h = gui_state.gui_height;
  if (!pixels || w <= 0 || h <= 0) return;
  for (int32_t y = 0; y < h; y++) {
    uint32_t* row = row_at(pixels, pitch, y);
    if (gui_state.background_enabled && gui_state.background_pixels)
      memcpy(row, gui_state.background_pixels + static_cast<size_t>(y) * w, w * 4u);
    else
      memset(row, 0, w * 4u);
  }
}

void draw_if(gui_window* w) {
  if (w && w->registered) window_draw(w);
}

bool pointer_ready(uint8_t buffer) {
  return buffer < 4 && gui_state.sprite_pixels && gui_state.sprite_saved[buffer] && gui_state.sprite_width > 0 &&
         gui_state.sprite_height > 0;
}

}  // namespace

// Forgets the known surfaces and their saved pointers without freeing anything, and asks for one
// background paint.
void gui_frame_full_reset() {
  sprite_buffer_index = 0;
  sprite_last_pixels = nullptr;
  memset(sprite_saved_valid, 0, sizeof sprite_saved_valid);
  for (uint32_t*& b : gui_state.sprite_buffer) b = nullptr;
  gui_repaint_countdown = 1;
  gui_repaint_request = 0;
}

// The order matters where windows share cells, as a later one is drawn after those before it. The
// chain and slot numbers are range-checked because they index the window arrays directly.
void windows_draw_all() {
  draw_if(&mixer_all_window);
  for (gui_window& w : unfilled_windows) window_draw(&w);
  draw_if(&upbar_window);
  if (presets_window_shown) draw_if(&presets_window);
  if (timeline_window_shown) draw_if(&timeline_window);
  draw_if(&infoview_window);
  draw_if(&view_selector_window);
  if (runtime_setup_shown) draw_if(&runtime_setup_window);
  if (structure_shown) draw_if(&structure_window);
  if (gui_chain >= 0 && gui_chain < PFX_WINDOW_COUNT) draw_if(&pfx_windows[gui_chain]);
  draw_if(&slot_select_window);
  if (gui_slot >= 0 && gui_slot < SLOT_WINDOW_COUNT) draw_if(&slot_windows[gui_slot]);
}

void gui_pointer_restore(uint32_t* pixels, int32_t pitch, uint8_t buffer) {
  if (!pixels || !pointer_ready(buffer) || !sprite_saved_valid[buffer]) return;
  const int32_t sw = gui_state.sprite_width, sh = gui_state.sprite_height;
  const int32_t x = gui_state.sprite_saved_x[buffer], y = gui_state.sprite_saved_y[buffer];
  // A pointer wholly inside the preview goes with the preview's redraw.
  if (x < 640 - sw && y < 480 - sh) return;
  const uint32_t* saved = gui_state.sprite_saved[buffer];
  for (int32_t r = 0; r < sh && y + r < gui_state.gui_height; r++) {
    if (y + r < 0) continue;
    uint32_t* row = row_at(pixels, pitch, y + r);
    for (int32_t c = 0; c < sw && x + c < gui_state.gui_width; c++) {
      const int32_t px = x + c, py = y + r;
      // Leaves out the 640x480 preview pixel by pixel, for a pointer that lies across its edge;
      // old pixels put back there would overwrite the newer preview.
      if (px < 0 || (px < 640 && py < 480)) continue;
      row[px] = saved[r * sw + c];
    }
  }
}

void gui_pointer_draw(uint32_t* pixels, int32_t pitch, uint8_t buffer) {
  if (!pixels || !pointer_ready(buffer)) return;
  const int32_t sw = gui_state.sprite_width;
  const int32_t x = gui_state.sprite_x, y = gui_state.sprite_y;
  if (x < 0 || y < 0) return;
  const int32_t w = sw < gui_state.gui_width - x ? sw : gui_state.gui_width - x;
  const int32_t h = gui_state.sprite_height < gui_state.gui_height - y ? gui_state.sprite_height : gui_state.gui_height - y;
  uint32_t* saved = gui_state.sprite_saved[buffer];
  for (int32_t r = 0; r < h; r++) {
    uint32_t* row = row_at(pixels, pitch, y + r) + x;
    const uint32_t* sprite = gui_state.sprite_pixels + static_cast<size_t>(r) * sw;
    for (int32_t c = 0; c < w; c++) {
      // Saved before the sprite pixel goes down, and for see-through pixels too, because the
      // restore copies the whole rectangle back.
      saved[r * sw + c] = row[c];
      // Opaque black is the sprite's see-through colour.
      if (sprite[c] != 0xFF000000u) row[c] = sprite[c];
    }
  }
  // The position is kept per entry, since the pointer may have moved by the time this surface is
  // drawn on again.
  gui_state.sprite_saved_x[buffer] = x;
  gui_state.sprite_saved_y[buffer] = y;
  sprite_saved_valid[buffer] = 1;
}

void gui_frame_full(uint32_t* pixels, int32_t x_offset, int32_t pitch) {
  if (quit_state == 2 || !pixels) return;
  if (gui_repaint_countdown > 0) {
    background_paint(pixels + x_offset, pitch);
    gui_repaint_countdown--;
    // Outside windowed mode a background pass ends here, with no windows or pointer drawn; in
    // windowed mode the whole surface is marked and the frame goes on.
    if (!gui_state.windowed) return;
    dirty_rect_add(0, 0, gui_state.surface_width, gui_state.surface_height);
  }
  gui_state.surface = pixels + x_offset;
  gui_state.pitch = pitch;
  if (pixels == sprite_last_pixels) {
    sprite_buffer_index ^= 1;
  } else {
    int32_t found = -1, free_entry = -1;
    for (int32_t i = 0; i < 4; i++) {
      if (gui_state.sprite_buffer[i] == gui_state.surface && found < 0) found = i;
      if (!gui_state.sprite_buffer[i] && free_entry < 0) free_entry = i;
    }
    if (found < 0) {
      // With all four entries taken, the last one is given to the new surface.
      found = free_entry >= 0 ? free_entry : 3;
      gui_state.sprite_buffer[found] = gui_state.surface;
      // A surface taking over an entry has nothing of the pointer saved yet.
      sprite_saved_valid[found] = 0;
    }
    sprite_buffer_index = found;
  }
  const uint8_t buffer = static_cast<uint8_t>(sprite_buffer_index);
  if (!gui_state.windowed) gui_pointer_restore(gui_state.surface, pitch, buffer);
  // These saves pair with the two restores after windows_update_all; drawing and updating windows
  // must stay between them.
  slot_params_save(gui_slot);
  slot_posteffect_save(gui_chain);
  if (gui_repaint_request > 0) {
    background_paint(gui_state.surface, pitch);
    // The cell grid is counted in 8-pixel steps: a surface of 800x600 clears 100x75 cells.
    cells_clear(0, 0, gui_state.surface_width / 8, gui_state.surface_height / 8);
    windows_draw_all();
    gui_repaint_request--;
  }
  windows_update_all();
  slot_params_restore(gui_slot);
  slot_posteffect_restore(gui_chain);
  // 80x60 cells are the 640x480 preview area. The marking has to precede cells_render to count in
  // this frame.
  if (runtime_setup_shown || structure_shown) cells_see_through(0, 0, 80, 60);
  cells_render(gui_state.surface, pitch);
  // Comes after cells_render so that the cells do not paint over the graph.
  if (structure_shown) structure_graph_draw();
  sprite_last_pixels = pixels;
  if (!gui_state.windowed) gui_pointer_draw(gui_state.surface, pitch, buffer);
}
