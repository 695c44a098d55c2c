/*
 * Reads a byte range into memory, checking the range against the file's size before allocating,
 * and closes the file on one shared path.
 */
#include "picture/file_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/data_files.h"

uint8_t* file_read_range(const char* disk_path, int64_t tail, int64_t length, int64_t max_bytes, size_t* size) {
  *size = 0;
  bounded_file f;
  if (!bounded_file_open(&f, disk_path)) return nullptr;
  uint8_t* buffer = nullptr;
  const int64_t file_size = f.size;
  // A 1000-byte file with tail 300 starts at 700 with 300 available; a tail beyond the file makes
  // start negative, which is refused below.
  const int64_t start = tail > 0 ? file_size - tail : 0;
  const int64_t available = file_size - start;
  const int64_t want = length >= 0 ? length : available;
  if (tail >= 0 && start >= 0 && want <= available && want <= max_bytes && bounded_file_seek(&f, start, SEEK_SET) == start) {
    // An empty range still gets one byte, so null keeps meaning failure.
    buffer = static_cast<uint8_t*>(malloc(want > 0 ? static_cast<size_t>(want) : 1));
    if (buffer && bounded_file_read_exact(&f, buffer, want)) {
      *size = static_cast<size_t>(want);
    } else {
      free(buffer);
      buffer = nullptr;
    }
  }
  bounded_file_close(&f);
  return buffer;
}
