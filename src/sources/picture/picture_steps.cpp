/*
 * Reads and writes the picture choices in saved parameter lines, and steps an index through a
 * picture list. An index is written as the picture's name, so a saved line can still find its
 * picture when the list order differs. The pair functions handle the two picture keys and leave
 * other lines to the parameter rows.
 */
#include "sources/picture/picture_steps.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "core/text_fields.h"
#include "picture/image_cache.h"

bool picture_pair_load(const picture_list* list, const param_line& line, int32_t* first, int32_t* second,
                       const char* not_found) {
  int32_t* field = !strcmp(line.key, "pic1") ? first : !strcmp(line.key, "pic2") ? second : nullptr;
  if (!field) return false;
  // The key counts as handled whatever the lookup gives, so the caller does not try the rows with
  // it.
  picture_code_load(list, line.value, field, not_found);
  return true;
}

void picture_pair_rows_save(const picture_list* list, int32_t first, int32_t second, const param_row* rows,
                            size_t count, const void* block, line_writer_fn write) {
  picture_code_write(list, "pic1", first, write);
  picture_code_write(list, "pic2", second, write);
  param_rows_save(rows, count, block, write);
}

void picture_pair_rows_load(const picture_list* list, const char* text, int32_t* first, int32_t* second,
                            const param_row* rows, size_t count, void* block, const char* not_found) {
  param_line line;
  param_line_split(text, &line);
  if (!picture_pair_load(list, line, first, second, not_found))
    param_rows_load(rows, count, block, line.key, line.value);
}

void picture_index_step(const picture_list* list, int32_t* index, bool back) {
  const int32_t n = picture_list_count(list);
  if (n <= 0) return;  // nothing to step to
  *index = back ? picture_code_prev(*index, n) : picture_code_next(*index, n);
}

void picture_index_save(const picture_list* list, const char* key, int32_t index, line_writer_fn write) {
  // snprintf cuts a longer key and name to fit, terminator included.
  char line[320];
  const picture* pic = picture_list_at(list, index);
  snprintf(line, sizeof line, "%s,%s", key, pic ? img_cache_name_of(pic) : "unknown");
  write(line);
}

int picture_index_load(const picture_list* list, const char* value, int32_t* field, const char* not_found) {
  const picture* cached = img_cache_find(value);
  if (cached) {
    const int32_t at = picture_list_find(list, cached);
    // A cached picture that is not listed ends the load here, so its name is not read as a number
    // below.
    if (at < 0) return 0;
    *field = at;
    return 1;
  }
  // not_found is itself the format string, so it needs a single %s for the name; it is logged even
  // when the number below is then accepted.
  if (not_found) log_printf(not_found, value);
  const int32_t v = text_atoi(value);
  if (v < 0 || v >= picture_list_count(list)) return 0;
  *field = v;
  return 1;
}

