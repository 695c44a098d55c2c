/*
 * Opens picture files by data name and replaces them through a temporary file: the writer gets a
 * stream over its descriptor, and that stream is closed before the temporary is landed or dropped.
 */
#include "picture/picture_file_io.h"

#include <unistd.h>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/file_write.h"

FILE* picture_file_open_read(const char* name) {
  char path[4096];
  if (!name || !data_disk_path(path, sizeof path, name, 0)) return nullptr;
  return file_open_stream(path, DATA_FILE_MAX);
}

FILE* picture_file_replace(const char* name, file_out* out) {
  if (!name || !data_replace_begin(name, 0, out)) return nullptr;
  FILE* f = fdopen(out->fd, "wb");
  if (!f) {
    file_out_finish(out, false);
    return nullptr;
  }
  out->fd = -1;  // the stream owns the descriptor now
  return f;
}

int picture_file_finish(FILE* stream, file_out* out, int ok) {
  if (ferror(stream)) ok = 0;
  // Buffered bytes may fail to be written only at the close, so its result counts too.
  if (fclose(stream) != 0) ok = 0;
  return file_out_finish(out, ok != 0) ? 1 : 0;
}
