// The launcher list: arbitrary bytes read as list.txt into the launch pad's
// cells; every filled cell stays inside the tables and the count agrees. A
// small data folder holds targets the list may name (sources a.vxs, b.vxs,
// records r.vxs), so items really fill cells; the reader runs inside it and
// the working folder is restored after each input (the fuzzer's own paths
// are relative to it).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "control/launcher_list.h"
#include "control/launchpad.h"
#include "core/log.h"

namespace {

char root[] = "/tmp/vexaline-fuzz-launcher-XXXXXX";

void data_folder() {
  const int home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0 || !mkdtemp(root) || chdir(root) != 0) abort();
  const std::string dirs[] = {"dat", "dat/vexaline", "dat/vexaline/launcher", "dat/vexaline/launcher/sources",
                              "dat/vexaline/launcher/records"};
  for (const std::string& d : dirs) mkdir(d.c_str(), 0700);
  const struct {
    const char* path;
    const char* text;
  } files[] = {{"dat/vexaline/launcher/sources/a.vxs", "source,%source%,plasma\n"},
               {"dat/vexaline/launcher/sources/b.vxs", "source,%source%,noise\n"},
               {"dat/vexaline/launcher/records/r.vxs", "mixer,blur,1\n"}};
  for (const auto& f : files)
    if (FILE* out = fopen(f.path, "wb")) {
      fputs(f.text, out);
      fclose(out);
    }
  if (fchdir(home) != 0) abort();
  close(home);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (log_set_stderr(false), log_stopped = 1, data_folder(), true);
  (void)ready;
  if (size > (1u << 16)) return 0;
  launchpad_tables_clear();
  const int home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0 || chdir(root) != 0) abort();
  launcher_list_read_text(data, static_cast<int32_t>(size));
  if (fchdir(home) != 0) abort();
  close(home);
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
