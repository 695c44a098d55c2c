// A line video: geoplay's index over arbitrary bytes, then every indexed frame
// drawn in both displays at 64x36 (vectors with fills at both strengths).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "core/log.h"
#include "picture/colour_tables.h"
#include "sources/media/geoplay/geoplay.h"

namespace {
std::vector<uint8_t> table(384 * 256);
bool prepare() {
  log_set_stderr(false);
  log_stopped = 1;
  coltab_default_rows(table.data());
  coltab = table.data();
  frame_width = 64;
  frame_height = 36;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  (void)ready;
  static geoplay_file file;
  std::vector<uint8_t> copy(data, data + size);
  file = {};
  file.data = copy.data();
  file.size = static_cast<int32_t>(size);
  geoplay_vec_index(&file);
  std::vector<uint32_t> frame(64 * 37);
  geoplay_params p{};
  p.fill = 1;
  p.fill_freq = 1;
  for (int32_t n = 0; n < file.frame_count; ++n) {
    p.fill_alfa = (n & 1) ? 255 : 128;
    geoplay_draw_vectors(frame.data(), 0, &file, n, &p);
    geoplay_draw_grid(frame.data(), &file, n);
  }
  return 0;
}
