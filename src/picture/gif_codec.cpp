/*
 * Records 32-bit frames into an in-memory GIF model and turns a GIF model back into full-screen
 * pictures. gif_encode_begin creates the model with its loop block, each gif_encode_frame appends
 * a control block and an image block, and gif_encode_end writes out what has gathered. These calls
 * share the module-level model and frame size, so they must come in that order and not from
 * several threads at once. Decoding uses none of that state: gif_to_pictures works on the model it
 * is given.
 */
#include "picture/gif_codec.h"

#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "picture/gif_read.h"
#include "picture/gif_write.h"
#include "picture/quantize_wu.h"

namespace {

// Null means that nothing is being recorded; gif_encode_begin sets it only once the loop block is
// in place.
gif_file* gif_encode_model = nullptr;
gif_colour_table* gif_encode_palette = nullptr;
// Set by gif_encode_begin. Frames carry no size of their own, so each pixel array must hold width
// * height words of the current recording.
int32_t gif_encode_width = 0;
int32_t gif_encode_height = 0;

// An extension block with the given sub-blocks appended to the model; 0 when
// memory runs out (nothing appended).
gif_block* extension_block(int label, const uint8_t* const* data, const int* sizes, int n) {
  // The block is returned unattached: the caller appends it to a model or frees it.
  gif_block* block = gif_block_new();
  if (!block) return nullptr;
  block->introducer = 0x21;
  block->extension = gif_extension_new();
  if (!block->extension) {
    gif_block_free(block);
    return nullptr;
  }
  block->extension->label = label;
  for (int i = 0; i < n; i++) {
    gif_sub_block* sub = gif_sub_block_new(sizes[i]);
    // A sub-block that could not be appended is not yet the extension's, so it is freed by hand;
    // those appended earlier go with the block.
    if (!sub || !gif_extension_append(block->extension, sub)) {
      if (sub) {
        free(sub->data);
        free(sub);
      }
      gif_block_free(block);
      return nullptr;
    }
    memcpy(sub->data, data[i], static_cast<size_t>(sizes[i]));
  }
  return block;
}

// Appends blocks in order, all or none.
bool append_all(gif_file* gif, gif_block* a, gif_block* b) {
  if (!gif_file_append(gif, a)) return false;
  if (b && !gif_file_append(gif, b)) {
    // Takes a off the end of the list again without freeing it. After a false return the caller
    // therefore still owns both blocks and can free them without the model pointing at either.
    gif->block_count--;
    return false;
  }
  return true;
}

void drop_recording() {
  gif_file_free(gif_encode_model);
  gif_encode_model = nullptr;
}

// The frame's image block: quantised pixels in rows of its own, its own
// 256-entry local table. Null (with a log line) when it cannot be made.
gif_block* frame_image_block(const uint32_t* pixels) {
  // The quantiser fills one contiguous index array, which is then copied into the separately
  // allocated rows that the model keeps.
  size_t w = static_cast<size_t>(gif_encode_width), h = static_cast<size_t>(gif_encode_height);
  gif_block* block = gif_block_new();
  gif_image* image = gif_image_new();
  auto* indices = static_cast<uint8_t*>(malloc(w * h));
  bool ok = block && image && indices;
  if (ok) {
    block->introducer = 0x2C;
    block->image = image;
    image->width = gif_encode_width;
    image->height = gif_encode_height;
    image->has_local_table = 1;
    image->table_depth = 8;
    // The order matters: the quantiser writes its colours into the table, so the 256 entries must
    // exist before it runs.
    ok = gif_colour_table_alloc(image->table, 256) &&
         wu_quantize(pixels, static_cast<int64_t>(w * h), indices, image->table) && gif_image_alloc_rows(image);
  }
  if (ok)
    for (size_t y = 0; y < h; y++) memcpy(image->rows[y], indices + y * w, w);
  free(indices);
  if (!ok) {
    // Once the image hangs on the block, freeing the block releases both; before that the two are
    // separate and each needs its own free.
    if (block && block->image) gif_block_free(block);
    else {
      gif_block_free(block);
      gif_image_free(image);
    }
    return nullptr;
  }
  return block;
}

}  // namespace

// The new map is complete before the old one is released, so running out of memory keeps the
// previous map.
void gif_palette_default() {
  auto* map = static_cast<gif_colour_table*>(calloc(1, sizeof(gif_colour_table)));
  if (!map || !gif_colour_table_alloc(map, 256)) {
    free(map);
    log_line("gif alloc error");
    return;
  }
  for (int k = 0; k < 256; k++) {
    // Bytes 1 to 3 of an entry are red, green and blue. Red is the low three bits of k, green the
    // next three, blue the top two: k = 77 gives 160, 32, 64.
    uint8_t* e = map->entries + k * 4;
    e[1] = static_cast<uint8_t>((k & 7) << 5);
    e[2] = static_cast<uint8_t>(((k >> 3) & 7) << 5);
    e[3] = static_cast<uint8_t>(k & 0xC0);
  }
  if (gif_encode_palette) free(gif_encode_palette->entries);
  free(gif_encode_palette);
  gif_encode_palette = map;
}

// The pointer is good until the next gif_palette_default, which gif_encode_begin also calls.
const gif_colour_table* gif_palette() { return gif_encode_palette; }

int gif_encode_begin(int32_t width, int32_t height, uint16_t loop_count) {
  // Dropped before the size check, so a refused size ends the earlier recording too.
  drop_recording();
  if (width < 1 || width > 65535 || height < 1 || height > 65535) {
    log_line("gif_encode_begin: size %dx%d refused", width, height);
    return 0;
  }
  gif_file* gif = gif_file_new();
  if (!gif) {
    log_line("gif alloc error");
    return 0;
  }
  gif_palette_default();
  gif_encode_width = width;
  gif_encode_height = height;
  static const uint8_t app_id[11] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
  // Sub-block id 1, then the count with its low byte first: 300 is stored as 0x2C, 0x01.
  const uint8_t loop[3] = {1, static_cast<uint8_t>(loop_count), static_cast<uint8_t>(loop_count >> 8)};
  const uint8_t* data[2] = {app_id, loop};
  const int sizes[2] = {11, 3};
  gif_block* block = extension_block(0xFF, data, sizes, 2);
  if (!block || !append_all(gif, block, nullptr)) {
    gif_block_free(block);
    gif_file_free(gif);
    log_line("gif alloc error");
    return 0;
  }
  gif_encode_model = gif;
  return 1;
}

int gif_encode_frame(const uint32_t* pixels, int32_t delay) {
  if (!gif_encode_model) return 0;
  if (!pixels) {
    log_line("gif_encode_frame: no pixels, frame dropped");
    return 0;
  }
  // These screen fields get the same values with every frame; the map is copied only while the
  // entry counts differ, in practice at the first frame.
  gif_screen* screen = gif_encode_model->screen;
  screen->width = gif_encode_width;
  screen->height = gif_encode_height;
  screen->colour_resolution = 8;
  screen->table_depth = 8;
  screen->has_global_table = 0;
  // The screen keeps a copy of the default map (never written: no global
  // table flag), so the model owns everything it points at.
  if (gif_encode_palette && screen->table->count != gif_encode_palette->count &&
      gif_colour_table_alloc(screen->table, gif_encode_palette->count))
    memcpy(screen->table->entries, gif_encode_palette->entries, static_cast<size_t>(gif_encode_palette->count) * 4);

  // Flags 0 mean no transparent colour, so the last byte, the transparent index, is unused. The
  // delay is stored low byte first.
  const uint8_t control[4] = {0, static_cast<uint8_t>(delay), static_cast<uint8_t>(delay >> 8), 0};
  const uint8_t* data[1] = {control};
  const int sizes[1] = {4};
  gif_block* gce = extension_block(0xF9, data, sizes, 1);
  // The control block applies to the image after it, so the two are appended as a pair in this
  // order or not at all.
  gif_block* image = gce ? frame_image_block(pixels) : nullptr;
  if (!gce || !image || !append_all(gif_encode_model, gce, image)) {
    gif_block_free(gce);
    gif_block_free(image);
    log_line("gif_encode_frame: frame dropped");
    return 0;
  }
  return 1;
}

// The model is not freed here; its memory is held until the next gif_encode_begin.
int gif_encode_end(const char* path) {
  if (!gif_encode_model) {
    log_line("gif_encode_end: nothing recorded, %s not written", path ? path : "");
    return 0;
  }
  if (!gif_write_file(path, gif_encode_model)) {
    log_line("gif_encode_end: cannot write %s", path ? path : "");
    return 0;
  }
  return 1;
}

gif_file* gif_decode(const char* path) { return gif_read_file(path); }

picture** gif_to_pictures(int* count, const gif_file* gif) {
  *count = 0;
  if (!gif || !gif->screen) return nullptr;
  // The first pass counts the images to size the array; the second composes a picture for each and
  // may stop early.
  int images = 0;
  for (int b = 0; b < gif->block_count; b++)
    if (gif->blocks[b] && gif->blocks[b]->image) images++;
  const gif_screen* screen = gif->screen;
  size_t sw = static_cast<size_t>(screen->width > 0 ? screen->width : 0);
  size_t sh = static_cast<size_t>(screen->height > 0 ? screen->height : 0);
  size_t screen_pixels = sw * sh;
  if (screen_pixels > gif_image_pixel_limit()) {
    log_line("gif screen %dx%d too large", screen->width, screen->height);
    return nullptr;
  }
  // The extra zeroed slot keeps the size above zero without images and leaves a null after the
  // last picture.
  auto** out = static_cast<picture**>(calloc(static_cast<size_t>(images) + 1, sizeof(picture*)));
  if (!out) return nullptr;

  // The latest extension block of whatever label. It is not cleared after an image, so a following
  // image without an extension of its own uses it again.
  const gif_extension* remembered = nullptr;
  const picture* prev = nullptr;
  uint64_t total = 0;
  int made = 0;
  for (int b = 0; b < gif->block_count; b++) {
    const gif_block* block = gif->blocks[b];
    if (!block) continue;
    if (block->extension) remembered = block->extension;
    const gif_image* image = block->image;
    if (!image) continue;
    // An image's own table comes before the screen's. With neither usable the loop ends, keeping
    // the pictures already made.
    const gif_colour_table* map = image->table && image->table->count > 0 ? image->table : screen->table;
    if (!map || map->count <= 0 || !map->entries) break;
    int transparent = -1;
    // Bit 0 of the control block's first byte says whether its fourth byte is a transparent index.
    if (remembered && remembered->label == 0xF9 && remembered->data_block_count > 0) {
      const gif_sub_block* sub = remembered->data_blocks[0];
      if (sub && sub->size == 4 && (sub->data[0] & 1)) transparent = sub->data[3];
    }
    // A small image counts as a whole screen, because that is what its picture takes: ten images
    // on a 100 x 100 screen add up to 100000 pixels.
    total += screen_pixels;
    if (total > gif_total_pixel_limit()) {
      log_line("gif too many pictures: %d kept", made);
      break;
    }
    auto* pic = static_cast<picture*>(calloc(1, sizeof(picture)));
    if (!pic) {
      log_line("gif alloc error");
      break;
    }
    auto* pixels = static_cast<uint8_t*>(malloc(screen_pixels > 0 ? screen_pixels * 4 : 1));
    if (!pixels) {
      log_line("gif alloc error %d %d", screen->width, screen->height);
      free(pic);
      break;
    }
    // The first picture starts black and clear; the others repeat the one
    // before, unless this image writes every pixel of the screen anyway.
    bool covers = image->rows && image->left == 0 && image->top == 0 && static_cast<size_t>(image->width) >= sw &&
                  static_cast<size_t>(image->height) >= sh && transparent < 0 && map->count >= 256;
    // One missing row is enough to need the background: the drawing loop skips that row, and its
    // pixels would otherwise stay uninitialised.
    for (size_t y = 0; covers && y < sh; y++) covers = image->rows[y] != nullptr;
    if (!covers) {
      if (prev) memcpy(pixels, prev->pixels, screen_pixels * 4);
      else memset(pixels, 0, screen_pixels > 0 ? screen_pixels * 4 : 1);
    }
    pic->type = 2;
    pic->width = static_cast<int32_t>(sw);
    pic->height = static_cast<int32_t>(sh);
    pic->pixels = pixels;
    // Only the part of the image inside the screen is drawn, and indices
    // beyond the colour map leave the pixel as it was.
    size_t left = static_cast<size_t>(image->left), top = static_cast<size_t>(image->top);
    size_t iw = static_cast<size_t>(image->width > 0 ? image->width : 0);
    size_t ih = static_cast<size_t>(image->height > 0 ? image->height : 0);
    // With sw = 100, left = 90 and iw = 20, 10 columns are drawn. A negative left has become a
    // huge unsigned value and gives 0 columns.
    size_t cols = left < sw ? (iw < sw - left ? iw : sw - left) : 0;
    size_t lines = top < sh ? (ih < sh - top ? ih : sh - top) : 0;
    // Pixel words per index; 0 (never a written pixel: those are opaque)
    // marks the indices that leave the pixel as it was.
    uint32_t word[256];
    for (int i = 0; i < 256; i++) {
      word[i] = 0;
      if (i == transparent || i >= map->count) continue;
      const uint8_t* e = map->entries + static_cast<size_t>(i) * 4;
      word[i] = 0xFF000000u | (static_cast<uint32_t>(e[1]) << 16) | (static_cast<uint32_t>(e[2]) << 8) | e[3];
    }
    for (size_t y = 0; image->rows && y < lines; y++) {
      const uint8_t* row = image->rows[y];
      if (!row) continue;
      // Skipping rows and columns outside the screen keeps this offset inside the buffer; the row
      // index itself still starts at the image's first row and column.
      uint8_t* dst = pixels + ((top + y) * sw + left) * 4;
      for (size_t x = 0; x < cols; x++) {
        uint32_t v = word[row[x]];
        if (v) memcpy(dst + x * 4, &v, 4);
      }
    }
    out[made++] = pic;
    // The next picture may start as a copy of this one, so its pixels must stay allocated and
    // unchanged while the loop runs.
    prev = pic;
  }
  *count = made;
  return out;
}
