// The 8086 core's execution functions, selected by the class tables. Each
// leaves op_dest, op_source and op_result for the table-driven flag update;
// functions that set IP themselves run under classes of length 0.
#include <cstdint>

#include "sources/dos/cpu8086.h"

namespace {

// Classes the functions force (their entries are in the BIOS tables).
constexpr uint8_t CLASS_ALU_IMM = 17;  // + operation
constexpr uint8_t CLASS_SZP = 19;
constexpr uint8_t CLASS_NEG = 22;
constexpr uint8_t CLASS_INC_REG16 = 57;
constexpr uint8_t CLASS_BRANCH = 67;
constexpr uint8_t CLASS_COMPARE_STRING = 92;

inline uint32_t width_mask() { return cpu.w ? 0xFFFFu : 0xFFu; }
inline uint32_t sign_bit() { return cpu.w ? 0x8000u : 0x80u; }
inline uint32_t read_op(uint32_t addr) { return cpu.w ? mem_read16(addr) : mem_read8(addr); }
inline void write_op(uint32_t addr, uint32_t v) {
  if (cpu.w) {
    mem_write16(addr, uint16_t(v));
  } else {
    mem_write8(addr, uint8_t(v));
  }
}
inline uint16_t al() { return reg_get(REG_AX) & 0xFF; }
inline void set_al(uint8_t v) { mem_write8(byte_reg_addr(0), v); }
inline void set_ah(uint8_t v) { mem_write8(byte_reg_addr(4), v); }
inline void ip_add(int32_t n) { cpu.ip_reg = uint16_t(cpu.ip_reg + n); }
inline int8_t short_disp() { return int8_t(cpu.data0 & 0xFF); }
inline uint32_t accumulator_addr() { return cpu.w ? word_reg_addr(REG_AX) : byte_reg_addr(0); }
// Segment (override or DS):offset.
inline uint32_t data_addr(uint16_t offset) {
  return 16u * reg_get(cpu.seg_override_count ? cpu.seg_override_reg : uint8_t(REG_DS)) + offset;
}

// Function 9's operations on op_to and op_from: 0 ADD ... 7 CMP, 8 MOV.
void alu(uint8_t op) {
  const uint32_t mask = width_mask(), sign = sign_bit();
  const uint32_t dst = read_op(cpu.op_to), src = read_op(cpu.op_from);
  const uint32_t carry_in = flag_get(FLAG_CF) & 1;
  uint32_t res = 0;
  switch (op) {
    case 0:  // ADD
      res = dst + src;
      flag_set(FLAG_CF, res > mask);
      break;
    case 1:  // OR
      res = dst | src;
      break;
    case 2:  // ADC
      res = dst + src + carry_in;
      flag_set(FLAG_CF, res > mask);
      flag_set(FLAG_AF, ((dst ^ src ^ res) >> 4) & 1);
      flag_set(FLAG_OF, ((~(dst ^ src) & (dst ^ res)) & sign) != 0);
      break;
    case 3:  // SBB
      res = dst - src - carry_in;
      flag_set(FLAG_CF, dst < src + carry_in);
      flag_set(FLAG_AF, ((dst ^ src ^ res) >> 4) & 1);
      flag_set(FLAG_OF, (((dst ^ src) & (dst ^ res)) & sign) != 0);
      break;
    case 4:  // AND
      res = dst & src;
      break;
    case 5:  // SUB
    case 7:  // CMP
      res = dst - src;
      flag_set(FLAG_CF, dst < src);
      break;
    case 6:  // XOR
      res = dst ^ src;
      break;
    default:  // MOV
      res = src;
      break;
  }
  res &= mask;
  cpu.op_dest = dst;
  cpu.op_source = src;
  cpu.op_result = res;
  if (op != 7) write_op(cpu.op_to, res);
}

// Function 5: INC, DEC, CALL, CALL FAR, JMP, JMP FAR, PUSH through r/m.
void group_ff() {
  if (cpu.reg < 2) {
    const uint32_t mask = width_mask();
    const uint32_t old = read_op(cpu.op_from);
    const bool dec = cpu.reg == 1;
    const uint32_t res = (dec ? old - 1 : old + 1) & mask;
    flag_set(FLAG_AF, dec ? (old & 0xF) == 0 : (old & 0xF) == 0xF);
    flag_set(FLAG_OF, dec ? old == sign_bit() : old == (mask >> 1));
    cpu.op_dest = old;
    cpu.op_source = 1;
    cpu.op_result = res;
    write_op(cpu.op_from, res);
    cpu.opcode_class = (cpu.opcode_class & 4) ? CLASS_SZP : CLASS_INC_REG16;
    return;
  }
  if (cpu.reg == 6) {  // PUSH r/m: a push of SP stores the lowered SP
    uint16_t sp = uint16_t(reg_get(REG_SP) - 2);
    reg_set(REG_SP, sp);
    mem_write16(16u * reg_get(REG_SS) + sp, mem_read16(cpu.op_from));
    return;
  }
  // Read the target before anything is pushed over it.
  const uint16_t target = uint16_t(read_op(cpu.op_from));
  const uint16_t segment = mem_read16(uint64_t(cpu.op_from) + 2);
  ip_add(2 + int32_t(cpu.mod == 1 ? 1 : (cpu.mod == 2 || (cpu.mod == 0 && cpu.rm == 6)) ? 2 : 0));
  if (cpu.reg == 3) cpu_push(reg_get(REG_CS));
  if (cpu.reg & 2) cpu_push(cpu.ip_reg);
  if (cpu.reg & 1) reg_set(REG_CS, segment);
  cpu.ip_reg = target;
  cpu.opcode_class = CLASS_BRANCH;
}

// Function 6: TEST, NOT, NEG, MUL, IMUL, DIV, IDIV.
void group_f7() {
  const uint32_t mask = width_mask();
  const uint32_t v = read_op(cpu.rm_addr);
  cpu.op_dest = 0;
  cpu.op_source = v;
  switch (cpu.reg) {
    case 0:  // TEST r/m, immediate
      ip_add(1 + cpu.w);
      cpu.opcode_class = cpu.function_extra;
      cpu.op_dest = v;
      cpu.op_source = cpu.data2 & mask;
      cpu.op_result = v & cpu.data2 & mask;
      break;
    case 2:  // NOT
      write_op(cpu.rm_addr, ~v & mask);
      cpu.op_result = ~v & mask;
      break;
    case 3: {  // NEG
      uint32_t res = (0u - v) & mask;
      write_op(cpu.rm_addr, res);
      cpu.op_result = res;
      flag_set(FLAG_CF, res != 0);
      cpu.opcode_class = CLASS_NEG;
      break;
    }
    case 4:    // MUL
    case 5: {  // IMUL
      const bool is_signed = cpu.reg == 5;
      bool high;
      if (cpu.w) {
        uint32_t p = is_signed ? uint32_t(int32_t(int16_t(reg_get(REG_AX))) * int32_t(int16_t(v)))
                               : uint32_t(reg_get(REG_AX)) * v;
        reg_set(REG_AX, uint16_t(p));
        reg_set(REG_DX, uint16_t(p >> 16));
        high = is_signed ? int32_t(p) != int32_t(int16_t(p)) : (p >> 16) != 0;
        cpu.op_result = p & 0xFFFF;
      } else {
        uint32_t p = is_signed ? uint32_t(int32_t(int8_t(al())) * int32_t(int8_t(v))) & 0xFFFF : al() * v;
        reg_set(REG_AX, uint16_t(p));
        high = is_signed ? int16_t(p) != int16_t(int8_t(p)) : (p >> 8) != 0;
        cpu.op_result = p & 0xFF;
      }
      flag_set(FLAG_CF, high);
      flag_set(FLAG_OF, high);
      cpu.opcode_class = CLASS_SZP;
      break;
    }
    case 6:    // DIV
    case 7: {  // IDIV
      // Every test in 64 bits before any division: a zero divisor or a
      // quotient that does not fit never reaches the host's divider.
      const bool is_signed = cpu.reg == 7;
      int64_t dividend, divisor;
      if (cpu.w) {
        uint32_t n = uint32_t(reg_get(REG_DX)) << 16 | reg_get(REG_AX);
        dividend = is_signed ? int64_t(int32_t(n)) : int64_t(n);
        divisor = is_signed ? int64_t(int16_t(v)) : int64_t(v);
      } else {
        uint16_t n = reg_get(REG_AX);
        dividend = is_signed ? int64_t(int16_t(n)) : int64_t(n);
        divisor = is_signed ? int64_t(int8_t(v)) : int64_t(v);
      }
      if (divisor == 0) {
        emu_interrupt(0);
        break;
      }
      const int64_t q = dividend / divisor, r = dividend % divisor;
      const int64_t lo = is_signed ? -int64_t(sign_bit()) : 0;
      const int64_t hi = is_signed ? int64_t(sign_bit()) - 1 : int64_t(mask);
      if (q < lo || q > hi) {
        emu_interrupt(0);
        break;
      }
      if (cpu.w) {
        reg_set(REG_AX, uint16_t(q));
        reg_set(REG_DX, uint16_t(r));
      } else {
        set_al(uint8_t(q));
        set_ah(uint8_t(r));
      }
      break;
    }
    default:
      break;
  }
}

// Function 12: rotates and shifts of the r/m operand, one bit at a time as
// the 8086 does them.
void shift_rotate() {
  uint32_t count;
  if (cpu.function_extra) {
    // The immediate byte counts whole, up to 255 steps.
    count = cpu.data2 & 0xFF;
    ip_add(1);
  } else if (cpu.d) {
    count = reg_get(REG_CX) & 0x1F;
  } else {
    count = 1;
  }
  if (!count) return;
  const uint32_t mask = width_mask(), sign = sign_bit(), bits = cpu.w ? 16 : 8;
  const uint32_t old = read_op(cpu.rm_addr);
  uint32_t v = old;
  uint32_t cf = flag_get(FLAG_CF) & 1;
  const uint8_t op = cpu.reg;
  if (op < 4) {
    // Rotates: the count reduced modulo the width (ROL, ROR) or width + 1.
    uint32_t n = op < 2 ? count % bits : count % (bits + 1);
    for (uint32_t i = 0; i < n; ++i) {
      switch (op) {
        case 0: cf = (v & sign) != 0; v = ((v << 1) | cf) & mask; break;
        case 1: cf = v & 1; v = (v >> 1) | (cf ? sign : 0); break;
        case 2: { uint32_t out = (v & sign) != 0; v = ((v << 1) | cf) & mask; cf = out; break; }
        default: { uint32_t out = v & 1; v = (v >> 1) | (cf ? sign : 0); cf = out; break; }
      }
    }
    // A whole turn of ROL or ROR leaves the carry the last bit moved through.
    if (n == 0 && op < 2) cf = op == 0 ? (v & 1) : ((v & sign) != 0);
    flag_set(FLAG_CF, uint8_t(cf));
    const uint32_t top = (v & sign) != 0;
    if (op == 0 || op == 2) {
      flag_set(FLAG_OF, uint8_t(top ^ cf));
    } else {
      flag_set(FLAG_OF, uint8_t(top ^ ((v & (sign >> 1)) != 0)));
    }
  } else {
    const int32_t wide = cpu.w ? int32_t(int16_t(old)) : int32_t(int8_t(old));
    // Counts past the width move every bit out: zeros in, or the sign for SAR.
    const auto left = [](uint32_t x, uint32_t n) { return n < 32 ? x << n : 0u; };
    const auto bit = [](uint32_t x, uint32_t n) { return n < 32 ? (x >> n) & 1 : 0u; };
    switch (op) {
      case 4:  // SHL
        v = left(old, count) & mask;
        cf = count <= bits ? bit(old, bits - count) : 0;
        flag_set(FLAG_OF, uint8_t(((v & sign) != 0) ^ cf));
        break;
      case 6:  // shifts left; CF as SHR takes it, OF kept
        v = left(old, count) & mask;
        cf = bit(old, count - 1);
        break;
      case 5:  // SHR
        v = count < 32 ? old >> count : 0;
        cf = bit(old, count - 1);
        flag_set(FLAG_OF, (old & sign) != 0);
        break;
      default:  // SAR
        v = uint32_t(wide >> (count > 31 ? 31 : count)) & mask;
        cf = uint32_t(wide >> (count - 1 > 31 ? 31 : count - 1)) & 1;
        flag_set(FLAG_OF, 0);
        break;
    }
    flag_set(FLAG_CF, uint8_t(cf));
    cpu.opcode_class = CLASS_SZP;
  }
  cpu.op_dest = old;
  cpu.op_result = v;
  write_op(cpu.rm_addr, v);
}

// One step of SI or DI by the width, down when DF is set.
inline void step_index(uint8_t r) {
  const int32_t step = (cpu.w + 1) * (flag_get(FLAG_DF) ? -1 : 1);
  reg_set(r, uint16_t(reg_get(r) + step));
}

// A repeated string instruction with CX = 0 does nothing at all.
inline bool rep_skip() { return cpu.rep_override_count && reg_get(REG_CX) == 0; }

// After one iteration under a repeat prefix: CX down, and when the repeat
// goes on, the prefixes are kept and IP stays on the instruction.
void rep_continue(bool condition) {
  if (!cpu.rep_override_count) return;
  uint16_t cx = uint16_t(reg_get(REG_CX) - 1);
  reg_set(REG_CX, cx);
  if (cx && condition) {
    ++cpu.rep_override_count;
    if (cpu.seg_override_count) ++cpu.seg_override_count;
    ip_add(-1);
  }
}

// Function 17: MOVS, STOS, LODS.
void string_move() {
  if (rep_skip()) return;
  const uint8_t e = cpu.function_extra;
  const uint32_t from = (e & 1) ? accumulator_addr() : data_addr(reg_get(REG_SI));
  const uint32_t to = (e & 2) ? accumulator_addr() : 16u * reg_get(REG_ES) + reg_get(REG_DI);
  write_op(to, read_op(from));
  if (!(e & 1)) step_index(REG_SI);
  if (!(e & 2)) step_index(REG_DI);
  rep_continue(true);
}

// Function 18: CMPS, SCAS.
void string_compare() {
  if (rep_skip()) return;
  const bool scas = cpu.function_extra != 0;
  const uint32_t first = read_op(scas ? accumulator_addr() : data_addr(reg_get(REG_SI)));
  const uint32_t second = read_op(16u * reg_get(REG_ES) + reg_get(REG_DI));
  const uint32_t res = (first - second) & width_mask();
  cpu.op_dest = first;
  cpu.op_source = second;
  cpu.op_result = res;
  flag_set(FLAG_ZF, res == 0);
  flag_set(FLAG_CF, first < second);
  cpu.opcode_class = CLASS_COMPARE_STRING;
  if (!scas) step_index(REG_SI);
  step_index(REG_DI);
  rep_continue(flag_get(FLAG_ZF) == cpu.rep_mode);
}

// Function 21 and 22: the port is DX or the immediate byte.
inline uint16_t port_number() { return cpu.function_extra ? reg_get(REG_DX) : uint16_t(cpu.data0 & 0xFF); }

// Function 0's condition from the four jump tables.
bool condition() {
  const uint32_t n = (cpu.opcode >> 1) & 7;
  const uint8_t a = mem_read8(EMU_REGS + table_at(21, n));
  const uint8_t b = mem_read8(EMU_REGS + table_at(22, n));
  const uint8_t c = mem_read8(EMU_REGS + table_at(23, n));
  const uint8_t d = mem_read8(EMU_REGS + table_at(24, n));
  return ((a | b | (c ^ d)) ^ cpu.w) != 0;
}

}  // namespace

void cpu_execute(uint8_t n) {
  switch (n) {
    case 0:  // Jcc
      if (condition()) ip_add(short_disp());
      break;
    case 1:  // MOV reg, immediate
      cpu.w = (cpu.opcode >> 3) & 1;
      write_op(cpu.w ? word_reg_addr(cpu.low3) : byte_reg_addr(cpu.low3), cpu.data0);
      break;
    case 2:  // INC, DEC of a 16-bit register: the r/m form on that register
      cpu.w = 1;
      cpu.d = 0;
      cpu.reg = cpu.low3;
      cpu_decode_operands();
      cpu.reg = cpu.function_extra;
      group_ff();
      break;
    case 3:  // PUSH reg16
      if (cpu.low3 == REG_SP) {
        uint16_t sp = uint16_t(reg_get(REG_SP) - 2);
        reg_set(REG_SP, sp);
        mem_write16(16u * reg_get(REG_SS) + sp, sp);
      } else {
        cpu_push(reg_get(cpu.low3));
      }
      break;
    case 4:  // POP reg16
      reg_set(cpu.low3, cpu_pop());
      break;
    case 5:
      group_ff();
      break;
    case 6:
      group_f7();
      break;
    case 7:  // ALU accumulator, immediate: as the r/m form on AL/AX
      cpu.reg = cpu.function_extra;
      cpu.mod = 3;
      cpu.rm = 0;
      cpu.data2 = cpu.data0;
      ip_add(-1);
      [[fallthrough]];
    case 8: {  // ALU r/m, immediate
      cpu_decode_operands();
      uint16_t imm = (cpu.d || !cpu.w) ? uint16_t(int16_t(int8_t(cpu.data2 & 0xFF))) : cpu.data2;
      reg_set(REG_SCRATCH, imm);
      cpu.op_to = cpu.rm_addr;
      cpu.op_from = word_reg_addr(REG_SCRATCH);
      ip_add((cpu.w && !cpu.d) ? 2 : 1);
      cpu.opcode_class = uint8_t(CLASS_ALU_IMM + cpu.reg);
      cpu.function_extra = cpu.reg;
      alu(cpu.reg);
      break;
    }
    case 9:
      alu(cpu.function_extra);
      break;
    case 10:  // MOV r/m <-> segment register, LEA, POP r/m
      if (!cpu.w) {
        cpu.reg = uint8_t(cpu.reg + 8);
        cpu.w = 1;
        cpu_decode_operands();
        alu(8);
      } else if (!cpu.d) {
        cpu_decode_operands(REG_ZERO);
        mem_write16(cpu.op_from, uint16_t(cpu.rm_addr));
      } else {
        mem_write16(cpu.rm_addr, cpu_pop());
      }
      break;
    case 11:  // MOV AL/AX <-> direct address
      cpu.mod = 0;
      cpu.rm = 6;
      cpu.reg = 0;
      cpu.data1 = cpu.data0;
      cpu_decode_operands();
      write_op(cpu.op_from, read_op(cpu.op_to));
      break;
    case 12:
      shift_rotate();
      break;
    case 13: {  // LOOPNZ, LOOPZ, LOOP, JCXZ
      uint16_t cx = uint16_t(reg_get(REG_CX) - 1);
      bool jump;
      switch (cpu.low3 & 3) {
        case 0: jump = cx && !flag_get(FLAG_ZF); break;
        case 1: jump = cx && flag_get(FLAG_ZF); break;
        case 2: jump = cx != 0; break;
        default: cx = uint16_t(cx + 1); jump = cx == 0; break;
      }
      reg_set(REG_CX, cx);
      if (jump) ip_add(short_disp());
      break;
    }
    case 14: {  // CALL, JMP, JMP FAR, JMP short
      const uint16_t next = uint16_t(cpu.ip_reg + 3 - cpu.d);
      if (!cpu.w && cpu.d) {
        reg_set(REG_CS, cpu.data3);
        cpu.ip_reg = cpu.data0;
        break;
      }
      if (!cpu.w) cpu_push(next);
      cpu.ip_reg = uint16_t(next + (cpu.d ? short_disp() : int16_t(cpu.data0)));
      break;
    }
    case 15:  // TEST r/m, reg
      cpu.op_dest = read_op(cpu.op_to);
      cpu.op_source = read_op(cpu.op_from);
      cpu.op_result = cpu.op_dest & cpu.op_source;
      break;
    case 16:  // XCHG AX, reg
      cpu.w = 1;
      cpu.op_to = word_reg_addr(REG_AX);
      cpu.op_from = word_reg_addr(cpu.low3);
      [[fallthrough]];
    case 24:  // XCHG r/m, reg
      if (cpu.op_to != cpu.op_from) {
        uint32_t a = read_op(cpu.op_to), b = read_op(cpu.op_from);
        write_op(cpu.op_to, b);
        write_op(cpu.op_from, a);
      }
      break;
    case 17:
      string_move();
      break;
    case 18:
      string_compare();
      break;
    case 19: {  // RET, RET n, RETF, RETF n, IRET
      cpu.ip_reg = cpu_pop();
      if (cpu.function_extra) reg_set(REG_CS, cpu_pop());
      if (cpu.function_extra & 2) emu_set_flags(cpu_pop());
      if (!cpu.w) reg_set(REG_SP, uint16_t(reg_get(REG_SP) + cpu.data0));
      break;
    }
    case 20:  // MOV r/m, immediate
      write_op(cpu.rm_addr, cpu.data2);
      break;
    case 21: {  // IN
      uint16_t v = emu_port_in(port_number(), cpu.w);
      if (cpu.w) {
        reg_set(REG_AX, v);
      } else {
        set_al(uint8_t(v));
      }
      break;
    }
    case 22:  // OUT
      emu_port_out(port_number(), cpu.w ? reg_get(REG_AX) : al(), cpu.w);
      break;
    case 23:  // REP/REPE, REPNE
      cpu.rep_mode = cpu.w;
      cpu.rep_override_count = 2;
      if (cpu.seg_override_count) ++cpu.seg_override_count;
      break;
    case 25:  // PUSH segment register
      cpu_push(reg_get(cpu.function_extra));
      break;
    case 26:  // POP segment register
      reg_set(cpu.function_extra, cpu_pop());
      break;
    case 27:  // segment-override prefix
      cpu.seg_override_reg = cpu.function_extra;
      cpu.seg_override_count = 2;
      if (cpu.rep_override_count) ++cpu.rep_override_count;
      break;
    case 28: {  // DAA, DAS: the BIOS tables hold the adjusted AL, CF and AF
      const uint32_t k = cpu.function_extra + 3u * flag_get(FLAG_AF) + 6u * flag_get(FLAG_CF);
      const uint8_t a = uint8_t(al());
      flag_set(FLAG_CF, table_at(k, a) != 0);
      flag_set(FLAG_AF, table_at(k + 1, a) != 0);
      const uint8_t out = table_at(k - 1, a);
      set_al(out);
      cpu.w = 0;  // SF from the byte
      cpu.op_result = out;
      break;
    }
    case 29: {  // AAA, AAS
      const uint8_t a = uint8_t(al());
      const uint8_t adjust = ((a & 0x0F) > 9) || flag_get(FLAG_AF);
      flag_set(FLAG_AF, adjust);
      flag_set(FLAG_CF, adjust);
      uint16_t ax = uint16_t(reg_get(REG_AX) + 0x106 * adjust * (int32_t(cpu.function_extra) - 1));
      reg_set(REG_AX, uint16_t(ax & 0xFF0F));
      break;
    }
    case 30:  // CBW
      set_ah((al() & 0x80) ? 0xFF : 0);
      break;
    case 31:  // CWD
      reg_set(REG_DX, (reg_get(REG_AX) & 0x8000) ? 0xFFFF : 0);
      break;
    case 32:  // CALL FAR direct
      cpu_push(reg_get(REG_CS));
      cpu_push(uint16_t(cpu.ip_reg + 5));
      reg_set(REG_CS, cpu.data3);
      cpu.ip_reg = cpu.data0;
      break;
    case 33:  // PUSHF
      cpu_push(emu_make_flags());
      break;
    case 34:  // POPF
      emu_set_flags(cpu_pop());
      break;
    case 35:  // SAHF
      emu_set_flags(uint16_t((emu_make_flags() & 0xFF00) | (reg_get(REG_AX) >> 8)));
      break;
    case 36:  // LAHF
      set_ah(uint8_t(emu_make_flags()));
      break;
    case 37:  // LES, LDS
      cpu.w = 1;
      cpu.d = 1;
      cpu_decode_operands();
      mem_write16(cpu.op_to, mem_read16(cpu.op_from));
      mem_write16(EMU_REGS + cpu.function_extra, mem_read16(uint64_t(cpu.op_from) + 2));
      break;
    case 38:  // INT 3
      ip_add(1);
      emu_interrupt(3);
      break;
    case 39:  // INT n
      ip_add(2);
      emu_interrupt(uint8_t(cpu.data0));
      break;
    case 40:  // INTO
      ip_add(1);
      if (flag_get(FLAG_OF)) emu_interrupt(4);
      break;
    case 41: {  // AAM
      const uint8_t base = uint8_t(cpu.data0);
      if (!base) {
        emu_interrupt(0);
        break;
      }
      const uint8_t a = uint8_t(al());
      set_ah(uint8_t(a / base));
      set_al(uint8_t(a % base));
      cpu.w = 0;
      cpu.op_result = a % base;
      break;
    }
    case 42: {  // AAD
      const uint16_t ax = reg_get(REG_AX);
      const uint8_t out = uint8_t((ax & 0xFF) + (ax >> 8) * (cpu.data0 & 0xFF));
      reg_set(REG_AX, out);
      cpu.w = 0;
      cpu.op_result = out;
      break;
    }
    case 43:  // SALC
      set_al(flag_get(FLAG_CF) ? 0xFF : 0);
      break;
    case 44:  // XLAT
      set_al(mem_read8(data_addr(uint16_t(reg_get(REG_BX) + al()))));
      break;
    case 45:  // CMC
      flag_set(FLAG_CF, !flag_get(FLAG_CF));
      break;
    case 46:  // CLC, STC, CLI, STI, CLD, STD
      mem_write8(EMU_REGS + cpu.function_extra / 2u, cpu.function_extra & 1);
      break;
    case 47:  // TEST AL/AX, immediate
      cpu.op_dest = read_op(accumulator_addr());
      cpu.op_source = cpu.data0 & width_mask();
      cpu.op_result = cpu.op_dest & cpu.op_source;
      break;
    case 48:
      emu_host_call(uint8_t(cpu.data0));
      break;
    default:  // the BIOS's "no function": length and flags only
      break;
  }
}
