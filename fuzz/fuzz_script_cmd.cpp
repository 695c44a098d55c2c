// A `cmd` value: arbitrary bytes read as one line in split mode, then the
// records it filed are walked with the expansion and stub callbacks.
#include <cstdint>
#include <string>

#include "core/records.h"
#include "control/scripts.h"
#include "core/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (log_set_stderr(false), log_stopped = 1, true);
  (void)quiet;
  if (size > (1u << 16)) return 0;
  records_reset();
  defines_clear();
  std::string line(reinterpret_cast<const char*>(data), size);
  int32_t time = 1000;
  script_line_parse(&time, line.data(), 1);
  for (int i = 0; i < 3; ++i) records_replay(INT32_MAX, [](record*) { return 0; }, [](record*) {});
  records_reset();
  return 0;
}
