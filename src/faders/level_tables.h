// The seven sets of level lookup tables: soft threshold ramps that weigh a
// pixel by its brightness plus twice a fader-like value. Sets 0..3 belong to
// the slots 0..3 (their thread builds and reads them), set 4 to the tool slot
// and, as 4 + mix index, sets 4..6 to the three mixes on the engine thread.
#pragma once
#include <cstdint>

constexpr int LEVEL_SET_COUNT = 7;
constexpr int LEVEL_ENTRIES = 768;

struct level_set {
  // Each entry three equal values: the weight 0..127 shifted left by 8 (a
  // coltab row offset), so flat index r + g + b reads entry (r + g + b) / 3.
  int32_t level_rows[LEVEL_ENTRIES * 3];
  // One value per entry, indexed by one channel byte plus an offset.
  int32_t level_rows_flat[LEVEL_ENTRIES];
  // Each entry three equal values: a weight 0..255 in both 16-bit halves.
  uint32_t level_mul[LEVEL_ENTRIES * 3];
};

// Rebuilds one set for level -255..255 (clamped into that range); a set
// outside 0..6 is refused with a log line.
void level_tables_build(int set, int level);

// The tables of a set; a set outside 0..6 reads set 0's (with a log line).
const int32_t* level_rows_of(int set);
const int32_t* level_rows_flat_of(int set);
const uint32_t* level_mul_of(int set);
