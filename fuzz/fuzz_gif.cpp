// Feeds arbitrary bytes to the GIF reader, turns what it read into pictures
// and writes the model back out, so every path over untrusted input runs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "picture/gif_codec.h"
#include "picture/gif_file.h"
#include "picture/gif_read.h"
#include "picture/gif_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Smaller limits than the engine's keep every input cheap (the refusal
  // paths are the same), and a stopped log keeps the log list from growing
  // with every input.
  static const bool set_up = [] {
    log_set_stderr(false);
    log_stopped = 1;
    gif_set_limits(uint64_t(1) << 16, uint64_t(1) << 18);
    return true;
  }();
  (void)set_up;
  if (size == 0) return 0;
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (!in) return 0;
  gif_file* gif = gif_file_new();
  gif_read_stream(in, gif);
  fclose(in);

  // Pictures are screen-sized per image: keep the fuzzer's memory bounded.
  uint64_t images = 0, pixels = 0;
  for (int i = 0; i < gif->block_count; i++) {
    const gif_image* im = gif->blocks[i]->image;
    if (!im) continue;
    images++;
    pixels += static_cast<uint64_t>(im->width) * static_cast<uint64_t>(im->height);
  }
  uint64_t screen = static_cast<uint64_t>(gif->screen->width) * static_cast<uint64_t>(gif->screen->height);
  if (screen * images <= (uint64_t(1) << 18)) {
    int count = 0;
    picture** pics = gif_to_pictures(&count, gif);
    for (int i = 0; i < count; i++) {
      free(pics[i]->pixels);
      free(pics[i]);
    }
    free(pics);
  }

  FILE* out = pixels <= (uint64_t(1) << 18) ? fopen("/dev/null", "wb") : nullptr;
  if (out) {
    gif_write_stream(out, gif);
    fclose(out);
  }
  gif_file_free(gif);
  return 0;
}
