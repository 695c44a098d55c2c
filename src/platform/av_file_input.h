// FFmpeg reads the show's media files through descriptors the caller opened
// and checked, never by name: a name could be taken for a protocol, a pipe or
// a device, and the check and the read would not be sure to meet one file.
#pragma once

struct AVIOContext;

// A reading context over fd with seeking; the descriptor stays the caller's
// and must outlive the context. Null when memory ran out.
AVIOContext* av_file_input(int fd);
// Frees a context from av_file_input (its buffer too); null is fine.
void av_file_input_free(AVIOContext** io);
