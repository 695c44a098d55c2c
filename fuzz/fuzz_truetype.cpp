// Feeds arbitrary bytes to the TrueType text renderer as a font file of the
// data folder, and renders a line of text with it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "picture/picture.h"
#include "picture/truetype_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    log_set_stderr(false);
    log_stopped = 1;
    static char folder[] = "/tmp/vexaline-fuzz-font-XXXXXX";
    if (!mkdtemp(folder) || chdir(folder) != 0) return false;
    mkdir("dat", 0700);
    return true;
  }();
  if (!ready) return 0;
  FILE* f = fopen("dat/fuzz.ttf", "wb");
  if (!f) return 0;
  fwrite(data, 1, size, f);
  fclose(f);
  // Fonts are kept once opened: each input starts with an empty cache.
  ft_init();
  picture pic{};
  ft_render_text("Vexaline 0123 \xE9", 0, -1, "fuzz.ttf", 12, 1.0f, 1.2f, &pic, 2, 2, 0);
  free(pic.pixels);
  ft_shutdown();
  return 0;
}
