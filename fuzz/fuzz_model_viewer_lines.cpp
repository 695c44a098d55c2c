// Parameter lines, keys and knobs for the model viewer and the spectrum, each
// followed by 64 x 48 renders of both on slots 0 and 1 with guard words after
// the frames. Lines: "K<key><modifier bits>" a key, "M<knob><delta><bits>" a
// knob, "P<x><y>" the pointer, "F<index><value>" a spectrum entry, "T<ms>"
// the clock, anything else a model viewer parameter line.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../devtools/model_writer.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "sources/3d/model3d.h"
#include "sources/picture/freq_source.h"

namespace {

constexpr int W = 64, H = 48, GUARD = 16;
constexpr uint32_t GUARD_WORD = 0xDEADBEEF;

// First index 0 is the model viewer and 1 the spectrum, the same order as the fns arrays below.
std::vector<uint8_t> params[2][2];  // per source, per slot
std::vector<uint32_t> spare[5];
// One record per slot, shared by both sources; the last event stays in place for later ticks and
// renders.
input_record events[2];

void write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

void setup() {
  log_set_stderr(false);
  log_stopped = 1;
  char folder[] = "/tmp/vexaline-fuzz-viewer-XXXXXX";
  // The process stays in this folder from here on, so the relative dat/ paths work both for the
  // writes below and for the sources' start-up, which must come after them.
  if (!mkdtemp(folder) || chdir(folder) != 0) abort();
  using namespace model_writer;
  write("dat/3dview/cube.3ds", write_3ds({cube(50)}));
  write("dat/3dview/ball.3d", write_3d({sphere(50, 8, 6)}));
  write("dat/3dview/ring.3d", write_3d({torus(35, 15, 8, 6)}));
  const std::string list = "cube.3ds\nball.3d,is,300\nring.3d,if,200\nball.3d,if,100,once\n";
  write("dat/3dview/list.txt", std::vector<uint8_t>(list.begin(), list.end()));
  write("dat/spectrum/sphere.3d", write_3d({sphere(60, 8, 6)}));
  write("dat/spectrum/pyramid.3d", write_3d({cube(40)}));
  frame_width = W;
  frame_height = H;
  for (int s = 0; s < 5; s++) {
    spare[s].assign(static_cast<size_t>(W) * (H + 1), 0);
    // The engine keeps raw pointers into these vectors, so they must not be resized later.
    slot_spare_frame[s] = spare[s].data();
  }
  gfxlib_init();
  source_ctx ctx{};
  model3d_dispatch(cmd_startup, &ctx);
  model3d_dispatch(cmd_piclist, &ctx);
  spectrum_dispatch(cmd_startup, &ctx);
}

// The context only borrows params and events. Reassigning a params vector can move its buffer, so
// a context is built afresh for each call.
source_ctx ctx_for(int source, int slot) {
  source_ctx c{};
  c.slot = static_cast<uint8_t>(slot);
  c.slot_buffer = params[source][slot].data();
  c.input = &events[slot];
  c.event = &events[slot];
  return c;
}

void defaults() {
  source_dispatch_fn fns[2] = {model3d_dispatch, spectrum_dispatch};
  for (int src = 0; src < 2; src++)
    for (int slot = 0; slot < 2; slot++) {
      source_ctx c = ctx_for(src, slot);
      fns[src](cmd_defaults, &c);
      // Copies the source's default block, giving each slot its own bytes that later lines can
      // change without touching the other slot.
      params[src][slot].assign(static_cast<const uint8_t*>(c.param_block),
                               static_cast<const uint8_t*>(c.param_block) + c.param_size);
    }
}

void render_all() {
  source_dispatch_fn fns[2] = {model3d_dispatch, spectrum_dispatch};
  std::vector<uint32_t> frame(static_cast<size_t>(W) * (H + 1) + GUARD);
  for (int src = 0; src < 2; src++)
    for (int slot = 0; slot < 2; slot++) {
      std::fill(frame.begin(), frame.end(), 0);
      // The frame has 64 x 49 = 3136 words, including one spare row, and the guards fill words
      // 3136 to 3151 behind it. A write into the spare row goes unnoticed; one into the guards
      // traps below.
      for (int g = 0; g < GUARD; g++) frame[frame.size() - 1 - g] = GUARD_WORD;
      uint32_t* target = frame.data();
      source_ctx c = ctx_for(src, slot);
      c.frame = &target;
      fns[src](cmd_render, &c);
      for (int g = 0; g < GUARD; g++)
        if (frame[frame.size() - 1 - g] != GUARD_WORD) __builtin_trap();
    }
}

// The line must not be empty, because b[0] is read without a length check; the main loop skips
// empty lines.
void event(const std::string& line) {
  input_record e{};
  const uint8_t* b = reinterpret_cast<const uint8_t*>(line.data());
  const size_t n = line.size();
  // Bytes past the end read as zero, so a cut-off line still makes a full event: "K" alone is key
  // 0 without modifiers.
  auto byte = [&](size_t i) -> uint8_t { return i < n ? b[i] : 0; };
  switch (b[0]) {
    case 'K':
      e.kind = INPUT_KEY_DOWN;
      e.key = byte(1);
      // One bit per modifier: a byte of 5 sets ctrl and right_ctrl. The knob case uses a different
      // bit order.
      e.ctrl = byte(2) & 1;
      e.left_ctrl = (byte(2) >> 1) & 1;
      e.right_ctrl = (byte(2) >> 2) & 1;
      e.left_alt = (byte(2) >> 3) & 1;
      e.shift = (byte(2) >> 4) & 1;
      break;
    case 'M': {
      e.kind = INPUT_MIDI;
      const int k = byte(1) % 3;
      for (int slot = 0; slot < 2; slot++) {
        // Each slot has eight knob entries, so knob 2 of slot 1 is entry 10. The delta is signed:
        // byte 255 turns it by -1.
        e.midi_knob_delta[slot * 8 + k] = static_cast<int8_t>(byte(2));
        e.midi_knob_changed[slot * 8 + k] = 1;
      }
      e.left_ctrl = byte(3) & 1;
      e.right_ctrl = (byte(3) >> 1) & 1;
      e.shift = (byte(3) >> 2) & 1;
      e.left_alt = (byte(3) >> 3) & 1;
      break;
    }
    case 'P':
      e.kind = INPUT_POINTER;
      // The signed byte times 4 spans -512 to 508, so the pointer also lands well outside the 64 x
      // 48 frame on either side.
      e.x = static_cast<int8_t>(byte(1)) * 4;
      e.y = static_cast<int8_t>(byte(2)) * 4;
      break;
    default: return;
  }
  source_dispatch_fn fns[2] = {model3d_dispatch, spectrum_dispatch};
  for (int src = 0; src < 2; src++)
    for (int slot = 0; slot < 2; slot++) {
      // Copied again for each source, so a change the first one makes to the record does not reach
      // the second.
      events[slot] = e;
      source_ctx c = ctx_for(src, slot);
      fns[src](cmd_input, &c);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setup(), true);
  (void)ready;
  if (size > 4096) return 0;
  // Parameters, spectrum values and clock start over for each input, so lines from an earlier
  // input do not carry over through them.
  defaults();
  memset(fft_values_array, 0, sizeof fft_values_array);
  engine_now = 0;
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0, renders = 0;
  // When the last line has no newline, start becomes size + 1 and ends the loop; at exactly size
  // the line is empty and skipped. The limit of 16 counts T lines, as each one draws four frames.
  while (start <= text.size() && renders < 16) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    const uint8_t c = static_cast<uint8_t>(line[0]);
    if (c == 'K' || c == 'M' || c == 'P') {
      event(line);
    } else if (c == 'F') {
      const uint8_t i = line.size() > 1 ? static_cast<uint8_t>(line[1]) : 0;
      float v = 0;
      // The value is four raw float bytes after the letter and index, so NaN and infinity can
      // occur. A line under six bytes stores 0.
      if (line.size() >= 6) memcpy(&v, line.data() + 2, 4);
      // Index 5 means entry 20 before the wrap to the array's size.
      fft_values_array[(i * 4) % FFT_VALUE_COUNT] = v;
    } else if (c == 'T') {
      // A byte of 10 moves the clock by 370; a bare "T" moves it by 1.
      engine_now += line.size() > 1 ? static_cast<uint8_t>(line[1]) * 37 : 1;
      for (int slot = 0; slot < 2; slot++) {
        source_ctx t = ctx_for(1, slot);
        t.elapsed = static_cast<uint8_t>(line.size() > 2 ? line[2] : 1);
        spectrum_dispatch(cmd_tick, &t);
      }
      render_all();
      renders++;
    } else {
      for (int slot = 0; slot < 2; slot++) {
        source_ctx l = ctx_for(0, slot);
        l.line = line.c_str();
        model3d_dispatch(cmd_load, &l);
      }
    }
  }
  // Draws once more so that lines after the last T, or an input with no T at all, still reach a
  // render.
  render_all();
  return 0;
}
