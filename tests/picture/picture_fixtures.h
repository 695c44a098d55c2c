// Fixtures of the picture-layer tests: pictures filled by a rule, TGA bytes
// built by hand, the computed colour table, and a frame-size guard.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/data_pack.h"
#include "core/frames.h"
#include "core/pack_writer.h"
#include "picture/colour_tables.h"
#include "picture/picture.h"

// A 32-bit picture whose pixel (x, y) is fn(x, y).
inline picture make_picture32(int w, int h, const std::function<uint32_t(int, int)>& fn) {
  picture p{};
  picture_alloc32(&p, w, h);
  auto* px = reinterpret_cast<uint32_t*>(p.pixels);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) px[y * w + x] = fn(x, y);
  return p;
}

inline picture make_picture8(int w, int h, const std::function<uint8_t(int, int)>& fn) {
  picture p{};
  picture_alloc8(&p, w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) p.pixels[y * w + x] = fn(x, y);
  return p;
}

inline uint32_t pixel32(const picture& p, int x, int y) {
  return reinterpret_cast<const uint32_t*>(p.pixels)[y * p.width + x];
}

inline void release(picture& p) {
  free(p.pixels);
  free(p.palette_planes);
  free(p.palette_rgb);
  p = picture{};
}

// An 18-byte TGA header followed by the given data bytes.
inline std::vector<uint8_t> tga_bytes(int image_type, int width, int height, int depth,
                                      const std::vector<uint8_t>& data, uint8_t id_length = 0,
                                      uint8_t descriptor = 0) {
  std::vector<uint8_t> b(18 + data.size(), 0);
  for (size_t i = 0; i < data.size(); i++) b[18 + i] = data[i];
  b[0] = id_length;
  b[2] = static_cast<uint8_t>(image_type);
  b[12] = static_cast<uint8_t>(width);
  b[13] = static_cast<uint8_t>(width >> 8);
  b[14] = static_cast<uint8_t>(height);
  b[15] = static_cast<uint8_t>(height >> 8);
  b[16] = static_cast<uint8_t>(depth);
  b[17] = descriptor;
  return b;
}

// Installs the computed colour table (as gfxlib_init builds it without its
// file) for the duration of a test.
struct computed_coltab {
  uint8_t* saved;
  computed_coltab() : saved(coltab) {
    coltab = static_cast<uint8_t*>(malloc(384 * 256));
    coltab_default_rows(coltab);
    coltab_mirror_rows(coltab);
  }
  ~computed_coltab() {
    free(coltab);
    coltab = saved;
  }
  static int at(int row, int v) { return coltab[row * 256 + v]; }
};

// Sets the render size for one test and restores it afterwards.
struct frame_size_guard {
  int32_t w, h;
  frame_size_guard(int32_t nw, int32_t nh) : w(frame_width), h(frame_height) {
    frame_width = nw;
    frame_height = nh;
  }
  ~frame_size_guard() {
    frame_width = w;
    frame_height = h;
  }
};

// Builds the shared tables once per test process (without a pack: the
// computed colour table and the fallback dot colours).
inline void ensure_gfxlib() {
  static bool done = (gfxlib_init(), true);
  (void)done;
}

// Writes a pack of these entries as show.dat in the working folder and opens it.
inline void open_test_pack(const std::vector<pack_source_entry>& entries) {
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(pack_build(entries, &bytes, &error)) << error;
  std::ofstream("show.dat", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_EQ(datapack_open("show.dat"), 0);
}

// True when one of the logged lines contains part.
inline bool any_line_has(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

// A pair of 32-bit scalers against an 8-bit scaler run on each byte plane of
// random pixels (source rows `row` pixels long): the four-byte form gives
// every plane's bytes, the three-byte form keeps the destination's fourth.
// Each size runs in turn, so state kept from the call before shows up.
struct scale_size {
  int sw, sh, dw, dh;
};
template <typename Scale8, typename AllFour, typename KeepFourth>
void expect_byte_planes(uint32_t seed, int row, int rows, const std::vector<scale_size>& sizes, Scale8 scale8,
                        AllFour all_four, KeepFourth keep_fourth) {
  std::vector<uint32_t> src(static_cast<size_t>(row) * rows);
  for (auto& p : src) p = (seed = seed * 1664525u + 1013904223u);
  for (const auto& z : sizes) {
    std::vector<uint32_t> want(static_cast<size_t>(z.dw) * z.dh, 0);
    for (int b = 0; b < 4; b++) {
      std::vector<uint8_t> plane(src.size()), out(want.size());
      for (size_t i = 0; i < src.size(); i++) plane[i] = static_cast<uint8_t>(src[i] >> (8 * b));
      scale8(out.data(), z, plane.data());
      for (size_t i = 0; i < want.size(); i++) want[i] |= static_cast<uint32_t>(out[i]) << (8 * b);
    }
    std::vector<uint32_t> all(want.size(), 0), kept(want.size(), 0x5A000000u);
    all_four(all.data(), z, src.data());
    keep_fourth(kept.data(), z, src.data());
    for (size_t i = 0; i < want.size(); i++) {
      ASSERT_EQ(all[i], want[i]) << z.sw << "x" << z.sh << " to " << z.dw << "x" << z.dh << " at " << i;
      ASSERT_EQ(kept[i], 0x5A000000u | (want[i] & 0xFFFFFF)) << z.sw << "x" << z.sh << " at " << i;
    }
  }
}
