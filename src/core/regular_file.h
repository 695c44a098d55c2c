// Files read by a name from configuration or data are opened as regular files
// only: a named pipe would stall the open until some writer appears, a device
// such as /dev/zero would read for ever, and a folder holds no bytes. None of
// them is what a show's file can be.
//
// And a regular file is read for at most the size it reported when it was
// opened: some kernel files call themselves regular, report 0 bytes and then
// wait in read() for data that may never come. Every reader of the show's
// files (the pack, the configuration, lists, tables, pictures, music, clips,
// models) goes through the bounded reader below, so such a file reads as
// empty at once, and one that grows while it is read stops where it was.
#pragma once
#include <cstdint>
#include <cstdio>

// A blocking descriptor open for reading on the regular file at disk_path
// (links followed), or -1. A name that exists as anything else gets a log
// line; a missing one is left to the caller to report.
int file_open_regular(const char* disk_path);

// A descriptor read for at most `size` bytes from where it stood when taken.
struct bounded_file {
  int fd = -1;
  int64_t size = 0;  // as reported at the open
  int64_t at = 0;    // the reading position
};

// Opens the regular file at disk_path (as file_open_regular) with the size
// fstat reports; false when it cannot be opened.
bool bounded_file_open(bounded_file* f, const char* disk_path);
// Takes fd (owned from now on) to be read for at most size bytes from its
// current position on.
void bounded_file_take(bounded_file* f, int fd, int64_t size);
void bounded_file_close(bounded_file* f);
// Up to n bytes at the position; 0 at the reported end (without touching the
// descriptor), -1 on an error. EINTR is retried.
int64_t bounded_file_read(bounded_file* f, void* buf, int64_t n);
// Exactly n bytes at the position, or false (fewer were there).
bool bounded_file_read_exact(bounded_file* f, void* buf, int64_t n);
// Whether nothing lies past the reported size, asked without waiting: false
// for a kernel file that reports fewer bytes than it gives (or waits for
// more), and for one that grew since the open. A reader that must have the
// whole file (to keep a copy of it) asks this after the last byte.
bool bounded_file_ends(const bounded_file* f);
// Up to n bytes at offset, the position unchanged: never past the reported end.
int64_t bounded_file_read_at(const bounded_file* f, void* buf, int64_t n, int64_t offset);
// Moves the position (SEEK_SET, SEEK_CUR, SEEK_END of the reported size) to a
// place within 0..size; the new position, or -1.
int64_t bounded_file_seek(bounded_file* f, int64_t offset, int whence);

// What file_read_whole gives back besides a size.
enum : int64_t {
  FILE_READ_FAILED = -1,  // missing, refused or unreadable
  FILE_READ_TOO_LARGE = -2,  // larger than the bound (logged)
};

// The whole regular file at disk_path into a zeroed buffer one byte longer
// (*out, the caller frees); its size, or one of the values above. A file over
// max_bytes is refused with a log line before anything is read.
int64_t file_read_whole(const char* disk_path, int64_t max_bytes, uint8_t** out);

// A stdio stream over the regular file at disk_path that ends at the size the
// file reported, and after max_bytes (with a log line saying only the start
// is read); null when it cannot be opened.
FILE* file_open_stream(const char* disk_path, int64_t max_bytes);
