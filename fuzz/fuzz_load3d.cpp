// Feeds arbitrary bytes to the compact model loader.
#include "model_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_model_loader(data, size, load_3d_model_bytes);
}
