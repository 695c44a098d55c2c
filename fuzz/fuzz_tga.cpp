// Feeds arbitrary bytes to the TGA decoder as a file on disk and as the
// inflated bytes of a pack picture.
#include "picture/tga.h"
#include "picture_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  picture_fuzz::quiet_log();
  for (int from_pack = 0; from_pack < 2; from_pack++) {
    picture pic{};
    int r = tga_decode_buffer(data, size, &pic, from_pack, "fuzz");
    if (r == 0 && from_pack && (pic.alpha != 0 || pic.palette_rgb)) __builtin_trap();  // pack pictures carry neither
    picture_fuzz::check_and_free(&pic, r == 0);
  }
  return 0;
}
