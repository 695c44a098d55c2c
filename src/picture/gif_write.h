// Writing the in-memory GIF model out as a GIF data stream. The writer adds
// nothing to the model: signature, extensions and colour tables go out as
// they are; image data is LZW-coded (see lzw.h).
#pragma once
#include <cstdio>

#include "picture/gif_file.h"

// Writes the model as the file's new content (a null model: an empty file),
// replacing the file whole; a link of the name is replaced, not written
// through. 1 on success, 0 when the file cannot be made or a write fails
// (the old file then stays as it was).
int gif_write_file(const char* path, const gif_file* gif);
// The same onto an open stream; 1 when every write succeeded.
int gif_write_stream(FILE* stream, const gif_file* gif);

void gif_write_screen(FILE* stream, const gif_screen* screen);
void gif_colour_table_write(FILE* stream, const gif_colour_table* table);
void gif_block_write(FILE* stream, const gif_block* block);
void gif_image_write(FILE* stream, const gif_image* image);
void gif_extension_write(FILE* stream, const gif_extension* ext);
