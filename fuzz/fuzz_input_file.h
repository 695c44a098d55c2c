// For targets whose reader takes a path: each input is written to one
// temporary file (made on the first call, with the log silenced) and its
// path returned; null when it cannot be written.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"

inline const char* fuzz_input_file(const uint8_t* data, size_t size) {
  static const char* path = [] {
    log_set_stderr(false);
    log_stopped = 1;
    static char name[] = "/tmp/vexaline-fuzz-input-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
  }();
  FILE* f = fopen(path, "wb");
  if (!f) return nullptr;
  fwrite(data, 1, size, f);
  fclose(f);
  return path;
}
