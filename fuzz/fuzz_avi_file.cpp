// Bytes as an AVI clip: opened through the clip reader, then the first,
// middle and last frames and a few frames chosen by the input are fetched.
#include <cstdint>
#include <cstring>

#include "fuzz_input_file.h"
#include "sources/media/aviplay/avi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz_input_file(data, size);
  if (!path) return 0;
  avi_reader reader{};
  avi_open(path, &reader);
  if (reader.is_open) {
    const int32_t n = reader.length;
    int32_t picks[7] = {0, n / 2, n - 1, n, -1, 0, 0};
    if (size >= 8) {
      uint32_t a, b;
      memcpy(&a, data + size - 8, 4);
      memcpy(&b, data + size - 4, 4);
      picks[5] = n > 0 ? static_cast<int32_t>(a % static_cast<uint32_t>(n)) : 0;
      picks[6] = n > 0 ? static_cast<int32_t>(b % static_cast<uint32_t>(n)) : 0;
    }
    for (int32_t k : picks) {
      const uint32_t* px = avi_fetch(&reader, k);
      if (px) {
        // Touch the first and last pixel: the whole frame must be readable.
        volatile uint32_t first = px[0];
        volatile uint32_t last = px[static_cast<size_t>(reader.width) * reader.height - 1];
        (void)first;
        (void)last;
      }
    }
  }
  avi_close(&reader);
  return 0;
}
