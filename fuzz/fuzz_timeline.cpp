// timeline.ctd: arbitrary bytes read as the table, then the rows scheduled.
#include <cstddef>
#include <cstdint>

#include "core/records.h"
#include "control/timeline.h"
#include "core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (log_set_stderr(false), log_stopped = 1, true);
  (void)quiet;
  if (size > (1u << 20)) return 0;
  records_reset();
  timeline_load_text(data, static_cast<int32_t>(size));
  // Every row the loader keeps must have a preset and a crossfade type of 0 to 5.
  for (int i = 0; i < timeline_state.row_count; ++i) {
    const timeline_row& r = timeline_rows[i];
    if (!r.preset || r.xfade_type > 5) __builtin_trap();
  }
  // The second toggle starts from the state the first one left, before everything is dropped for
  // the next input.
  timeline_toggle();
  timeline_toggle();
  timeline_clear();
  records_reset();
  return 0;
}
