/*
 * Keeps a source's pictures in an array that grows at its end, and turns picture codes into
 * pictures or parameter lines and back. Pictures enter through the two add functions, which test
 * them and call picture_list_append; readers take the count first, whose acquire load pairs with
 * the release store in the append. A walk that loads the count once sees a fixed set of entries,
 * even if an append happens meanwhile. Appending must stay on one thread, because the count is
 * raised without a lock.
 */
#include "sources/picture/picture_list.h"

#include <cstdio>
#include <cstdlib>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/data_text.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "faders/mix_modes.h"
#include "picture/image_cache.h"

namespace {

int32_t limit_of(const picture_list* list) {
  // A limit of 0 or out of range falls back to the capacity, so an append cannot write past items.
  return list->limit > 0 && list->limit <= PICTURE_LIST_CAPACITY ? list->limit : PICTURE_LIST_CAPACITY;
}

}  // namespace

int32_t picture_list_count(const picture_list* list) { return list->count.load(std::memory_order_acquire); }

picture* picture_list_at(const picture_list* list, int32_t index) {
  if (index < 0 || index >= picture_list_count(list)) return nullptr;
  return list->items[index];
}

int picture_list_append(picture_list* list, picture* pic) {
  const int32_t n = list->count.load(std::memory_order_relaxed);
  if (!pic || n >= limit_of(list)) return 0;
  list->items[n] = pic;
  list->count.store(n + 1, std::memory_order_release);
  return 1;
}

int32_t picture_list_find(const picture_list* list, const picture* pic) {
  if (!pic) return -1;
  const int32_t n = picture_list_count(list);
  for (int32_t i = 0; i < n; ++i)
    if (list->items[i] == pic) return i;
  return -1;
}

int32_t picture_list_add_foreign(picture_list* list, const char* owner, picture_admit_fn admit) {
  int32_t added = 0;
  const int32_t n = img_cache_count_foreign(owner);
  for (int32_t i = 0; i < n; ++i) {
    picture* pic = img_cache_nth_foreign(i, owner);
    if (!pic || !pic->pixels || (admit && !admit(pic))) continue;
    // pic is not null at this point, so a refusal means a full list and the remaining pictures
    // would fail too.
    if (!picture_list_append(list, pic)) break;
    ++added;
  }
  return added;
}

int picture_list_add_announced(picture_list* list, uint8_t flag, picture* pic, picture_admit_fn admit) {
  if (flag != 0 || !pic || !pic->pixels || (admit && !admit(pic))) return 0;
  return picture_list_append(list, pic);
}

bool picture_admit_32(const picture* pic) { return pic->type == 2; }

bool picture_admit_frame_size(const picture* pic) {
  return pic->type == 2 && pic->width == frame_width && pic->height == frame_height;
}

int32_t picture_code_back(int32_t code, int32_t count) {
  --code;
  // With three entries -4 steps to -5 and lands on 2; with none it lands on -1.
  return code < PICTURE_CODE_MIN ? count - 1 : code;
}

int32_t picture_code_on(int32_t code, int32_t count) {
  ++code;
  return code >= count ? PICTURE_CODE_MIN : code;
}

int32_t picture_code_prev(int32_t code, int32_t count) {
  --code;
  return code < 0 ? count - 1 : code;
}

int32_t picture_code_next(int32_t code, int32_t count) {
  if (count <= 0) return code;
  // The remainder keeps its sign: with three entries -2 goes to -1 and 2 to 0, but -4 gives -3 % 3
  // = 0 and jumps straight to the first entry.
  return (code + 1) % count;
}

void picture_code_menu_step(const picture_list* list, int32_t* code, int32_t entry) {
  const int32_t n = picture_list_count(list);
  if (entry == 0) *code = picture_code_prev(*code, n);
  if (entry == 1) *code = picture_code_next(*code, n);
}

bool picture_pair_key(const picture_list* list, uint8_t key, int32_t* first, int32_t* second) {
  const int32_t n = picture_list_count(list);
  switch (key) {
    case 'Q': *first = picture_code_back(*first, n); break;
    case 'W': *first = picture_code_on(*first, n); break;
    case 'A': *second = picture_code_back(*second, n); break;
    case 'S': *second = picture_code_on(*second, n); break;
    // Assigns from the right, so the second takes the first's new code and loses its own.
    case 'Z': *second = *first = picture_code_back(*first, n); break;
    case 'X': *second = *first = picture_code_on(*first, n); break;
    default: return false;
  }
  return true;
}

int picture_list_resolve(const picture_list* list, int slot, int32_t code, picture* out) {
  const int32_t n = picture_list_count(list);
  // Null for slot codes and for positions past the list; input_picture_select gets the code as
  // well and settles the rest.
  const picture* given = code >= 0 && code < n ? list->items[code] : nullptr;
  if (!input_picture_select(slot, code, out, given, n > 0)) return 0;
  return out->pixels != nullptr && out->width > 0 && out->height > 0;
}

int picture_code_load(const picture_list* list, const char* value, int32_t* field, const char* not_found) {
  const int32_t n = picture_list_count(list);
  // Comes first, so a picture whose name is a plain number cannot be loaded by name.
  if (text_is_int(value)) {
    // With an empty list the range is -4 .. -1.
    *field = text_to_int_clamped(value, PICTURE_CODE_MIN, n - 1);
    return 1;
  }
  const int32_t at = picture_list_find(list, img_cache_find(value));
  if (at >= 0) {
    *field = at;
    return 1;
  }
  log_printf(not_found, value);
  return 0;
}

void picture_code_save(const picture_list* list, const char* key, int32_t code, char* out, size_t cap) {
  // Null for slot codes as well, so those are written as numbers, which picture_code_load reads
  // back.
  const picture* pic = picture_list_at(list, code);
  if (pic)
    snprintf(out, cap, "%s,%s", key, img_cache_name_of(pic));
  else
    snprintf(out, cap, "%s,%d", key, code);
}

int32_t picture_list_read_text(const char* name, uint8_t** out) {
  *out = nullptr;
  char lowered[512];
  if (!data_name_lower(lowered, sizeof lowered, name)) return -1;
  int32_t size = data_read_pack_or_disk_max(lowered, out, DATA_LIST_MAX);
  if (data_text_refused(out, &size, lowered) || size < 0 || !*out) {
    // Covers a text that was read and then refused; free accepts null, so a failed read can take
    // the same way out.
    free(*out);
    *out = nullptr;
    return -1;
  }
  return size;
}

void picture_code_write(const picture_list* list, const char* key, int32_t code, void (*writer)(const char*)) {
  char line[320];
  picture_code_save(list, key, code, line, sizeof line);
  writer(line);
}
