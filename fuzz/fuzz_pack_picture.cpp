// Feeds arbitrary bytes to the pack picture decoder as one pack entry (size
// word, scrambled zlib stream of a TGA file).
#include "picture/tga.h"
#include "picture_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  picture_fuzz::quiet_log();
  picture pic{};
  int r = scrambled_picture_decode(data, size, &pic, "fuzz");
  picture_fuzz::check_and_free(&pic, r == 0);
  return 0;
}
