// Reading a byte range of a disk file into memory, for the picture and font
// readers (loose files, and raw or packed entries of the data pack).
#pragma once
#include <cstddef>
#include <cstdint>

// Reads from `tail` bytes before the end of the file (0 = its start). With
// length >= 0 exactly that many bytes are read (fewer present: failure); with
// length -1 everything up to the end of the file, at most max_bytes.
// Returns a malloc'd buffer (caller frees) and its size, or null.
uint8_t* file_read_range(const char* disk_path, int64_t tail, int64_t length, int64_t max_bytes, size_t* size);
