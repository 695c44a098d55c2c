// The full GUI frame pass: the GUI's presentation step for a flipped display
// with up to four back buffers. It paints the background when asked, keeps a
// saved pointer area per back buffer, redraws every shown window after a
// repaint request, updates the items, renders the cells and draws the
// structure graph.
#pragma once
#include <cstdint>

extern int32_t sprite_buffer_index;       // the back buffer (0..3) being drawn
extern uint32_t* sprite_last_pixels;      // the pixels of the previous pass
extern uint8_t sprite_saved_valid[4];     // a back buffer's saved position is set
extern int32_t gui_repaint_countdown;     // passes that begin with a background repaint
// Passes that repaint the background and redraw every shown window: the GUI's
// full-redraw count, which the repaint key, the restore sequence and the view
// keys set.
extern int32_t& gui_repaint_request;

// Back to the state after the GUI set-up: every entry free, no saved position,
// one background pass pending.
void gui_frame_full_reset();
void gui_frame_full(uint32_t* pixels, int32_t x_offset, int32_t pitch);
void windows_draw_all();
void gui_pointer_restore(uint32_t* pixels, int32_t pitch, uint8_t buffer);
void gui_pointer_draw(uint32_t* pixels, int32_t pitch, uint8_t buffer);
