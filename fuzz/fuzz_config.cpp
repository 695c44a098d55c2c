// Feeds arbitrary bytes to the configuration reader as vexaline.ini, then
// chooses the render size from what it stored: the size is always one a frame
// buffer can hold.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/config_store.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/program_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* path = [] {
    log_set_stderr(false);
    log_stopped = 1;
    static char name[] = "/tmp/vexaline-fuzz-ini-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return name;
  }();
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  ini_clear();
  config_file_load(path);
  ini_builtin_demo("vexaline.ini", ini_show_choice{});
  render_size_choose();
  if (frame_buffer_bytes() < 0 || frame_res_class < 0 || frame_res_class > 6) __builtin_trap();
  return 0;
}
