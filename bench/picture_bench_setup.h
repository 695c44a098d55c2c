// The picture benchmarks' common start: the log kept quiet, the 1920 x 1080
// render size and the shared tables, built once per program; and frames of
// seeded noise.
#pragma once
#include <cstdint>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "picture/colour_tables.h"

inline void picture_bench_setup() {
  static bool done = [] {
    log_set_stderr(false);
    frame_width = 1920;
    frame_height = 1080;
    gfxlib_init();
    return true;
  }();
  (void)done;
}

// w x (h + 1) pixels (the spare row included) from a linear congruential walk.
inline std::vector<uint32_t> noise_frame(int w, int h, uint32_t seed = 12345) {
  std::vector<uint32_t> f(static_cast<size_t>(w) * (h + 1));
  for (auto& p : f) p = (seed = seed * 1664525u + 1013904223u);
  return f;
}
