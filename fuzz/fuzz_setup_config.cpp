// Feeds arbitrary bytes to the setup screen's configuration reader as a file,
// then writes what it read: reading that text back and writing again gives
// the same bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "gui/setup/config_writer.h"
#include "gui/setup/setup_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* path = [] {
    log_set_stderr(false);
    log_stopped = 1;
    static char name[] = "/tmp/vexaline-fuzz-setup-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
  }();
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  setup_items_reset();
  config_read_file(path);
  const std::string first = config_text();
  setup_items_reset();
  config_read_text(first.data(), first.size());
  if (config_text() != first) abort();
  return 0;
}
