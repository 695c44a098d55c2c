// The launcher list: arbitrary bytes read as list.txt into the launch pad's
// cells; every filled cell stays inside the tables and the count agrees.
#include <cstddef>
#include <cstdint>

#include "control/launcher_list.h"
#include "control/launchpad.h"
#include "core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (log_set_stderr(false), log_stopped = 1, true);
  (void)quiet;
  if (size > (1u << 16)) return 0;
  launchpad_tables_clear();
  launcher_list_read_text(data, static_cast<int32_t>(size));
  if (launchpad_state.record_count.load() > 64) __builtin_trap();
  for (int t = 0; t < LAUNCHPAD_TABLES; t++)
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) {
        const bool set = launchpad_state.target_set[t][r][c].load() != 0;
        if (set != (launchpad_state.targets[t][r][c] != nullptr)) __builtin_trap();
        if (set && t != 0 && t != 1 && (t < 4 || t > 6)) __builtin_trap();
      }
  launchpad_tables_clear();
  return 0;
}
