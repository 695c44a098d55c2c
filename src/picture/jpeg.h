// JPEG pictures through libjpeg: colour JPEGs become 32-bit pictures (B, G, R,
// 255), greyscale JPEGs 8-bit pictures. Failures are logged and leave the
// caller's record untouched.
#pragma once
#include <cstddef>
#include <cstdint>

#include "picture/picture.h"

// Decodes the JPEG that starts `tail` bytes before the end of the file (0 =
// its start); 1 on success, 0 otherwise.
int jpeg_decode_file(const char* path, int64_t tail, picture* pic);
// The same for a JPEG of exactly `length` bytes at that place (a raw entry of
// the data pack).
int jpeg_decode_range(const char* path, int64_t tail, int64_t length, picture* pic);
// The decoder over bytes in memory; `what` names the source in log lines.
int jpeg_decode_buffer(const uint8_t* data, size_t size, picture* pic, const char* what);

// Writes width x height pixels (0xAARRGGBB words, top row first) as a colour
// JPEG of the given quality to a disk path (created or replaced), for the
// data generators, tests and benchmarks; 1 on success, 0 otherwise.
int jpeg_encode_file(const char* path, const uint32_t* pixels, int width, int height, int quality);
