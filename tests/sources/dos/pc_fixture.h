// A booted emulated PC in a fresh working folder with our built BIOS, and the
// means to run a few instructions of guest code at 0000:0500.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/data_test_folder.h"
#include "sources/dos/cpu8086.h"
#include "sources/dos/pc_machine.h"

// FLAGS word bits.
enum : uint16_t {
  CF = 0x0001, PF = 0x0004, AF = 0x0010, ZF = 0x0040, SF = 0x0080,
  TF = 0x0100, IF = 0x0200, DF = 0x0400, OF = 0x0800
};
constexpr uint16_t ARITH = CF | PF | AF | ZF | SF | OF;

class PcFixture : public DataFolderTest {
 protected:
  void SetUp() override {
    DataFolderTest::SetUp();
    reset_machine();
  }
  void TearDown() override {
    release_machine();
    DataFolderTest::TearDown();
  }

 public:
  // A machine as at program start, its output captured and its clock fixed.
  static void reset_machine() {
    memset(emu.ram, 0, sizeof emu.ram);
    memset(emu.io_ports, 0, sizeof emu.io_ports);
    emu.inst_counter = 0;
    emu.cursor_col = emu.cursor_row = 0;
    emu.key_char = emu.key_scan = emu.key_pending = 0;
    cpu = {};
    dos_active = 0;
    output().clear();
    emu_set_byte_sink(&PcFixture::sink);
    emu_set_clock(&PcFixture::fixed_clock);
  }
  static void release_machine() {
    emu_set_byte_sink(nullptr);
    emu_set_clock(nullptr);
    dos_active = 0;
  }

  // Copies our built BIOS into the working folder; false when it is missing.
  static bool bring_bios() {
    std::error_code ec;
    std::filesystem::copy_file(std::string(VEXALINE_BINARY_DIR) + "/bios", "bios",
                               std::filesystem::copy_options::overwrite_existing, ec);
    return !ec;
  }
  static void boot_with_bios() {
    ASSERT_TRUE(bring_bios()) << "the build makes bios in " << VEXALINE_BINARY_DIR;
    emu_boot();
  }

  // Runs n instruction steps: the batch ends when the counter wraps.
  static void run_steps(int n) {
    emu.inst_counter = uint16_t(65536 - n);
    if (cpu.last_opcode_addr == 0) cpu.last_opcode_addr = 1;
    emu_cpu_run();
  }
  // Code at 0000:0500, CS:IP there.
  static void load_code(const std::vector<uint8_t>& code, uint32_t at = 0x500) {
    for (size_t i = 0; i < code.size(); ++i) emu.ram[at + i] = code[i];
    reg_set(REG_CS, 0);
    cpu.ip_reg = uint16_t(at);
  }
  static void poke(uint32_t at, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) emu.ram[at + i] = bytes[i];
  }
  static uint16_t peek16(uint32_t at) { return uint16_t(emu.ram[at] | emu.ram[at + 1] << 8); }
  static uint8_t cell_char(int row, int col) { return text_page()[(row * 80 + col) * 2]; }
  static uint8_t cell_attr(int row, int col) { return text_page()[(row * 80 + col) * 2 + 1]; }
  static std::string page_text(int row) {
    std::string s;
    for (int c = 0; c < 80; ++c) s += char(cell_char(row, c));
    return s;
  }

  static std::string& output() {
    static std::string out;
    return out;
  }
  static void sink(uint8_t b) { output() += char(b); }
  // 12:34:56 on a Sunday, 2026-03-01.
  static void fixed_clock(struct tm* t) {
    *t = {};
    t->tm_sec = 56;
    t->tm_min = 34;
    t->tm_hour = 12;
    t->tm_mday = 1;
    t->tm_mon = 2;
    t->tm_year = 126;
    t->tm_wday = 0;
    t->tm_yday = 59;
  }
};
