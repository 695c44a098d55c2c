/*
 * Gives a test its own colour table and factorials, and puts the global frame size, table and work
 * pointers back afterwards.
 */
#include "draw_fixture.h"

#include <random>

#include "core/frames.h"
#include "picture/colour_tables.h"

void DrawTest::SetUp() {
  saved_w_ = frame_width, saved_h_ = frame_height;
  saved_coltab_ = coltab, saved_work_ = frame_work;
  table_.assign(384 * 256, 0);
  for (int r = 0; r < 128; r++)
    for (int v = 0; v < 256; v++) table_[r * 256 + v] = weight(r, v);
  for (int r = 128; r < 256; r++)
    for (int v = 0; v < 256; v++) table_[r * 256 + v] = uint8_t(r ^ v);
  // Rows 0 to 255 are filled by now and the other 128 of the 384 are still zero, so this has to
  // come after both loops.
  coltab_mirror_rows(table_.data());
  coltab = table_.data();
  double f = 1.0;
  // f is i! at the top of each pass, so the last entry written is 32!.
  for (int i = 0; i <= 32; i++) {
    factorial_table[i] = f;
    f *= i + 1;
  }
}

void DrawTest::TearDown() {
  frame_width = saved_w_, frame_height = saved_h_;
  coltab = saved_coltab_, frame_work = saved_work_;
}

void DrawTest::set_size(int32_t w, int32_t h) { frame_width = w, frame_height = h; }

uint64_t frame_hash(const frame_buffer& f) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size_t(f.width) * f.height; i++) {
    uint32_t p = f.pixels[i];
    // Takes the bytes from low to high, whatever the machine's byte order.
    for (int k = 0; k < 4; k++) h = (h ^ ((p >> (8 * k)) & 255)) * 1099511628211ull;
  }
  return h;
}

std::vector<uint32_t> random_pixels(uint32_t seed, size_t n) {
  std::mt19937 gen(seed);
  std::vector<uint32_t> v(n);
  for (auto& p : v) p = gen();
  const uint32_t extremes[5] = {0xFFFFFFFFu, 0, 0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  for (size_t i = 0; i < n && i < 5; i++) v[i] = extremes[i];
  return v;
}
