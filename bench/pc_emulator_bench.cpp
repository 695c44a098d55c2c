// The emulated PC's speed: instructions per second of our BIOS's demo loop
// and of a mix of ALU, memory moves, jumps, repeated string operations and
// calls; and the ms-dos source's drawing at 1920 x 1080 beside a plain copy
// of one frame. A batch of 65,536 instructions should take 2 ms or less.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "frame_memcpy.h"
#include "core/frames.h"
#include "core/log.h"
#include "sources/dos/cpu8086.h"
#include "sources/dos/msdos_source.h"
#include "sources/dos/pc_machine.h"

namespace {

void quiet(uint8_t) {}

// Boots from the build folder's "bios" (the program's working folder), found
// beside this benchmark's own folder.
bool boot_built_bios() {
  static bool booted = false;
  if (booted) return true;
  char exe[PATH_MAX] = {};
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return false;
  std::string dir(exe, size_t(n));
  dir = dir.substr(0, dir.rfind('/'));  // build/bench
  dir = dir.substr(0, dir.rfind('/'));  // build
  char old[PATH_MAX] = {};
  if (!getcwd(old, sizeof old) || chdir(dir.c_str()) != 0) return false;
  log_set_stderr(false);
  emu_set_byte_sink(quiet);
  emu_boot();
  booted = chdir(old) == 0 && emu.disk_fd[2] >= 0;
  return booted;
}

void BM_DemoLoop(benchmark::State& state) {
  if (!boot_built_bios()) {
    state.SkipWithError("no bios beside the build");
    return;
  }
  for (auto _ : state) emu_cpu_run();
  state.SetItemsProcessed(int64_t(state.iterations()) * 65536);
}
BENCHMARK(BM_DemoLoop)->Unit(benchmark::kMillisecond);

// A loop of ALU forms, memory moves, a conditional jump, REP MOVSB over
// 16 bytes and a CALL/RET, with interrupts off.
void BM_InstructionMix(benchmark::State& state) {
  if (!boot_built_bios()) {
    state.SkipWithError("no bios beside the build");
    return;
  }
  const uint8_t code[] = {
      0x05, 0x01, 0x00,        // ADD AX,1
      0x31, 0xD9,              // XOR CX,BX
      0x89, 0x07,              // MOV [BX],AX
      0x8B, 0x57, 0x02,        // MOV DX,[BX+2]
      0x3D, 0x00, 0x80,        // CMP AX,8000h
      0x75, 0x02,              // JNZ +2
      0x31, 0xC0,              // XOR AX,AX
      0xBE, 0x00, 0x10,        // MOV SI,1000h
      0xBF, 0x00, 0x20,        // MOV DI,2000h
      0xB9, 0x10, 0x00,        // MOV CX,16
      0xF3, 0xA4,              // REP MOVSB
      0xE8, 0x02, 0x00,        // CALL +2
      0xEB, 0x01,              // JMP +1
      0xC3,                    // RET
      0xEB, 0xDC,              // JMP to the top
  };
  static_assert(sizeof code == 36);
  memcpy(emu.ram + 0x500, code, sizeof code);
  reg_set(REG_CS, 0);
  reg_set(REG_DS, 0);
  reg_set(REG_ES, 0);
  reg_set(REG_SS, 0);
  reg_set(REG_SP, 0x800);
  reg_set(REG_BX, 0x700);
  cpu.ip_reg = 0x500;
  cpu.last_opcode_addr = 0x500;
  flag_set(FLAG_IF, 0);
  for (auto _ : state) emu_cpu_run();
  state.SetItemsProcessed(int64_t(state.iterations()) * 65536);
}
BENCHMARK(BM_InstructionMix)->Unit(benchmark::kMillisecond);

struct frame_1080 {
  frame_1080() : pixels(size_t(1920) * 1081) {
    frame_width = 1920;
    frame_height = 1080;
  }
  std::vector<uint32_t> pixels;
};

void BM_Draw1080(benchmark::State& state) {
  boot_built_bios();
  for (int i = 0; i < 10; ++i) emu_cpu_run();  // a page with the demo on it
  frame_1080 f;
  for (auto _ : state) {
    msdos_draw(f.pixels.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Draw1080)->Unit(benchmark::kMillisecond);

void BM_FrameCopy1080(benchmark::State& state) { memcpy_frames(state, 1.0, size_t(1920) * 1080 * 4); }
BENCHMARK(BM_FrameCopy1080)->Unit(benchmark::kMillisecond);

}  // namespace
