// Batch difference analysis of an exported frame sequence.
#include "tools/difhisto/difhisto.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/log.h"
#include "picture/picture.h"
#include "picture/tga.h"
#include "tools/browser/image_decode.h"

// Stays filled after the run, even when the picture can't be allocated. Index i compares frame i
// with frame i - 1.
difhisto_tables difhisto_result;

namespace {

struct frame_pixels {
  uint8_t* rgba = nullptr;
  int32_t width = 0, height = 0;
};

// Frame i of the sequence, or no pixels when it cannot be had.
frame_pixels load_frame(const char* name) {
  // Each early return leaves rgba null, which is how the caller recognises a frame it can't use.
  frame_pixels f;
  char disk[512];
  if (!data_disk_path(disk, sizeof disk, name, 0)) return f;
  FILE* file = file_open_stream(disk, DATA_FILE_MAX);
  if (!file) return f;
  int32_t channels = 0;
  f.rgba = image_decode_file(file, &f.width, &f.height, &channels);
  fclose(file);
  return f;
}

uint8_t at_least(int32_t v, int32_t level) { return v >= level ? 255 : 0; }

}  // namespace

void difhisto_run() {
  difhisto_tables& d = difhisto_result;
  memset(&d, 0, sizeof d);
  // Frame 0 has no predecessor to measure against. Its fixed entry draws a full-height red column.
  d.red[0] = 255;
  frame_pixels previous;
  for (int i = 0; i < DIFHISTO_FRAMES; i++) {
    char name[64];
    snprintf(name, sizeof name, "difhisto\\orlisk_exp_%04d.png", i);
    log_line("process %s", name);
    frame_pixels current = load_frame(name);
    // The first unusable frame ends the sequence. Entries from there on stay 0 and the picture is
    // still written.
    if (!current.rgba) {
      log_line("errrorr %s", name);
      break;
    }
    log_line("res %d %d", current.width, current.height);
    if (i > 0) {
      // A frame of another size cannot be compared with the one before it.
      if (current.width != previous.width || current.height != previous.height) {
        log_line("difhisto: %s is %dx%d, the frame before %dx%d", name, current.width, current.height,
                 previous.width, previous.height);
        image_decode_free(current.rgba);
        break;
      }
      int64_t n = int64_t(current.width) * current.height;
      int64_t sum[3] = {0, 0, 0};
      // Alpha is left out of the sums. Absolute differences keep rises and falls from cancelling:
      // two pixels differing by 10 and 5 in red sum to 15, and integer division stores 7.
      for (int64_t k = 0; k < n; k++) {
        const uint8_t* a = current.rgba + 4 * k;
        const uint8_t* b = previous.rgba + 4 * k;
        for (int c = 0; c < 3; c++) sum[c] += a[c] > b[c] ? a[c] - b[c] : b[c] - a[c];
      }
      d.red[i] = int32_t(sum[0] / n);
      d.green[i] = int32_t(sum[1] / n);
      d.blue[i] = int32_t(sum[2] / n);
      log_line("%d %d %d", d.red[i], d.blue[i], d.green[i]);
    }
    // The older frame is released only after the comparison, then current's buffer passes to
    // previous. At most two frames are held, and the release after the loop covers whichever is
    // left.
    image_decode_free(previous.rgba);
    previous = current;
  }
  image_decode_free(previous.rgba);

  log_line("saving results");
  picture out{};
  if (!picture_alloc32(&out, DIFHISTO_FRAMES, DIFHISTO_HEIGHT)) return;
  // Bars over the white base row 255, then the difference colours below.
  for (int x = 0; x < DIFHISTO_FRAMES; x++) {
    // Level v is drawn upward from row 255, so a mean of 3 lights rows 255 to 252 in its channel.
    for (int v = 0; v < 256; v++) {
      uint8_t* px = out.pixels + (size_t(255 - v) * DIFHISTO_FRAMES + x) * 4;
      px[2] = at_least(d.red[x], v);
      px[1] = at_least(d.blue[x], v);
      px[0] = at_least(d.green[x], v);
    }
    for (int y = 256; y < DIFHISTO_HEIGHT; y++) {
      uint8_t* px = out.pixels + (size_t(y) * DIFHISTO_FRAMES + x) * 4;
      px[2] = uint8_t(d.red[x]);
      px[1] = uint8_t(d.blue[x]);
      px[0] = uint8_t(d.green[x]);
    }
  }
  log_line("saving to disk");
  tga_write("difoutput.tga", out.pixels, DIFHISTO_FRAMES, DIFHISTO_HEIGHT, 2, 0);
  picture_free(&out);
}
