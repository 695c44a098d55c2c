// Feeds arbitrary bytes to the pack picture decoder as one pack entry (size
// word, scrambled zlib stream of a TGA file).
#include <cstdint>
#include <cstdlib>

#include "core/log.h"
#include "picture/tga.h"

namespace {
volatile uint32_t sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (log_set_stderr(false), true);
  (void)quiet;
  picture pic{};
  if (scrambled_picture_decode(data, size, &pic, "fuzz") == 0) {
    const int bpp = pic.type == 2 ? 4 : 1;
    uint32_t sum = 0;
    for (int64_t k = 0; k < static_cast<int64_t>(pic.width) * pic.height * bpp; k++) sum += pic.pixels[k];
    sink = sum;
    if (pic.alpha != 0 || pic.palette_rgb) __builtin_trap();  // pack pictures carry neither
  } else if (pic.pixels) {
    __builtin_trap();
  }
  free(pic.pixels);
  return 0;
}
