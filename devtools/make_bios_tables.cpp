// Writes the decode tables of our guest BIOS as nasm source and checks a
// built image against them. The core looks up every instruction's class,
// length, flag updates and execution function in these tables, so the one
// definition below is what makes the emulated PC behave as an 8086.
//
//   make_bios_tables --tables OUT.inc   the 52 slot dwords and the tables
//   make_bios_tables --check IMAGE      fails unless the image fits in 0xFF00
//                                        bytes and its slots point at exactly
//                                        these tables
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int SLOT_COUNT = 52;
constexpr uint32_t IMAGE_MAX = 0xFF00;
constexpr uint32_t IMAGE_BASE = 0xF0100;  // linear address of the image's first byte
constexpr uint8_t NO_FUNCTION = 0xFF;

// Register indexes of the register area and the byte offsets of the flags.
enum : uint8_t { AX, CX, DX, BX, SP, BP, SI, DI, ES, CS, SS, DS, ZERO };
enum : uint8_t { F_CF = 0x28, F_PF, F_AF, F_ZF, F_SF, F_TF, F_IF, F_DF, F_OF };
constexpr uint8_t ZERO_BYTE = 2 * ZERO;

struct op_class {
  uint8_t function;
  uint8_t extra;
  uint8_t szp, arith, logic;   // flag updates of the end-of-instruction step
  uint8_t base, width, disp;   // length: base + width x (w + 1) + disp x displacement bytes
  bool operator==(const op_class&) const = default;
};

// Flag sets.
constexpr uint8_t N = 0, Y = 1;

// Classes the execution functions force; they carry no opcode of their own.
struct forced_class {
  uint8_t number;
  op_class c;
};
const forced_class forced[] = {
    {17, {NO_FUNCTION, 0, Y, Y, N, 2, 0, 1}},  // ADD immediate
    {18, {NO_FUNCTION, 0, Y, N, Y, 2, 0, 1}},  // OR
    {19, {NO_FUNCTION, 0, Y, N, N, 2, 0, 1}},  // ADC; also MUL, IMUL, shifts, INC/DEC r/m
    {20, {NO_FUNCTION, 0, Y, N, N, 2, 0, 1}},  // SBB
    {21, {NO_FUNCTION, 0, Y, N, Y, 2, 0, 1}},  // AND
    {22, {NO_FUNCTION, 0, Y, Y, N, 2, 0, 1}},  // SUB; also NEG
    {23, {NO_FUNCTION, 0, Y, N, Y, 2, 0, 1}},  // XOR
    {24, {NO_FUNCTION, 0, Y, Y, N, 2, 0, 1}},  // CMP
    {57, {NO_FUNCTION, 0, Y, N, N, 1, 0, 0}},  // INC/DEC of a 16-bit register
    {67, {NO_FUNCTION, 0, N, N, N, 0, 0, 0}},  // CALL/JMP through r/m
    {76, {NO_FUNCTION, 0, N, N, N, 0, 0, 0}},  // interrupt entry
    {92, {NO_FUNCTION, 0, Y, Y, N, 1, 0, 0}},  // CMPS, SCAS
};

// The opcode map: a range of opcodes sharing one class definition. `bit2`
// asks for a class number with bit 2 clear (0) or set (1): function 5 tells
// INC/DEC of a register from INC/DEC of r/m by it.
struct opcode_row {
  int first, last;
  op_class c;
  int bit2 = -1;
};

// Placeholder extra replaced by the number of the TEST r/m, register class.
constexpr uint8_t TEST_CLASS = 0xFE;

// ALU rows 00-3F: r/m forms (function 9) and accumulator forms (function 7).
void alu_rows(std::vector<opcode_row>& rows) {
  const uint8_t arith[8] = {Y, N, N, N, N, Y, N, Y};
  const uint8_t logic[8] = {N, Y, N, N, Y, N, Y, N};
  for (int op = 0; op < 8; ++op) {
    rows.push_back({op * 8, op * 8 + 3, {9, uint8_t(op), Y, arith[op], logic[op], 2, 0, 1}});
    rows.push_back({op * 8 + 4, op * 8 + 5, {7, uint8_t(op), N, N, N, 0, 0, 0}});
  }
}

std::vector<opcode_row> opcode_rows() {
  std::vector<opcode_row> r;
  alu_rows(r);
  // Segment pushes, pops and prefixes.
  const int pushes[4] = {0x06, 0x0E, 0x16, 0x1E};
  const int pops[4] = {0x07, -1, 0x17, 0x1F};
  const int prefixes[4] = {0x26, 0x2E, 0x36, 0x3E};
  for (int s = 0; s < 4; ++s) {
    r.push_back({pushes[s], pushes[s], {25, uint8_t(ES + s), N, N, N, 1, 0, 0}});
    if (pops[s] >= 0) r.push_back({pops[s], pops[s], {26, uint8_t(ES + s), N, N, N, 1, 0, 0}});
    r.push_back({prefixes[s], prefixes[s], {27, uint8_t(ES + s), N, N, N, 1, 0, 0}});
  }
  r.push_back({0x0F, 0x0F, {48, 0, N, N, N, 2, 0, 0}});      // host call, never POP CS
  r.push_back({0x27, 0x27, {28, 27, Y, N, N, 1, 0, 0}});     // DAA
  r.push_back({0x2F, 0x2F, {28, 39, Y, N, N, 1, 0, 0}});     // DAS
  r.push_back({0x37, 0x37, {29, 2, N, N, N, 1, 0, 0}});      // AAA
  r.push_back({0x3F, 0x3F, {29, 0, N, N, N, 1, 0, 0}});      // AAS
  r.push_back({0x40, 0x47, {2, 0, N, N, N, 1, 0, 0}, 0});    // INC reg16
  r.push_back({0x48, 0x4F, {2, 1, N, N, N, 1, 0, 0}, 0});    // DEC reg16
  r.push_back({0x50, 0x57, {3, 0, N, N, N, 1, 0, 0}});       // PUSH reg16
  r.push_back({0x58, 0x5F, {4, 0, N, N, N, 1, 0, 0}});       // POP reg16
  r.push_back({0x60, 0x7F, {0, 0, N, N, N, 2, 0, 0}});       // Jcc (60-6F alias 70-7F on the 8086)
  r.push_back({0x80, 0x83, {8, 0, N, N, N, 0, 0, 0}});       // ALU r/m, immediate
  r.push_back({0x84, 0x85, {15, 0, Y, N, Y, 2, 0, 1}});      // TEST r/m, reg
  r.push_back({0x86, 0x87, {24, 0, N, N, N, 2, 0, 1}});      // XCHG r/m, reg
  r.push_back({0x88, 0x8B, {9, 8, N, N, N, 2, 0, 1}});       // MOV r/m, reg
  r.push_back({0x8C, 0x8F, {10, 0, N, N, N, 2, 0, 1}});      // MOV sreg, LEA, POP r/m
  r.push_back({0x90, 0x97, {16, 0, N, N, N, 1, 0, 0}});      // XCHG AX, reg (90 NOP)
  r.push_back({0x98, 0x98, {30, 0, N, N, N, 1, 0, 0}});      // CBW
  r.push_back({0x99, 0x99, {31, 0, N, N, N, 1, 0, 0}});      // CWD
  r.push_back({0x9A, 0x9A, {32, 0, N, N, N, 0, 0, 0}});      // CALL far
  r.push_back({0x9B, 0x9B, {49, 0, N, N, N, 1, 0, 0}});      // WAIT
  r.push_back({0x9C, 0x9C, {33, 0, N, N, N, 1, 0, 0}});      // PUSHF
  r.push_back({0x9D, 0x9D, {34, 0, N, N, N, 1, 0, 0}});      // POPF
  r.push_back({0x9E, 0x9E, {35, 0, N, N, N, 1, 0, 0}});      // SAHF
  r.push_back({0x9F, 0x9F, {36, 0, N, N, N, 1, 0, 0}});      // LAHF
  r.push_back({0xA0, 0xA3, {11, 0, N, N, N, 1, 0, 1}});      // MOV acc, [address]
  r.push_back({0xA4, 0xA5, {17, 0, N, N, N, 1, 0, 0}});      // MOVS
  r.push_back({0xA6, 0xA7, {18, 0, N, N, N, 1, 0, 0}});      // CMPS
  r.push_back({0xA8, 0xA9, {47, 0, Y, N, Y, 1, 1, 0}});      // TEST acc, immediate
  r.push_back({0xAA, 0xAB, {17, 1, N, N, N, 1, 0, 0}});      // STOS
  r.push_back({0xAC, 0xAD, {17, 2, N, N, N, 1, 0, 0}});      // LODS
  r.push_back({0xAE, 0xAF, {18, 1, N, N, N, 1, 0, 0}});      // SCAS
  r.push_back({0xB0, 0xBF, {1, 0, N, N, N, 1, 1, 0}});       // MOV reg, immediate
  r.push_back({0xC0, 0xC1, {12, 1, N, N, N, 2, 0, 1}});      // shifts by an immediate
  r.push_back({0xC2, 0xC3, {19, 0, N, N, N, 0, 0, 0}});      // RET n, RET
  r.push_back({0xC4, 0xC4, {37, 2 * ES, N, N, N, 2, 0, 1}}); // LES
  r.push_back({0xC5, 0xC5, {37, 2 * DS, N, N, N, 2, 0, 1}}); // LDS
  r.push_back({0xC6, 0xC7, {20, 0, N, N, N, 2, 1, 1}});      // MOV r/m, immediate
  r.push_back({0xC8, 0xCB, {19, 1, N, N, N, 0, 0, 0}});      // RETF n, RETF (C8, C9 alias them)
  r.push_back({0xCC, 0xCC, {38, 0, N, N, N, 0, 0, 0}});      // INT 3
  r.push_back({0xCD, 0xCD, {39, 0, N, N, N, 0, 0, 0}});      // INT n
  r.push_back({0xCE, 0xCE, {40, 0, N, N, N, 0, 0, 0}});      // INTO
  r.push_back({0xCF, 0xCF, {19, 3, N, N, N, 0, 0, 0}});      // IRET
  r.push_back({0xD0, 0xD3, {12, 0, N, N, N, 2, 0, 1}});      // shifts and rotates by 1 or CL
  r.push_back({0xD4, 0xD4, {41, 0, Y, N, N, 2, 0, 0}});      // AAM
  r.push_back({0xD5, 0xD5, {42, 0, Y, N, N, 2, 0, 0}});      // AAD
  r.push_back({0xD6, 0xD6, {43, 0, N, N, N, 1, 0, 0}});      // SALC
  r.push_back({0xD7, 0xD7, {44, 0, N, N, N, 1, 0, 0}});      // XLAT
  r.push_back({0xD8, 0xDF, {50, 0, N, N, N, 2, 0, 1}});      // ESC: a ModRM form, nothing done
  r.push_back({0xE0, 0xE3, {13, 0, N, N, N, 2, 0, 0}});      // LOOPNZ, LOOPZ, LOOP, JCXZ
  r.push_back({0xE4, 0xE5, {21, 0, N, N, N, 2, 0, 0}});      // IN port
  r.push_back({0xE6, 0xE7, {22, 0, N, N, N, 2, 0, 0}});      // OUT port
  r.push_back({0xE8, 0xEB, {14, 0, N, N, N, 0, 0, 0}});      // CALL, JMP, JMP far, JMP short
  r.push_back({0xEC, 0xED, {21, 1, N, N, N, 1, 0, 0}});      // IN DX
  r.push_back({0xEE, 0xEF, {22, 1, N, N, N, 1, 0, 0}});      // OUT DX
  r.push_back({0xF0, 0xF1, {51, 0, N, N, N, 1, 0, 0}});      // LOCK (F1 aliases it)
  r.push_back({0xF2, 0xF3, {23, 0, N, N, N, 1, 0, 0}});      // REPNE, REP
  r.push_back({0xF4, 0xF4, {52, 0, N, N, N, 1, 0, 0}});      // HLT
  r.push_back({0xF5, 0xF5, {45, 0, N, N, N, 1, 0, 0}});      // CMC
  r.push_back({0xF6, 0xF7, {6, TEST_CLASS, N, N, N, 2, 0, 1}});  // TEST/NOT/NEG/MUL/IMUL/DIV/IDIV
  const uint8_t flag_ops[6] = {2 * F_CF, 2 * F_CF + 1, 2 * F_IF, 2 * F_IF + 1, 2 * F_DF, 2 * F_DF + 1};
  for (int i = 0; i < 6; ++i) r.push_back({0xF8 + i, 0xF8 + i, {46, flag_ops[i], N, N, N, 1, 0, 0}});
  r.push_back({0xFE, 0xFF, {5, 0, N, N, N, 2, 0, 1}, 1});    // INC/DEC/CALL/JMP/PUSH r/m
  return r;
}

struct tables {
  uint8_t opcode_class[256] = {};
  op_class classes[256] = {};
  std::vector<uint8_t> slot[SLOT_COUNT];
};

bool reserved(int n) {
  for (const forced_class& f : forced)
    if (f.number == n) return true;
  return false;
}

// The 8086 manual's decimal adjusts: the low digit first (AF), then the
// whole byte as it stands after that step (CF).
void decimal_adjust(bool subtract, uint8_t al, bool af, bool cf, uint8_t& out, bool& af_out, bool& cf_out) {
  af_out = false;
  cf_out = false;
  if ((al & 0x0F) > 9 || af) {
    al = uint8_t(subtract ? al - 6 : al + 6);
    af_out = true;
  }
  if (al > 0x9F || cf) {
    al = uint8_t(subtract ? al - 0x60 : al + 0x60);
    cf_out = true;
  }
  out = al;
}

bool build(tables& t) {
  bool used[256] = {};
  for (const forced_class& f : forced) {
    t.classes[f.number] = f.c;
    used[f.number] = true;
  }
  std::vector<opcode_row> rows = opcode_rows();
  bool assigned[256] = {};
  int next = 0;
  auto take = [&](int bit2) {
    for (int n = 0; n < 256; ++n) {
      int k = (next + n) % 256;
      if (used[k] || reserved(k)) continue;
      if (bit2 == 0 && (k & 4)) continue;
      if (bit2 == 1 && !(k & 4)) continue;
      used[k] = true;
      next = k + 1;
      return k;
    }
    return -1;
  };
  int test_class = -1;
  for (const opcode_row& r : rows) {
    int k = take(r.bit2);
    if (k < 0) return false;
    t.classes[k] = r.c;
    if (r.c.function == 15) test_class = k;
    for (int op = r.first; op <= r.last; ++op) {
      if (assigned[op]) {
        fprintf(stderr, "opcode %02X has two rows\n", op);
        return false;
      }
      assigned[op] = true;
      t.opcode_class[op] = uint8_t(k);
    }
  }
  for (int op = 0; op < 256; ++op)
    if (!assigned[op]) {
      fprintf(stderr, "opcode %02X has no row\n", op);
      return false;
    }
  for (op_class& c : t.classes)
    if (c.extra == TEST_CLASS && c.function == 6) c.extra = uint8_t(test_class);

  // Slots 0-7: the r/m forms for mod 1/2, then mod 0.
  t.slot[0] = {BX, BX, BP, BP, SI, DI, BP, BX};
  t.slot[1] = {SI, DI, SI, DI, ZERO, ZERO, ZERO, ZERO};
  t.slot[2] = {1, 1, 1, 1, 1, 1, 1, 1};
  t.slot[3] = {DS, DS, SS, SS, DS, DS, SS, DS};
  t.slot[4] = {BX, BX, BP, BP, SI, DI, ZERO, BX};
  t.slot[5] = {SI, DI, SI, DI, ZERO, ZERO, ZERO, ZERO};
  t.slot[6] = {0, 0, 0, 0, 0, 0, 1, 0};
  t.slot[7] = {DS, DS, SS, SS, DS, DS, DS, DS};
  for (int s : {8, 14, 15, 16, 17, 18, 19, 20}) t.slot[s].assign(256, 0);
  for (int c = 0; c < 256; ++c) {
    const op_class& k = t.classes[c];
    bool defined = used[c];
    t.slot[8][c] = defined ? k.function : NO_FUNCTION;
    t.slot[14][c] = k.extra;
    t.slot[15][c] = k.szp;
    t.slot[16][c] = k.arith;
    t.slot[17][c] = k.logic;
    t.slot[18][c] = k.base;
    t.slot[19][c] = k.width;
    t.slot[20][c] = k.disp;
  }
  // Conditions n = 0..7: O, C, Z, C|Z, S, P, S^O, Z|(S^O).
  t.slot[21] = {F_OF, F_CF, F_ZF, F_CF, F_SF, F_PF, ZERO_BYTE, F_ZF};
  t.slot[22] = {ZERO_BYTE, ZERO_BYTE, ZERO_BYTE, F_ZF, ZERO_BYTE, ZERO_BYTE, ZERO_BYTE, ZERO_BYTE};
  t.slot[23] = {ZERO_BYTE, ZERO_BYTE, ZERO_BYTE, ZERO_BYTE, ZERO_BYTE, ZERO_BYTE, F_SF, F_SF};
  t.slot[24] = {ZERO_BYTE, ZERO_BYTE, ZERO_BYTE, ZERO_BYTE, ZERO_BYTE, ZERO_BYTE, F_OF, F_OF};
  t.slot[25] = {0, 2, 4, 6, 7, 8, 9, 10, 11};
  // Decimal adjusts: for function extra e and the flags, k = e + 3 AF + 6 CF
  // names slot k - 1 (the new AL), k (CF) and k + 1 (AF).
  for (int das = 0; das < 2; ++das) {
    int e = das ? 39 : 27;
    for (int af = 0; af < 2; ++af)
      for (int cf = 0; cf < 2; ++cf) {
        int k = e + 3 * af + 6 * cf;
        for (int s = k - 1; s <= k + 1; ++s) t.slot[s].assign(256, 0);
        for (int al = 0; al < 256; ++al) {
          uint8_t out;
          bool a, c;
          decimal_adjust(das, uint8_t(al), af, cf, out, a, c);
          t.slot[k - 1][al] = out;
          t.slot[k][al] = c;
          t.slot[k + 1][al] = a;
        }
      }
  }
  t.slot[50].assign(256, 0);
  for (int v = 0; v < 256; ++v) t.slot[50][v] = (__builtin_popcount(v) & 1) ? 0 : 1;
  t.slot[51].assign(t.opcode_class, t.opcode_class + 256);
  // Slots the core never reads point at a table of one zero byte.
  for (int s = 9; s <= 13; ++s) t.slot[s] = {0};
  return true;
}

int write_tables(const tables& t, const char* path) {
  FILE* f = fopen(path, "w");
  if (!f) {
    perror(path);
    return 1;
  }
  fprintf(f, "; Decode tables of the guest BIOS, written by make_bios_tables.\n");
  fprintf(f, "; The 52 slots: linear addresses of the tables below.\n");
  for (int s = 0; s < SLOT_COUNT; ++s) fprintf(f, "        dd 0xF0000 + table_%d\n", s);
  for (int s = 0; s < SLOT_COUNT; ++s) {
    fprintf(f, "table_%d:\n", s);
    const std::vector<uint8_t>& v = t.slot[s];
    for (size_t i = 0; i < v.size(); i += 16) {
      fprintf(f, "        db ");
      for (size_t j = i; j < v.size() && j < i + 16; ++j) fprintf(f, "%s0x%02X", j == i ? "" : ",", v[j]);
      fprintf(f, "\n");
    }
  }
  return fclose(f) == 0 ? 0 : 1;
}

int check_image(const tables& t, const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    perror(path);
    return 1;
  }
  std::vector<uint8_t> image(IMAGE_MAX + 1);
  size_t n = fread(image.data(), 1, image.size(), f);
  fclose(f);
  if (n > IMAGE_MAX) {
    fprintf(stderr, "%s: image is larger than 0x%X bytes\n", path, IMAGE_MAX);
    return 1;
  }
  if (n < 3 + 4 * SLOT_COUNT) {
    fprintf(stderr, "%s: image too short for the table slots\n", path);
    return 1;
  }
  for (int s = 0; s < SLOT_COUNT; ++s) {
    const uint8_t* p = &image[3 + 4 * s];
    uint32_t a = p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
    const std::vector<uint8_t>& v = t.slot[s];
    if (a < IMAGE_BASE + 3 + 4 * SLOT_COUNT || a - IMAGE_BASE + v.size() > n ||
        memcmp(&image[a - IMAGE_BASE], v.data(), v.size()) != 0) {
      fprintf(stderr, "%s: slot %d (0x%08X) does not point at its table\n", path, s, a);
      return 1;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  tables t;
  if (!build(t)) return 1;
  if (argc == 3 && strcmp(argv[1], "--tables") == 0) return write_tables(t, argv[2]);
  if (argc == 3 && strcmp(argv[1], "--check") == 0) return check_image(t, argv[2]);
  fprintf(stderr, "usage: %s --tables OUT.inc | --check IMAGE\n", argv[0]);
  return 2;
}
