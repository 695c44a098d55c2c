#include "core/picture_fit.h"

namespace {

int32_t clamp_into(int64_t v, int32_t size) {
  if (v < 0) return 0;
  if (v > size - 1) return size - 1;
  return static_cast<int32_t>(v);
}

int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

fit_rect picture_fit(int32_t pic_w, int32_t pic_h, int32_t win_w, int32_t win_h) {
  if (pic_w <= 0 || pic_h <= 0 || win_w <= 0 || win_h <= 0) return {0, 0, win_w > 0 ? win_w : 0, win_h > 0 ? win_h : 0};
  // Products in 64 bits: two sides of a few thousand each would overflow 32.
  const int64_t across = static_cast<int64_t>(win_w) * pic_h, down = static_cast<int64_t>(win_h) * pic_w;
  int32_t w = win_w, h = win_h;
  if (across > down) {
    w = static_cast<int32_t>(down / pic_h);  // the window is wider: bars left and right
  } else if (across < down) {
    h = static_cast<int32_t>(across / pic_w);  // taller: bars above and below
  }
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  return {(win_w - w) / 2, (win_h - h) / 2, w, h};
}

void picture_fit_to_picture(const fit_rect& r, int32_t pic_w, int32_t pic_h, int32_t* x, int32_t* y) {
  if (r.width <= 0 || r.height <= 0 || pic_w <= 0 || pic_h <= 0) return;
  // The picture point under the pixel's centre; floor division, so the bars'
  // pixels left of and above the picture come out negative and are held.
  *x = clamp_into(floor_div((static_cast<int64_t>(*x - r.x) * 2 + 1) * pic_w, 2 * static_cast<int64_t>(r.width)), pic_w);
  *y = clamp_into(floor_div((static_cast<int64_t>(*y - r.y) * 2 + 1) * pic_h, 2 * static_cast<int64_t>(r.height)), pic_h);
}

void picture_fit_to_window(const fit_rect& r, int32_t pic_w, int32_t pic_h, int32_t* x, int32_t* y) {
  if (r.width <= 0 || r.height <= 0 || pic_w <= 0 || pic_h <= 0) return;
  *x = r.x + static_cast<int32_t>((static_cast<int64_t>(*x) * 2 + 1) * r.width / (2 * static_cast<int64_t>(pic_w)));
  *y = r.y + static_cast<int32_t>((static_cast<int64_t>(*y) * 2 + 1) * r.height / (2 * static_cast<int64_t>(pic_h)));
}
