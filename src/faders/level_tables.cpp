// Level tables: seven static sets, each rebuilt whole for one level.
#include "faders/level_tables.h"

#include <algorithm>

#include "core/log.h"

namespace {

level_set level_sets[LEVEL_SET_COUNT];

void set_entry(level_set& s, int e, int32_t row, uint32_t mul) {
  s.level_rows[3 * e] = s.level_rows[3 * e + 1] = s.level_rows[3 * e + 2] = row;
  s.level_rows_flat[e] = row;
  s.level_mul[3 * e] = s.level_mul[3 * e + 1] = s.level_mul[3 * e + 2] = mul;
}

bool set_valid(int set, const char* what) {
  if (set >= 0 && set < LEVEL_SET_COUNT) return true;
  log_line("ERROR (%s) >> level set %d", what, set);
  return false;
}

}  // namespace

// The entries form a zero range, a rising ramp and a full range that together cover the whole set,
// so nothing of an earlier level is left behind.
void level_tables_build(int set, int level) {
  if (!set_valid(set, "level_tables_build")) return;
  // Beyond -255..255 the zero and full ranges would run past the 768 entries.
  const int l = std::clamp(level, -255, 255);
  level_set& s = level_sets[set];
  for (int e = 0; e <= l + 255; e++) set_entry(s, e, 0, 0);
  // Must follow the zero range: from level 129 up the two overlap and the full weights have to
  // win. At level 200, entries 312..455 are written by both.
  for (int e = 512 - l; e < LEVEL_ENTRIES; e++) set_entry(s, e, 127 << 8, 255u + 65536u * 255u);
  if (l < 128) {
    // Below level 128 n is at least 2, so the divisions hold. At level 0 the ramp has 256 steps
    // from entry 256; step 128 gives row weight 63 and multiplier 127.
    const int n = 256 - 2 * l;
    for (int j = 0; j < n; j++) {
      const uint32_t m = static_cast<uint32_t>(j * 255 / n);
      set_entry(s, 256 + l + j, (j * 127 / n) << 8, m + 65536u * m);
    }
  }
}

const int32_t* level_rows_of(int set) {
  return level_sets[set_valid(set, "level_rows") ? set : 0].level_rows;
}

const int32_t* level_rows_flat_of(int set) {
  return level_sets[set_valid(set, "level_rows_flat") ? set : 0].level_rows_flat;
}

const uint32_t* level_mul_of(int set) {
  return level_sets[set_valid(set, "level_mul") ? set : 0].level_mul;
}
