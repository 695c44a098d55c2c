// Reading GIF data streams into the in-memory model: the screen descriptor,
// blocks one at a time, and whole files. Reading never fails half way: bytes
// past the end of the stream count as 0 and damaged image data spoils pixels
// only. Untrusted sizes are capped (gif_max_image_pixels, gif_max_total_pixels)
// and an LZW minimum code size above 11 is refused.
#pragma once
#include <cstdint>
#include <cstdio>

#include "picture/gif_file.h"

// One byte; 0 at the end of the stream.
int gif_read_byte(FILE* stream);
// n bytes into out; what a short read leaves is 0.
void gif_read_bytes(FILE* stream, uint8_t* out, size_t n);

void gif_read_screen(FILE* stream, gif_screen* screen);
void gif_colour_table_read(FILE* stream, gif_colour_table* table);
// Reads one block into an all-zero block. An image that cannot be held (too
// large for the budget of pixels left, or no memory) is released and the
// block's introducer becomes 0, which ends reading. pixel_budget, when given,
// is lowered by the pixels of every image kept.
void gif_block_read(FILE* stream, gif_block* block, uint64_t* pixel_budget = nullptr);
// 1 when the image was read and kept; 0 when it was refused (see above).
int gif_image_read(FILE* stream, gif_image* image, uint64_t* pixel_budget = nullptr);
void gif_extension_read(FILE* stream, gif_extension* ext);
// Nothing calls this yet; the show keeps it.
gif_sub_block* gif_sub_block_read(FILE* stream);
// Reads header, screen and blocks up to and including the first image.
// Nothing calls this yet; the show keeps it.
void gif_read_first_image(FILE* stream, gif_file* gif);

// A whole GIF file; null when it cannot be opened or is not a GIF.
gif_file* gif_read_file(const char* path);
// The same onto an open stream, into a model made by gif_file_new.
void gif_read_stream(FILE* stream, gif_file* gif);
