// The list files of the picture sources that own pictures: one picture name
// a line under the source's folder, each read at its own size, kept in a heap
// record owned by the source, appended to its list and registered in the
// image cache under its path with the source's name as owner.
#pragma once
#include <cstdint>

#include "sources/picture/picture_list.h"

struct list_file_spec {
  const char* list_path;     // e.g. "rotozoom\\list.txt"
  const char* folder;        // e.g. "rotozoom\\%s": the path of a line
  const char* owner;         // the image cache's owner name
  int line_capacity;         // longest line + 1
  bool skip_comments;        // skip empty lines and lines starting with '#' or ';'
  const char* error_format;  // logged with the path when a picture fails to read
  // Makes a read picture fit for the list (converts it, or logs and returns
  // false to skip it); null takes every picture as read.
  bool (*prepare)(picture* pic, const char* path);
};

// Reads the list file; -1 when it cannot be read (nothing logged), else the
// number of pictures appended. Stops when the list is full.
int32_t list_file_load(picture_list* list, const list_file_spec& spec);

// prepare: 8-bit pictures become 32-bit; false when the conversion fails.
bool list_picture_to32(picture* pic, const char* path);

