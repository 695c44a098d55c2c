// The PC around the core: boot, the video hook's teletype, the CRT ports,
// the timer tick with the key hand-over, host calls and the batch bounds.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "sources/dos/pc_fixture.h"

namespace {

// These tests drive the emulated PC through its boot, interrupt, key, host-call and batch entry
// points, then read the results straight from the shared globals `emu` and `cpu`. The fixture
// resets that state before each test. Most tests place a few bytes of guest code or a vector in
// RAM, set registers, and call run_steps, which presets the instruction counter so the batch stops
// when it wraps to 0. Guest code, handlers, counters and stack share low memory, so their
// addresses must not overlap.
class PcMachine : public PcFixture {
 protected:
  // Writing one zero at the last offset gives the file its exact length. A size of 0 would
  // underflow, so pass at least 1.
  static void make_hd_image(size_t bytes) {
    std::ofstream f("hd.img", std::ios::binary);
    f.seekp(std::streamoff(bytes - 1));
    f.put(0);
  }
  // JMP $ at 0000:0500, IRET at 0000:0600 behind vectors 7 and 8, IF set.
  static void idle_guest() {
    // Boots only while the BIOS entry byte is absent, so a test can call this in a loop without a
    // reboot each time.
    if (emu.ram[EMU_BIOS] != 0xE9) boot_with_bios();
    poke(0x600, {0xCF});
    // A vector is offset then segment, low bytes first, at number * 4: 00 06 00 00 means
    // 0000:0600.
    poke(7 * 4, {0x00, 0x06, 0x00, 0x00});
    poke(8 * 4, {0x00, 0x06, 0x00, 0x00});
    // EB FE jumps back by its own two bytes, so IP stays at 0500 however many steps run.
    load_code({0xEB, 0xFE});
    reg_set(REG_SS, 0);
    reg_set(REG_SP, 0x800);
    // 0x0200 is IF; 0x0002 is the FLAGS bit that always reads 1 on an 8086.
    emu_set_flags(0x0202);
  }
};

TEST_F(PcMachine, BootWithDiskImageReportsItsSectors) {
  make_hd_image(1 << 20);
  // Dirties the page first, so the zeros checked below must come from the boot.
  memset(emu.ram + EMU_TEXT_PAGE, 0x41, 4000);
  boot_with_bios();
  // 1,048,576 bytes / 512 per sector = 2048, which fits in AX and leaves CX at 0.
  EXPECT_EQ(reg_get(REG_AX), 2048);
  EXPECT_EQ(reg_get(REG_CX), 0);
  EXPECT_EQ(reg_get(REG_CS), 0xF000);
  EXPECT_EQ(cpu.ip_reg, 0x0100);
  // Registers lie in RAM as words in the order AX, CX, DX, so offset 4 is the low byte of DX.
  EXPECT_EQ(emu.ram[EMU_REGS + 4], 0) << "DL: the first floppy";
  for (int i = 0; i < 4000; ++i) ASSERT_EQ(text_page()[i], 0) << "text page byte " << i;
  EXPECT_TRUE(logged("DL: 0 - hd.img"));
  EXPECT_EQ(emu.ram[EMU_BIOS], 0xE9) << "the BIOS starts with jmp near start";
}

TEST_F(PcMachine, BootWithoutDiskGivesZeroAndKeepsTheRest) {
  // AX and CX start nonzero to show that boot overwrites them; BX and the RAM byte show what it
  // leaves alone.
  reg_set(REG_AX, 0x1234);
  reg_set(REG_CX, 0x5678);
  reg_set(REG_BX, 0x4321);
  emu.ram[0x5000] = 0x99;
  boot_with_bios();
  EXPECT_EQ(reg_get(REG_AX), 0);
  EXPECT_EQ(reg_get(REG_CX), 0);
  EXPECT_EQ(reg_get(REG_BX), 0x4321);
  EXPECT_EQ(emu.ram[0x5000], 0x99);
  EXPECT_EQ(emu.disk_fd[0], -1);
  EXPECT_EQ(emu.disk_fd[1], -1);
}

// A read-only install boots: the images are opened for reading only.
TEST_F(PcMachine, ReadOnlyBiosLoads) {
  ASSERT_TRUE(bring_bios());
  ASSERT_EQ(chmod("bios", 0444), 0);
  make_hd_image(4096);
  ASSERT_EQ(chmod("hd.img", 0444), 0);
  emu_boot();
  EXPECT_GE(emu.disk_fd[2], 0);
  EXPECT_EQ(reg_get(REG_AX), 8);
  const std::string image = read_whole("bios");
  // An empty image would let the memcmp below pass without comparing anything.
  ASSERT_GT(image.size(), 211u);
  EXPECT_EQ(memcmp(emu.ram + EMU_BIOS, image.data(), image.size()), 0);
  struct stat st{};
  ASSERT_EQ(stat("hd.img", &st), 0);
  EXPECT_EQ(st.st_size, 4096) << "nothing written to the disk image";
}

TEST_F(PcMachine, MissingBiosLogsAndRunsMemory) {
  emu.ram[EMU_BIOS] = 0x90;
  emu_boot();
  EXPECT_EQ(emu.disk_fd[2], -1);
  EXPECT_EQ(emu.ram[EMU_BIOS], 0x90) << "memory keeps its contents";
  int lines = 0;
  // Counts the matching lines instead of looking for one, so a repeated message fails too.
  for (const std::string& l : logged_)
    if (l.find("bios") != std::string::npos && l.find("no bios") != std::string::npos) ++lines;
  EXPECT_EQ(lines, 1);
}

// Teletype of INT 10h AH 0Eh, straight through the interrupt entry.
TEST_F(PcMachine, TeletypeCases) {
  struct tty_case {
    const char* name;
    uint8_t col, row, ch;
    uint8_t want_col, want_row;
    int cell_col, cell_row;  // the cell checked afterwards
    uint8_t want_char;
  };
  // In the scroll case the glyph lands in row 24, the cursor wraps past the last row, and the page
  // moves up, so 'A' is found in row 23. TAB from 40 to 44 shows stops of four columns; stops of
  // eight would give 48.
  const tty_case cases[] = {
      {"A at (79,24) scrolls", 79, 24, 'A', 0, 24, 79, 23, 'A'},
      {"BS at column 0 blanks the cell", 0, 5, 0x08, 0, 5, 0, 5, 0x20},
      {"BS moves back", 3, 5, 0x08, 2, 5, 2, 5, 0x20},
      {"0x1F writes its glyph", 10, 2, 0x1F, 11, 2, 10, 2, 0x1F},
      {"0x1E changes nothing", 10, 2, 0x1E, 10, 2, 10, 2, 'x'},
      {"CR", 40, 3, 0x0D, 0, 3, 40, 3, 'x'},
      {"LF", 40, 3, 0x0A, 40, 4, 40, 3, 'x'},
      {"TAB", 40, 3, 0x09, 44, 3, 40, 3, 'x'},
      {"last column wraps", 79, 3, 'B', 0, 4, 79, 3, 'B'},
  };
  for (const tty_case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t* page = emu.ram + EMU_TEXT_PAGE;
    // A known fill in each cell lets 'x' stand for "not written" and 0x1E for "attribute kept".
    for (int i = 0; i < 2000; ++i) {
      page[2 * i] = 'x';
      page[2 * i + 1] = 0x1E;
    }
    page[(1 * 80) * 2] = 'R';  // marks row 1
    // No handler runs to return from the interrupt, so the stack pointer is put back for each
    // case.
    reg_set(REG_SP, 0x800);
    emu.cursor_col = c.col;
    emu.cursor_row = c.row;
    reg_set(REG_AX, uint16_t(0x0E00 | c.ch));
    emu_interrupt(0x10);
    EXPECT_EQ(emu.cursor_col, c.want_col);
    EXPECT_EQ(emu.cursor_row, c.want_row);
    EXPECT_EQ(cell_char(c.cell_row, c.cell_col), c.want_char);
    EXPECT_EQ(cell_attr(c.cell_row, c.cell_col), 0x1E) << "the attribute stays";
    if (c.ch == 'A') {
      EXPECT_EQ(cell_char(0, 0), 'R') << "rows moved up by one";
      for (int col = 0; col < 80; ++col) {
        ASSERT_EQ(cell_char(24, col), 0x20);
        ASSERT_EQ(cell_attr(24, col), 0x07);
      }
    }
  }
}

TEST_F(PcMachine, VideoHookSetsCursorLogsModeAndStillEntersTheHandler) {
  poke(0x10 * 4, {0x00, 0x06, 0x00, 0x00});
  reg_set(REG_SP, 0x800);
  // AH 02h sets the cursor from DH (row) and DL (column), so 0x1234 means row 0x12, column 0x34.
  reg_set(REG_AX, 0x0200);
  reg_set(REG_DX, 0x1234);
  emu_interrupt(0x10);
  EXPECT_EQ(emu.cursor_col, 0x34);
  EXPECT_EQ(emu.cursor_row, 0x12);
  EXPECT_EQ(cpu.ip_reg, 0x600) << "the guest's handler runs as well";
  reg_set(REG_AX, 0x0003);
  emu_interrupt(0x10);
  EXPECT_TRUE(logged("mode: 3"));
}

TEST_F(PcMachine, CrtPortsMoveTheGuestCursor) {
  boot_with_bios();
  // MOV DX,3D4; MOV AL,0E; OUT DX,AL; INC DX; MOV AL,07; OUT DX,AL;
  // DEC DX; MOV AL,0F; OUT DX,AL; INC DX; MOV AL,D0; OUT DX,AL
  load_code({0xBA, 0xD4, 0x03, 0xB0, 0x0E, 0xEE, 0x42, 0xB0, 0x07, 0xEE, 0x4A, 0xB0, 0x0F, 0xEE, 0x42, 0xB0,
             0xD0, 0xEE});
  run_steps(12);
  // The two halves form 0x07D0 = 2000, and 2000 / 80 is row 25, remainder 0. Row 25 lies just
  // below the visible page and is stored as it is.
  EXPECT_EQ(emu.ram[0x49E], 25);
  EXPECT_EQ(emu.ram[0x49D], 0);
  // Reading back: index 0E gives the high byte, 0F the low byte.
  emu.ram[0x49E] = 2;
  // Row 2, column 5 is cell 2 * 80 + 5 = 165, which fits in the low byte read through index 0F.
  emu.ram[0x49D] = 5;
  // MOV DX,3D4; MOV AL,0F; OUT DX,AL; INC DX; IN AL,DX
  load_code({0xBA, 0xD4, 0x03, 0xB0, 0x0F, 0xEE, 0x42, 0xEC});
  const uint8_t status = emu.io_ports[0x3DA];
  run_steps(5);
  EXPECT_EQ(reg_get(REG_AX) & 0xFF, 165);
  EXPECT_EQ(emu.io_ports[0x3DA], status ^ 0x09) << "every IN flips the status bits";
}

TEST_F(PcMachine, PortTwentyClearsAndPortFortyCounts) {
  boot_with_bios();
  load_code({0x90, 0x90, 0x90, 0xE4, 0x40});  // NOPs, IN AL,40h
  emu.io_ports[0x20] = 0x55;
  emu.io_ports[0x40] = 10;
  // Port 40h drops by one per step: 10 - 4 = 6, with the IN as the fourth step.
  run_steps(4);
  EXPECT_EQ(emu.io_ports[0x20], 0);
  EXPECT_EQ(emu.io_ports[0x40], 6);
  EXPECT_EQ(reg_get(REG_AX) & 0xFF, 6) << "IN sees the counter after its own step";
}

TEST_F(PcMachine, KeysReachTheGuestAtATickPoint) {
  struct key_case {
    const char* name;
    uint8_t ch, scan, ctrl, alt;
    uint8_t want_byte, want_is_scan;
  };
  // The low five bits of 'c' (0x63) and 'C' (0x43) are both 3, so letter case makes no difference
  // with Ctrl.
  const key_case cases[] = {
      {"plain letter", 'a', 0, 0, 0, 'a', 0},
      {"Ctrl+c is 3", 'c', 0x2E, 1, 0, 3, 0},
      {"Ctrl+C is 3", 'C', 0, 1, 0, 3, 0},
      {"left Ctrl alone is C0", 0, 0x1D, 1, 0, 0xC0, 0},
      {"F1 is its scan code", 0, 0x3B, 0, 0, 0x3B, 1},
  };
  for (const key_case& c : cases) {
    SCOPED_TRACE(c.name);
    idle_guest();
    emu_key(c.ch, c.scan, c.ctrl, c.alt);
    ASSERT_EQ(emu.key_pending, 1);
    // The counter starts at 65536 - 20 = 65516, so the key must be waiting before the batch
    // begins.
    run_steps(20);  // passes the tick point 65520
    EXPECT_EQ(emu.key_pending, 0);
    EXPECT_EQ(emu.ram[0x4A6], c.want_byte);
    EXPECT_EQ(emu.ram[0x4A5], c.want_is_scan);
  }
  // The log shows character, then scan code, in decimal: "3 : 0" is the Ctrl+C case with scan 0,
  // and 59 is F1's 0x3B.
  EXPECT_TRUE(logged("3 : 0"));
  EXPECT_TRUE(logged("0 : 59"));
}

TEST_F(PcMachine, AltSetsTheKeyboardFlagBytes) {
  emu_key('x', 0x2D, 0, 1);
  EXPECT_EQ(emu.ram[0x417], 0x08);
  EXPECT_EQ(emu.ram[0x418], 0x02);
  EXPECT_EQ(emu.key_char, 'x');
  emu_key('y', 0x15, 0, 0);
  EXPECT_EQ(emu.ram[0x417], 0x08) << "never cleared by the emulator";
  EXPECT_EQ(emu.key_char, 'y') << "a key not yet handed over is replaced";
}

TEST_F(PcMachine, InterruptsOffHoldTheKeyUntilTheyComeBack) {
  idle_guest();
  // IF is clear here, so the tick point is passed without a hand-over and the key stays pending.
  emu_set_flags(0x0002);
  emu_key('q', 0x10, 0, 0);
  run_steps(20);
  EXPECT_EQ(emu.key_pending, 1);
  EXPECT_EQ(emu.ram[0x4A6], 0);
  emu_set_flags(0x0202);
  // run_steps sets the counter back to 65516, so this batch meets the tick point again.
  run_steps(20);
  EXPECT_EQ(emu.key_pending, 0);
  EXPECT_EQ(emu.ram[0x4A6], 'q');
}

// A full batch from a fresh counter has 16 tick points (4095 .. 65520).
TEST_F(PcMachine, SixteenTicksPerBatch) {
  idle_guest();
  // The handler counts its own entries, and its IRET restores the saved FLAGS with IF set, so the
  // next tick can get in. A total of 16 means one interrupt per tick point, which are 4095 steps
  // apart.
  poke(0x600, {0xFF, 0x06, 0x00, 0x07, 0xCF});  // INC word [0700h]; IRET
  emu.inst_counter = 0;
  // Must not be 0: a zero here makes the batch restart at the BIOS instead of running the guest
  // loop.
  cpu.last_opcode_addr = 0x500;
  emu_cpu_run();
  EXPECT_EQ(peek16(0x700), 16);
  EXPECT_EQ(emu.inst_counter, 0);
}

TEST_F(PcMachine, ZeroMemoryBatchEnds) {
  // No BIOS: every slot and table reads 0 and the core runs whatever that makes.
  reg_set(REG_CS, 0x1000);
  cpu.ip_reg = 0;
  cpu.last_opcode_addr = 0x10000;
  emu.inst_counter = 0;
  emu_cpu_run();
  // A batch has two ways to end: the counter wraps to 0, or the fetch address becomes 0.
  EXPECT_TRUE(emu.inst_counter == 0 || cpu.last_opcode_addr == 0);
}

TEST_F(PcMachine, BatchAtZeroEndsAtOnceAndTheNextStartsAtTheBios) {
  boot_with_bios();
  reg_set(REG_CS, 0);
  cpu.ip_reg = 0;
  cpu.last_opcode_addr = 0x500;
  emu.inst_counter = 0;
  emu_cpu_run();
  EXPECT_EQ(emu.inst_counter, 0) << "nothing ran";
  EXPECT_EQ(cpu.last_opcode_addr, 0u);
  // Set by hand because run_steps would replace the zero in last_opcode_addr with 1, and the
  // restart would not happen.
  emu.inst_counter = 65535;  // one step: the jmp near start at F000:0100
  emu_cpu_run();
  EXPECT_EQ(reg_get(REG_CS), 0xF000);
  // A near jump is three bytes and its displacement counts from the next instruction, 0x100 + 3;
  // the cast wraps the sum within the segment.
  EXPECT_EQ(cpu.ip_reg, uint16_t(0x103 + peek16(EMU_BIOS + 1)));
}

TEST_F(PcMachine, MemUpdateLoggedWhenPort3B8Bit1IsSet) {
  boot_with_bios();
  load_code({0x90, 0x90});
  emu.io_ports[0x3B8] = 0x02;
  run_steps(2);
  EXPECT_TRUE(logged("mem update"));
}

TEST_F(PcMachine, ClockHostCallWritesNineIntegers) {
  reg_set(REG_ES, 0);
  reg_set(REG_BX, 0x700);
  emu_host_call(0x01);
  // The order is that of struct tm: months count from 0 and years from 1900, so 2 and 126 are
  // March 2026, and day 59 is 31 + 28. The last field is the daylight-saving flag.
  const int32_t want[9] = {56, 34, 12, 1, 2, 126, 0, 59, 0};
  for (int i = 0; i < 9; ++i) {
    int32_t v;
    memcpy(&v, emu.ram + 0x700 + 4 * i, 4);
    EXPECT_EQ(v, want[i]) << "field " << i;
  }
}

// ES:BX at the top of memory: the bytes past RAM are dropped, the spare stays 0.
TEST_F(PcMachine, ClockHostCallAtTheTopStaysInRam) {
  // 0xFFFF0 + 0xFFE8 = 0x10FFD8. Nine integers take 36 bytes and run to 0x10FFFB, beyond the
  // highest real-mode address 0x10FFEF.
  reg_set(REG_ES, 0xFFFF);
  reg_set(REG_BX, 0xFFE8);
  emu_host_call(0x01);
  EXPECT_EQ(emu.ram[0x10FFD8], 56);
  EXPECT_EQ(emu.ram[0x10FFDC], 34);
  for (uint32_t i = 0; i < EMU_RAM_SPARE; ++i) EXPECT_EQ(emu.ram[EMU_RAM_SIZE + i], 0) << i;
}

TEST_F(PcMachine, WordAccessAtTheLastAddressReadsZeroBeyond) {
  emu.ram[EMU_RAM_SIZE - 1] = 0x7F;
  EXPECT_EQ(mem_read16(EMU_RAM_SIZE - 1), 0x007F);
  // Only the low byte CD has a place in RAM; the high byte AB is dropped and not wrapped to
  // address 0 or put in the spare.
  mem_write16(EMU_RAM_SIZE - 1, 0xABCD);
  EXPECT_EQ(emu.ram[EMU_RAM_SIZE - 1], 0xCD);
  EXPECT_EQ(emu.ram[EMU_RAM_SIZE], 0);
  // Widening before the addition keeps the address at 0x100000009; in 32 bits it would wrap to 9.
  EXPECT_EQ(mem_read8(uint64_t(0xFFFFFFFF) + 10), 0);
}

}  // namespace
