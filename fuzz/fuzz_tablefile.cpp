// Feeds arbitrary bytes to the table reader as a table file's content, with a
// column of every type, and parses the same bytes as one line.
#include <cstdint>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/table_files.h"

namespace {

struct row {
  uint8_t byte;
  int32_t number;
  char key;
  char file[24];
  char text[8];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The log keeps every entry for the run; with it stopped a dropped row
  // leaves no allocation behind, so the leak checker does not scan the whole
  // heap after each such input (which slowed the run to a few inputs a second).
  static bool quiet = (log_set_stderr(false), log_stopped = 1, true);
  (void)quiet;
  row r{};
  confman_column columns[] = {
      {CONFMAN_KEY, "key", &r.key, 0, 0, 0},
      {CONFMAN_FILE, "file", r.file, 0, 0, sizeof r.file},
      {CONFMAN_BYTE, "byte", &r.byte, 3, 40, 0},
      {CONFMAN_IGNORED, "skip", nullptr, 0, 0, 0},
      {CONFMAN_NUMBER, "number", &r.number, 0, 0, 0},
      {CONFMAN_TEXT, "text", r.text, 0, 0, sizeof r.text},
      {CONFMAN_FILE, "file2", r.file, 0, 0, sizeof r.file},
      {CONFMAN_END, nullptr, nullptr, 0, 0, 0},
  };
  confman_table table{"FUZZ", "", "fuzz.txt", nullptr, 64, 0, 0, nullptr, 0, {}};
  if (size > (1u << 20)) return 0;
  if (confman_open_memory(&table, data, static_cast<int32_t>(size))) {
    while (confman_load(&table, columns)) {
      if (strlen(r.file) >= sizeof r.file || strlen(r.text) >= sizeof r.text) __builtin_trap();
    }
    confman_close(&table);
  }
  std::string line(reinterpret_cast<const char*>(data), size);
  confman_parse_row(line.c_str(), columns);
  return 0;
}
