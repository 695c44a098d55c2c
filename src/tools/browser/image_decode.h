// Picture files of any common format (PNG, BMP, PSD, GIF, HDR, PNM, PIC,
// JPEG) decoded to R, G, B, A bytes, rows from the top, alpha un-premultiplied.
// The size is checked before any pixel is decoded: sides above 16384 or more
// than 2^26 pixels are refused, as the picture layer refuses them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

constexpr int32_t IMAGE_DECODE_MAX_SIDE = 16384;
constexpr int64_t IMAGE_DECODE_MAX_PIXELS = int64_t(1) << 26;
// Larger files are not read at all.
constexpr size_t IMAGE_DECODE_MAX_FILE = size_t(1) << 30;

// Pixels (width x height x 4 bytes, free with image_decode_free) or null;
// *channels is the file's own channel count (1 grey .. 4 colour with alpha).
uint8_t* image_decode_file(FILE* f, int32_t* width, int32_t* height, int32_t* channels);
uint8_t* image_decode_memory(const uint8_t* data, int32_t size, int32_t* width, int32_t* height,
                             int32_t* channels);
void image_decode_free(uint8_t* pixels);
