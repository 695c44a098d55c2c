// Feeds arbitrary bytes to the JPEG decoder: it must fail cleanly (logged,
// nothing kept) or hand back a whole picture.
#include <cstdint>
#include <cstdlib>

#include "core/log.h"
#include "picture/jpeg.h"

namespace {
volatile uint32_t sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (log_set_stderr(false), true);
  (void)quiet;
  picture pic{};
  if (jpeg_decode_buffer(data, size, &pic, "fuzz") == 1) {
    const int bpp = pic.type == 2 ? 4 : 1;
    uint32_t sum = 0;
    for (int64_t k = 0; k < static_cast<int64_t>(pic.width) * pic.height * bpp; k++) sum += pic.pixels[k];
    sink = sum;
  } else if (pic.pixels) {
    __builtin_trap();
  }
  free(pic.pixels);
  return 0;
}
