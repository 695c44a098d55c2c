// Feeds arbitrary bytes to the fader-map list reader as a list file; the
// pictures come from a stub that makes small grey, colour or failed reads by
// the name, so every line path runs. Each row must come out within bounds.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/frames.h"
#include "core/log.h"
#include "faders/fader_maps.h"
#include "picture/picture.h"

namespace {

int stub_reader(const char* name, picture* pic, int width, int height) {
  const size_t n = strlen(name);
  const unsigned char last = n ? static_cast<unsigned char>(name[n - 1]) : 0;
  switch (last % 4) {
    case 0:
      return 1;
    case 1:
      return picture_alloc8(pic, width, height) ? 0 : 1;
    case 2:
      return picture_alloc32(pic, width, height) ? 0 : 1;
    default:  // another size: fitted to the frame
      return picture_alloc8(pic, width / 2 + 1, height + 3) ? 0 : 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (log_set_stderr(false), log_stopped = 1, true);
  (void)quiet;
  if (size > (1u << 16)) return 0;
  frame_width = 32, frame_height = 24;
  fader_maps_free();
  const int rows = fader_maps_load_list(data, static_cast<int32_t>(size), stub_reader);
  if (rows < 0 || rows > FADER_MAP_MAX || rows != fader_map_count) __builtin_trap();
  for (int i = 0; i < rows; i++) {
    const fader_map_entry& r = fader_maps[i];
    if (!r.name || strncmp(r.name, "vexaline\\fadermaps\\", 19) != 0 || strlen(r.name) > 19 + 127) __builtin_trap();
    if (r.map.type != 1 || r.map.width != frame_width || r.map.height < frame_height || !r.map.pixels)
      __builtin_trap();
    if (r.key >= 'a' && r.key <= 'z') __builtin_trap();
    if (!fader_map_plane(i)) __builtin_trap();
  }
  fader_maps_free();
  return 0;
}
