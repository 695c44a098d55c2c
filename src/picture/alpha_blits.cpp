#include "picture/alpha_blits.h"

#include <cstring>

#include "core/frames.h"
#include "picture/colour_tables.h"

namespace {

struct blit_rect {
  int x, y, w, h, sx, sy;
};

// Moves a start below 0 up to 0, shortening the run and moving the matching
// corner of the other side with it.
void clip_start(int& start, int& length, int& partner) {
  if (start >= 0) return;
  length += start;
  partner -= start;
  start = 0;
}

// Clips the rectangle to the frame and to the picture; false when nothing is
// left to draw.
bool clip_rect(blit_rect& r, const picture* pic) {
  if (!pic || !pic->pixels) return false;
  if (r.w == -1) r.w = pic->width;
  if (r.h == -1) r.h = pic->height;
  if (r.x + r.w < 0 || r.x >= frame_width || r.y + r.h < 0 || r.y >= frame_height || r.w <= 0 || r.h <= 0)
    return false;
  // A negative source corner would read before the picture: start where the
  // picture starts, as a negative frame corner does.
  clip_start(r.sx, r.w, r.x);
  clip_start(r.sy, r.h, r.y);
  clip_start(r.x, r.w, r.sx);
  clip_start(r.y, r.h, r.sy);
  if (r.sx > pic->width || r.sy > pic->height) return false;
  if (r.w > pic->width - r.sx) r.w = pic->width - r.sx;
  if (r.h > pic->height - r.sy) r.h = pic->height - r.sy;
  if (r.w <= 0 || r.h <= 0) return false;
  if (r.x + r.w > frame_width) r.w = frame_width - r.x;
  if (r.y + r.h > frame_height) r.h = frame_height - r.y;
  return r.w > 0 && r.h > 0;
}

inline const uint8_t* row_of(int k) { return coltab + k * 256; }

// d_c = C[k][s_c] + C[127 - k][d_c] for B, G, R, stored as bytes.
inline void blend3(uint8_t* d, const uint8_t* s, int k) {
  const uint8_t* cs = row_of(k);
  const uint8_t* cd = row_of(127 - k);
  d[0] = static_cast<uint8_t>(cs[s[0]] + cd[d[0]]);
  d[1] = static_cast<uint8_t>(cs[s[1]] + cd[d[1]]);
  d[2] = static_cast<uint8_t>(cs[s[2]] + cd[d[2]]);
}

// The same with each source byte first multiplied by the tint's byte / 256.
inline void blend3_tint(uint8_t* d, const uint8_t* s, int k, const int* t) {
  const uint8_t* cs = row_of(k);
  const uint8_t* cd = row_of(127 - k);
  for (int c = 0; c < 3; c++) d[c] = static_cast<uint8_t>(cs[(s[c] * t[c]) >> 8] + cd[d[c]]);
}

template <typename PixelFn>
void for_each_pixel(uint32_t* frame, const blit_rect& r, const picture* pic, PixelFn fn) {
  for (int j = 0; j < r.h; j++) {
    uint8_t* d = reinterpret_cast<uint8_t*>(frame + static_cast<int64_t>(r.y + j) * frame_width + r.x);
    const uint8_t* s = pic->pixels + (static_cast<int64_t>(r.sy + j) * pic->width + r.sx) * 4;
    for (int i = 0; i < r.w; i++, d += 4, s += 4) fn(d, s);
  }
}

}  // namespace

void blit_alpha_lut(uint32_t* frame, int x, int y, int w, int h, const picture* pic, int sx, int sy,
                    uint8_t alpha_mode, uint32_t tint, uint8_t level) {
  blit_rect r{x, y, w, h, sx, sy};
  if (!clip_rect(r, pic)) return;
  const int t[3] = {static_cast<int>(tint & 0xFF), static_cast<int>((tint >> 8) & 0xFF),
                    static_cast<int>((tint >> 16) & 0xFF)};
  if (!alpha_mode) {
    if (tint) {
      for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) { blend3_tint(d, s, 127, t); });
    } else {
      const int k = (level * 255) >> 9;
      for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) { blend3(d, s, k); });
    }
  } else if (tint) {
    for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) { blend3_tint(d, s, s[3] >> 1, t); });
  } else if (level == 255) {
    for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) { blend3(d, s, s[3] >> 1); });
  } else {
    for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) { blend3(d, s, (s[3] * level) >> 9); });
  }
}

void blit_picture_alpha(uint32_t* frame, int x, int y, int w, int h, const picture* pic, int sx, int sy,
                        uint8_t alpha_mode, uint32_t tint, uint8_t level) {
  blit_rect r{x, y, w, h, sx, sy};
  if (!clip_rect(r, pic)) return;
  if (!alpha_mode) {
    for (int j = 0; j < r.h; j++)
      memcpy(frame + static_cast<int64_t>(r.y + j) * frame_width + r.x,
             pic->pixels + (static_cast<int64_t>(r.sy + j) * pic->width + r.sx) * 4, static_cast<size_t>(r.w) * 4);
    return;
  }
  const int t[3] = {static_cast<int>(tint & 0xFF), static_cast<int>((tint >> 8) & 0xFF),
                    static_cast<int>((tint >> 16) & 0xFF)};
  auto accumulate = [](uint8_t* d, int add) {
    int a = d[3] + add;
    d[3] = static_cast<uint8_t>(a > 255 ? 255 : a);
  };
  if (tint) {
    for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) { blend3_tint(d, s, s[3] >> 1, t); });
  } else if (level == 255) {
    for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) {
      blend3(d, s, s[3] >> 1);
      accumulate(d, (s[3] * 255) >> 8);
    });
  } else {
    for_each_pixel(frame, r, pic, [&](uint8_t* d, const uint8_t* s) {
      blend3(d, s, (s[3] * level) >> 9);
      accumulate(d, (s[3] * level) >> 8);
    });
  }
}
