#include "picture/picture_file_io.h"

#include <unistd.h>

#include "core/data_files.h"
#include "core/data_pack.h"

FILE* picture_file_open_read(const char* name) {
  char path[4096];
  if (!name || !data_disk_path(path, sizeof path, name, 0)) return nullptr;
  return file_open_stream(path, DATA_FILE_MAX);
}

FILE* picture_file_create(const char* name, int replace) {
  if (!name) return nullptr;
  int fd = data_create(name, replace, 0);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "wb");
  if (!f) close(fd);
  return f;
}
