// File bytes through the file browser's picture decoding and a 64x48 preview
// render at three pointer positions (alpha and plain pictures both).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/frames.h"
#include "fuzz_input_file.h"
#include "picture/colour_tables.h"
#include "tools/browser/browser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint32_t> frame = [] {
    frame_width = 64;
    frame_height = 48;
    coltab = static_cast<uint8_t*>(malloc(384 * 256));
    coltab_default_rows(coltab);
    for (int k = 0; k < 128; k++)
      for (int v = 0; v < 256; v++) coltab[(256 + k) * 256 + v] = coltab[(127 - k) * 256 + v];
    return std::vector<uint32_t>(64 * 49);
  }();
  const char* path = fuzz_input_file(data, size);
  if (!path) return 0;
  static browser_params p;
  if (browser_decode_file(&p, path) == 0) {
    const int32_t pans[3][2] = {{0, 0}, {63, 47}, {31, 20}};
    for (const auto& pan : pans) {
      p.pan_x = pan[0];
      p.pan_y = pan[1];
      browser_render(&p, frame.data());
    }
  }
  browser_preview_free(&p);
  return 0;
}
