// The 3D scene sources' parameter lines: every input line is loaded into a
// slot block, then the slot is rendered at 64x48. A line "@<ms>" moves the
// engine clock (any value, far before or after the start included); a line
// "=<slot>" puts the scene on that slot afresh.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/crand.h"
#include "core/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "sources/3d/olvalogo.h"

namespace {

bool prepare() {
  log_set_stderr(false);
  log_stopped = 1;
  gfxlib_init();
  frame_width = 64;
  frame_height = 48;
  source_ctx ctx{};
  olvalogo_dispatch(cmd_startup, &ctx);  // no mask file: the curves only
  // A mask of one black block packs a few circles.
  std::vector<uint32_t> mask(size_t(64) * 48, 0xFFFFFFFFu);
  for (int y = 6; y < 42; ++y)
    for (int x = 6; x < 58; ++x) mask[size_t(y) * 64 + x] = 0xFF000000u;
  csrand(13623);
  logo_pack_circles(mask.data(), LOGO_CIRCLE_CAPACITY);
  logo_particles_build();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  (void)ready;
  engine_now = 0;
  olvalogo_params blocks[4] = {};
  for (int s = 0; s < 4; ++s) {
    source_ctx ctx{};
    ctx.slot = uint8_t(s);
    olvalogo_dispatch(cmd_defaults, &ctx);
    memcpy(&blocks[s], ctx.param_block, sizeof blocks[s]);
  }
  std::vector<uint32_t> frame(size_t(64) * 49);
  uint32_t* frame_ptr = frame.data();
  int slot = 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  int lines = 0;
  while (start <= text.size() && lines++ < 16) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    source_ctx ctx{};
    ctx.slot = uint8_t(slot);
    ctx.slot_buffer = &blocks[slot];
    if (!line.empty() && line[0] == '@') {
      engine_now = int32_t(strtoll(line.c_str() + 1, nullptr, 10));
    } else if (!line.empty() && line[0] == '=') {
      slot = abs(atoi(line.c_str() + 1)) % 4;
      ctx.slot = uint8_t(slot);
      ctx.slot_buffer = &blocks[slot];
      olvalogo_dispatch(cmd_defaults, &ctx);
      memcpy(&blocks[slot], ctx.param_block, sizeof blocks[slot]);
    } else {
      ctx.line = line.c_str();
      olvalogo_dispatch(cmd_load, &ctx);
    }
    ctx.frame = &frame_ptr;
    olvalogo_dispatch(cmd_render, &ctx);
  }
  return 0;
}
