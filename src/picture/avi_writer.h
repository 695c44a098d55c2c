// Uncompressed AVI files: one video stream of 24-bit bottom-up frames with an
// idx1 index. One file is written at a time (module-level record).
#pragma once
#include <cstdint>

struct avi_writer {
  int32_t frame_count;
  int32_t frame_size;  // bytes of one frame: rows padded to 4 bytes, x height
  void* file;          // FILE* of the open AVI file, null when none is open
  int32_t width;
  int32_t height;
  int32_t fps;
  uint8_t* frame_buffer;  // frame_size bytes
};

// Creates the file (an existing file is kept: the name gets a numbered
// variant), fills the record and writes the 2048-byte header. 1 on success.
int avi_write_open(const char* path, int32_t width, int32_t height, int32_t fps);
// Appends one frame from a 32-bit picture or a rectangle of one: pixels at
// its top-left pixel, row_length bytes between the starts of two rows.
// 1 when the frame was written; 0 when no file is open, the file would pass
// the format's 4 GB size limit, or the write fails.
int avi_write_frame(const uint32_t* pixels, int64_t row_length);
// Writes the index, patches the header's sizes and counts, closes the file
// and frees the frame buffer. 1 when every write succeeded.
int avi_write_index();
// The data name the file of the last avi_write_open got (a numbered variant
// when the asked name was taken); empty when none was made.
const char* avi_write_name();
// Closes the open file without an index and removes it, or removes the last
// closed one: nothing half-written stays behind.
void avi_write_discard();
