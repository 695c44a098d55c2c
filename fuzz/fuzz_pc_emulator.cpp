// Random bytes as the guest BIOS (tables included), as low RAM and as keys:
// eight batches must always return without a host fault, whatever decoding
// the bytes make, and the screen drawn from the result stays in its frame.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/frames.h"
#include "sources/dos/cpu8086.h"
#include "sources/dos/msdos_source.h"
#include "sources/dos/pc_machine.h"

namespace {
void no_output(uint8_t) {}
void fixed_clock(struct tm* t) { *t = {}; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  emu_set_byte_sink(no_output);
  emu_set_clock(fixed_clock);
  memset(emu.ram, 0, sizeof emu.ram);
  memset(emu.io_ports, 0, sizeof emu.io_ports);
  cpu = {};
  emu.inst_counter = 0;
  // Last 16 bytes: eight keys; the rest split between the BIOS and low RAM.
  const size_t keys = size < 16 ? size : 16;
  const size_t body = size - keys;
  const size_t bios = body / 2 < EMU_BIOS_MAX ? body / 2 : EMU_BIOS_MAX;
  memcpy(emu.ram + EMU_BIOS, data, bios);
  // Point the table slots into the image so that the input's bytes become
  // the decode tables (256 bytes a slot) rather than mostly zeros.
  for (uint32_t k = 0; k < 52 && bios > 0; ++k) {
    const uint32_t at = EMU_BIOS + 0x100 + 256 * k;
    memcpy(emu.ram + TABLE_SLOTS + 4 * k, &at, 4);
  }
  const size_t low = body - bios < 0x10000 ? body - bios : 0x10000;
  memcpy(emu.ram, data + bios, low);
  const uint8_t* key = data + body;
  emu.cursor_col = keys ? key[0] : 0;
  emu.cursor_row = keys > 1 ? key[1] : 0;
  for (int batch = 0; batch < 8; ++batch) {
    if (size_t(2 * batch + 1) < keys) emu_key(key[2 * batch], key[2 * batch + 1], batch & 1, batch == 5);
    // Short batches keep the fuzzer quick: each ends when the counter
    // wraps, and each still passes the tick point at 65,520.
    emu.inst_counter = uint16_t(65536 - 4096);
    emu_cpu_run();
  }
  // A small frame: cells, RAM copy and cursor all cut to it.
  const int32_t w = frame_width, h = frame_height;
  frame_width = 200;
  frame_height = 100;
  std::vector<uint32_t> frame(size_t(200) * 101);
  msdos_draw(frame.data());
  frame_width = w;
  frame_height = h;
  return 0;
}
