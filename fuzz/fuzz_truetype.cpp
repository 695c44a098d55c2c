// Feeds arbitrary bytes to the TrueType text renderer as a font file of the
// data folder, and renders a line of text with it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/log.h"
#include "picture/picture.h"
#include "picture/truetype_text.h"

namespace {
char folder[] = "/tmp/vexaline-fuzz-font-XXXXXX";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    log_set_stderr(false);
    log_stopped = 1;
    if (!mkdtemp(folder)) return false;
    return mkdir((std::string(folder) + "/dat").c_str(), 0700) == 0;
  }();
  if (!ready) return 0;
  // The font is read from the data folder of the working folder; the fuzzer's
  // own corpus paths are relative to where it started, so each input goes
  // into the font folder and comes back.
  const int home = open(".", O_RDONLY | O_DIRECTORY);
  if (home < 0) return 0;
  if (chdir(folder) == 0) {
    if (FILE* f = fopen("dat/fuzz.ttf", "wb")) {
      fwrite(data, 1, size, f);
      fclose(f);
      // Fonts are kept once opened: each input starts with an empty cache.
      ft_init();
      picture pic{};
      ft_render_text("Vexaline 0123 \xE9", 0, -1, "fuzz.ttf", 12, 1.0f, 1.2f, &pic, 2, 2, 0);
      free(pic.pixels);
      ft_shutdown();
    }
  }
  if (fchdir(home) != 0) abort();
  close(home);
  return 0;
}
