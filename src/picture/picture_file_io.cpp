#include "picture/picture_file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace {
std::string disk_path(const char* name) {
  std::string path(name ? name : "");
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}
}  // namespace

FILE* picture_file_open_read(const char* name) {
  if (!name) return nullptr;
  return fopen(disk_path(name).c_str(), "rb");
}

FILE* picture_file_create(const char* name, int replace) {
  if (!name) return nullptr;
  int fd = open(disk_path(name).c_str(), O_WRONLY | O_CREAT | (replace ? O_TRUNC : O_EXCL), 0600);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}
