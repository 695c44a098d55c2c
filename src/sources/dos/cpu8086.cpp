// The 8086 core's frame: decoding, operand addresses, the end-of-instruction
// step and the batch loop. The execution functions live in cpu8086_exec.cpp.
#include "sources/dos/cpu8086.h"

#include "core/log.h"

cpu_state cpu;

namespace {

// Table slots by number.
enum : uint32_t {
  SLOT_RM_MOD12 = 0,
  SLOT_RM_MOD0 = 4,
  SLOT_FUNCTION = 8,
  SLOT_EXTRA = 14,
  SLOT_SZP = 15,
  SLOT_ARITH = 16,
  SLOT_LOGIC = 17,
  SLOT_BASE = 18,
  SLOT_WIDTH = 19,
  SLOT_DISP = 20,
  SLOT_FLAG_BITS = 25,
  SLOT_PARITY = 50,
  SLOT_CLASS = 51,
};

inline uint16_t word_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The opcode and the five bytes behind it, whatever the instruction.
void decode_fields(uint32_t addr) {
  // addr never exceeds FFFF:FFFF, so addr + 5 lies in RAM or its zero spare.
  const uint8_t* b = emu.ram + addr;
  cpu.opcode = b[0];
  cpu.w = b[0] & 1;
  cpu.d = (b[0] >> 1) & 1;
  cpu.low3 = b[0] & 7;
  cpu.mod = b[1] >> 6;
  cpu.reg = (b[1] >> 3) & 7;
  cpu.rm = b[1] & 7;
  cpu.data0 = word_at(b + 1);
  // A one-byte displacement is sign-extended, so 0xFE becomes 0xFFFE and subtracts 2 in the 16-bit
  // offset sum.
  cpu.data1 = cpu.mod == 1 ? uint16_t(int16_t(int8_t(b[2]))) : word_at(b + 2);
  // data2 is the word behind the displacement, where an immediate sits: b + 4 after a two-byte
  // displacement, b + 3 after a one-byte one, b + 2 with none.
  if (cpu.mod == 2 || (cpu.mod == 0 && cpu.rm == 6)) {
    cpu.data2 = word_at(b + 4);
  } else if (cpu.mod == 1) {
    cpu.data2 = word_at(b + 3);
  } else {
    cpu.data2 = cpu.data1;
  }
  cpu.data3 = word_at(b + 3);
}

// Displacement bytes of the r/m form.
inline uint32_t displacement_size() {
  if (cpu.mod == 1) return 1;
  if (cpu.mod == 2 || (cpu.mod == 0 && cpu.rm == 6)) return 2;
  return 0;
}

// Step 8: length, the table-driven flag updates, the counter, trap and tick.
// False when the batch ends here.
bool end_of_instruction() {
  // The class is read only now because execution functions may have replaced it to choose another
  // length or flag rule.
  const uint8_t c = cpu.opcode_class;
  cpu.ip_reg = uint16_t(cpu.ip_reg + table_at(SLOT_BASE, c) + table_at(SLOT_WIDTH, c) * (cpu.w + 1u) +
                        table_at(SLOT_DISP, c) * displacement_size());
  const uint32_t top = 8u * cpu.w + 7u;
  if (table_at(SLOT_ARITH, c)) {
    // The XOR holds the carry or borrow into each bit. For the byte sum 0x7F + 0x01 = 0x80, x is
    // 0xFE: bit 4 sets AF, and bit 7 against a CF of 0 sets OF.
    uint32_t x = cpu.op_source ^ cpu.op_dest ^ cpu.op_result;
    cpu.op_source = x;
    flag_set(FLAG_AF, (x >> 4) & 1);
    flag_set(FLAG_OF, cpu.op_result == cpu.op_dest ? 0 : ((flag_get(FLAG_CF) ^ (x >> top)) & 1));
  } else if (table_at(SLOT_LOGIC, c)) {
    flag_set(FLAG_CF, 0);
    flag_set(FLAG_OF, 0);
  }
  if (table_at(SLOT_SZP, c)) {
    flag_set(FLAG_SF, (cpu.op_result >> top) & 1);
    flag_set(FLAG_ZF, cpu.op_result == 0);
    flag_set(FLAG_PF, table_at(SLOT_PARITY, cpu.op_result & 0xFF));
  }
  if (++emu.inst_counter == 0) {
    if (emu.io_ports[0x3B8] & 2) log_line("mem update");
    return false;
  }
  if (cpu.trap_pending) emu_interrupt(1);
  // TF is sampled after the pending trap is raised, so the instruction that turns TF on completes
  // untrapped and the next one traps.
  cpu.trap_pending = flag_get(FLAG_TF);
  if (emu.inst_counter % EMU_TICK_INTERVAL == 0) emu_tick();
  return true;
}

}  // namespace

// Flag bytes go in unmasked, so each must hold 0 or 1; a table position of 16 or more leaves its
// flag out. With all flags clear the result is 0xF002.
uint16_t emu_make_flags() {
  uint32_t f = 0xF002;
  for (uint32_t i = 0; i < 9; ++i) {
    uint32_t pos = table_at(SLOT_FLAG_BITS, i);
    if (pos < 16) f |= uint32_t(flag_get(uint8_t(FLAG_CF + i))) << pos;
  }
  return uint16_t(f);
}

void emu_set_flags(uint16_t flags) {
  for (uint32_t i = 0; i < 9; ++i) {
    uint32_t pos = table_at(SLOT_FLAG_BITS, i);
    flag_set(uint8_t(FLAG_CF + i), pos < 16 ? (flags >> pos) & 1 : 0);
  }
}

void cpu_decode_operands(int segment) {
  if (cpu.mod < 3) {
    const uint32_t t = cpu.mod ? SLOT_RM_MOD12 : SLOT_RM_MOD0;
    uint8_t seg = cpu.seg_override_count ? cpu.seg_override_reg : table_at(t + 3, cpu.rm);
    if (segment >= 0) seg = uint8_t(segment);
    // The sum is cut to 16 bits before the segment is added, so 0xFFFF + 2 wraps to offset 1 in
    // the same segment. A table factor of 0 drops the displacement.
    uint16_t offset = uint16_t(reg_get(table_at(t, cpu.rm)) + reg_get(table_at(t + 1, cpu.rm)) +
                               table_at(t + 2, cpu.rm) * cpu.data1);
    cpu.rm_addr = 16u * reg_get(seg) + offset;
  } else {
    cpu.rm_addr = cpu.w ? word_reg_addr(cpu.rm) : byte_reg_addr(cpu.rm);
  }
  const uint32_t reg_addr = cpu.w ? word_reg_addr(cpu.reg) : byte_reg_addr(cpu.reg);
  if (cpu.d) {
    cpu.op_to = reg_addr;
    cpu.op_from = cpu.rm_addr;
  } else {
    cpu.op_to = cpu.rm_addr;
    cpu.op_from = reg_addr;
  }
}

void cpu_push(uint16_t v) {
  uint16_t sp = uint16_t(reg_get(REG_SP) - 2);
  reg_set(REG_SP, sp);
  mem_write16(16u * reg_get(REG_SS) + sp, v);
}

uint16_t cpu_pop() {
  uint16_t sp = reg_get(REG_SP);
  reg_set(REG_SP, uint16_t(sp + 2));
  return mem_read16(16u * reg_get(REG_SS) + sp);
}

void emu_cpu_run() {
  // An address of 0 ends the batch and stays recorded, so the next call restarts at F000:0100.
  if (cpu.last_opcode_addr == 0) {
    reg_set(REG_CS, 0xF000);
    cpu.ip_reg = 0x0100;
  }
  for (;;) {
    const uint32_t addr = 16u * reg_get(REG_CS) + cpu.ip_reg;
    cpu.last_opcode_addr = addr;
    if (addr == 0) return;
    emu.io_ports[0x20] = 0;
    decode_fields(addr);
    // Prefixes set their count to 2: this step leaves 1 for the instruction they modify and 0 for
    // the one after. It must precede operand decoding, which tests the segment count.
    if (cpu.seg_override_count) --cpu.seg_override_count;
    if (cpu.rep_override_count) --cpu.rep_override_count;
    --emu.io_ports[0x40];
    cpu_decode_operands();
    cpu.opcode_class = table_at(SLOT_CLASS, cpu.opcode);
    cpu.function_number = table_at(SLOT_FUNCTION, cpu.opcode_class);
    cpu.function_extra = table_at(SLOT_EXTRA, cpu.opcode_class);
    cpu_execute(cpu.function_number);
    if (!end_of_instruction()) return;
  }
}
