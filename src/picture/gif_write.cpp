/*
 * Serialises the model in stream order, mirroring the reader: signature, screen, blocks, then a
 * trailer. Single writes go unchecked, because the stream's error flag stays set and is tested
 * once at the end. Counts and sizes in the model must agree with the fields that announce them, as
 * nothing here pads or splits data.
 */
#include "picture/gif_write.h"

#include "core/file_write.h"
#include "core/log.h"
#include "picture/lzw.h"
#include "picture/picture_file_io.h"

namespace {
void put8(FILE* stream, int v) { putc(v & 0xFF, stream); }
void put16(FILE* stream, int v) {
  // Only the low 16 bits go out: 70000 would be written as 4464.
  putc(v & 0xFF, stream);
  putc((v >> 8) & 0xFF, stream);
}
}  // namespace

void gif_colour_table_write(FILE* stream, const gif_colour_table* table) {
  if (!table || !table->entries) return;
  // The + 1 steps over the leading 0xFF of each entry, leaving red, green and blue.
  for (int i = 0; i < table->count; i++) fwrite(table->entries + static_cast<size_t>(i) * 4 + 1, 1, 3, stream);
}

void gif_write_screen(FILE* stream, const gif_screen* screen) {
  put16(stream, screen->width);
  put16(stream, screen->height);
  // Depths are stored less one: a global table, resolution 8, unsorted and depth 8 give 0x80 +
  // 0x70 + 7 = 0xF7. Readers expect 2^table_depth entries to follow, so the table's count must
  // match.
  int packed = (screen->has_global_table ? 0x80 : 0) + (((screen->colour_resolution - 1) & 7) << 4) +
               (screen->sorted ? 0x08 : 0) + (screen->table_depth > 0 ? ((screen->table_depth - 1) & 7) : 0);
  put8(stream, packed);
  put8(stream, screen->background_index);
  put8(stream, screen->aspect_ratio);
  if (screen->has_global_table) gif_colour_table_write(stream, screen->table);
}

void gif_image_write(FILE* stream, const gif_image* image) {
  put16(stream, image->left);
  put16(stream, image->top);
  put16(stream, image->width);
  put16(stream, image->height);
  int packed = (image->has_local_table ? 0x80 : 0) + (image->interlaced ? 0x40 : 0) + (image->sorted ? 0x20 : 0) +
               ((image->reserved * 8) & 0x18) + (image->has_local_table ? ((image->table_depth - 1) & 7) : 0);
  put8(stream, packed);
  if (image->has_local_table) gif_colour_table_write(stream, image->table);
  if (!gif_lzw_encode_image(stream, image)) {
    // No coder state: an empty image data keeps the stream readable.
    log_line("gif alloc error");
    // A minimum code size of 2, then the sub-block terminator.
    const uint8_t empty[] = {2, 0};
    fwrite(empty, 1, 2, stream);
  }
}

void gif_extension_write(FILE* stream, const gif_extension* ext) {
  put8(stream, ext->label);
  for (int i = 0; i < ext->data_block_count; i++) {
    const gif_sub_block* sub = ext->data_blocks[i];
    if (!sub) {
      put8(stream, 0);
      continue;
    }
    // The size must fit one byte, since larger values lose their upper bits here while all the
    // data is still written.
    put8(stream, sub->size);
    if (sub->size > 0) fwrite(sub->data, 1, static_cast<size_t>(sub->size), stream);
  }
  put8(stream, 0);
}

void gif_block_write(FILE* stream, const gif_block* block) {
  put8(stream, block->introducer);
  if (block->image) gif_image_write(stream, block->image);
  if (block->extension) gif_extension_write(stream, block->extension);
}

int gif_write_stream(FILE* stream, const gif_file* gif) {
  size_t n = 0;
  while (n < sizeof(gif->signature) && gif->signature[n]) n++;
  fwrite(gif->signature, 1, n, stream);
  gif_write_screen(stream, gif->screen);
  for (int i = 0; i < gif->block_count; i++) gif_block_write(stream, gif->blocks[i]);
  // Added here because the reader does not keep the trailer as a block.
  put8(stream, 0x3B);
  return ferror(stream) ? 0 : 1;
}

int gif_write_file(const char* path, const gif_file* gif) {
  file_out out;
  FILE* stream = picture_file_replace(path, &out);
  if (!stream) return 0;
  // The result is passed on to the finishing call, which runs after a failed write too.
  const int ok = gif ? gif_write_stream(stream, gif) : 1;
  return picture_file_finish(stream, &out, ok);
}
