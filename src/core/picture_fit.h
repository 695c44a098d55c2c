// A picture shown whole in a window of another size with its aspect kept:
// the rectangle it covers there (centred, bars beside or above it) and the
// way points go between window and picture.
#pragma once
#include <cstdint>

struct fit_rect {
  int32_t x, y, width, height;
};

// Where a pic_w x pic_h picture goes in a win_w x win_h window; the whole
// window when the sizes are equal or either is empty.
fit_rect picture_fit(int32_t pic_w, int32_t pic_h, int32_t win_w, int32_t win_h);
// A window point as the picture point shown there; points on the bars are
// held at the picture's nearest edge.
void picture_fit_to_picture(const fit_rect& r, int32_t pic_w, int32_t pic_h, int32_t* x, int32_t* y);
// The window point that shows a picture point (the centre of where it lands).
void picture_fit_to_window(const fit_rect& r, int32_t pic_w, int32_t pic_h, int32_t* x, int32_t* y);
