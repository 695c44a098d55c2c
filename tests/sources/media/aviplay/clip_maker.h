// Test clips made at run time with the platform's AVI writer: procedural
// frames that carry their own frame number as 16 binary 16 x 16 blocks along
// the top (white = 1, bit 0 at the left), so a fetched frame tells its index.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/video_file.h"

struct clip_spec {
  int32_t width;
  int32_t height;
  int32_t fields;  // 1: odd and even rows carry different shades
};

inline void clip_fill(void* user, int32_t k, uint32_t* px) {
  const clip_spec* c = static_cast<const clip_spec*>(user);
  for (int y = 0; y < c->height; ++y) {
    for (int x = 0; x < c->width; ++x) {
      uint32_t r = static_cast<uint32_t>((x * 255) / c->width);
      uint32_t g = static_cast<uint32_t>((y * 255) / c->height);
      uint32_t b = static_cast<uint32_t>((k * 7) & 0x7F);
      if (c->fields && (y & 1)) b += 0x80;
      px[y * c->width + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  }
  for (int bit = 0; bit < 16 && bit * 16 + 16 <= c->width; ++bit) {
    uint32_t v = (k >> bit) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
    for (int y = 0; y < 16 && y < c->height; ++y)
      for (int x = 0; x < 16; ++x) px[y * c->width + bit * 16 + x] = v;
  }
}

// Writes a clip; true on success.
inline bool make_clip(const std::string& path, const char* codec, int32_t w, int32_t h, int32_t frames,
                      uint32_t rate = 25, uint32_t scale = 1, int32_t gop = 12, int32_t fields = 0) {
  std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  clip_spec spec{w, h, fields};
  return platform_video_write_avi(path.c_str(), codec, w, h, rate, scale, gop, frames, clip_fill, &spec) == 0;
}

// The frame number carried by a bottom-up frame of width w, height h
// (-1 when a block is neither clearly white nor clearly black).
inline int clip_frame_index(const uint32_t* bottom_up, int32_t w, int32_t h) {
  const uint32_t* row = bottom_up + static_cast<size_t>(h - 1 - 8) * w;
  int k = 0;
  for (int bit = 0; bit < 16 && bit * 16 + 16 <= w; ++bit) {
    uint32_t v = row[bit * 16 + 8];
    int lum = static_cast<int>(((v >> 16) & 0xFF) + ((v >> 8) & 0xFF) + (v & 0xFF)) / 3;
    if (lum > 170) {
      k |= 1 << bit;
    } else if (lum > 85) {
      return -1;
    }
  }
  return k;
}
