// TEMPORARY: the one "cross" mix mode the mix chain calls until the faders'
// mix-modes table lands; same row and context shapes.
#pragma once
#include <cstdint>

namespace mixmodes_temp {

struct mix_ctx {
  int32_t value;
  char param[30];
  uint8_t mix_index;
  void* event;
};

using mix_mode_fn = void (*)(uint8_t message, mix_ctx* ctx);

struct mix_mode_row {
  mix_mode_fn handler;  // null ends the table
  const char* name;
  char key;
};

extern mix_mode_row mix_modes_table[];

}  // namespace mixmodes_temp
