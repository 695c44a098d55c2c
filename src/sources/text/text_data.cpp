#include "sources/text/text_data.h"

#include <unistd.h>

#include <cstring>

#include "core/data_files.h"
#include "core/data_pack.h"

int32_t text_data_read(const char* name, uint8_t** out) {
  *out = nullptr;
  char lowered[300];
  if (!data_name_lower(lowered, sizeof lowered, name)) return -1;
  if (datapack_find(lowered) != 0) return data_read_file(lowered, out, 0);
  char path[600];
  if (!data_disk_path(path, sizeof path, lowered, 1) || access(path, R_OK) != 0) {
    data_read_file(lowered, out, 0);  // logs the missing name
    return -1;
  }
  return data_read_file(path, out, 1);
}

bool text_list_line_safe(const char* line) {
  if (strstr(line, "..") || strchr(line, ':')) return false;
  for (const char* p = line; *p; ++p) {
    const bool starts = p == line || p[-1] == ' ' || p[-1] == '=';
    if (starts && (*p == '/' || *p == '\\')) return false;
  }
  return true;
}
