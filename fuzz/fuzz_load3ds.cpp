// Feeds arbitrary bytes to the 3DS chunk loader as a model's byte range.
#include "model_fuzz_input.h"
#include "render3d/load_3ds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzz_model_loader(data, size, load_3ds_bytes);
}
