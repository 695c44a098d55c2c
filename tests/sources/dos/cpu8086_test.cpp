// The 8086 core run with our built BIOS's tables: an instruction table of
// hand-worked cases from the 8086 reference, the conditional jumps, the
// decimal adjusts over every input, and the length of every opcode form.
#include <gtest/gtest.h>

#include "sources/dos/pc_fixture.h"

namespace {

// Fields are wider than a register so that the marker -1 cannot collide with a real value: "DEC AX
// from 0" expects 0xFFFF, which is a value to check and not an unset field.
struct regs16 {
  // The declaration order follows the 8086 register encoding (AX, CX, DX, BX), not the alphabet.
  // Designated initializers must keep this order, so a row writes .dx before .bx or it does not
  // compile.
  int32_t ax = -1, cx = -1, dx = -1, bx = -1, sp = -1, bp = -1, si = -1, di = -1;
  int32_t es = -1, cs = -1, ss = -1, ds = -1;
};
// A run of bytes at a linear address, used as an index into emu.ram, so a row has to work out
// segment * 16 + offset itself: ES 0x10 with DI 4 is 0x104.
struct mem_bytes {
  uint32_t addr;
  // Bytes stand in ascending address order and words are little-endian, so {0x34, 0x12} is the
  // word 0x1234.
  std::vector<uint8_t> bytes;
};
// One case for InstructionTable: the state to set up, the number of steps to run and the state to
// expect. The fields stand in the order the rows name them; moving one breaks the designated
// initializers below.
struct cpu_row {
  const char* name;
  // Raw machine code, run from 0000:0500. That is why a two-byte instruction that does not jump
  // expects IP 0x502.
  std::vector<uint8_t> code;
  regs16 in;               // -1: 0, SP 0x0800
  // Bit 1 is set here by default. Rows that name only the flags they need drop that bit without
  // harm, because the flags word is built with it set: PUSHF with just CF going in expects F003 on
  // the stack.
  uint16_t flags_in = 0x0002;
  // Some rows also plant decoy bytes where a wrong segment would read. "MOV AX,ES:[DI]" puts
  // 0x1234 at 0x104 and 0x9999 at 0x004, so ignoring the override gives 0x9999 and fails.
  std::vector<mem_bytes> mem_in;
  // A prefix takes a step of its own, and so does each round of a repeated string instruction.
  // "REP MOVSB 3" needs 1 + 3 = 4 steps, two prefixes with CX 3 need 5, and a REP with CX 0 still
  // needs a second step to get past the string instruction.
  int steps = 1;
  regs16 out;              // -1: not checked
  // Where IP must stand after the last step; -1 skips the check. For a taken interrupt or far
  // transfer this is the offset within the new CS.
  int32_t ip = -1;
  // Only bits in flags_mask are compared. A row that leaves the mask at 0 makes no claim about
  // flags, and rows for shifts, logic or multiplication leave out the flags the 8086 does not
  // define there, such as AF after a shift.
  uint16_t flags_out = 0, flags_mask = 0;
  // Memory not listed here is not compared, so a row that must prove a write stopped in time lists
  // the untouched byte too: "REP MOVSB 3" has 4 as the fourth source byte and expects 0 in the
  // fourth target byte.
  std::vector<mem_bytes> mem_out;
};

// This array, reg_names and the array inside field() are parallel: index i has to mean the same
// register in all three. Reordering one alone would load or compare the wrong register, or report
// it under the wrong name.
const uint8_t reg_order[12] = {REG_AX, REG_CX, REG_DX, REG_BX, REG_SP, REG_BP, REG_SI, REG_DI,
                               REG_ES, REG_CS, REG_SS, REG_DS};
const char* const reg_names[12] = {"AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI", "ES", "CS", "SS", "DS"};
// Lets the loops over reg_order reach the named members by index. There is no range check, so i
// must be 0 to 11.
int32_t field(const regs16& r, int i) {
  const int32_t v[12] = {r.ax, r.cx, r.dx, r.bx, r.sp, r.bp, r.si, r.di, r.es, r.cs, r.ss, r.ds};
  return v[i];
}

// Vector n pointing at 0000:0600.
mem_bytes vector_to_600(int n) { return {uint32_t(4 * n), {0x00, 0x06, 0x00, 0x00}}; }

// Code sits at 0x500, jump and interrupt targets mostly at 0x600, data mostly from 0x700 and the
// stack grows down from 0x800. Worked case, "ADC AL,BL FF with carry": 0x12 + 0xFF + 1 = 0x112, so
// AL stays 0x12 with CF set; the low digits 2 + F + 1 carry, giving AF, and 0x12 has two set bits,
// giving PF. An interrupt pushes FLAGS, CS and IP, so SP ends at 0x7FA with IP lowest; for a
// divide error that saved IP is 0x500, the DIV itself.
const cpu_row rows[] = {
    // ALU forms with carries.
    {.name = "ADD AL,BL overflow", .code = {0x00, 0xD8}, .in = {.ax = 0x7F, .bx = 0x01},
     .out = {.ax = 0x80}, .ip = 0x502, .flags_out = AF | SF | OF, .flags_mask = ARITH},
    {.name = "ADD AX,imm16 carry", .code = {0x05, 0x01, 0x00}, .in = {.ax = 0xFFFF},
     .out = {.ax = 0}, .ip = 0x503, .flags_out = CF | PF | AF | ZF, .flags_mask = ARITH},
    {.name = "ADC AL,BL carry in", .code = {0x12, 0xC3}, .in = {.ax = 0xFF, .bx = 0}, .flags_in = CF,
     .out = {.ax = 0}, .ip = 0x502, .flags_out = CF | PF | AF | ZF, .flags_mask = ARITH},
    {.name = "ADC AL,BL FF with carry keeps the value", .code = {0x12, 0xC3}, .in = {.ax = 0x12, .bx = 0xFF},
     .flags_in = CF, .out = {.ax = 0x12}, .ip = 0x502, .flags_out = CF | PF | AF, .flags_mask = ARITH},
    {.name = "SBB AX,BX borrow in", .code = {0x1B, 0xC3}, .in = {.ax = 0, .bx = 0}, .flags_in = CF,
     .out = {.ax = 0xFFFF}, .ip = 0x502, .flags_out = CF | PF | AF | SF, .flags_mask = ARITH},
    {.name = "SBB AL,imm signed overflow", .code = {0x1C, 0x00}, .in = {.ax = 0x80}, .flags_in = CF,
     .out = {.ax = 0x7F}, .ip = 0x502, .flags_out = AF | OF, .flags_mask = ARITH},
    {.name = "CMP AL,5 stores nothing", .code = {0x3C, 0x05}, .in = {.ax = 0x03},
     .out = {.ax = 0x03}, .ip = 0x502, .flags_out = CF | AF | SF, .flags_mask = ARITH},
    {.name = "SUB AX,1 sign-extended imm8", .code = {0x83, 0xE8, 0x01}, .in = {.ax = 0x8000},
     .out = {.ax = 0x7FFF}, .ip = 0x503, .flags_out = PF | AF | OF, .flags_mask = ARITH},
    {.name = "ADD word [BX+SI+disp16],imm16", .code = {0x81, 0x80, 0x00, 0x01, 0x34, 0x12},
     .in = {.bx = 0x0600, .si = 0x10}, .mem_in = {{0x710, {0xCC, 0xED}}},
     .out = {}, .ip = 0x506, .flags_out = CF | ZF, .flags_mask = CF | ZF | OF, .mem_out = {{0x710, {0x00, 0x00}}}},
    {.name = "AND BX,imm16 clears CF OF", .code = {0x81, 0xE3, 0xF0, 0x0F}, .in = {.bx = 0x1234}, .flags_in = CF | OF,
     .out = {.bx = 0x0230}, .ip = 0x504, .flags_out = PF, .flags_mask = CF | PF | ZF | SF | OF},
    {.name = "OR [BX],AL", .code = {0x08, 0x07}, .in = {.ax = 0xF0, .bx = 0x700}, .mem_in = {{0x700, {0x0F}}},
     .ip = 0x502, .flags_out = PF | SF, .flags_mask = CF | PF | ZF | SF | OF, .mem_out = {{0x700, {0xFF}}}},
    {.name = "XOR AX,AX", .code = {0x31, 0xC0}, .in = {.ax = 0x5A5A}, .flags_in = CF,
     .out = {.ax = 0}, .ip = 0x502, .flags_out = PF | ZF, .flags_mask = CF | PF | ZF | SF | OF},
    {.name = "ADC [BP+DI+disp8],imm8 sign-extended", .code = {0x83, 0x53, 0x02, 0xFF},
     .in = {.bp = 0x10, .di = 0x20, .ss = 0x0060}, .flags_in = CF, .mem_in = {{0x632, {0x00, 0x00}}},
     .ip = 0x504, .flags_out = PF | AF | ZF | CF, .flags_mask = ARITH, .mem_out = {{0x632, {0x00, 0x00}}}},
    // Moves and addressing.
    {.name = "MOV [BX+2],AX", .code = {0x89, 0x47, 0x02}, .in = {.ax = 0xBEEF, .bx = 0x700},
     .ip = 0x503, .mem_out = {{0x702, {0xEF, 0xBE}}}},
    {.name = "MOV AX,ES:[DI]", .code = {0x26, 0x8B, 0x05}, .in = {.di = 4, .es = 0x10},
     .mem_in = {{0x104, {0x34, 0x12}}, {0x004, {0x99, 0x99}}}, .steps = 2, .out = {.ax = 0x1234}, .ip = 0x503},
    {.name = "MOV AL,[BP+SI] uses SS", .code = {0x8A, 0x02}, .in = {.bp = 0x10, .si = 1, .ss = 0x20},
     .mem_in = {{0x211, {0x77}}, {0x011, {0x99}}}, .out = {.ax = 0x77}, .ip = 0x502},
    {.name = "MOV AX,[addr]", .code = {0xA1, 0x00, 0x07}, .mem_in = {{0x700, {0x21, 0x43}}},
     .out = {.ax = 0x4321}, .ip = 0x503},
    {.name = "MOV [addr],AL", .code = {0xA2, 0x02, 0x07}, .in = {.ax = 0x5A},
     .ip = 0x503, .mem_out = {{0x702, {0x5A}}}},
    {.name = "MOV AH,imm8 and BX,imm16", .code = {0xB4, 0x12, 0xBB, 0x34, 0x12}, .in = {.ax = 0x0077}, .steps = 2,
     .out = {.ax = 0x1277, .bx = 0x1234}, .ip = 0x505},
    {.name = "MOV word [addr],imm16", .code = {0xC7, 0x06, 0x00, 0x07, 0xCD, 0xAB},
     .ip = 0x506, .mem_out = {{0x700, {0xCD, 0xAB}}}},
    {.name = "MOV byte [BX+1],imm8", .code = {0xC6, 0x47, 0x01, 0x5A}, .in = {.bx = 0x700},
     .ip = 0x504, .mem_out = {{0x701, {0x5A}}}},
    {.name = "MOV DS,AX and BX,ES", .code = {0x8E, 0xD8, 0x8C, 0xC3}, .in = {.ax = 0x1234, .es = 0x55}, .steps = 2,
     .out = {.bx = 0x55, .ds = 0x1234}, .ip = 0x504},
    {.name = "LEA with an override gives the offset", .code = {0x26, 0x8D, 0x47, 0x10},
     .in = {.bx = 0x100, .es = 0x1000}, .steps = 2, .out = {.ax = 0x110}, .ip = 0x504},
    {.name = "XCHG AX,AX changes nothing", .code = {0x90}, .in = {.ax = 0x1234}, .flags_in = CF | ZF,
     .out = {.ax = 0x1234}, .ip = 0x501, .flags_out = CF | ZF, .flags_mask = ARITH},
    {.name = "XCHG AX,BX", .code = {0x93}, .in = {.ax = 1, .bx = 2}, .out = {.ax = 2, .bx = 1}, .ip = 0x501},
    {.name = "XCHG [BX],AL", .code = {0x86, 0x07}, .in = {.ax = 0x11, .bx = 0x700}, .mem_in = {{0x700, {0x22}}},
     .out = {.ax = 0x22}, .ip = 0x502, .mem_out = {{0x700, {0x11}}}},
    {.name = "LES BX,[addr]", .code = {0xC4, 0x1E, 0x00, 0x07}, .mem_in = {{0x700, {0x34, 0x12, 0x78, 0x56}}},
     .out = {.bx = 0x1234, .es = 0x5678}, .ip = 0x504},
    {.name = "LDS SI,[BX]", .code = {0xC5, 0x37}, .in = {.bx = 0x700}, .mem_in = {{0x700, {0x34, 0x12, 0x78, 0x56}}},
     .out = {.si = 0x1234, .ds = 0x5678}, .ip = 0x502},
    {.name = "XLAT", .code = {0xD7}, .in = {.ax = 3, .bx = 0x700}, .mem_in = {{0x703, {0x42}}},
     .out = {.ax = 0x42}, .ip = 0x501},
    {.name = "XLAT with ES override", .code = {0x26, 0xD7}, .in = {.ax = 3, .bx = 0x700, .es = 0x10},
     .mem_in = {{0x803, {0x43}}}, .steps = 2, .out = {.ax = 0x43}, .ip = 0x502},
    // INC and DEC.
    {.name = "INC AX to 8000 keeps CF", .code = {0x40}, .in = {.ax = 0x7FFF}, .flags_in = CF,
     .out = {.ax = 0x8000}, .ip = 0x501, .flags_out = CF | PF | AF | SF | OF, .flags_mask = ARITH},
    {.name = "DEC AX from 0", .code = {0x48}, .in = {.ax = 0}, .out = {.ax = 0xFFFF}, .ip = 0x501,
     .flags_out = PF | AF | SF, .flags_mask = ARITH},
    {.name = "INC AL from FF", .code = {0xFE, 0xC0}, .in = {.ax = 0xFF}, .flags_in = CF, .out = {.ax = 0},
     .ip = 0x502, .flags_out = CF | PF | AF | ZF, .flags_mask = ARITH},
    {.name = "INC word [addr]", .code = {0xFF, 0x06, 0x00, 0x07}, .mem_in = {{0x700, {0xFF, 0x7F}}},
     .ip = 0x504, .flags_out = PF | AF | SF | OF, .flags_mask = PF | AF | ZF | SF | OF,
     .mem_out = {{0x700, {0x00, 0x80}}}},
    {.name = "DEC byte [BX] from 80", .code = {0xFE, 0x0F}, .in = {.bx = 0x700}, .mem_in = {{0x700, {0x80}}},
     .ip = 0x502, .flags_out = AF | OF, .flags_mask = PF | AF | ZF | SF | OF, .mem_out = {{0x700, {0x7F}}}},
    // MUL, IMUL, DIV, IDIV, NEG, NOT, TEST.
    {.name = "MUL BL", .code = {0xF6, 0xE3}, .in = {.ax = 0x80, .bx = 2}, .out = {.ax = 0x0100},
     .ip = 0x502, .flags_out = CF | OF, .flags_mask = CF | OF},
    {.name = "MUL BX", .code = {0xF7, 0xE3}, .in = {.ax = 0x1234, .dx = 0x5555, .bx = 0x100},
     .out = {.ax = 0x3400, .dx = 0x0012}, .ip = 0x502, .flags_out = CF | OF, .flags_mask = CF | OF},
    {.name = "MUL BL fits", .code = {0xF6, 0xE3}, .in = {.ax = 0x10, .bx = 2}, .flags_in = CF | OF,
     .out = {.ax = 0x20}, .ip = 0x502, .flags_out = 0, .flags_mask = CF | OF},
    {.name = "IMUL BL -1 x 2", .code = {0xF6, 0xEB}, .in = {.ax = 0xFF, .bx = 2}, .flags_in = CF | OF,
     .out = {.ax = 0xFFFE}, .ip = 0x502, .flags_out = 0, .flags_mask = CF | OF},
    {.name = "IMUL BX overflow", .code = {0xF7, 0xEB}, .in = {.ax = 0x4000, .bx = 2},
     .out = {.ax = 0x8000, .dx = 0}, .ip = 0x502, .flags_out = CF | OF, .flags_mask = CF | OF},
    {.name = "DIV BL", .code = {0xF6, 0xF3}, .in = {.ax = 0x0107, .bx = 0x10}, .out = {.ax = 0x0710},
     .ip = 0x502},
    {.name = "DIV BX", .code = {0xF7, 0xF3}, .in = {.ax = 0, .dx = 1, .bx = 3}, .out = {.ax = 0x5555, .dx = 1},
     .ip = 0x502},
    {.name = "IDIV BL -7 / 2", .code = {0xF6, 0xFB}, .in = {.ax = 0xFFF9, .bx = 2}, .out = {.ax = 0xFFFD},
     .ip = 0x502},
    {.name = "IDIV BX -7 / -2", .code = {0xF7, 0xFB}, .in = {.ax = 0xFFF9, .dx = 0xFFFF, .bx = 0xFFFE},
     .out = {.ax = 3, .dx = 0xFFFF}, .ip = 0x502},
    {.name = "DIV by 0 enters INT 0 on the DIV", .code = {0xF6, 0xF3}, .in = {.ax = 0x1234, .bx = 0},
     .mem_in = {vector_to_600(0)}, .out = {.ax = 0x1234, .sp = 0x7FA, .cs = 0}, .ip = 0x600,
     .flags_out = 0, .flags_mask = IF | TF, .mem_out = {{0x7FA, {0x00, 0x05, 0x00, 0x00, 0x02, 0xF0}}}},
    {.name = "DIV by 0 returns to the DIV", .code = {0xF7, 0xF3}, .in = {.bx = 0},
     .mem_in = {vector_to_600(0), {0x600, {0xCF}}}, .steps = 2, .out = {.sp = 0x800}, .ip = 0x500},
    {.name = "IDIV quotient 8000 enters INT 0", .code = {0xF7, 0xFB}, .in = {.ax = 0x8000, .dx = 0, .bx = 1},
     .mem_in = {vector_to_600(0)}, .out = {.ax = 0x8000, .dx = 0}, .ip = 0x600},
    {.name = "IDIV 80000000 / -1 enters INT 0", .code = {0xF7, 0xFB}, .in = {.ax = 0, .dx = 0x8000, .bx = 0xFFFF},
     .mem_in = {vector_to_600(0)}, .out = {.ax = 0, .dx = 0x8000}, .ip = 0x600},
    {.name = "DIV BL quotient too large", .code = {0xF6, 0xF3}, .in = {.ax = 0x1000, .bx = 0x10},
     .mem_in = {vector_to_600(0)}, .out = {.ax = 0x1000}, .ip = 0x600},
    {.name = "NEG AX", .code = {0xF7, 0xD8}, .in = {.ax = 1}, .out = {.ax = 0xFFFF}, .ip = 0x502,
     .flags_out = CF | PF | AF | SF, .flags_mask = ARITH},
    {.name = "NEG AL 80", .code = {0xF6, 0xD8}, .in = {.ax = 0x80}, .out = {.ax = 0x80}, .ip = 0x502,
     .flags_out = CF | SF | OF, .flags_mask = ARITH},
    {.name = "NEG AL 0", .code = {0xF6, 0xD8}, .in = {.ax = 0}, .flags_in = CF, .out = {.ax = 0}, .ip = 0x502,
     .flags_out = PF | ZF, .flags_mask = ARITH},
    {.name = "NOT AX keeps flags", .code = {0xF7, 0xD0}, .in = {.ax = 0x00FF}, .flags_in = CF | ZF | OF,
     .out = {.ax = 0xFF00}, .ip = 0x502, .flags_out = CF | ZF | OF, .flags_mask = ARITH},
    {.name = "TEST BL,imm8", .code = {0xF6, 0xC3, 0x0F}, .in = {.bx = 0xF0}, .flags_in = CF | OF,
     .out = {.bx = 0xF0}, .ip = 0x503, .flags_out = PF | ZF, .flags_mask = CF | PF | ZF | SF | OF},
    {.name = "TEST word [BX],imm16", .code = {0xF7, 0x07, 0x00, 0x80}, .in = {.bx = 0x700},
     .mem_in = {{0x700, {0x01, 0x80}}}, .ip = 0x504, .flags_out = SF | PF, .flags_mask = CF | PF | ZF | SF | OF,
     .mem_out = {{0x700, {0x01, 0x80}}}},
    {.name = "TEST AL,BL", .code = {0x84, 0xD8}, .in = {.ax = 0x81, .bx = 0x80}, .out = {.ax = 0x81},
     .ip = 0x502, .flags_out = SF, .flags_mask = CF | PF | ZF | SF | OF},
    {.name = "TEST AL,imm8", .code = {0xA8, 0x01}, .in = {.ax = 2}, .ip = 0x502, .flags_out = ZF | PF,
     .flags_mask = CF | PF | ZF | SF | OF},
    {.name = "TEST AX,imm16", .code = {0xA9, 0x00, 0x80}, .in = {.ax = 0x8000}, .ip = 0x503,
     .flags_out = SF | PF, .flags_mask = CF | PF | ZF | SF | OF},
    // Shifts and rotates.
    {.name = "SHL AL,1", .code = {0xD0, 0xE0}, .in = {.ax = 0x81}, .out = {.ax = 0x02}, .ip = 0x502,
     .flags_out = CF | OF, .flags_mask = CF | PF | ZF | SF | OF},
    {.name = "SHL AL,CL 33 shifts by 1", .code = {0xD2, 0xE0}, .in = {.ax = 0x81, .cx = 33}, .out = {.ax = 0x02},
     .ip = 0x502, .flags_out = CF, .flags_mask = CF | PF | ZF | SF},
    {.name = "SHR AX,1", .code = {0xD1, 0xE8}, .in = {.ax = 0x8001}, .out = {.ax = 0x4000}, .ip = 0x502,
     .flags_out = CF | OF | PF, .flags_mask = CF | PF | ZF | SF | OF},
    {.name = "SAR AX,1", .code = {0xD1, 0xF8}, .in = {.ax = 0x8001}, .out = {.ax = 0xC000}, .ip = 0x502,
     .flags_out = CF | SF | PF, .flags_mask = CF | PF | ZF | SF | OF},
    {.name = "SAR AL,CL 10", .code = {0xD2, 0xF8}, .in = {.ax = 0x80, .cx = 10}, .out = {.ax = 0xFF}, .ip = 0x502,
     .flags_out = CF | SF | PF, .flags_mask = CF | PF | ZF | SF},
    {.name = "SHR AX,CL 4", .code = {0xD3, 0xE8}, .in = {.ax = 0x1238, .cx = 4}, .out = {.ax = 0x0123},
     .ip = 0x502, .flags_out = CF, .flags_mask = CF | ZF | SF},
    {.name = "ROL AL,1", .code = {0xD0, 0xC0}, .in = {.ax = 0x81}, .out = {.ax = 0x03}, .ip = 0x502,
     .flags_out = CF | OF, .flags_mask = CF | OF},
    {.name = "ROR AL,1", .code = {0xD0, 0xC8}, .in = {.ax = 0x01}, .out = {.ax = 0x80}, .ip = 0x502,
     .flags_out = CF | OF, .flags_mask = CF | OF},
    {.name = "RCL AL,1", .code = {0xD0, 0xD0}, .in = {.ax = 0x80}, .out = {.ax = 0x00}, .ip = 0x502,
     .flags_out = CF | OF, .flags_mask = CF | OF},
    {.name = "RCR AL,1", .code = {0xD0, 0xD8}, .in = {.ax = 0x01}, .flags_in = CF, .out = {.ax = 0x80},
     .ip = 0x502, .flags_out = CF | OF, .flags_mask = CF | OF},
    {.name = "ROL AX,CL 4", .code = {0xD3, 0xC0}, .in = {.ax = 0x1234, .cx = 4}, .out = {.ax = 0x2341},
     .ip = 0x502, .flags_out = CF, .flags_mask = CF},
    {.name = "ROL AL,CL 0 changes nothing", .code = {0xD2, 0xC0}, .in = {.ax = 0x81, .cx = 0},
     .flags_in = OF | ZF, .out = {.ax = 0x81}, .ip = 0x502, .flags_out = OF | ZF, .flags_mask = ARITH},
    {.name = "ROL AL,CL 32 changes nothing", .code = {0xD2, 0xC0}, .in = {.ax = 0x81, .cx = 32},
     .flags_in = OF | CF, .out = {.ax = 0x81}, .ip = 0x502, .flags_out = OF | CF, .flags_mask = ARITH},
    {.name = "RCR AX,CL 17 is a whole turn", .code = {0xD3, 0xD8}, .in = {.ax = 0x1234, .cx = 17}, .flags_in = CF,
     .out = {.ax = 0x1234}, .ip = 0x502, .flags_out = CF, .flags_mask = CF},
    {.name = "SHL AX,imm 4", .code = {0xC1, 0xE0, 0x04}, .in = {.ax = 0x1234}, .out = {.ax = 0x2340},
     .ip = 0x503, .flags_out = CF, .flags_mask = CF | ZF | SF},
    // An immediate count is taken whole; counts past the width shift every bit out.
    {.name = "SHL AL,imm 21h shifts everything out", .code = {0xC0, 0xE0, 0x21}, .in = {.ax = 0x81},
     .out = {.ax = 0x00}, .ip = 0x503, .flags_out = ZF | PF, .flags_mask = CF | PF | ZF | SF},
    {.name = "SHL AX,imm 30h", .code = {0xC1, 0xE0, 0x30}, .in = {.ax = 0x0001}, .out = {.ax = 0x0000},
     .ip = 0x503, .flags_out = ZF, .flags_mask = CF | ZF | SF},
    {.name = "SHR AX,imm 30h", .code = {0xC1, 0xE8, 0x30}, .in = {.ax = 0x8000}, .out = {.ax = 0x0000},
     .ip = 0x503, .flags_out = ZF, .flags_mask = CF | ZF | SF},
    {.name = "SHR AX,imm FFh", .code = {0xC1, 0xE8, 0xFF}, .in = {.ax = 0xFFFF}, .out = {.ax = 0x0000},
     .ip = 0x503, .flags_out = ZF, .flags_mask = CF | ZF | SF},
    {.name = "SAR AL,imm 40h fills with the sign", .code = {0xC0, 0xF8, 0x40}, .in = {.ax = 0x80},
     .out = {.ax = 0xFF}, .ip = 0x503, .flags_out = CF | SF, .flags_mask = CF | ZF | SF},
    {.name = "shift left (reg 6) AL,imm 40h", .code = {0xC0, 0xF0, 0x40}, .in = {.ax = 0xFF}, .out = {.ax = 0x00},
     .ip = 0x503, .flags_out = ZF, .flags_mask = CF | ZF},
    {.name = "RCL AX,imm 23h rotates by 1", .code = {0xC1, 0xD0, 0x23}, .in = {.ax = 0x8000},
     .out = {.ax = 0x0000}, .ip = 0x503, .flags_out = CF, .flags_mask = CF},
    {.name = "SHL [BX+disp8],1", .code = {0xD0, 0x67, 0x01}, .in = {.bx = 0x700}, .mem_in = {{0x701, {0x40}}},
     .ip = 0x503, .flags_out = SF | OF, .flags_mask = CF | SF | ZF | OF, .mem_out = {{0x701, {0x80}}}},
    // String operations.
    {.name = "MOVSB", .code = {0xA4}, .in = {.si = 0x700, .di = 0x710}, .mem_in = {{0x700, {0x55}}},
     .out = {.si = 0x701, .di = 0x711}, .ip = 0x501, .mem_out = {{0x710, {0x55}}}},
    {.name = "MOVSW with DF", .code = {0xA5}, .in = {.si = 0x700, .di = 0x710}, .flags_in = DF,
     .mem_in = {{0x700, {0x34, 0x12}}}, .out = {.si = 0x6FE, .di = 0x70E}, .ip = 0x501,
     .mem_out = {{0x710, {0x34, 0x12}}}},
    {.name = "REP MOVSB 3", .code = {0xF3, 0xA4}, .in = {.cx = 3, .si = 0x700, .di = 0x710},
     .mem_in = {{0x700, {1, 2, 3, 4}}}, .steps = 4, .out = {.cx = 0, .si = 0x703, .di = 0x713}, .ip = 0x502,
     .mem_out = {{0x710, {1, 2, 3, 0}}}},
    {.name = "REP MOVSB with CX 0 moves nothing", .code = {0xF3, 0xA4}, .in = {.cx = 0, .si = 0x700, .di = 0x710},
     .mem_in = {{0x700, {1}}}, .steps = 2, .out = {.cx = 0, .si = 0x700, .di = 0x710}, .ip = 0x502,
     .mem_out = {{0x710, {0}}}},
    {.name = "REP STOSB 4", .code = {0xF3, 0xAA}, .in = {.ax = 0x11, .cx = 4, .di = 0x720}, .steps = 5,
     .out = {.cx = 0, .di = 0x724}, .ip = 0x502, .mem_out = {{0x720, {0x11, 0x11, 0x11, 0x11, 0x00}}}},
    {.name = "STOSW", .code = {0xAB}, .in = {.ax = 0xBEEF, .di = 0x720}, .out = {.di = 0x722}, .ip = 0x501,
     .mem_out = {{0x720, {0xEF, 0xBE}}}},
    {.name = "LODSB", .code = {0xAC}, .in = {.ax = 0x1200, .si = 0x700}, .mem_in = {{0x700, {0x34}}},
     .out = {.ax = 0x1234, .si = 0x701}, .ip = 0x501},
    {.name = "REPE CMPSB over equal strings", .code = {0xF3, 0xA6}, .in = {.cx = 3, .si = 0x700, .di = 0x710},
     .mem_in = {{0x700, {'a', 'b', 'c'}}, {0x710, {'a', 'b', 'c'}}}, .steps = 4,
     .out = {.cx = 0, .si = 0x703, .di = 0x713}, .ip = 0x502, .flags_out = ZF | PF, .flags_mask = ARITH},
    {.name = "REPE CMPSB stops at a difference", .code = {0xF3, 0xA6}, .in = {.cx = 5, .si = 0x700, .di = 0x710},
     .mem_in = {{0x700, {'a', 'x'}}, {0x710, {'a', 'b'}}}, .steps = 3,
     .out = {.cx = 3, .si = 0x702, .di = 0x712}, .ip = 0x502, .flags_out = 0, .flags_mask = ZF | CF},
    {.name = "REPNE SCASB finds c", .code = {0xF2, 0xAE}, .in = {.ax = 'c', .cx = 5, .di = 0x710},
     .mem_in = {{0x710, {'a', 'b', 'c'}}}, .steps = 4, .out = {.cx = 2, .di = 0x713}, .ip = 0x502,
     .flags_out = ZF, .flags_mask = ZF | CF},
    {.name = "CMPSW borrow", .code = {0xA7}, .in = {.si = 0x700, .di = 0x710},
     .mem_in = {{0x700, {0x01, 0x00}}, {0x710, {0x02, 0x00}}}, .out = {.si = 0x702, .di = 0x712}, .ip = 0x501,
     .flags_out = CF | PF | AF | SF, .flags_mask = ARITH},
    {.name = "segment prefix kept over REP MOVSB", .code = {0x26, 0xF3, 0xA4},
     .in = {.cx = 3, .si = 0, .di = 0x720, .es = 0x10}, .mem_in = {{0x100, {1, 2, 3}}, {0x000, {9, 9, 9}}},
     .steps = 5, .out = {.cx = 0, .si = 3, .di = 0x723}, .ip = 0x503, .mem_out = {{0x820, {1, 2, 3}}}},
    {.name = "REP then segment prefix on MOVSB", .code = {0xF3, 0x26, 0xA4},
     .in = {.cx = 2, .si = 0, .di = 0x720, .es = 0x10}, .mem_in = {{0x100, {1, 2}}, {0x000, {9, 9}}},
     .steps = 4, .out = {.cx = 0, .si = 2, .di = 0x722}, .ip = 0x503, .mem_out = {{0x820, {1, 2}}}},
    // LOOP and JCXZ.
    {.name = "LOOP to itself", .code = {0xE2, 0xFE}, .in = {.cx = 3}, .steps = 3, .out = {.cx = 0}, .ip = 0x502},
    {.name = "LOOPZ with ZF 0 falls through", .code = {0xE1, 0x10}, .in = {.cx = 5}, .out = {.cx = 4}, .ip = 0x502},
    {.name = "LOOPNZ with ZF 0 jumps", .code = {0xE0, 0x10}, .in = {.cx = 2}, .out = {.cx = 1}, .ip = 0x512},
    {.name = "LOOPNZ with CX 1 falls through", .code = {0xE0, 0x10}, .in = {.cx = 1}, .out = {.cx = 0}, .ip = 0x502},
    {.name = "JCXZ with CX 0 jumps", .code = {0xE3, 0x10}, .in = {.cx = 0}, .out = {.cx = 0}, .ip = 0x512},
    {.name = "JCXZ with CX 1 falls through", .code = {0xE3, 0x10}, .in = {.cx = 1}, .out = {.cx = 1}, .ip = 0x502},
    // CALL, RET, RETF, IRET, JMP.
    {.name = "CALL near", .code = {0xE8, 0x10, 0x00}, .out = {.sp = 0x7FE}, .ip = 0x513,
     .mem_out = {{0x7FE, {0x03, 0x05}}}},
    {.name = "CALL then RET", .code = {0xE8, 0x01, 0x00, 0x90, 0xC3}, .steps = 2, .out = {.sp = 0x800}, .ip = 0x503},
    {.name = "RET n", .code = {0xC2, 0x04, 0x00}, .in = {.sp = 0x7FC}, .mem_in = {{0x7FC, {0x00, 0x06}}},
     .out = {.sp = 0x802}, .ip = 0x600},
    {.name = "RETF", .code = {0xCB}, .in = {.sp = 0x7FC}, .mem_in = {{0x7FC, {0x00, 0x06, 0x10, 0x00}}},
     .out = {.sp = 0x800, .cs = 0x10}, .ip = 0x600},
    {.name = "RETF n", .code = {0xCA, 0x02, 0x00}, .in = {.sp = 0x7FC}, .mem_in = {{0x7FC, {0x00, 0x06, 0x10, 0x00}}},
     .out = {.sp = 0x802, .cs = 0x10}, .ip = 0x600},
    {.name = "IRET", .code = {0xCF}, .in = {.sp = 0x7FA}, .mem_in = {{0x7FA, {0x00, 0x06, 0x20, 0x00, 0xD5, 0x08}}},
     .out = {.sp = 0x800, .cs = 0x20}, .ip = 0x600, .flags_out = ARITH, .flags_mask = ARITH | TF | IF | DF},
    {.name = "CALL far direct", .code = {0x9A, 0x00, 0x06, 0x10, 0x00}, .in = {.cs = 0},
     .out = {.sp = 0x7FC, .cs = 0x10}, .ip = 0x600, .mem_out = {{0x7FC, {0x05, 0x05, 0x00, 0x00}}}},
    {.name = "JMP far", .code = {0xEA, 0x34, 0x12, 0x00, 0xF0}, .out = {.cs = 0xF000}, .ip = 0x1234},
    {.name = "JMP short to itself", .code = {0xEB, 0xFE}, .ip = 0x500},
    {.name = "JMP near", .code = {0xE9, 0x00, 0x01}, .ip = 0x603},
    {.name = "CALL [BX]", .code = {0xFF, 0x17}, .in = {.bx = 0x700}, .mem_in = {{0x700, {0x00, 0x06}}},
     .out = {.sp = 0x7FE}, .ip = 0x600, .mem_out = {{0x7FE, {0x02, 0x05}}}},
    {.name = "CALL far [BX+disp8]", .code = {0xFF, 0x5F, 0x02}, .in = {.bx = 0x6FE},
     .mem_in = {{0x700, {0x00, 0x06, 0x10, 0x00}}}, .out = {.sp = 0x7FC, .cs = 0x10}, .ip = 0x600,
     .mem_out = {{0x7FC, {0x03, 0x05, 0x00, 0x00}}}},
    {.name = "JMP BX", .code = {0xFF, 0xE3}, .in = {.bx = 0x654}, .ip = 0x654},
    {.name = "JMP far [BX+2]", .code = {0xFF, 0x6F, 0x02}, .in = {.bx = 0x700},
     .mem_in = {{0x702, {0x00, 0x06, 0x20, 0x00}}}, .out = {.sp = 0x800, .cs = 0x20}, .ip = 0x600},
    // Stack.
    {.name = "PUSH SP stores the lowered SP", .code = {0x54}, .out = {.sp = 0x7FE}, .ip = 0x501,
     .mem_out = {{0x7FE, {0xFE, 0x07}}}},
    {.name = "PUSH SP through r/m", .code = {0xFF, 0xF4}, .out = {.sp = 0x7FE}, .ip = 0x502,
     .mem_out = {{0x7FE, {0xFE, 0x07}}}},
    {.name = "PUSH [BX]", .code = {0xFF, 0x37}, .in = {.bx = 0x700}, .mem_in = {{0x700, {0xCD, 0xAB}}},
     .out = {.sp = 0x7FE}, .ip = 0x502, .mem_out = {{0x7FE, {0xCD, 0xAB}}}},
    {.name = "PUSH BX POP DX", .code = {0x53, 0x5A}, .in = {.bx = 0x1234}, .steps = 2,
     .out = {.dx = 0x1234, .sp = 0x800}, .ip = 0x502},
    {.name = "POP [addr]", .code = {0x8F, 0x06, 0x00, 0x07}, .in = {.sp = 0x7FE}, .mem_in = {{0x7FE, {0x11, 0x22}}},
     .out = {.sp = 0x800}, .ip = 0x504, .mem_out = {{0x700, {0x11, 0x22}}}},
    {.name = "PUSH DS POP ES", .code = {0x1E, 0x07}, .in = {.ds = 0x1234}, .steps = 2, .out = {.es = 0x1234},
     .ip = 0x502},
    {.name = "PUSH CS", .code = {0x0E}, .out = {.sp = 0x7FE}, .ip = 0x501, .mem_out = {{0x7FE, {0x00, 0x00}}}},
    {.name = "PUSHF", .code = {0x9C}, .flags_in = CF, .out = {.sp = 0x7FE}, .ip = 0x501,
     .mem_out = {{0x7FE, {0x03, 0xF0}}}},
    {.name = "POPF", .code = {0x9D}, .in = {.sp = 0x7FE}, .mem_in = {{0x7FE, {0xD5, 0x0C}}}, .out = {.sp = 0x800},
     .ip = 0x501, .flags_out = ARITH | DF, .flags_mask = ARITH | DF | IF | TF},
    {.name = "SAHF", .code = {0x9E}, .in = {.ax = 0xD500}, .ip = 0x501, .flags_out = SF | ZF | AF | PF | CF,
     .flags_mask = ARITH},
    {.name = "LAHF", .code = {0x9F}, .flags_in = CF | ZF, .out = {.ax = 0x4300}, .ip = 0x501},
    // Interrupts.
    {.name = "INT 21h", .code = {0xCD, 0x21}, .flags_in = IF | CF, .mem_in = {vector_to_600(0x21)},
     .out = {.sp = 0x7FA, .cs = 0}, .ip = 0x600, .flags_out = CF, .flags_mask = IF | TF | CF,
     .mem_out = {{0x7FA, {0x02, 0x05, 0x00, 0x00, 0x03, 0xF2}}}},
    {.name = "INT 3", .code = {0xCC}, .mem_in = {vector_to_600(3)}, .out = {.sp = 0x7FA}, .ip = 0x600,
     .mem_out = {{0x7FA, {0x01, 0x05}}}},
    {.name = "INTO with OF", .code = {0xCE}, .flags_in = OF, .mem_in = {vector_to_600(4)}, .out = {.sp = 0x7FA},
     .ip = 0x600, .mem_out = {{0x7FA, {0x01, 0x05}}}},
    {.name = "INTO without OF", .code = {0xCE}, .mem_in = {vector_to_600(4)}, .out = {.sp = 0x800}, .ip = 0x501},
    // The third step is the HLT at the handler: a batch's last step takes no trap.
    {.name = "POPF setting TF traps after the next instruction", .code = {0x9D, 0x90, 0x90}, .in = {.sp = 0x7FE},
     .mem_in = {{0x7FE, {0x00, 0x01}}, vector_to_600(1), {0x600, {0xF4}}}, .steps = 3, .out = {.sp = 0x7FA},
     .ip = 0x601,
     .flags_out = 0, .flags_mask = TF, .mem_out = {{0x7FA, {0x02, 0x05, 0x00, 0x00, 0x02, 0xF1}}}},
    {.name = "POPF setting TF: no trap after POPF itself", .code = {0x9D, 0x90}, .in = {.sp = 0x7FE},
     .mem_in = {{0x7FE, {0x00, 0x01}}, vector_to_600(1)}, .steps = 1, .out = {.sp = 0x800}, .ip = 0x501,
     .flags_out = TF, .flags_mask = TF},
    // Decimal and ASCII adjusts, conversions, flag operations.
    {.name = "DAA", .code = {0x27}, .in = {.ax = 0x2F}, .out = {.ax = 0x35}, .ip = 0x501,
     .flags_out = AF | PF, .flags_mask = CF | AF | PF | ZF | SF},
    {.name = "DAS", .code = {0x2F}, .in = {.ax = 0x00}, .flags_in = CF, .out = {.ax = 0xA0}, .ip = 0x501,
     .flags_out = CF | SF | PF, .flags_mask = CF | AF | PF | ZF | SF},
    {.name = "AAA", .code = {0x37}, .in = {.ax = 0x000B}, .out = {.ax = 0x0101}, .ip = 0x501,
     .flags_out = AF | CF, .flags_mask = AF | CF},
    {.name = "AAA no adjust", .code = {0x37}, .in = {.ax = 0x0035}, .flags_in = CF, .out = {.ax = 0x0005},
     .ip = 0x501, .flags_out = 0, .flags_mask = AF | CF},
    {.name = "AAS", .code = {0x3F}, .in = {.ax = 0x020B}, .out = {.ax = 0x0105}, .ip = 0x501,
     .flags_out = AF | CF, .flags_mask = AF | CF},
    {.name = "AAM", .code = {0xD4, 0x0A}, .in = {.ax = 0x003F}, .out = {.ax = 0x0603}, .ip = 0x502,
     .flags_out = PF, .flags_mask = PF | ZF | SF},
    {.name = "AAM 0 enters INT 0 on the AAM", .code = {0xD4, 0x00}, .in = {.ax = 0x3F},
     .mem_in = {vector_to_600(0)}, .out = {.ax = 0x3F, .sp = 0x7FA}, .ip = 0x600, .mem_out = {{0x7FA, {0x00, 0x05}}}},
    {.name = "AAD", .code = {0xD5, 0x0A}, .in = {.ax = 0x0603}, .out = {.ax = 0x003F}, .ip = 0x502,
     .flags_out = PF, .flags_mask = PF | ZF | SF},
    {.name = "AAD byte sign", .code = {0xD5, 0x0A}, .in = {.ax = 0x0C08}, .out = {.ax = 0x0080}, .ip = 0x502,
     .flags_out = SF, .flags_mask = PF | ZF | SF},
    {.name = "CBW", .code = {0x98}, .in = {.ax = 0x1280}, .out = {.ax = 0xFF80}, .ip = 0x501},
    {.name = "CWD", .code = {0x99}, .in = {.ax = 0x8000, .dx = 0x1234}, .out = {.dx = 0xFFFF}, .ip = 0x501},
    {.name = "SALC", .code = {0xD6}, .in = {.ax = 0x1200}, .flags_in = CF, .out = {.ax = 0x12FF}, .ip = 0x501},
    {.name = "STC STD STI", .code = {0xF9, 0xFD, 0xFB}, .steps = 3, .ip = 0x503, .flags_out = CF | DF | IF,
     .flags_mask = CF | DF | IF},
    {.name = "CLC CLD CLI", .code = {0xF8, 0xFC, 0xFA}, .flags_in = CF | DF | IF, .steps = 3, .ip = 0x503,
     .flags_out = 0, .flags_mask = CF | DF | IF},
    {.name = "CMC", .code = {0xF5, 0xF5, 0xF5}, .steps = 3, .ip = 0x503, .flags_out = CF, .flags_mask = CF},
    {.name = "HLT, WAIT, LOCK and ESC only advance", .code = {0xF4, 0x9B, 0xF0, 0xD8, 0x06, 0x00, 0x07},
     .in = {.ax = 0x1234}, .flags_in = ZF, .steps = 4, .out = {.ax = 0x1234}, .ip = 0x507, .flags_out = ZF,
     .flags_mask = ARITH},
};

// Each TEST_F gets a fresh object and a fresh boot, but the loops inside a test run many cases on
// one machine. Such a loop has to reset for itself whatever an earlier case could have changed.
class Cpu8086 : public PcFixture {
 protected:
  void SetUp() override {
    PcFixture::SetUp();
    boot_with_bios();
  }
  // Writes all twelve registers, including those a row leaves unset, so no value survives from the
  // row before. CS is among them and defaults to 0; a row with another starting CS would fetch its
  // code from somewhere other than 0000:0500.
  static void set_regs(const regs16& r) {
    for (int i = 0; i < 12; ++i) {
      int32_t v = field(r, i);
      // SP defaults to 0x800 so that pushes land just below it, above the code and data and inside
      // the memory cleared for each row. With SP 0 the first push would wrap to 0xFFFE, far
      // outside that area.
      reg_set(reg_order[i], uint16_t(v >= 0 ? v : (reg_order[i] == REG_SP ? 0x800 : 0)));
    }
  }
};

// Builds each row's machine state from scratch, runs it and compares just what the row names. The
// checks are EXPECTs, so one wrong row does not hide the results of the rows after it.
TEST_F(Cpu8086, InstructionTable) {
  for (const cpu_row& row : rows) {
    SCOPED_TRACE(row.name);
    // Clears the first 4 KB, which holds the interrupt vectors, code, data and stack of the rows.
    // Expected zero bytes depend on this. It also wipes the vectors left by the boot, so a row
    // that enters an interrupt supplies its own through vector_to_600.
    memset(emu.ram, 0, 0x1000);
    // These live outside the registers and flags, so nothing else in the loop resets them. Without
    // this, a trap or prefix left over from one row could act on the first instruction of the
    // next.
    cpu.trap_pending = cpu.seg_override_count = cpu.rep_override_count = 0;
    // Has to follow the memset, which would erase these bytes.
    for (const mem_bytes& m : row.mem_in) poke(m.addr, m.bytes);
    load_code(row.code);
    // Comes after load_code so that the row's own register values are the ones in force when the
    // first instruction runs.
    set_regs(row.in);
    // Replaces the whole flags word, which also drops a TF, DF or IF left by the previous row. One
    // POPF row ends with TF still set.
    emu_set_flags(row.flags_in);
    // All steps go in one call, which matters for single-step traps because the last step of a
    // batch takes none. In the TF row, step 1 is POPF, step 2 the NOP, then the trap is entered
    // with 0x502 saved, and step 3 runs the HLT at 0x600, leaving IP 0x601.
    run_steps(row.steps);
    for (int i = 0; i < 12; ++i) {
      int32_t want = field(row.out, i);
      // A register the row does not name is skipped, even if the instruction changed it. A row
      // that means "left alone" says so by repeating the value, as "CMP AL,5 stores nothing" does
      // with AX.
      if (want >= 0) {
        EXPECT_EQ(reg_get(reg_order[i]), want) << reg_names[i];
      }
    }
    if (row.ip >= 0) {
      EXPECT_EQ(cpu.ip_reg, row.ip) << "IP";
    }
    // A flag in the mask but missing from flags_out must be clear. "CMP AL,5" with AL 3 gives
    // 0xFE: CF, AF and SF are listed, and since 0xFE has seven set bits, the ARITH mask also
    // demands that PF be 0. The message prints the unmasked word.
    EXPECT_EQ(emu_make_flags() & row.flags_mask, row.flags_out & row.flags_mask) << "FLAGS " << std::hex
                                                                                   << emu_make_flags();
    // Compares byte by byte, so a failure names the exact linear address instead of the start of
    // the block.
    for (const mem_bytes& m : row.mem_out)
      for (size_t i = 0; i < m.bytes.size(); ++i)
        EXPECT_EQ(emu.ram[m.addr + i], m.bytes[i]) << "memory at " << std::hex << m.addr + i;
  }
}

// Every condition, taken and not taken, for 70-7F and their 60-6F aliases.
TEST_F(Cpu8086, ConditionalJumpsAllSixteen) {
  // One jump with the flags it meets and whether it must be taken.
  struct jcc {
    uint8_t op;
    uint16_t flags;
    bool taken;
  };
  // Many cases set a flag the condition must ignore, such as 0x72 with ZF, to catch a jump that
  // tests the wrong one. The signed conditions compare SF with OF: 0x7C (less) is taken with
  // either flag alone but not with both, and 0x7D is the reverse. From the 60-6F range the table
  // runs 0x64 and 0x65.
  const jcc cases[] = {
      {0x70, OF, true},  {0x70, 0, false},      {0x71, 0, true},        {0x71, OF, false},
      {0x72, CF, true},  {0x72, ZF, false},     {0x73, ZF, true},       {0x73, CF, false},
      {0x74, ZF, true},  {0x74, CF, false},     {0x75, CF, true},       {0x75, ZF, false},
      {0x76, CF, true},  {0x76, ZF, true},      {0x76, SF | OF, false}, {0x77, 0, true},
      {0x77, CF, false}, {0x78, SF, true},      {0x78, OF, false},      {0x79, 0, true},
      {0x79, SF, false}, {0x7A, PF, true},      {0x7A, 0, false},       {0x7B, 0, true},
      {0x7B, PF, false}, {0x7C, SF, true},      {0x7C, OF, true},       {0x7C, SF | OF, false},
      {0x7D, SF | OF, true}, {0x7D, SF, false}, {0x7E, ZF, true},       {0x7E, OF, true},
      {0x7E, SF | OF, false}, {0x7F, 0, true},  {0x7F, SF | OF, true},  {0x7F, ZF, false},
      {0x7F, SF, false}, {0x64, ZF, true},      {0x65, ZF, false},
  };
  for (const jcc& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int(c.op) << " flags " << c.flags);
    load_code({c.op, 0x10});
    // Bit 1 of the flags word reads as 1 on the 8086, so it is added here to keep the cases
    // themselves down to the flags that matter.
    emu_set_flags(uint16_t(c.flags | 2));
    run_steps(1);
    // The displacement counts from the end of the two-byte jump: 0x500 + 2 + 0x10 = 0x512 when
    // taken, 0x502 when not.
    EXPECT_EQ(cpu.ip_reg, c.taken ? 0x512 : 0x502);
  }
}

// The 8086 manual's decimal adjusts, written out step by step.
void reference_adjust(bool das, uint8_t al, bool af, bool cf, uint8_t& out, bool& af_out, bool& cf_out) {
  // The running value: the high-digit test below looks at the result of the low-digit step, not at
  // the original AL. The order of the two steps is therefore part of the result.
  uint8_t v = al;
  af_out = false;
  // An incoming AF forces the correction even when the low digit is 9 or less, because the
  // addition before it already carried out of that digit. The outgoing AF is set only if the
  // correction is made.
  if ((v & 0x0F) > 9 || af) {
    // The cast keeps the value to eight bits. DAS on 0x00 with AF set gives 0xFA here, which the
    // next test then sees as above 0x9F and lowers to 0x9A with CF set.
    v = das ? uint8_t(v - 0x06) : uint8_t(v + 0x06);
    af_out = true;
  }
  cf_out = false;
  // For DAA on 0x9A with no flags, the first step gives 0xA0, which is above 0x9F, so 0x60 is
  // added and AL wraps to 0x00 with AF and CF set. That is decimal 100 with the hundred in the
  // carry.
  if (v > 0x9F || cf) {
    v = das ? uint8_t(v - 0x60) : uint8_t(v + 0x60);
    cf_out = true;
  }
  out = v;
}

// Runs both instructions over each AL value and each AF and CF combination, 2 * 4 * 256 = 2048
// cases, and compares the core with reference_adjust.
TEST_F(Cpu8086, DaaAndDasForEveryInput) {
  // Counted by hand instead of using an EXPECT per case, so that a broken adjust does not print
  // hundreds of failures.
  int mismatches = 0;
  for (int das = 0; das < 2; ++das)
    for (int flags = 0; flags < 4; ++flags)
      for (int al = 0; al < 256; ++al) {
        // Bit 0 of the loop counter is the incoming AF and bit 1 the incoming CF, so 0 to 3 covers
        // the four combinations.
        const bool af = flags & 1, cf = flags & 2;
        // Loaded anew for each case, since the step before has moved IP past the instruction.
        load_code({uint8_t(das ? 0x2F : 0x27)});
        // AH holds 0x55 as a marker. The comparison below takes in all of AX, so a carry spilling
        // from AL into AH is noticed.
        reg_set(REG_AX, uint16_t(0x5500 | al));
        emu_set_flags(uint16_t(2 | (af ? AF : 0) | (cf ? CF : 0)));
        run_steps(1);
        uint8_t want;
        bool want_af, want_cf;
        reference_adjust(das, uint8_t(al), af, cf, want, want_af, want_cf);
        const uint16_t f = emu_make_flags();
        // ZF, SF and PF are worked out from the expected AL, not taken from the core. PF means an
        // even number of set bits: DAA turns 0x2F into 0x35, which has four, so PF is set. OF is
        // left out because the 8086 does not define it after these adjusts.
        const bool ok = reg_get(REG_AX) == (0x5500 | want) && bool(f & AF) == want_af &&
                        bool(f & CF) == want_cf && bool(f & ZF) == (want == 0) && bool(f & SF) == bool(want & 0x80) &&
                        bool(f & PF) == !(__builtin_popcount(want) & 1);
        // The counter goes up before the comparison, so the first seven mismatches are described
        // and later ones are only counted.
        if (!ok && ++mismatches < 8) {
          ADD_FAILURE() << (das ? "DAS" : "DAA") << " AL " << al << " AF " << af << " CF " << cf << " gave AX "
                        << std::hex << reg_get(REG_AX) << " flags " << f;
        }
      }
  // Gives the full number of wrong cases, including those not described above.
  EXPECT_EQ(mismatches, 0);
}

// The 8086 length of an instruction by its opcode and ModRM byte.
int length_8086(uint8_t op, uint8_t modrm) {
  // The tests below form a ladder: many of them give only an upper bound and rely on the lines
  // above having returned for the lower opcodes. Moving a line can change the length of opcodes it
  // does not mention. For an opcode without a ModRM byte these fields are meaningless, and its
  // branch does not use them.
  const int mod = modrm >> 6, rm = modrm & 7, reg = (modrm >> 3) & 7;
  // Mod 1 has a one-byte displacement and mod 2 a two-byte one. Mod 0 has none, except that rm 6
  // there means a plain 16-bit address instead of [BP]. Mod 3 names a register and has none.
  const int disp = mod == 1 ? 1 : (mod == 2 || (mod == 0 && rm == 6)) ? 2 : 0;
  // Below 0x40 the ALU operations repeat every eight opcodes, so the low three bits pick the form:
  // 0 to 3 use ModRM, 4 and 5 an immediate.
  if (op < 0x40 && (op & 7) < 4) return 2 + disp;               // ALU r/m forms
  if (op < 0x40 && (op & 7) == 4) return 2;                       // ALU AL, imm8
  if (op < 0x40 && (op & 7) == 5) return 3;                       // ALU AX, imm16
  // Must stand before the next line, which would otherwise count 0x0F as a one-byte instruction.
  // The second byte is the call's selector.
  if (op == 0x0F) return 2;                                       // host call
  // Segment prefixes count as whole one-byte instructions here because the core spends a separate
  // step on each of them.
  if (op < 0x60) return 1;                                        // push/pop, prefixes, adjusts, INC/DEC/PUSH/POP reg
  // Starts at 0x60, so the aliases of the conditional jumps have the same two bytes: opcode and
  // displacement.
  if (op < 0x80) return 2;                                        // Jcc
  // Opcode, ModRM and one immediate byte. 0x83 works on words but still carries a single byte,
  // which is sign-extended; 0x81 on the next line carries the full word.
  if (op == 0x80 || op == 0x82 || op == 0x83) return 3 + disp;
  if (op == 0x81) return 4 + disp;
  if (op < 0x90) return 2 + disp;
  if (op == 0x9A) return 5;
  if (op < 0xA0) return 1;
  // 0xA0 to 0xA3 carry a 16-bit address and no ModRM, so the AL forms are as long as the AX forms.
  if (op < 0xA4) return 3;
  if (op == 0xA8) return 2;
  if (op == 0xA9) return 3;
  if (op < 0xB0) return 1;
  if (op < 0xB8) return 2;
  if (op < 0xC0) return 3;
  // Shifts by an immediate count: opcode, ModRM, count. C1 E0 04 in the table is one, ending at
  // 0x503.
  if (op == 0xC0 || op == 0xC1) return 3 + disp;
  // 0xC8 is counted like 0xCA, a far return with a 16-bit amount to add to SP.
  if (op == 0xC2 || op == 0xCA || op == 0xC8) return 3;
  if (op == 0xC4 || op == 0xC5) return 2 + disp;
  if (op == 0xC6) return 3 + disp;
  if (op == 0xC7) return 4 + disp;
  if (op == 0xCD) return 2;
  if (op < 0xD0) return 1;
  if (op < 0xD4) return 2 + disp;
  // The second byte is the number base, usually 0x0A, not a ModRM byte, although these two sit
  // right after the shift group that has one.
  if (op == 0xD4 || op == 0xD5) return 2;
  if (op < 0xD8) return 1;
  // The ESC opcodes have a ModRM byte and possibly a displacement that must be stepped over,
  // though nothing is computed. D8 06 00 07 in the table takes four bytes.
  if (op < 0xE0) return 2 + disp;
  if (op < 0xE8) return 2;
  if (op == 0xE8 || op == 0xE9) return 3;
  if (op == 0xEA) return 5;
  if (op == 0xEB) return 2;
  if (op < 0xF6) return 1;
  // In this group only TEST, reg field 0 here, carries an immediate; NOT, NEG, MUL and DIV end
  // after the operand. This is the one place where the length depends on the reg field, for 0xF6
  // with a byte and 0xF7 with a word.
  if (op == 0xF6) return (reg == 0 ? 3 : 2) + disp;
  if (op == 0xF7) return (reg == 0 ? 4 : 2) + disp;
  if (op < 0xFE) return 1;
  return 2 + disp;
}

// Has to agree with the branches of length_8086 that add a displacement. An opcode missing here
// would be run in one form instead of four, and its other addressing modes would go untested
// without any failure.
bool has_modrm(uint8_t op) {
  if (op < 0x40) return (op & 7) < 4;
  return (op >= 0x80 && op <= 0x8F) || op == 0xC0 || op == 0xC1 || op == 0xC4 || op == 0xC5 || op == 0xC6 ||
         op == 0xC7 || (op >= 0xD0 && op <= 0xD3) || (op >= 0xD8 && op <= 0xDF) || op == 0xF6 || op == 0xF7 ||
         op == 0xFE || op == 0xFF;
}

// Runs one instruction per opcode and addressing mode, then compares the distance IP moved with
// length_8086. It checks decoding only; results are the business of the instruction table.
TEST_F(Cpu8086, EveryOpcodeAdvancesIpByItsLength) {
  // These move CS:IP away on purpose: their targets are checked in the table.
  const uint8_t transfers[] = {0x9A, 0xC2, 0xC3, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCF, 0xEA};
  for (int op = 0; op < 256; ++op) {
    if (std::find(std::begin(transfers), std::end(transfers), op) != std::end(transfers)) continue;
    // The four forms are the four mod values with rm fixed at 6, the value that makes mod 0 a
    // direct address. Displacements are then 2, 1, 2 and 0 bytes, so for 0x8B the expected lengths
    // are 4, 3, 4 and 2.
    const int forms = has_modrm(uint8_t(op)) ? 4 : 1;
    for (int mod = 0; mod < forms; ++mod) {
      // Reg field 0: TEST for F6/F7, INC for FE/FF, ES for 8C/8E.
      const uint8_t modrm = has_modrm(uint8_t(op)) ? uint8_t(mod << 6 | 6) : (op == 0xD4 ? 0x0A : 0x00);
      SCOPED_TRACE(testing::Message() << "opcode " << std::hex << op << " ModRM " << int(modrm));
      memset(emu.ram, 0, 0x1000);
      // The bytes after the opcode are zero where there is no ModRM, so a relative jump or call
      // has displacement 0 and lands on the next instruction whether taken or not. That lets the
      // jumps, LOOP, 0xE8 and 0xE9 be measured like the rest. AAM gets 0x0A instead, as a base of
      // 0 would enter INT 0.
      load_code({uint8_t(op), modrm, 0, 0, 0, 0});
      // Set again for each form because earlier pushes and pops have moved it; the stack stays
      // inside the cleared memory.
      reg_set(REG_SP, 0x800);
      reg_set(REG_AX, 0x0101);
      // Makes the shifts by CL use a count of 0. LOOP wraps CX to 0xFFFF and jumps, and JCXZ jumps
      // too, but both still arrive at the next instruction.
      reg_set(REG_CX, 0);
      // OF must be clear: INTO (0xCE) is not in the skipped list and moves on by one byte only
      // when it does not trap.
      emu_set_flags(0x0002);
      // The loop also runs the prefix opcodes by themselves, and their effect would otherwise
      // still be waiting when the next opcode starts.
      cpu.seg_override_count = cpu.rep_override_count = 0;
      run_steps(1);
      // IP alone could match by chance after a jump to another segment, so CS is checked as well.
      EXPECT_EQ(reg_get(REG_CS), 0);
      EXPECT_EQ(cpu.ip_reg - 0x500, length_8086(uint8_t(op), modrm));
    }
  }
}

TEST_F(Cpu8086, MakeFlagsOfAllZeroBytesIsF002AndSetFlagsRoundTrips) {
  // Each of the nine flags has a storage slot of its own, numbered consecutively from FLAG_CF;
  // emu_make_flags gathers them into the 16-bit word.
  for (int i = 0; i < 9; ++i) flag_set(uint8_t(FLAG_CF + i), 0);
  // With the nine flags at 0, what remains are the bits that are fixed at 1: bit 1 and bits 12 to
  // 15.
  EXPECT_EQ(emu_make_flags(), 0xF002);
  // 0x0FD5 is exactly the nine flag bits: 0, 2, 4 and 6 to 11. Joined with the fixed 0xF002 it
  // reads back as 0xFFD7.
  emu_set_flags(0x0FD5);
  EXPECT_EQ(emu_make_flags(), 0xFFD7);
  // The slots hold 0 or 1, not the flag's bit in the word: OF is bit 11, yet its slot reads 1 and
  // not 0x800.
  EXPECT_EQ(flag_get(FLAG_TF), 1);
  EXPECT_EQ(flag_get(FLAG_OF), 1);
}

// 0F is never POP CS: it introduces a host call, and the selector follows it.
TEST_F(Cpu8086, OpcodeZeroFIsAHostCall) {
  // Two host calls of two bytes each. Selector 0 writes the character in AL, and selector 2 is a
  // disk transfer.
  load_code({0x0F, 0x00, 0x0F, 0x02});
  // A known starting point: if 0x0F popped a word into CS, SP would end at 0x802.
  reg_set(REG_SP, 0x800);
  // AL is 0x5A, the letter Z that the first call prints. AH is 0x12 so that the check below can
  // tell a change to AL alone from one to the whole of AX.
  reg_set(REG_AX, 0x125A);
  run_steps(2);
  EXPECT_EQ(output(), "Z");
  EXPECT_EQ(reg_get(REG_AX), 0x1200) << "a disk transfer reports 0 in AL";
  EXPECT_EQ(reg_get(REG_SP), 0x800) << "nothing popped into CS";
  EXPECT_EQ(reg_get(REG_CS), 0);
  // Each call takes up its selector byte too, 0x500 + 2 * 2 = 0x504. If the selectors were left in
  // the stream, they would run as instructions of their own.
  EXPECT_EQ(cpu.ip_reg, 0x504);
}

}  // namespace
