// The system-wide directory of named pictures. The cache keeps pointers only:
// each picture stays owned by the module that registered it. Entries are only
// appended, never removed.
#pragma once
#include <cstdint>

#include "picture/picture.h"

constexpr int IMG_CACHE_MAX = 512;

struct img_cache_entry {
  ::picture* picture;    // owned by the registering module
  ::picture thumb;       // 32 x 24, same kind as the picture, owned by the entry
  uint8_t used;
  char* name;
  char* owner;
};

struct img_cache_table {
  img_cache_entry* entries[IMG_CACHE_MAX];
  int32_t count;
};

extern img_cache_table img_cache;
extern picture img_cache_generated;

// 1 when registered, 0 when the cache is full (or an allocation failed).
int img_cache_add(picture* pic, const char* name, const char* owner);
picture* img_cache_find(const char* name);
int32_t img_cache_count();
// Index clamped to the last entry; null while the cache is empty.
picture* img_cache_get(int32_t index);
// The thumbnail of entry index (0 .. count - 1).
picture* img_cache_thumb(int32_t index);
const char* img_cache_name_of(const picture* pic);
int32_t img_cache_count_foreign(const char* owner);
picture* img_cache_nth_foreign(int32_t n, const char* owner);
// Registers "<generated>" noise when no module registered a picture; 1 when made.
int img_cache_init_generated();
// Nothing calls this yet; the show keeps it.
void img_cache_report_unused();
