// Runs a model loader on a private copy of exactly the input's bytes (so any
// read past the range is caught) and releases the scene it builds.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "render3d/model3d_loader.h"

inline int fuzz_model_loader(const uint8_t* data, size_t size,
                             int (*loader)(const uint8_t*, size_t, scene3d*)) {
  static bool quiet = [] {
    log_set_stderr(false);
    log_stopped = 1;  // the log keeps entries for the run; stopped, inputs leave nothing behind
    return true;
  }();
  (void)quiet;
  uint8_t* copy = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (!copy) return 0;
  if (size) memcpy(copy, data, size);
  scene3d scene{};
  loader(copy, size, &scene);
  scene3d_free(&scene);
  free(copy);
  return 0;
}
