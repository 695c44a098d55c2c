// The picture distortion and feedback sources: the input up to its first zero
// byte becomes a list file (rotozoom's or picliner's, chosen by its first
// byte) read by that source's start-up under a private dat/ folder with a few
// small pictures any line may name; every following line is a parameter line
// loaded into all eight sources' slot buffers, each source then drawing a
// 64x48 layer (and ticking, keying and saving).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/source_rig.h"
#include "core/data_pack.h"
#include "engine/engine_clock.h"
#include "core/input_record.h"
#include "sources/picture/picliner.h"
#include "sources/picture/picmaze.h"
#include "sources/picture/picplasma.h"
#include "sources/picture/picslicer.h"
#include "sources/picture/picwave.h"
#include "sources/picture/rotozoom.h"
#include "sources/picture/shifter.h"
#include "sources/picture/twister.h"

namespace {
source_rig::scratch_folder folder;
constexpr int W = 64, H = 48;
std::vector<uint32_t> spare(W * (H + 1)), outputs(W * (H + 1), 0x00405060u);

const source_dispatch_fn modules[] = {rotozoom_dispatch, picplasma_dispatch, picslicer_dispatch, picwave_dispatch,
                                      picliner_dispatch, picmaze_dispatch,   shifter_dispatch,   twister_dispatch};

bool prepare() {
  if (!folder.make("/tmp/vexaline-fuzz-pictures3-XXXXXX",
                   {"dat/rotozoom", "dat/picliner", "dat/shifter", "dat/twister"}))
    return false;
  source_rig::start(W, H);
  log_stopped = 1;
  datapack_close();
  source_rig::hashed_tga("rotozoom/a.tga", 16, 12, 2);
  source_rig::hashed_tga("rotozoom/g.tga", 9, 7, 1);
  source_rig::hashed_tga("picliner/a.tga", 64, 80, 2);
  source_rig::hashed_tga("picliner/b.tga", 20, 10, 2);
  source_rig::hashed_tga("shifter/twirl_x.tga", 32, 24, 1);
  source_rig::hashed_tga("shifter/twirl_y.tga", 30, 20, 1);
  source_rig::hashed_tga("shifter/shift.tga", 64, 48, 1);
  source_rig::hashed_tga("twister/d.tga", 40, 40, 1);
  source_rig::slot_frames(1, spare.data(), outputs.data());
  source_rig::start_modules(modules, "fuzz", true);
  return true;
}

void ignore_line(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  if (!ready || !folder.enter()) return 0;
  const uint8_t* zero = static_cast<const uint8_t*>(memchr(data, 0, size));
  const size_t list_size = zero ? static_cast<size_t>(zero - data) : size;
  if (list_size > 0) {
    const bool liner = data[0] & 1;
    FILE* f = fopen(liner ? "dat/picliner/list.txt" : "dat/rotozoom/list.txt", "wb");
    if (f) {
      fwrite(data, 1, list_size, f);
      fclose(f);
    }
    source_ctx ctx{};
    ctx.name = "fuzz";
    (liner ? picliner_dispatch : rotozoom_dispatch)(cmd_startup, &ctx);
  }
  std::vector<std::string> lines;
  if (zero) {
    std::string rest(reinterpret_cast<const char*>(zero + 1), size - list_size - 1);
    size_t at = 0;
    while (at <= rest.size() && lines.size() < 64) {
      size_t end = rest.find('\n', at);
      if (end == std::string::npos) end = rest.size();
      lines.push_back(rest.substr(at, end - at));
      at = end + 1;
    }
  }
  std::vector<uint32_t> frame(W * (H + 1));
  input_record in{};
  in.kind = INPUT_KEY_DOWN;
  for (source_dispatch_fn fn : modules) {
    std::vector<uint8_t> block;
    source_ctx c{};
    c.slot = 1;
    c.slot_buffer = source_rig::defaults_block(fn, 1, &block);
    c.input = &in;
    for (const std::string& l : lines) {
      c.line = l.c_str();
      fn(cmd_load, &c);
      in.key = l.empty() ? 'W' : static_cast<uint8_t>(l[0] & 0x5F);
      fn(cmd_input, &c);
    }
    c.elapsed = 20;
    engine_now += 20;
    fn(cmd_tick, &c);
    uint32_t* target = frame.data();
    c.frame = &target;
    fn(cmd_render, &c);
    slot_spare_frame[1] = spare.data();  // a render may have exchanged the two
    c.line_writer = ignore_line;
    fn(cmd_save, &c);
  }
  slot_spare_frame[1] = spare.data();
  folder.leave();
  return 0;
}
