// Build-time program: writes vexaline/coltab.dat, the 256 x 256 colour table,
// into the output folder given as the only argument.
//
// Rows 0..127 are weight rows: row k maps a byte c to floor(c * k / 127), so
// row 0 is black, row 127 the identity, and row k at a plus row 127 - k at b
// never exceeds 255 (the two floors add up to at most max(a, b)).
//
// Rows 128..255 are only ever read as a two-operand table, row = a source
// byte, column = a frame byte (the colour-table blit, whose erasing brush
// leaves pixels outside the dab on row 128). They continue the weight rows
// upward as lightening rows: row 128 + j maps c to c + floor((255 - c) * j /
// 127), so row 128 leaves the frame unchanged and row 255 gives white. Read
// as one table, a source byte below 128 darkens the frame byte in proportion
// and one above 128 lightens it in proportion, a hard-light style mix.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  std::vector<uint8_t> table(256 * 256);
  for (int row = 0; row < 256; row++) {
    for (int c = 0; c < 256; c++) {
      int v = row < 128 ? c * row / 127 : c + (255 - c) * (row - 128) / 127;
      table[row * 256 + c] = static_cast<uint8_t>(v);
    }
  }
  std::filesystem::path dir = std::filesystem::path(argv[1]) / "vexaline";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::filesystem::path file = dir / "coltab.dat";
  FILE* f = fopen(file.c_str(), "wb");
  if (!f || fwrite(table.data(), 1, table.size(), f) != table.size() || fclose(f) != 0) {
    fprintf(stderr, "gen_coltab: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}
