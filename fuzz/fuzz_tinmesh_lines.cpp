// Point-mesh parameter lines: every input line is loaded into a slot block,
// then the slot is ticked and rendered at 64x48. A line "@<ms>,<elapsed>"
// moves the engine clock; a line "!" followed by raw bytes writes them into
// the spectrum as floats (any bit pattern, infinities and NaN included).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/crand.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "sources/3d/tinmesh.h"

namespace {

bool prepare() {
  log_set_stderr(false);
  log_stopped = 1;
  frame_width = 64;
  frame_height = 48;
  csrand(1);
  source_ctx ctx{};
  tinmesh_dispatch(cmd_startup, &ctx);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  (void)ready;
  engine_now = 0;
  memset(fft_values_array, 0, sizeof fft_values_array);
  tinmesh_slot_stores_reset();
  source_ctx ctx{};
  tinmesh_dispatch(cmd_defaults, &ctx);
  tinmesh_params block = tinmesh_static;
  std::vector<uint32_t> frame(size_t(64) * 49);
  uint32_t* frame_ptr = frame.data();
  uint8_t elapsed = 40;
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  int lines = 0;
  while (start <= text.size() && lines++ < 16) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line[0] == '@') {
      engine_now = int32_t(strtol(line.c_str() + 1, nullptr, 10));
      const char* comma = strchr(line.c_str(), ',');
      if (comma) elapsed = uint8_t(atoi(comma + 1));
    } else if (!line.empty() && line[0] == '!') {
      memcpy(fft_values_array, line.data() + 1, std::min(line.size() - 1, sizeof fft_values_array));
    } else {
      ctx = {};
      ctx.slot_buffer = &block;
      ctx.line = line.c_str();
      tinmesh_dispatch(cmd_load, &ctx);
    }
    ctx = {};
    ctx.slot = uint8_t(lines & 1 ? 0 : 4);
    ctx.slot_buffer = &block;
    ctx.elapsed = elapsed;
    tinmesh_dispatch(cmd_tick, &ctx);
    ctx.frame = &frame_ptr;
    tinmesh_dispatch(cmd_render, &ctx);
  }
  return 0;
}
