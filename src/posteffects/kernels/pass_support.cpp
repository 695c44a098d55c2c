// What the passes that write a slot's spare frame and swap it in share.
#include "core/frames.h"
#include "core/memory.h"
#include "posteffects/kernels/kernels.h"

bool spare_pass_ready(uint32_t** frame, int slot) {
  return frame && *frame && slot >= 0 && slot < SLOT_COUNT && slot_spare_frame[slot] &&
         slot_spare_frame[slot] != *frame;
}

void luma_level_table(int* table, int n, uint8_t mode, uint8_t level) {
  for (int i = 0; i < n; i++) table[i] = (mode == 0 ? level * (n - 1 - i) : level * i) / (n - 1);
}
