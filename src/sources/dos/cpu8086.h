// The table-driven 8086 core: register area inside the machine's RAM, decode
// state in fixed statics, and the batch loop. Its tables live in the guest
// BIOS image and are looked up in RAM at every use.
#pragma once
#include <cstdint>

#include "sources/dos/pc_machine.h"

// Word indexes of the register area.
enum : uint8_t {
  REG_AX, REG_CX, REG_DX, REG_BX, REG_SP, REG_BP, REG_SI, REG_DI,
  REG_ES, REG_CS, REG_SS, REG_DS, REG_ZERO, REG_SCRATCH
};
// Byte offsets of the nine flag bytes in the register area.
enum : uint8_t { FLAG_CF = 0x28, FLAG_PF, FLAG_AF, FLAG_ZF, FLAG_SF, FLAG_TF, FLAG_IF, FLAG_DF, FLAG_OF };
constexpr uint32_t TABLE_SLOTS = EMU_BIOS + 3;  // 52 dwords of table addresses

// Registers and flags of the register area (words by index, flag bytes by offset).
inline uint16_t reg_get(uint8_t i) { return mem_read16(EMU_REGS + 2u * i); }
inline void reg_set(uint8_t i, uint16_t v) { mem_write16(EMU_REGS + 2u * i, v); }
inline uint8_t flag_get(uint8_t offset) { return emu.ram[EMU_REGS + offset]; }
inline void flag_set(uint8_t offset, uint8_t v) { emu.ram[EMU_REGS + offset] = v; }

// Linear address of byte register r (AL, CL, DL, BL, AH, CH, DH, BH).
inline uint32_t byte_reg_addr(uint8_t r) { return EMU_REGS + ((2u * r + r / 4u) & 7u); }
inline uint32_t word_reg_addr(uint8_t r) { return EMU_REGS + 2u * r; }

struct cpu_state {
  uint16_t ip_reg;
  uint8_t opcode;
  uint8_t w, d, low3, mod, reg, rm;
  uint16_t data0, data1, data2, data3;  // signed words, kept as their bits
  uint8_t opcode_class, function_number, function_extra;
  uint32_t rm_addr, op_to, op_from;
  uint32_t op_dest, op_source, op_result;
  uint8_t seg_override_reg, seg_override_count, rep_override_count, rep_mode, trap_pending;
  uint32_t last_opcode_addr;
};
extern cpu_state cpu;

// Entry i of the table in slot k (bounded: a table outside RAM reads 0).
inline uint8_t table_at(uint32_t slot, uint32_t i) {
  uint32_t base;
  memcpy(&base, emu.ram + TABLE_SLOTS + 4 * slot, 4);
  return mem_read8(uint64_t(base) + i);
}

void emu_cpu_run();
uint16_t emu_make_flags();
void emu_set_flags(uint16_t flags);
// Works out rm_addr, op_to and op_from from w, d, mod, reg, r/m and data1;
// `segment` forces the r/m segment register (LEA), -1 for the usual rule.
void cpu_decode_operands(int segment = -1);
// Runs execution function n (0-48); any other number does nothing.
void cpu_execute(uint8_t n);
// The push rule and its pop.
void cpu_push(uint16_t v);
uint16_t cpu_pop();
