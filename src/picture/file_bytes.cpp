#include "picture/file_bytes.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "core/data_files.h"

uint8_t* file_read_range(const char* disk_path, int64_t tail, int64_t length, int64_t max_bytes, size_t* size) {
  *size = 0;
  int fd = file_open_regular(disk_path);
  if (fd < 0) return nullptr;
  struct stat st;
  uint8_t* buffer = nullptr;
  if (fstat(fd, &st) == 0) {
    int64_t file_size = st.st_size;
    int64_t start = tail > 0 ? file_size - tail : 0;
    int64_t available = file_size - start;
    int64_t want = length >= 0 ? length : available;
    if (tail >= 0 && start >= 0 && want <= available && want <= max_bytes &&
        lseek(fd, static_cast<off_t>(start), SEEK_SET) == start) {
      buffer = static_cast<uint8_t*>(malloc(want > 0 ? static_cast<size_t>(want) : 1));
      int64_t got = 0;
      while (buffer && got < want) {
        ssize_t n = read(fd, buffer + got, static_cast<size_t>(want - got));
        if (n <= 0) break;
        got += n;
      }
      if (buffer && got == want) {
        *size = static_cast<size_t>(want);
      } else {
        free(buffer);
        buffer = nullptr;
      }
    }
  }
  close(fd);
  return buffer;
}
