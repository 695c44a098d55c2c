// Feeds arbitrary bytes to the pack reader as vexaline.dat and reads every
// entry it accepts, as a packed record and through a descriptor. The pack sits
// in a private temporary folder; the fuzzer's own working folder is restored
// after every input so its relative corpus paths keep working.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/data_pack.h"
#include "core/log.h"

namespace {
char folder[] = "/tmp/vexaline-fuzz-datapack-XXXXXX";
int home_fd = -1;

void leave_folder() {
  if (fchdir(home_fd) == 0) {
    std::string pack = std::string(folder) + "/vexaline.dat";
    unlink(pack.c_str());
    rmdir(folder);
  }
}

bool prepare() {
  home_fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home_fd < 0 || !mkdtemp(folder)) return false;
  atexit(leave_folder);
  // The log keeps every entry for the run; with it stopped an input leaves no
  // allocation behind, so the leak checker stays quiet and fast.
  log_set_stderr(false);
  log_stopped = 1;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = prepare();
  if (!ready || chdir(folder) != 0) return 0;
  if (FILE* f = fopen("vexaline.dat", "wb")) {
    fwrite(data, 1, size, f);
    fclose(f);
    if (datapack_open("") == 0) {
      for (int i = 0; i < datapack_dir.count; i++) {
        uint8_t* buf = nullptr;
        int32_t n = data_read_file(datapack_dir.entries[i].name, &buf, 0);
        if (n >= 0) {
          if (buf[n] != 0) abort();
          free(buf);
        }
        int fd = data_open_entry(datapack_dir.entries[i].name);
        if (fd >= 0) {
          uint8_t chunk[256];
          while (read(fd, chunk, sizeof chunk) > 0) {
          }
          close(fd);
        }
      }
    }
    datapack_close();
  }
  if (fchdir(home_fd) != 0) abort();
  return 0;
}
