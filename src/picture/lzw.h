// Variable-width LZW of GIF image data (codes of up to 12 bits, data in
// sub-blocks of at most 255 bytes): the decoder that fills image rows and the
// encoder that writes them.
#pragma once
#include <cstdint>
#include <cstdio>

#include "picture/gif_file.h"

// Decoder state for one image whose data opens with min_code_size (0..11);
// null when it cannot be allocated. Release with free().
gif_lzw_state* gif_lzw_decoder_new(int min_code_size);
// The next code of the image data; bytes past the data's end read as 0.
int gif_lzw_read_code(FILE* stream, gif_lzw_state* s);
// Decodes the next count pixels of the image into row. Damaged data ends
// the row early; the rest of the row keeps its value.
void gif_lzw_decode_row(FILE* stream, gif_lzw_state* s, uint8_t* row, int64_t count);

// Writes one image's data: minimum code size byte, sub-blocks, terminator.
// 0 when the coder state cannot be allocated (nothing written).
int gif_lzw_encode_image(FILE* stream, const gif_image* image);
// Feeds one row of colour indices through the encoder; returns prefix_code,
// which stays in the state so that strings run on into the next row.
int gif_lzw_compress(FILE* stream, gif_lzw_state* s, const uint8_t* indices, int64_t count);
// Packs one code at the current width; gif_lzw_flush writes out what waits.
void lzw_put_code(FILE* stream, gif_lzw_state* s, int code);
