// Uncompressed AVI files: one video stream of 24-bit bottom-up frames with an
// idx1 index. One file is written at a time (module-level record).
#pragma once
#include <cstdint>

struct avi_writer {
  int32_t frame_count;
  int32_t frame_size;  // bytes of one frame: rows padded to 4 bytes, x height
  int fd;              // descriptor of the open AVI file, -1 when none is open
  int32_t width;
  int32_t height;
  int32_t fps;
  uint8_t* frame_buffer;  // frame_size bytes
};

// Creates the file (an existing file is kept: the name gets a numbered
// variant), fills the record and writes the 2048-byte header. 1 on success;
// on failure nothing is left open or on disk, nothing is logged and errno
// holds the cause (EBUSY a file is open, EINVAL a size, rate or name refused,
// EFBIG frames past the size limit, ENOMEM, or what creating or writing the
// file met), for the caller's one line.
int avi_write_open(const char* path, int32_t width, int32_t height, int32_t fps);
// Appends one frame from a 32-bit picture or a rectangle of one: pixels at
// its top-left pixel, row_length bytes between the starts of two rows.
// 1 when the frame was written; 0 when no file is open, the file would pass
// its size limit (avi_write_full) or the write fails. A failed write is cut
// off again, so the file still ends after its last whole frame and
// avi_write_index can finish it.
int avi_write_frame(const uint32_t* pixels, int64_t row_length);
// 1 when one more frame would take the open file past its size limit.
int avi_write_full();
// Bytes the open file still needs on disk to take one more frame and then
// its index.
uint64_t avi_write_next_bytes();
// Bytes the open file holds now (its header and frames).
uint64_t avi_write_size();
// Frames in the open file.
int32_t avi_write_frames();
// The errno of the last failed write (ENOSPC when the disk was full), 0 when
// none failed since the file was opened.
int avi_write_error();
// Writes the index, patches the header's sizes and counts, closes the file
// and frees the frame buffer. 1 when the file is finished: with its index,
// or, when the index does not fit on the disk, without it (logged; readers
// find the frames through the movie list). 0 when no file is open or the
// header could not be patched.
int avi_write_index();
// The data name the file of the last avi_write_open got (a numbered variant
// when the asked name was taken); empty when none was made.
const char* avi_write_name();
// Closes the open file without an index and removes it, or removes the last
// closed one: nothing half-written stays behind.
void avi_write_discard();
// The largest RIFF size a file may reach; 0 gives back the format's 4 GB.
// Tests lower it to reach the limit with a few small frames.
void avi_write_set_size_limit(uint64_t riff_bytes);
