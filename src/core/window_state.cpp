/*
 * Fits the frame's aspect ratio into a 640 by 480 preview area.
 */
#include "core/window_state.h"

#include "core/frames.h"

int32_t last_key_code = 0;
int32_t last_scan_code = 0;

void preview_box_geometry(int32_t* top, int32_t* height) {
  const int32_t W = frame_width, H = frame_height;
  int32_t h = 0;
  // A 1280 by 640 frame has ratio 2, so height 320 and top 80.
  if (W > 0 && H > 0) h = static_cast<int32_t>(640.0f / (static_cast<float>(W) / static_cast<float>(H)));
  *height = h;
  *top = (480 - h) >> 1;
}
