// Drives one generated source with arbitrary input: the first byte picks the
// source, the second the slot and the clock; the rest is parameter lines
// (one a line) for command 6, then a few key and knob events made from the
// same bytes, then two renders of a 64 x 48 frame whose spare row and guard
// word must stay untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/crand.h"
#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "picture/colour_tables.h"
#include "sources/generated/generated_sources.h"

namespace {

constexpr int W = 64, H = 48;
constexpr uint32_t GUARD = 0xC0FFEE11u;
constexpr uint32_t SPARE = 0x5A5A5A5Au;

void discard(const char*) {}

struct setup {
  setup() {
    log_set_stderr(false);
    frame_width = W;
    frame_height = H;
    // The drawing tables (colour rows, factorials) as the engine's set-up makes them.
    gfxlib_init();
    csrand(1);
    for (const generated_source_row& row : generated_source_rows) {
      source_ctx ctx{};
      ctx.input = &input_event;
      row.dispatch(cmd_startup, &ctx);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static setup once;
  if (size < 2) return 0;
  const generated_source_row& row = generated_source_rows[data[0] % GENERATED_SOURCE_COUNT];
  const uint8_t slot = static_cast<uint8_t>(data[1] % SLOT_COUNT);
  engine_now = static_cast<int32_t>(data[1]) * 997;
  std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

  input_record input{};
  source_ctx ctx{};
  ctx.slot = slot;
  ctx.input = &input;
  row.dispatch(cmd_defaults, &ctx);
  std::vector<uint8_t> block(static_cast<size_t>(ctx.param_size));
  if (ctx.param_block && !block.empty()) memcpy(block.data(), ctx.param_block, block.size());

  auto command = [&](uint8_t cmd) {
    source_ctx c{};
    c.slot = slot;
    c.input = &input;
    c.slot_buffer = block.empty() ? nullptr : block.data();
    c.line_writer = discard;
    c.elapsed = static_cast<uint8_t>(size);
    return c;
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    source_ctx c = command(cmd_load);
    c.line = line.c_str();
    row.dispatch(cmd_load, &c);
    start = end + 1;
  }
  for (size_t i = 2; i < size && i < 10; ++i) {
    input = {};
    input.kind = (data[i] & 1) ? INPUT_KEY_DOWN : INPUT_MIDI;
    input.key = data[i];
    input.ctrl = (data[i] & 0x80) ? 1 : 0;
    input.left_ctrl = (data[i] & 0x40) ? 1 : 0;
    input.x = data[i] - 100;
    input.y = 3 * data[i] - 300;
    if (slot < 4)
      for (int k = 0; k < 8; ++k) {
        input.midi_knob_changed[slot * 8 + k] = 1;
        input.midi_knob_delta[slot * 8 + k] = static_cast<int8_t>(data[i] - 128);
      }
    source_ctx c = command(cmd_input);
    row.dispatch(cmd_input, &c);
  }
  std::vector<uint32_t> frame(static_cast<size_t>(W) * (H + 1) + 1, SPARE);
  frame.back() = GUARD;
  uint32_t* target = frame.data();
  for (int r = 0; r < 2; ++r) {
    source_ctx tick = command(cmd_tick);
    row.dispatch(cmd_tick, &tick);
    source_ctx c = command(cmd_render);
    c.frame = &target;
    row.dispatch(cmd_render, &c);
    engine_now += 40;
  }
  for (size_t i = static_cast<size_t>(W) * H; i < frame.size() - 1; ++i)
    if (frame[i] != SPARE) abort();
  if (frame.back() != GUARD) abort();
  source_ctx save = command(cmd_save);
  row.dispatch(cmd_save, &save);
  return 0;
}
