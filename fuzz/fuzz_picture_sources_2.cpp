// The slide-show and picture-browser sources: the input is split at zero
// bytes into a main list, a bank list and parameter lines. An even first
// byte makes the main list the slider's bank list and the second part the
// list of its bank "a"; an odd one makes them picblur's root list and the
// list of its bank "b". Start-up reads them under a private dat/ folder with
// a few small pictures and a GIF that any line may name; every parameter line
// (picblur's "load" lines among them) is then loaded into both sources' slot
// buffers, each source drawing a 64x48 layer after each line.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/support/source_rig.h"
#include "core/data_pack.h"
#include "engine/engine_clock.h"
#include "core/input_record.h"
#include "picture/gif_codec.h"
#include "sources/picture/picblur_source.h"
#include "sources/picture/slider_source.h"

namespace {
source_rig::scratch_folder folder;
constexpr int W = 64, H = 48;
std::vector<uint32_t> spare(W * (H + 1)), outputs(W * (H + 1), 0x00405060u);

const source_dispatch_fn modules[] = {slider_dispatch, picblur_dispatch};

bool prepare() {
  if (!folder.make("/tmp/vexaline-fuzz-pictures2-XXXXXX", {"dat/slider/a", "dat/pictures/b"})) return false;
  source_rig::start(W, H);
  log_stopped = 1;
  datapack_close();
  source_rig::hashed_tga("slider/a/p.tga", 64, 96, 2);
  source_rig::hashed_tga("slider/a/g.tga", 20, 10, 1);
  source_rig::hashed_tga("pictures/a.tga", 100, 70, 2);
  source_rig::hashed_tga("pictures/s.tga", 30, 20, 1);
  source_rig::hashed_tga("pictures/b/c.tga", 64, 48, 2);
  std::vector<uint32_t> px(12 * 8);
  if (gif_encode_begin(12, 8, 0)) {
    for (int k = 0; k < 3; k++) {
      for (size_t i = 0; i < px.size(); i++) px[i] = 0xFF000000u | static_cast<uint32_t>(i * 40 + k * 90);
      gif_encode_frame(px.data(), 5);
    }
    gif_encode_end("dat/pictures/g.gif");
  }
  source_rig::slot_frames(1, spare.data(), outputs.data());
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
  if (!ready || !folder.enter()) return 0;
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
  source_rig::start_modules(modules, "fuzz");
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
    std::vector<uint8_t> block;
    source_ctx c{};
    c.slot = 1;
    c.slot_buffer = source_rig::defaults_block(fn, 1, &block);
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
  folder.leave();
  return 0;
}
