/*
 * Parses a GIF stream front to back into the model: signature, screen, then blocks until something
 * other than an image or extension turns up. Bytes missing at the end read as 0, which is also the
 * sub-block terminator and no valid introducer, so the loops stop on a truncated file without
 * checks of their own. One pixel budget is passed through all images of a stream. Where a part
 * cannot be kept but reading goes on, its bytes are still consumed, so that the next block starts
 * at the right place.
 */
#include "picture/gif_read.h"

#include <cstdlib>
#include <cstring>

#include "core/log.h"
#include "core/program_state.h"
#include "picture/picture_file_io.h"
#include "picture/lzw.h"

int gif_read_byte(FILE* stream) {
  int c = getc(stream);
  return c == EOF ? 0 : c;
}

void gif_read_bytes(FILE* stream, uint8_t* out, size_t n) {
  size_t got = fread(out, 1, n, stream);
  if (got < n) memset(out + got, 0, n - got);
}

// A 16-bit field: both bytes in one read, low first; 0 when short.
static int read_u16(FILE* stream) {
  uint8_t b[2];
  // The bytes 0x40 0x01 give 320. A single byte left at the end is dropped, not used as the low
  // half.
  if (fread(b, 1, 2, stream) != 2) return 0;
  return b[0] | (b[1] << 8);
}

void gif_colour_table_read(FILE* stream, gif_colour_table* table) {
  // The caller puts the wanted number of entries in count beforehand. It is set aside here because
  // the allocation resets the field and restores it only on success.
  int count = table->count;
  table->count = 0;
  if (!gif_colour_table_alloc(table, count) || count == 0) {
    // Without room for the entries the stream still has to be passed over.
    for (int i = 0; i < count * 3; i++) gif_read_byte(stream);
    return;
  }
  // Entries are read in batches of up to 256 through this buffer, then widened from 3 to 4 bytes
  // each.
  uint8_t rgb[256 * 3];
  for (int done = 0; done < count;) {
    int n = count - done > 256 ? 256 : count - done;
    gif_read_bytes(stream, rgb, static_cast<size_t>(n) * 3);
    for (int i = 0; i < n; i++) {
      uint8_t* e = table->entries + static_cast<size_t>(done + i) * 4;
      e[0] = 0xFF;
      e[1] = rgb[i * 3];
      e[2] = rgb[i * 3 + 1];
      e[3] = rgb[i * 3 + 2];
    }
    done += n;
  }
}

void gif_read_screen(FILE* stream, gif_screen* screen) {
  screen->width = read_u16(stream);
  screen->height = read_u16(stream);
  // For example, 0xF7 means a global table, colour resolution 8, not sorted and depth 8, hence 256
  // entries.
  int packed = gif_read_byte(stream);
  screen->has_global_table = (packed >> 7) & 1;
  screen->colour_resolution = ((packed >> 4) & 7) + 1;
  screen->sorted = (packed >> 3) & 1;
  screen->table_depth = (packed & 7) + 1;
  screen->background_index = gif_read_byte(stream);
  screen->aspect_ratio = gif_read_byte(stream);
  if (screen->has_global_table) {
    screen->table->count = 1 << screen->table_depth;
    gif_colour_table_read(stream, screen->table);
  }
}

gif_sub_block* gif_sub_block_read(FILE* stream) {
  int size = gif_read_byte(stream);
  // Null means either the terminator or a sub-block that could not be allocated; in the second
  // case its bytes have been consumed.
  if (size == 0) return nullptr;
  gif_sub_block* sub = gif_sub_block_new(size);
  if (!sub) {
    uint8_t skip[255];
    gif_read_bytes(stream, skip, static_cast<size_t>(size));
    return nullptr;
  }
  gif_read_bytes(stream, sub->data, static_cast<size_t>(size));
  return sub;
}

void gif_extension_read(FILE* stream, gif_extension* ext) {
  ext->label = gif_read_byte(stream);
  for (;;) {
    int size = gif_read_byte(stream);
    if (size == 0) break;
    gif_sub_block* sub = gif_sub_block_new(size);
    if (!sub || !gif_extension_append(ext, sub)) {
      // No memory: pass over the rest of the extension.
      if (sub) {
        // The append failed, so the extension did not take ownership and the sub-block is released
        // here.
        free(sub->data);
        free(sub);
      }
      uint8_t skip[255];
      gif_read_bytes(stream, skip, static_cast<size_t>(size));
      continue;
    }
    // The extension already owns the sub-block; its data is filled in afterwards.
    gif_read_bytes(stream, sub->data, static_cast<size_t>(size));
  }
}

// Passes over data sub-blocks up to and including the terminator.
static void skip_sub_blocks(FILE* stream) {
  uint8_t skip[255];
  for (int size; (size = gif_read_byte(stream)) != 0;) gif_read_bytes(stream, skip, static_cast<size_t>(size));
}

int gif_image_read(FILE* stream, gif_image* image, uint64_t* pixel_budget) {
  image->left = read_u16(stream);
  image->top = read_u16(stream);
  image->width = read_u16(stream);
  image->height = read_u16(stream);
  int packed = gif_read_byte(stream);
  image->has_local_table = (packed >> 7) & 1;
  image->interlaced = (packed >> 6) & 1;
  image->sorted = (packed >> 5) & 1;
  image->reserved = (packed >> 3) & 3;
  if (image->has_local_table) {
    image->table_depth = (packed & 7) + 1;
    image->table->count = 1 << image->table_depth;
    gif_colour_table_read(stream, image->table);
  }
  // Widened before multiplying, as 65535 x 65535 does not fit a signed 32-bit int.
  uint64_t pixels = static_cast<uint64_t>(image->width) * static_cast<uint64_t>(image->height);
  // Each row is an allocation of its own, so empty rows are not free either.
  uint64_t cost = pixels + 16 * static_cast<uint64_t>(image->height);
  // Without a budget from the caller, this image alone may use the whole total. A 1 x 1 image
  // costs 17: one pixel plus 16 for its row.
  uint64_t budget = pixel_budget ? *pixel_budget : gif_total_pixel_limit();
  if (pixels > gif_image_pixel_limit() || cost > budget) {
    log_line("gif image %dx%d too large: refused", image->width, image->height);
    // The stream is left in front of the image data, so the caller cannot go on to another block
    // after a 0.
    return 0;
  }
  if (!gif_image_alloc_rows(image)) {
    log_line("gif alloc error %d %d", image->width, image->height);
    return 0;
  }
  // Charged only once the rows exist; the check above keeps the subtraction from wrapping below
  // zero.
  if (pixel_budget) *pixel_budget -= cost;

  int min_code_size = gif_read_byte(stream);
  // LZW codes start one bit wider than this size and GIF allows 12 bits at most, so 11 is the
  // largest usable value. The image is kept with its zero-filled rows.
  if (min_code_size > 11) {
    log_line("gif code size %d refused", min_code_size);
    skip_sub_blocks(stream);
    return 1;
  }
  gif_lzw_state* s = gif_lzw_decoder_new(min_code_size);
  if (!s) {
    log_line("gif alloc error %d %d", image->width, image->height);
    skip_sub_blocks(stream);
    return 1;
  }
  if (pixels > 0) {
    if (!image->interlaced) {
      for (int y = 0; y < image->height; y++) gif_lzw_decode_row(stream, s, image->rows[y], image->width);
    } else {
      // Rows arrive in four passes but are stored at their display position. With height 10 the
      // order is 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
      static const int start[4] = {0, 4, 2, 1};
      static const int step[4] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; pass++)
        for (int y = start[pass]; y < image->height; y += step[pass])
          gif_lzw_decode_row(stream, s, image->rows[y], image->width);
    }
  }
  // Data beyond the last row is passed over. A finished decoder is taken to have consumed the
  // terminator already, and skipping again would eat into the next block.
  if (!s->finished) skip_sub_blocks(stream);
  free(s);
  return 1;
}

void gif_block_read(FILE* stream, gif_block* block, uint64_t* pixel_budget) {
  block->introducer = gif_read_byte(stream);
  if (block->introducer == 0x2C) {
    block->image = gif_image_new();
    if (!block->image || !gif_image_read(stream, block->image, pixel_budget)) {
      // Also reached with a null image, which the free function accepts.
      gif_image_free(block->image);
      block->image = nullptr;
      block->introducer = 0;
    }
  } else if (block->introducer == 0x21) {
    block->extension = gif_extension_new();
    if (!block->extension) {
      block->introducer = 0;
      return;
    }
    gif_extension_read(stream, block->extension);
  }
}

// Reads the six header bytes; 1 when they begin with "GIF".
static int read_signature(FILE* stream, gif_file* gif) {
  for (int i = 0; i < 6; i++) gif->signature[i] = static_cast<char>(gif_read_byte(stream));
  gif->signature[6] = 0;
  gif->signature[7] = 0;
  return memcmp(gif->signature, "GIF", 3) == 0;
}

// Reads blocks onto the model; with first_only, stops after the first image.
// A stop of the program ends a long read between blocks.
static void read_blocks(FILE* stream, gif_file* gif, bool first_only) {
  uint64_t budget = gif_total_pixel_limit();
  int images = 0;
  for (;;) {
    if (quit_state.load(std::memory_order_relaxed) == 2) return;
    gif_block* block = gif_block_new();
    if (!block) {
      log_line("gif alloc error");
      return;
    }
    gif_block_read(stream, block, &budget);
    // The trailer, a refused image, an unknown introducer and the end of the stream all end here.
    // Blocks appended earlier stay in the model, and the trailer itself is not stored.
    if (block->introducer != 0x2C && block->introducer != 0x21) {
      gif_block_free(block);
      return;
    }
    // Tested after the block was read, so the first one over a limit is decoded and then dropped.
    if ((block->introducer == 0x2C && images >= gif_max_images) || gif->block_count >= gif_max_blocks) {
      log_line("gif: more than %d pictures or %d blocks, the rest is left out", gif_max_images, gif_max_blocks);
      gif_block_free(block);
      return;
    }
    if (!gif_file_append(gif, block)) {
      log_line("gif alloc error");
      gif_block_free(block);
      return;
    }
    if (block->introducer == 0x2C) images++;
    if (first_only && block->introducer == 0x2C) return;
  }
}

void gif_read_first_image(FILE* stream, gif_file* gif) {
  if (!read_signature(stream, gif)) return;
  gif_read_screen(stream, gif->screen);
  read_blocks(stream, gif, true);
}

void gif_read_stream(FILE* stream, gif_file* gif) {
  if (!read_signature(stream, gif)) return;
  gif_read_screen(stream, gif->screen);
  read_blocks(stream, gif, false);
}

gif_file* gif_read_file(const char* path) {
  FILE* stream = picture_file_open_read(path);
  if (!stream) return nullptr;
  gif_file* gif = gif_file_new();
  if (!gif) {
    fclose(stream);
    return nullptr;
  }
  gif_read_stream(stream, gif);
  fclose(stream);
  // The stream reader reports no result, so the signature it stored is tested again. It has
  // replaced the preset one even when the file was empty.
  if (memcmp(gif->signature, "GIF", 3) != 0) {
    gif_file_free(gif);
    return nullptr;
  }
  return gif;
}
