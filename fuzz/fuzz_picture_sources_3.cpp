// The picture distortion and feedback sources: the input up to its first zero
// byte becomes a list file (rotozoom's or picliner's, chosen by its first
// byte) read by that source's start-up under a private dat/ folder with a few
// small pictures any line may name; every following line is a parameter line
// loaded into all eight sources' slot buffers, each source then drawing a
// 64x48 layer (and ticking, keying and saving).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/data_pack.h"
#include "core/engine_clock.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"
#include "picture/colour_tables.h"
#include "picture/tga.h"
#include "sources/picture/picliner.h"
#include "sources/picture/picmaze.h"
#include "sources/picture/picplasma.h"
#include "sources/picture/picslicer.h"
#include "sources/picture/picwave.h"
#include "sources/picture/rotozoom.h"
#include "sources/picture/shifter.h"
#include "sources/picture/twister.h"

namespace {
char folder[] = "/tmp/vexaline-fuzz-pictures3-XXXXXX";
int home_fd = -1;
std::vector<uint8_t> table(384 * 256);
constexpr int W = 64, H = 48;
std::vector<uint32_t> spare(W * (H + 1)), outputs(W * (H + 1), 0x00405060u);

const source_dispatch_fn modules[] = {rotozoom_dispatch, picplasma_dispatch, picslicer_dispatch, picwave_dispatch,
                                      picliner_dispatch, picmaze_dispatch,   shifter_dispatch,   twister_dispatch};

void leave_folder() {
  if (fchdir(home_fd) != 0) return;
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);  // our own mkdtemp folder
}

void picture_file(const char* name, int w, int h, int kind) {
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < px.size(); i++) px[i] = static_cast<uint32_t>(i * 2654435761u);
  tga_write(name, px.data(), w, h, kind, 1);
}

bool prepare() {
  home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home_fd < 0 || !mkdtemp(folder) || chdir(folder) != 0) return false;
  atexit(leave_folder);
  for (const char* d : {"dat", "dat/rotozoom", "dat/picliner", "dat/shifter", "dat/twister"}) mkdir(d, 0700);
  frame_width = W;
  frame_height = H;
  log_set_stderr(false);
  log_stopped = 1;
  coltab_default_rows(table.data());
  for (int k = 0; k < 128; k++)
    for (int v = 0; v < 256; v++) table[(256 + k) * 256 + v] = table[(127 - k) * 256 + v];
  coltab = table.data();
  datapack_close();
  picture_file("rotozoom/a.tga", 16, 12, 2);
  picture_file("rotozoom/g.tga", 9, 7, 1);
  picture_file("picliner/a.tga", 64, 80, 2);
  picture_file("picliner/b.tga", 20, 10, 2);
  picture_file("shifter/twirl_x.tga", 32, 24, 1);
  picture_file("shifter/twirl_y.tga", 30, 20, 1);
  picture_file("shifter/shift.tga", 64, 48, 1);
  picture_file("twister/d.tga", 40, 40, 1);
  slot_spare_frame[1] = spare.data();
  for (int s = 0; s < 4; s++) layer_buffers[4 + s] = outputs.data();
  for (source_dispatch_fn fn : modules) {
    source_ctx ctx{};
    ctx.name = "fuzz";
    fn(cmd_startup, &ctx);
    fn(cmd_piclist, &ctx);
  }
  return true;
}

void ignore_line(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  if (!ready || chdir(folder) != 0) return 0;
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
    source_ctx d{};
    d.slot = 1;
    fn(cmd_defaults, &d);
    std::vector<uint8_t> block(static_cast<size_t>(d.param_size));
    memcpy(block.data(), d.param_block, block.size());
    source_ctx c{};
    c.slot = 1;
    c.slot_buffer = block.data();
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
  if (fchdir(home_fd) != 0) return 0;
  return 0;
}
