// The emulated PC around the 8086 core: boot, interrupt entry with the video
// hook, host calls, ports, the timer tick with the key hand-over, and key
// entry from the engine's keyboard poll.
#include "sources/dos/pc_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/log.h"
#include "core/regular_file.h"
#include "sources/dos/cpu8086.h"

emu_state emu;
const uint8_t text_cols = 80;
const uint8_t text_rows = 25;
uint8_t dos_active = 0;

namespace {

// These four are guest RAM addresses shared with the emulated side: the cursor pair is read and
// written by the CRT port code, the key pair filled by emu_tick.
constexpr uint32_t KEYB_FLAGS1 = 0x417;
constexpr uint32_t KEYB_FLAGS2 = 0x418;
constexpr uint32_t GUEST_CURSOR_COL = 0x49D;
constexpr uint32_t GUEST_CURSOR_ROW = 0x49E;
constexpr uint32_t KEY_IS_SCAN = 0x4A5;
constexpr uint32_t KEY_BYTE = 0x4A6;
constexpr uint8_t CLASS_INTERRUPT = 76;

// The position is the index into emu.disk_fd, and emu_boot relies on it: 0 supplies the sector
// count and 2 the BIOS code.
const char* const image_names[3] = {"hd.img", "Dos6.22.img", "bios"};

void default_sink(uint8_t byte) {
  ssize_t r = write(1, &byte, 1);
  (void)r;
}
void default_clock(struct tm* out) {
  time_t now = time(nullptr);
  localtime_r(&now, out);
}
// Neither pointer is ever null, because the setters swap null for the default, so emu_host_call
// calls them unchecked.
emu_byte_sink_fn byte_sink = default_sink;
emu_clock_fn clock_fn = default_clock;

// A cell takes two bytes: row 1, column 2 is 0xB8000 + 82 * 2 = 0xB80A4.
inline uint32_t cell_offset(uint8_t row, uint8_t col) { return EMU_TEXT_PAGE + (row * 80u + col) * 2u; }

// The teletype of INT 10h AH 0Eh at the hook's cursor.
void teletype(uint8_t c) {
  switch (c) {
    case 0x0D: emu.cursor_col = 0; break;
    case 0x0A: ++emu.cursor_row; break;
    case 0x08:
      if (emu.cursor_col > 0) --emu.cursor_col;
      mem_write8(cell_offset(emu.cursor_row, emu.cursor_col), 0x20);
      break;
    case 0x09: emu.cursor_col = uint8_t(emu.cursor_col + 4); break;
    default: break;
  }
  // Only the character byte is stored, so the cell keeps its colours. After column 79 the column
  // wraps to 0 and the row advances, which may trigger the scroll below.
  if (c >= 0x1F) {
    mem_write8(cell_offset(emu.cursor_row, emu.cursor_col), c);
    emu.cursor_col = uint8_t((emu.cursor_col + 1) % 80);
    if (emu.cursor_col == 0) ++emu.cursor_row;
  }
  // Rows 1 to 24 move up by 160 bytes; the ranges overlap, hence memmove. The freed last row gets
  // spaces with attribute 7, and the cursor stays on it.
  if (emu.cursor_row == text_rows) {
    uint8_t* page = emu.ram + EMU_TEXT_PAGE;
    memmove(page, page + 160, 24 * 160);
    for (int i = 0; i < 80; ++i) {
      page[24 * 160 + 2 * i] = 0x20;
      page[24 * 160 + 2 * i + 1] = 0x07;
    }
    emu.cursor_row = 24;
  }
}

// Runs before the guest's own INT 10h handler and leaves the registers alone, so that handler
// still sees the call unchanged.
void video_hook() {
  const uint16_t ax = reg_get(REG_AX), dx = reg_get(REG_DX);
  switch (ax >> 8) {
    case 0x00: log_line("mode: %x", ax & 0xFF); break;
    case 0x02:
      emu.cursor_col = uint8_t(dx);
      emu.cursor_row = uint8_t(dx >> 8);
      break;
    case 0x0E: teletype(uint8_t(ax)); break;
    default: break;
  }
}

uint16_t guest_cursor_offset() { return uint16_t(mem_read8(GUEST_CURSOR_ROW) * 80u + mem_read8(GUEST_CURSOR_COL)); }

}  // namespace

std::mutex& emu_machine_lock() {
  static std::mutex m;
  return m;
}

void emu_set_byte_sink(emu_byte_sink_fn fn) { byte_sink = fn ? fn : default_sink; }
void emu_set_clock(emu_clock_fn fn) { clock_fn = fn ? fn : default_clock; }

void emu_boot() {
  reg_set(REG_CS, 0xF000);
  mem_write8(byte_reg_addr(2), 0);  // DL: the first floppy
  log_line("DL: %x - %s", 0, "hd.img");
  // The images are only ever read: a read-only install boots as well.
  static bool opened_before = false;
  for (int i = 0; i < 3; ++i) {
    // emu starts zeroed, so before the first boot the entries read 0, a valid descriptor number;
    // the flag keeps that boot from closing descriptor 0.
    if (opened_before && emu.disk_fd[i] >= 0) close(emu.disk_fd[i]);
    emu.disk_fd[i] = file_open_regular(image_names[i]);
  }
  opened_before = true;
  log_line("bios: %d floppy: %d disk: %d (%s)", emu.disk_fd[2], emu.disk_fd[1], emu.disk_fd[0], "hd.img");
  uint32_t sectors = 0;
  if (emu.disk_fd[0] >= 0) {
    off_t size = lseek(emu.disk_fd[0], 0, SEEK_END);
    if (size > 0) sectors = uint32_t(size / 512);
  }
  // The count is split over CX:AX: a 64 MiB image has 0x20000 sectors, giving AX 0 and CX 2. A
  // missing or empty image gives 0.
  reg_set(REG_AX, uint16_t(sectors));
  reg_set(REG_CX, uint16_t(sectors >> 16));
  // With CS at 0xF000 this makes the first fetch 0xF0000 + 0x100, which is EMU_BIOS, where the
  // image is loaded next.
  cpu.ip_reg = 0x0100;
  if (emu.disk_fd[2] >= 0) {
    uint32_t done = 0;
    // pread may return less than asked, so it repeats until the area is full, the file ends or an
    // error occurs.
    while (done < EMU_BIOS_MAX) {
      ssize_t n = pread(emu.disk_fd[2], emu.ram + EMU_BIOS + done, EMU_BIOS_MAX - done, done);
      if (n <= 0) break;
      done += uint32_t(n);
    }
  } else {
    log_line("no bios image: the emulated PC runs whatever its memory holds");
  }
  memset(emu.ram + EMU_TEXT_PAGE, 0, size_t(text_cols) * text_rows * 2);
}

void emu_interrupt(uint8_t n) {
  if (n == 0x10) video_hook();
  // The flags are taken before IF and TF are cleared below, so the guest's IRET brings back the
  // old interrupt state.
  const uint16_t flags = emu_make_flags();
  cpu.opcode_class = CLASS_INTERRUPT;
  cpu.w = 1;
  cpu_push(flags);
  cpu_push(reg_get(REG_CS));
  cpu_push(cpu.ip_reg);
  // A vector is an offset word followed by a segment word: for INT 10h, IP comes from 0x40 and CS
  // from 0x42.
  reg_set(REG_CS, mem_read16(4u * n + 2));
  cpu.ip_reg = mem_read16(4u * n);
  flag_set(FLAG_IF, 0);
  flag_set(FLAG_TF, 0);
}

void emu_host_call(uint8_t selector) {
  switch (selector) {
    case 0x00: byte_sink(uint8_t(reg_get(REG_AX))); break;
    case 0x01: {
      struct tm t{};
      clock_fn(&t);
      const int32_t fields[9] = {t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon,
                                 t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
      // ES:BX may lie anywhere up to FFFF:FFFF: every byte is bounded.
      const uint64_t at = 16ull * reg_get(REG_ES) + reg_get(REG_BX);
      for (int i = 0; i < 9; ++i)
        for (int b = 0; b < 4; ++b) mem_write8(at + 4 * i + b, uint8_t(uint32_t(fields[i]) >> (8 * b)));
      break;
    }
    case 0x02:  // disk read and write: no sector is ever transferred
    case 0x03: mem_write8(byte_reg_addr(0), 0); break;
    default: break;
  }
}

uint16_t emu_port_in(uint16_t port, bool word) {
  // Every port read flips bits 0 and 3 of the display status, so a guest loop waiting for retrace
  // to begin or end gets out.
  emu.io_ports[0x3DA] ^= 0x09;
  if (port == 0x3D5 && (emu.io_ports[0x3D4] == 0x0E || emu.io_ports[0x3D4] == 0x0F)) {
    const uint16_t offset = guest_cursor_offset();
    emu.io_ports[0x3D5] = emu.io_ports[0x3D4] == 0x0E ? uint8_t(offset >> 8) : uint8_t(offset);
  }
  if (word) return uint16_t(emu.io_ports[port] | emu.io_ports[port + 1u] << 8);
  return emu.io_ports[port];
}

void emu_port_out(uint16_t port, uint16_t value, bool word) {
  emu.io_ports[port] = uint8_t(value);
  if (word) emu.io_ports[port + 1u] = uint8_t(value >> 8);
  if (port == 0x3D5 && (emu.io_ports[0x3D4] == 0x0E || emu.io_ports[0x3D4] == 0x0F)) {
    // One half of the offset is replaced and the other kept: at row 2, column 5 the offset is 165
    // (0x00A5), and writing 0xF0 as the low byte gives 240, row 3, column 0.
    uint16_t offset = guest_cursor_offset();
    if (emu.io_ports[0x3D4] == 0x0F) {
      offset = uint16_t((offset & 0xFF00) | (value & 0xFF));
    } else {
      offset = uint16_t((offset & 0x00FF) | (value & 0xFF) << 8);
    }
    mem_write8(GUEST_CURSOR_ROW, uint8_t(offset / 80));
    mem_write8(GUEST_CURSOR_COL, uint8_t(offset % 80));
  }
}

void emu_tick() {
  // A pending prefix belongs to the next instruction, so no interrupt may come between them. A
  // waiting key stays pending until a tick gets through.
  if (cpu.seg_override_count || cpu.rep_override_count || !flag_get(FLAG_IF) || flag_get(FLAG_TF)) return;
  emu_interrupt(8);
  if (!emu.key_pending) return;
  mem_write8(KEY_BYTE, emu.key_char ? emu.key_char : emu.key_scan);
  mem_write8(KEY_IS_SCAN, emu.key_char ? 0 : 1);
  log_line("%d : %d", emu.key_char, emu.key_scan);
  emu.key_pending = 0;
  // This stacks on interrupt 8, whose handler has not run an instruction yet: handler 7 runs first
  // and its IRET leads into handler 8.
  emu_interrupt(7);
}

void emu_key(uint8_t character, uint8_t scan, uint8_t ctrl, uint8_t alt) {
  std::lock_guard<std::mutex> hold(emu_machine_lock());
  if (alt) {
    mem_write8(KEYB_FLAGS1, 0x08);
    mem_write8(KEYB_FLAGS2, 0x02);
  } else if (ctrl) {
    // Both letter cases give the same control code: 'c' 0x63 - 0x60 and 'C' 0x43 - 0x40 are both
    // 3.
    character = uint8_t(character >= 0x61 ? character - 0x60 : character - 0x40);
    scan = 0;
  }
  // There is room for one key: another call before the next accepted tick replaces it.
  emu.key_char = character;
  emu.key_scan = scan;
  emu.key_pending = 1;
}
