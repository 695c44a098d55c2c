#include "core/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/log.h"

namespace {

void refused(const char* disk_path) { log_line("WARNING (file) >> %s is not a regular file, left out", disk_path); }

}  // namespace

int file_open_regular(const char* disk_path) {
  if (!disk_path || !disk_path[0]) return -1;
  struct stat st;
  // Judged before the open too: opening some devices already does something.
  if (stat(disk_path, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    refused(disk_path);
    return -1;
  }
  // Should the name have become a pipe meanwhile, the open still does not
  // wait, and the descriptor's own kind decides.
  int fd = open(disk_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    refused(disk_path);
    return -1;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}
