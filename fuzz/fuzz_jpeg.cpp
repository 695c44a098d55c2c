// Feeds arbitrary bytes to the JPEG decoder: it must fail cleanly (logged,
// nothing kept) or hand back a whole picture.
#include "picture/jpeg.h"
#include "picture_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  picture_fuzz::quiet_log();
  picture pic{};
  int r = jpeg_decode_buffer(data, size, &pic, "fuzz");
  picture_fuzz::check_and_free(&pic, r == 1);
  return 0;
}
