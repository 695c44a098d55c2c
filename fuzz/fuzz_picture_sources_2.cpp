// The slide-show and picture-browser sources: the input is split at zero
// bytes into a main list, a bank list and parameter lines. An even first
// byte makes the main list the slider's bank list and the second part the
// list of its bank "a"; an odd one makes them picblur's root list and the
// list of its bank "b". Start-up reads them under a private dat/ folder with
// a few small pictures and a GIF that any line may name; every parameter line
// (picblur's "load" lines among them) is then loaded into both sources' slot
// buffers, each source drawing a 64x48 layer after each line.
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
#include "picture/gif_codec.h"
#include "picture/tga.h"
#include "sources/picture/picblur_source.h"
#include "sources/picture/slider_source.h"

namespace {
char folder[] = "/tmp/vexaline-fuzz-pictures2-XXXXXX";
int home_fd = -1;
std::vector<uint8_t> table(384 * 256);
constexpr int W = 64, H = 48;
std::vector<uint32_t> spare(W * (H + 1)), outputs(W * (H + 1), 0x00405060u);

const source_dispatch_fn modules[] = {slider_dispatch, picblur_dispatch};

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
  for (const char* d : {"dat", "dat/slider", "dat/slider/a", "dat/pictures", "dat/pictures/b"}) mkdir(d, 0700);
  frame_width = W;
  frame_height = H;
  log_set_stderr(false);
  log_stopped = 1;
  coltab_default_rows(table.data());
  for (int k = 0; k < 128; k++)
    for (int v = 0; v < 256; v++) table[(256 + k) * 256 + v] = table[(127 - k) * 256 + v];
  coltab = table.data();
  datapack_close();
  picture_file("slider/a/p.tga", 64, 96, 2);
  picture_file("slider/a/g.tga", 20, 10, 1);
  picture_file("pictures/a.tga", 100, 70, 2);
  picture_file("pictures/s.tga", 30, 20, 1);
  picture_file("pictures/b/c.tga", 64, 48, 2);
  std::vector<uint32_t> px(12 * 8);
  if (gif_encode_begin(12, 8, 0)) {
    for (int k = 0; k < 3; k++) {
      for (size_t i = 0; i < px.size(); i++) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 40 + k * 90);
      gif_encode_frame(px.data(), 5);
    }
    gif_encode_end("dat/pictures/g.gif");
  }
  slot_spare_frame[1] = spare.data();
  for (int s = 0; s < 4; s++) layer_buffers[4 + s] = outputs.data();
  return true;
}

void ignore_line(const char*) {}

void write_text(const char* path, const uint8_t* data, size_t size) {
  if (FILE* f = fopen(path, "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  if (!ready || chdir(folder) != 0) return 0;
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= size && parts.size() < 3) {
    const uint8_t* zero = parts.size() < 2 ? static_cast<const uint8_t*>(memchr(data + at, 0, size - at)) : nullptr;
    const size_t end = zero ? static_cast<size_t>(zero - data) : size;
    parts.emplace_back(reinterpret_cast<const char*>(data + at), end - at);
    at = end + 1;
  }
  parts.resize(3);
  const bool blur = size > 0 && (data[0] & 1);
  const std::string& main_list = parts[0];
  write_text(blur ? "dat/pictures/list.txt" : "dat/slider/list.txt",
             reinterpret_cast<const uint8_t*>(main_list.data()), main_list.size());
  write_text(blur ? "dat/pictures/b/list.txt" : "dat/slider/a/list.txt",
             reinterpret_cast<const uint8_t*>(parts[1].data()), parts[1].size());
  for (source_dispatch_fn fn : modules) {
    source_ctx ctx{};
    ctx.name = "fuzz";
    fn(cmd_startup, &ctx);
  }
  std::vector<std::string> lines;
  const std::string& rest = parts[2];
  for (size_t p = 0; p <= rest.size() && lines.size() < 48;) {
    size_t end = rest.find('\n', p);
    if (end == std::string::npos) end = rest.size();
    lines.push_back(rest.substr(p, end - p));
    p = end + 1;
  }
  std::vector<uint32_t> frame(W * (H + 1));
  input_record in{};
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
      in = {};
      in.kind = l.size() > 1 && (l[1] & 1) ? INPUT_MIDI : INPUT_KEY_DOWN;
      in.key = l.empty() ? 'W' : static_cast<uint8_t>(l[0] & 0x5F);
      in.left_alt = l.size() > 2 ? l[2] & 1 : 0;
      in.left_ctrl = l.size() > 2 ? (l[2] >> 1) & 1 : 0;
      in.midi_knob_changed[8] = in.midi_knob_changed[10] = 1;
      in.midi_knob_delta[8] = in.midi_knob_delta[10] = static_cast<int8_t>(l.size() > 3 ? l[3] : 1);
      fn(cmd_input, &c);
      c.elapsed = static_cast<uint8_t>(l.size() * 7);
      engine_now += c.elapsed;
      fn(cmd_tick, &c);
      uint32_t* target = frame.data();
      c.frame = &target;
      fn(cmd_render, &c);
      slot_spare_frame[1] = spare.data();
    }
    c.line_writer = ignore_line;
    fn(cmd_save, &c);
    fn(cmd_release, &c);
  }
  slot_spare_frame[1] = spare.data();
  if (fchdir(home_fd) != 0) return 0;
  return 0;
}
