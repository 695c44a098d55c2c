// The one emulated PC of the program: its memory, I/O ports, image files,
// the services it gives the guest BIOS (host calls, video hook, timer tick,
// key hand-over) and its boot. All state is static and lives for the run.
#pragma once
#include <cstdint>
#include <cstring>
#include <ctime>
#include <mutex>

constexpr uint32_t EMU_RAM_SIZE = 0x10FFF0;  // every real-mode address up to FFFF:FFFF
constexpr uint32_t EMU_RAM_SPARE = 16;       // zero bytes behind RAM: decoding at the top reads into them
constexpr uint32_t EMU_REGS = 0xF0000;       // the register area inside RAM
constexpr uint32_t EMU_BIOS = 0xF0100;       // the BIOS image, entry point first
constexpr uint32_t EMU_BIOS_MAX = 0xFF00;
constexpr uint32_t EMU_TEXT_PAGE = 0xB8000;
constexpr uint32_t EMU_TICK_INTERVAL = 4095;

struct emu_state {
  uint8_t ram[EMU_RAM_SIZE + EMU_RAM_SPARE];
  uint8_t io_ports[0x10000 + 1];  // one spare for a word access at port 0xFFFF
  int disk_fd[3];                 // "hd.img", "Dos6.22.img", "bios"; -1 when not open (from the first boot)
  uint16_t inst_counter;
  uint8_t cursor_col, cursor_row;  // the video hook's cursor
  uint8_t key_char, key_scan, key_pending;
};

extern emu_state emu;
extern const uint8_t text_cols;
extern const uint8_t text_rows;
// 1 while the ms-dos source stands on a slot: the engine's keyboard poll then
// hands keys to emu_key instead of running its own key commands.
extern uint8_t dos_active;

// Every guest and table access goes through these: a linear address below
// EMU_RAM_SIZE is RAM; above it a read gives 0 and a write is dropped.
inline uint8_t mem_read8(uint64_t a) { return a < EMU_RAM_SIZE ? emu.ram[a] : 0; }
inline uint16_t mem_read16(uint64_t a) {
  if (a + 1 < EMU_RAM_SIZE) {
    uint16_t v;
    memcpy(&v, emu.ram + a, 2);
    return v;
  }
  return uint16_t(mem_read8(a) | mem_read8(a + 1) << 8);
}
inline void mem_write8(uint64_t a, uint8_t v) {
  if (a < EMU_RAM_SIZE) emu.ram[a] = v;
}
inline void mem_write16(uint64_t a, uint16_t v) {
  if (a + 1 < EMU_RAM_SIZE) {
    memcpy(emu.ram + a, &v, 2);
    return;
  }
  mem_write8(a, uint8_t(v));
  mem_write8(a + 1, uint8_t(v >> 8));
}

// The text page: 80 x 25 cells, character byte then attribute byte.
inline const uint8_t* text_page() { return emu.ram + EMU_TEXT_PAGE; }

// One lock for the whole machine: a batch with its drawing, and key entry.
std::mutex& emu_machine_lock();

void emu_boot();
void emu_key(uint8_t character, uint8_t scan, uint8_t ctrl, uint8_t alt);
void emu_interrupt(uint8_t n);
void emu_host_call(uint8_t selector);
// IN and OUT with their side effects; `word` moves ports p and p + 1.
uint16_t emu_port_in(uint16_t port, bool word);
void emu_port_out(uint16_t port, uint16_t value, bool word);
// The timer tick and key hand-over at a tick point.
void emu_tick();

// Host call 00 writes through the byte sink (default: descriptor 1); host
// call 01 takes its time from the clock (default: localtime_r of now).
using emu_byte_sink_fn = void (*)(uint8_t byte);
using emu_clock_fn = void (*)(struct tm* out);
void emu_set_byte_sink(emu_byte_sink_fn fn);  // null restores the default
void emu_set_clock(emu_clock_fn fn);          // null restores the default
