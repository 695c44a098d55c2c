// The 3D scene sources' parameter lines: every input line is loaded into the
// current slot's block of the logo, star and figure scenes, then each renders
// that slot at 64x48. A line "@<ms>" moves the engine clock (any value, far
// before or after the start included); a line "=<slot>" puts the scenes on
// that slot afresh. After the lines the figure block is drawn in each of its
// eight scenes. The star and figure models are our generator's, written into
// a private data folder once.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../devtools/scene3d_shapes.h"
#include "core/crand.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"
#include "picture/colour_tables.h"
#include "sources/3d/extra3d.h"
#include "sources/3d/marlbeck.h"
#include "sources/3d/olvalogo.h"

namespace {

constexpr int W = 64, H = 48;
constexpr int SOURCES = 3;
const source_dispatch_fn sources[SOURCES] = {olvalogo_dispatch, marlbeck_dispatch, extra3d_dispatch};

std::vector<uint32_t> spare[4], spare2[4], last_output;

bool prepare() {
  log_set_stderr(false);
  log_stopped = 1;
  gfxlib_init();
  frame_width = W;
  frame_height = H;
  char folder[] = "/tmp/vexaline-fuzz-scene3d-XXXXXX";
  if (mkdtemp(folder) && chdir(folder) == 0) {
    scene3d_shapes::write_scene3d_models("dat");
  }
  for (int s = 0; s < 4; ++s) {
    spare[s].assign(size_t(W) * (H + 1), 0);
    spare2[s].assign(size_t(W) * (H + 1), 0);
    slot_spare_frame[s] = spare[s].data();
    slot_spare_frame2[s] = spare2[s].data();
  }
  last_output.assign(size_t(W) * (H + 1), 0x00808080u);
  layer_buffers[4] = last_output.data();
  csrand(1);
  for (source_dispatch_fn fn : sources) {
    source_ctx ctx{};
    fn(cmd_startup, &ctx);
  }
  // A mask of one black block packs a few circles.
  std::vector<uint32_t> mask(size_t(W) * H, 0xFFFFFFFFu);
  for (int y = 6; y < 42; ++y)
    for (int x = 6; x < 58; ++x) mask[size_t(y) * W + x] = 0xFF000000u;
  csrand(13623);
  logo_pack_circles(mask.data(), LOGO_CIRCLE_CAPACITY);
  logo_particles_build();
  return true;
}

struct slot_blocks {
  std::vector<uint8_t> block[SOURCES];
};

void put_on_slot(slot_blocks& b, int slot) {
  for (int i = 0; i < SOURCES; ++i) {
    source_ctx ctx{};
    ctx.slot = uint8_t(slot);
    sources[i](cmd_defaults, &ctx);
    const uint8_t* p = static_cast<const uint8_t*>(ctx.param_block);
    b.block[i].assign(p, p + ctx.param_size);
  }
}

source_ctx ctx_for(slot_blocks& b, int i, int slot) {
  source_ctx ctx{};
  ctx.slot = uint8_t(slot);
  ctx.slot_buffer = b.block[i].data();
  ctx.elapsed = 40;
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  (void)ready;
  engine_now = 0;
  csrand(5);
  slot_blocks blocks[5];
  for (int s = 0; s < 5; ++s) put_on_slot(blocks[s], s);
  std::vector<uint32_t> frame(size_t(W) * (H + 1));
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
    if (!line.empty() && line[0] == '@') {
      engine_now = int32_t(strtoll(line.c_str() + 1, nullptr, 10));
    } else if (!line.empty() && line[0] == '=') {
      slot = abs(atoi(line.c_str() + 1) % 5);
      put_on_slot(blocks[slot], slot);
    }
    for (int i = 0; i < SOURCES; ++i) {
      source_ctx ctx = ctx_for(blocks[slot], i, slot);
      if (line.empty() || (line[0] != '@' && line[0] != '=')) {
        ctx.line = line.c_str();
        sources[i](cmd_load, &ctx);
      }
      sources[i](cmd_tick, &ctx);
      ctx.frame = &frame_ptr;
      sources[i](cmd_render, &ctx);
    }
  }
  // Every figure scene once with what the lines left in the block.
  extra3d_params* p = reinterpret_cast<extra3d_params*>(blocks[slot].block[2].data());
  for (int32_t type = 0; type < 8; ++type) {
    p->type = type;
    source_ctx ctx = ctx_for(blocks[slot], 2, slot);
    ctx.frame = &frame_ptr;
    extra3d_dispatch(cmd_render, &ctx);
  }
  return 0;
}
