// What the mixer asks of the layers above it. The control layer fills the
// table at start-up; null while nobody listens, and the mixer then does
// without (with a log line where a performer's input is dropped).
#pragma once
#include <cstdint>

struct mixer_hooks_table {
  // The script reader: files one typed line into records from *time
  // (updated); split as the reader takes it. Returns 0 for an "EOF" line.
  int (*script_line)(int32_t* time, char* line, int split);
};
inline mixer_hooks_table mixer_hooks{};
