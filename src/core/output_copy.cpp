// Copies and scales the output frame into display surfaces.
#include "core/output_copy.h"

#include <cstring>

#include "core/frames.h"

picture* shutdown_pictures[3] = {};

void blit_frame(uint8_t* dest, const uint32_t* source, int32_t pitch) {
  // Source rows lie end to end, while destination rows are pitch bytes apart. At a width of 1920 a
  // row is 7680 bytes; with a pitch of 8192 the last 512 stay untouched.
  const size_t row = static_cast<size_t>(frame_width) * 4;
  for (int32_t y = 0; y < frame_height; y++) {
    memcpy(dest, source + static_cast<size_t>(y) * frame_width, row);
    dest += pitch;
  }
}

void output_draw(uint8_t* dest, int32_t pitch) { blit_frame(dest, frame_out, pitch); }
void gui_display_draw(uint8_t* dest, int32_t pitch) { blit_frame(dest, frame_out, pitch); }
void gui_display_set_size(int32_t, int32_t) {}
