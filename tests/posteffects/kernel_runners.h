// Every post-effect kernel as a row: a name and a call on a slot's frame
// pointer with arguments at the bounds its effect passes. Shared by the
// size sweep, the golden checksums and the thread test.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

struct kernel_inputs {
  uint32_t* history = nullptr;   // the chain's history frame
  uint8_t* light_map = nullptr;  // 512 x 512
  const uint8_t* glyphs8 = nullptr;
  const uint8_t* glyphs16 = nullptr;
  const uint8_t* glyphs8x16 = nullptr;
  const uint8_t* glyph_table = nullptr;
  uint32_t* aux = nullptr;       // a second frame for the kernels that copy between two
};

struct kernel_row {
  const char* name;
  std::function<void(uint32_t** frame, uint8_t slot, const kernel_inputs& in)> run;
};

const std::vector<kernel_row>& kernel_rows();

// Test-owned inputs for the current render size: light picture, light map,
// fonts, sphere tables and vectorize buffers.
struct kernel_world {
  std::vector<uint32_t> history, aux;
  std::vector<uint8_t> map, glyphs8, glyphs16, glyphs8x16, table;
  kernel_inputs in;
  kernel_world();
  ~kernel_world();
};
