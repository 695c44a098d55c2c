// FFmpeg reads the show's media files through descriptors the caller opened
// and checked, never by name: a name could be taken for a protocol, a pipe or
// a device, and the check and the read would not be sure to meet one file.
// The reads go through the bounded reader, so the demuxer never reads past
// the size the file reported when it was opened (a kernel file of size 0
// that would wait in read() gives an empty file at once).
#pragma once
#include <cstdint>

#include "core/regular_file.h"

struct AVIOContext;

// One media file as the demuxer reads it.
struct av_file_source {
  bounded_file file;
  int64_t read_total = 0;               // bytes handed to the demuxer so far
  bool (*stop)(void* arg) = nullptr;    // asked before every read: true ends reading
  void* stop_arg = nullptr;
};

// Opens the regular file at path; false when it cannot be opened.
bool av_file_source_open(av_file_source* src, const char* path);
void av_file_source_close(av_file_source* src);
// A reading context over src with seeking; src stays the caller's and must
// outlive the context. Null when memory ran out.
AVIOContext* av_file_input(av_file_source* src);
// Frees a context from av_file_input (its buffer too); null is fine.
void av_file_input_free(AVIOContext** io);
