// Feeds arbitrary bytes to the 3DS chunk loader as a model's byte range and
// releases whatever scene it builds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "render3d/load_3ds.h"
#include "render3d/model3d_loader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = [] {
    log_set_stderr(false);
    log_stopped = 1;  // the log keeps entries for the run; stopped, inputs leave nothing behind
    return true;
  }();
  (void)quiet;
  // A copy of exactly size bytes, so any read past the range is caught.
  uint8_t* copy = static_cast<uint8_t*>(malloc(size ? size : 1));
  if (!copy) return 0;
  if (size) memcpy(copy, data, size);
  scene3d scene{};
  load_3ds_bytes(copy, size, &scene);
  scene3d_free(&scene);
  free(copy);
  return 0;
}
