// Animated GIF recording from 32-bit frames (each frame quantised to its own
// 256-colour local table) and GIF files turned back into 32-bit pictures.
// The encoder keeps one recording at a time (module-level state).
#pragma once
#include <cstdint>

#include "picture/gif_file.h"
#include "picture/picture.h"

// Starts a recording of width x height frames (1..65535 each) with the given
// loop count (0 = forever). Drops any previous recording. Non-zero on success.
int gif_encode_begin(int32_t width, int32_t height, uint16_t loop_count);
// Adds one frame of width x height pixels (0xAARRGGBB words) shown for delay
// hundredths of a second (low 16 bits kept). 0 when nothing is recorded or
// the frame could not be made (then nothing is added).
int gif_encode_frame(const uint32_t* pixels, int32_t delay);
// Writes the recording to path (created or replaced). 1 on success; 0 with a
// log line when nothing is being recorded or the file cannot be written.
// The recording stays current: later frames add to it.
int gif_encode_end(const char* path);
// Rebuilds the default 3-3-2 colour map.
void gif_palette_default();
// The default colour map (256 entries), or null before the first build.
const gif_colour_table* gif_palette();

// Reads a GIF file into a model; null when it cannot be opened or is not a GIF.
gif_file* gif_decode(const char* path);
// One screen-sized 32-bit picture per image, composed in file order (each
// starts as a copy of the one before). The array, the records and their
// pixels are the caller's (release with free()). Null and *count 0 without a
// model or memory; a picture that cannot be made ends the array early.
picture** gif_to_pictures(int* count, const gif_file* gif);
