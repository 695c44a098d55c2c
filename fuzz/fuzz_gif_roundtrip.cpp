// Builds a GIF model from the fuzzer's bytes (screen, table depth, interlace
// and the indices of one image), writes it and reads it back: every index
// comes back as it was written.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/log.h"
#include "picture/gif_file.h"
#include "picture/gif_read.h"
#include "picture/gif_write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (log_set_stderr(false), log_stopped = 1, true);
  (void)quiet;
  // Four bytes shape the image; what follows supplies the indices and may be empty.
  if (size < 4) return 0;
  // Both sides land in 1 to 64: a byte of 63 gives 64, a byte of 64 gives 1.
  const int width = 1 + data[0] % 64, height = 1 + data[1] % 64;
  const int depth = 1 + data[2] % 8;
  const bool interlaced = data[3] & 1;
  data += 4;
  size -= 4;
  gif_file* gif = gif_file_new();
  gif->screen->width = width;
  gif->screen->height = height;
  gif->screen->has_global_table = 1;
  gif->screen->colour_resolution = 8;
  gif->screen->table_depth = depth;
  gif_colour_table_alloc(gif->screen->table, 1 << depth);
  gif_block* block = gif_block_new();
  // The GIF image separator byte, which marks the block as an image.
  block->introducer = 0x2C;
  block->image = gif_image_new();
  gif_image* im = block->image;
  im->width = width;
  im->height = height;
  im->interlaced = interlaced;
  // Until the append succeeds the block needs its own free; afterwards gif_file_free(gif) covers
  // it.
  if (!gif_image_alloc_rows(im) || !gif_file_append(gif, block)) {
    gif_block_free(block);
    gif_file_free(gif);
    return 0;
  }
  // Keeps each index inside the colour table: depth 3 gives mask 7, so byte 253 becomes 5. Short
  // input repeats through k % size, and empty input gives zeros.
  const int mask = (1 << depth) - 1;
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      size_t k = static_cast<size_t>(y) * width + x;
      im->rows[y][x] = static_cast<uint8_t>(size ? data[k % size] & mask : 0);
    }
  char* bytes = nullptr;
  size_t length = 0;
  FILE* out = open_memstream(&bytes, &length);
  if (!out) {
    gif_file_free(gif);
    return 0;
  }
  gif_write_stream(out, gif);
  // Closing flushes the stream and settles bytes and length, so it must come before the buffer is
  // read.
  fclose(out);
  FILE* in = fmemopen(bytes, length, "rb");
  gif_file* back = gif_file_new();
  if (in) {
    gif_read_stream(in, back);
    fclose(in);
  }
  const gif_image* got = nullptr;
  for (int i = 0; i < back->block_count && !got; i++) got = back->blocks[i]->image;
  if (!got || got->width != width || got->height != height || !got->rows) __builtin_trap();
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      if (got->rows[y][x] != im->rows[y][x]) __builtin_trap();
  // im belongs to gif, so both models must live until the comparison is done.
  gif_file_free(back);
  gif_file_free(gif);
  free(bytes);
  return 0;
}
