// Uncompressed TGA pictures (grey, true colour 24/32-bit, colour-mapped) on
// disk and inside the data pack. Files keep their bottom row first; pictures
// keep their top row first, so every reader and writer flips the rows.
#pragma once
#include <cstddef>
#include <cstdint>

#include "picture/picture.h"

// Reads the TGA that starts `tail` bytes before the end of the file (0 = the
// whole file) into pic. 0 on success; -1 when the file does not open, is
// short, damaged or of a kind not decoded, or memory fails (pic unchanged).
int tga_read(const char* path, int64_t tail, picture* pic);
inline int tga_read(const char* path, picture* pic) { return tga_read(path, 0, pic); }
// Size and kind only (type 2 for true colour, 1 otherwise); 0 or -1.
int tga_read_header(const char* path, picture* pic);
// A pack picture entry: a size word and a scrambled zlib stream of a TGA file,
// `position` bytes before the end of the pack file, `length` bytes long.
int read_scrambled_picture(const char* pack_path, int64_t position, int64_t length, picture* pic);
// Writes 32-bit pixels (kind 2) as 24-bit true colour or 8-bit pixels (kind 1)
// as grey, under dat/ when dat is set. 0 after writing, -1 on failure
// ("error saving %s" logged when the file cannot be written; errno says why).
int tga_write(const char* name, const void* pixels, int width, int height, int kind, int dat);
// The same as a new file (owner-only) that never replaces one: -1 (logged)
// when the name is taken, by a link too.
int tga_write_new(const char* name, const void* pixels, int width, int height, int kind, int dat);
// Writes 8-bit pixels with a 256-entry palette of 6-bit R, G, B values.
// Nothing calls this yet; the show keeps it.
int tga_write_indexed(const char* path, const uint8_t* pixels, int width, int height, const uint8_t* palette);

// The decoders behind the readers, over bytes in memory. `what` names the
// source in log lines. from_pack: a pack picture (alpha 0, no colour maps).
int tga_decode_buffer(const uint8_t* data, size_t size, picture* pic, int from_pack, const char* what);
int scrambled_picture_decode(const uint8_t* entry, size_t length, picture* pic, const char* what);
