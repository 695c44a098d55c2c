/*
 * Fills a picture list from a text file, line by line: build the path, read the picture into a
 * local value, let prepare adapt or refuse it, then move it into a heap record. A line that fails
 * at any of these steps is skipped, so the returned count can be lower than the number of names.
 */
#include "sources/picture/list_file.h"

#include <cstdio>
#include <cstdlib>

#include "core/data_files.h"
#include "core/log.h"
#include "core/memory.h"
#include "picture/image_cache.h"

int32_t list_file_load(picture_list* list, const list_file_spec& spec) {
  uint8_t* text = nullptr;
  int32_t size = picture_list_read_text(spec.list_path, &text);
  if (size < 0) return -1;
  // A limit of zero, below zero or above the capacity falls back to the capacity.
  const int32_t limit = list->limit > 0 && list->limit <= PICTURE_LIST_CAPACITY ? list->limit : PICTURE_LIST_CAPACITY;
  int32_t cursor = 0, added = 0;
  char line[600], path[700];
  const int capacity = spec.line_capacity < static_cast<int>(sizeof line) ? spec.line_capacity : sizeof line;
  while (picture_list_count(list) < limit && read_line_mem(text, &size, &cursor, line, capacity, 1)) {
    if (spec.skip_comments && (!line[0] || line[0] == '#' || line[0] == ';')) continue;
    snprintf(path, sizeof path, spec.folder, line);
    picture loaded = {};
    if (data_read_picture(path, &loaded, -1, -1) != 0) {
      log_line(spec.error_format, path);
      continue;
    }
    picture* record = nullptr;
    // prepare runs before the allocation, so a refused picture costs no record, and both failures
    // free the pixels here.
    if ((spec.prepare && !spec.prepare(&loaded, path)) || !alloc_zeroed(&record, sizeof(picture))) {
      picture_free(&loaded);
      continue;
    }
    *record = loaded;
    picture_list_append(list, record);
    img_cache_add(record, path, spec.owner);
    added++;
  }
  free(text);
  return added;
}

bool list_picture_to32(picture* pic, const char* path) {
  if (pic->type == 1) picture_to32(pic);
  if (pic->type != 2 || !pic->pixels) {
    log_line("%s: no 32-bit pixels, skipped", path);
    return false;
  }
  return true;
}

