// The file browser's picture preview: decoding an opened file, drawing it
// into the tool's frame (panned by the pointer when it is larger), and
// handing it to the image cache.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/combos.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "draw/blitters.h"
#include "draw/pixels.h"
#include "picture/alpha_blits.h"
#include "picture/image_cache.h"
#include "tools/browser/browser.h"
#include "tools/browser/image_decode.h"

namespace {

// Opens only regular files: a named pipe or a device in the folder must not
// stall the engine thread.
FILE* open_picture_file(const char* full_name) {
  char disk[4096];
  if (!data_disk_path(disk, sizeof disk, full_name, 0)) return nullptr;
  return file_open_stream(disk, DATA_FILE_MAX);
}

int32_t pan_offset(int32_t pan, int32_t excess, int32_t side) {
  if (excess < 0 || side <= 1) return 0;
  if (pan < 0) pan = 0;
  if (pan > side - 1) pan = side - 1;
  return static_cast<int32_t>(static_cast<int64_t>(pan) * excess / (side - 1));
}

}  // namespace

void browser_preview_free(browser_params* p) {
  if (p->has_picture) image_decode_free(p->preview.pixels);
  p->has_picture = 0;
  p->preview = {};
}

int browser_decode_file(browser_params* p, const char* full_name) {
  FILE* f = open_picture_file(full_name);
  int32_t w = 0, h = 0, channels = 0;
  uint8_t* px = f ? image_decode_file(f, &w, &h, &channels) : nullptr;
  if (f) fclose(f);
  if (!px) {
    log_printf("browser: no pic file %s", full_name);
    return -1;
  }
  snprintf(p->picture_file, sizeof p->picture_file, "%s", full_name);
  if (p->has_picture) image_decode_free(p->preview.pixels);
  p->preview = {};
  p->preview.type = 2;
  p->preview.width = w;
  p->preview.height = h;
  p->preview.pixels = px;
  p->preview.alpha = channels == 4 ? 2 : 0;
  p->has_picture = 1;
  // R, G, B, A from the decoder into the frame's B, G, R, A, once.
  size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  for (size_t i = 0; i < n; i++) {
    uint8_t* q = px + 4 * i;
    uint8_t t = q[0];
    q[0] = q[2];
    q[2] = t;
  }
  browser_list_changed = 1;
  return 0;
}

void browser_render(browser_params* p, uint32_t* frame) {
  const int32_t W = frame_width, H = frame_height;
  if (W <= 0 || H <= 0) return;
  memset(frame, 0, static_cast<size_t>(W) * static_cast<size_t>(H) * 4);
  if (!p->has_picture || !p->preview.pixels) return;
  const picture& pic = p->preview;
  int32_t ox = pan_offset(p->pan_x, pic.width - W, W);
  int32_t oy = pan_offset(p->pan_y, pic.height - H, H);
  if (pic.alpha == 2) {
    static const uint8_t orange[3] = {255, 192, 0};
    frame_fill(frame, orange);
    blit_alpha_lut(frame, 0, 0, pic.width, pic.height, &pic, ox, oy, 1, 0, 255);
  } else {
    blit_copy(frame, 0, 0, pic.width, pic.height, &pic, ox, oy);
  }
}

void browser_pan(browser_params* p, const source_ctx* ctx) {
  const input_record* in = ctx->input;
  if (!in || in->kind != INPUT_POINTER || !(in->left || in->right || in->middle)) return;
  p->pan_x = in->x;
  p->pan_y = in->y;
}

void browser_add_to_cache(browser_params* p) {
  if (!p->has_picture) return;
  picture* copy = nullptr;
  if (!alloc_zeroed(&copy, static_cast<int32_t>(sizeof(picture)))) return;
  *copy = p->preview;
  if (!img_cache_add(copy, p->picture_file, "browser")) {
    // The cache is full: the preview keeps its pixels for a later try.
    free(copy);
    log_printf("browser: image cache full, %s not added", p->picture_file);
    return;
  }
  sources_picture_added(0, copy);
  picture_choice_list_rebuild();
  p->has_picture = 0;
  // The performer sees in the log that the picture is now everyone's.
  log_line("browser: added %s", p->picture_file);
}
