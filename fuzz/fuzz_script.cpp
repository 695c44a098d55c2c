// Script text: loads arbitrary bytes as a replay script, walks it with stub
// callbacks, saves the list and reads the saved text back, which must give
// the same records (those another record filed are saved as comments).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "core/records.h"
#include "control/scripts.h"
#include "core/log.h"

namespace {

using row = std::tuple<int32_t, std::string, std::string, bool>;

std::vector<row> plain_records() {
  std::vector<row> out;
  for (const record* r = records_first(); r; r = r->next)
    if (!r->derived) out.emplace_back(r->time, r->command, r->filed ? r->filed : "", r->filed != nullptr);
  return out;
}

// Saved lines read back alike only while they fit a line and their times
// are written as they were read.
bool round_trip_possible() {
  for (const record* r = records_first(); r; r = r->next) {
    if (r->derived) continue;
    if (r->time < 0 || r->time >= 360000000) return false;
    size_t len = 13 + strlen(r->command) + (r->filed ? strlen(r->filed) + 1 : 0);
    if (len > SCRIPT_LINE_MAX) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (log_set_stderr(false), log_stopped = 1, true);
  (void)quiet;
  if (size > (1u << 20)) return 0;
  records_reset();
  defines_clear();
  records_load_text(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), "fuzz");
  std::vector<row> loaded = plain_records();
  bool comparable = round_trip_possible();
  records_replay(INT32_MAX, [](record*) { return 0; }, [](record*) {});
  char* text = nullptr;
  int64_t length = records_save_text(&text);
  if (length < 0) return 0;
  records_reset();
  defines_clear();
  records_load_text(text, static_cast<int32_t>(length), "fuzz saved");
  free(text);
  if (comparable && plain_records() != loaded) __builtin_trap();
  records_reset();
  return 0;
}
