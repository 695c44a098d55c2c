// Feeds arbitrary bytes to the TGA decoder as a file on disk and as the
// inflated bytes of a pack picture.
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
  for (int from_pack = 0; from_pack < 2; from_pack++) {
    picture pic{};
    if (tga_decode_buffer(data, size, &pic, from_pack, "fuzz") == 0) {
      const int bpp = pic.type == 2 ? 4 : 1;
      // Touch every byte the record claims to hold.
      uint32_t sum = 0;
      for (int64_t k = 0; k < static_cast<int64_t>(pic.width) * pic.height * bpp; k++) sum += pic.pixels[k];
      if (pic.palette_rgb) sum += pic.palette_rgb[767] + pic.palette_planes[767];
      sink = sum;
    } else if (pic.pixels) {
      __builtin_trap();  // a refused file hands back no pixels
    }
    free(pic.pixels);
    free(pic.palette_planes);
    free(pic.palette_rgb);
  }
  return 0;
}
