/*
 * Allocates, grows and releases the tree that makes up a GIF model, and holds the pixel limits
 * that apply to the whole process. Objects come zeroed from calloc, so a partly filled one can go
 * to its free function at any stage: null pointers and zero counts are passed over. Ownership runs
 * downwards from file to blocks to images or extensions, and a successful append hands the item to
 * its new parent.
 */
#include "picture/gif_file.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {
std::atomic<uint64_t> image_limit{gif_max_image_pixels};
std::atomic<uint64_t> total_limit{gif_max_total_pixels};
}  // namespace

void gif_set_limits(uint64_t image_pixels, uint64_t total_pixels) {
  // Values are cut, not refused: asking for 2^30 image pixels leaves 2^26 in force. The two limits
  // are stored one after the other, so a reader in between can see one new and one old.
  image_limit = image_pixels < gif_max_image_pixels ? image_pixels : gif_max_image_pixels;
  total_limit = total_pixels < gif_max_total_pixels ? total_pixels : gif_max_total_pixels;
}
uint64_t gif_image_pixel_limit() { return image_limit; }
uint64_t gif_total_pixel_limit() { return total_limit; }

gif_file* gif_file_new() {
  auto* gif = static_cast<gif_file*>(calloc(1, sizeof(gif_file)));
  if (!gif) return nullptr;
  memcpy(gif->signature, "GIF87a", 6);
  gif->screen = static_cast<gif_screen*>(calloc(1, sizeof(gif_screen)));
  if (gif->screen) gif->screen->table = static_cast<gif_colour_table*>(calloc(1, sizeof(gif_colour_table)));
  // If the screen exists here, its table is null, so freeing the screen alone leaves nothing
  // behind.
  if (!gif->screen || !gif->screen->table) {
    free(gif->screen);
    free(gif);
    return nullptr;
  }
  return gif;
}

static void colour_table_free(gif_colour_table* table) {
  if (!table) return;
  free(table->entries);
  free(table);
}

void gif_file_free(gif_file* gif) {
  if (!gif) return;
  if (gif->screen) {
    colour_table_free(gif->screen->table);
    free(gif->screen);
  }
  for (int i = 0; i < gif->block_count; i++) gif_block_free(gif->blocks[i]);
  free(gif->blocks);
  free(gif);
}

gif_block* gif_block_new() { return static_cast<gif_block*>(calloc(1, sizeof(gif_block))); }

void gif_block_free(gif_block* block) {
  if (!block) return;
  gif_image_free(block->image);
  gif_extension_free(block->extension);
  free(block);
}

gif_image* gif_image_new() {
  auto* image = static_cast<gif_image*>(calloc(1, sizeof(gif_image)));
  if (!image) return nullptr;
  image->table = static_cast<gif_colour_table*>(calloc(1, sizeof(gif_colour_table)));
  if (!image->table) {
    free(image);
    return nullptr;
  }
  return image;
}

void gif_image_free(gif_image* image) {
  if (!image) return;
  colour_table_free(image->table);
  if (image->rows) {
    // The height is the only record of how many rows exist, so it must not change once they are
    // allocated.
    for (int y = 0; y < image->height; y++) free(image->rows[y]);
    free(image->rows);
  }
  free(image);
}

gif_extension* gif_extension_new() { return static_cast<gif_extension*>(calloc(1, sizeof(gif_extension))); }

void gif_extension_free(gif_extension* ext) {
  if (!ext) return;
  for (int i = 0; i < ext->data_block_count; i++) {
    if (!ext->data_blocks[i]) continue;
    free(ext->data_blocks[i]->data);
    free(ext->data_blocks[i]);
  }
  free(ext->data_blocks);
  free(ext);
}

gif_sub_block* gif_sub_block_new(int size) {
  if (size < 0) return nullptr;
  auto* sub = static_cast<gif_sub_block*>(calloc(1, sizeof(gif_sub_block)));
  if (!sub) return nullptr;
  // Size 0 still gets one byte, because calloc may answer a request for nothing with null, which
  // would look like a failure.
  sub->data = static_cast<uint8_t*>(calloc(1, size > 0 ? static_cast<size_t>(size) : 1));
  if (!sub->data) {
    free(sub);
    return nullptr;
  }
  sub->size = size;
  return sub;
}

int gif_colour_table_alloc(gif_colour_table* table, int count) {
  free(table->entries);
  table->entries = nullptr;
  table->count = 0;
  // Zero is a success that leaves the table absent; a negative count is a failure.
  if (count <= 0) return count == 0;
  table->entries = static_cast<uint8_t*>(calloc(static_cast<size_t>(count), 4));
  if (!table->entries) return 0;
  table->count = count;
  return 1;
}

int gif_image_alloc_rows(gif_image* image) {
  if (image->height < 0 || image->width < 0) return 0;
  size_t h = static_cast<size_t>(image->height);
  size_t w = static_cast<size_t>(image->width);
  // The image must have no rows yet, since an earlier array would be overwritten without being
  // freed.
  image->rows = static_cast<uint8_t**>(calloc(h > 0 ? h : 1, sizeof(uint8_t*)));
  if (!image->rows) return 0;
  for (size_t y = 0; y < h; y++) {
    image->rows[y] = static_cast<uint8_t*>(calloc(w > 0 ? w : 1, 1));
    if (!image->rows[y]) {
      for (size_t k = 0; k < y; k++) free(image->rows[k]);
      free(image->rows);
      image->rows = nullptr;
      return 0;
    }
  }
  return 1;
}

// Grows a pointer array by one entry and stores item last.
template <typename T>
static int append_one(T*** array, int* count, T* item) {
  size_t n = static_cast<size_t>(*count) + 1;
  // When realloc fails the old array is still valid, so the caller's pointer is replaced only
  // after success.
  auto* grown = static_cast<T**>(realloc(*array, n * sizeof(T*)));
  if (!grown) return 0;
  *array = grown;
  grown[n - 1] = item;
  *count = static_cast<int>(n);
  return 1;
}

// On 0 the block still belongs to the caller.
int gif_file_append(gif_file* gif, gif_block* block) { return append_one(&gif->blocks, &gif->block_count, block); }

int gif_extension_append(gif_extension* ext, gif_sub_block* sub) {
  return append_one(&ext->data_blocks, &ext->data_block_count, sub);
}
