/*
 * Keeps a process-wide, append-only array of named pictures, each with a small thumbnail made at
 * registration. An entry is built completely before it is counted, and since none is removed,
 * indices and returned thumbnail pointers stay valid. Lookups are linear scans in order of
 * registration. There is no locking here.
 */
#include "picture/image_cache.h"

#include <cstdlib>
#include <cstring>

#include "core/crand.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/memory.h"
#include "picture/resample.h"

img_cache_table img_cache;
picture img_cache_generated;

namespace {

char* copy_text(const char* text) {
  size_t n = strlen(text) + 1;
  char* copy = nullptr;
  if (n > INT32_MAX || !alloc_zeroed(&copy, static_cast<int32_t>(n))) return nullptr;
  memcpy(copy, text, n);
  return copy;
}

void release_entry(img_cache_entry* e) {
  if (!e) return;
  free(e->name);
  free(e->owner);
  free(e->thumb.pixels);
  free(e);
}

}  // namespace

int img_cache_add(picture* pic, const char* name, const char* owner) {
  if (img_cache.count >= IMG_CACHE_MAX) return 0;
  img_cache_entry* e = nullptr;
  // Zeroed memory lets release_entry free an entry whose texts or thumbnail were never made.
  if (!alloc_zeroed(&e, sizeof(img_cache_entry))) return 0;
  e->picture = pic;
  e->used = 0;
  e->name = copy_text(name);
  e->owner = copy_text(owner);
  int made = pic->type == 2 ? picture_alloc32(&e->thumb, 32, 24) : picture_alloc8(&e->thumb, 32, 24);
  // A half-made entry would be found by name but lack its texts or thumbnail:
  // it is not registered at all.
  if (!e->name || !e->owner || !made || !e->thumb.pixels) {
    // Frees only what the entry owns; the picture stays with the caller.
    release_entry(e);
    return 0;
  }
  // The thumbnail is scaled once, so later changes to the picture do not show in it. Type 2 has
  // four bytes per pixel, the others are treated as one.
  if (pic->pixels) {
    if (pic->type == 2)
      image_scale_box(reinterpret_cast<uint32_t*>(e->thumb.pixels), 32, 24,
                      reinterpret_cast<const uint32_t*>(pic->pixels), pic->width, pic->height, pic->width);
    else
      image_scale_box8(e->thumb.pixels, 32, 24, pic->pixels, pic->width, pic->height, pic->width);
  }
  img_cache.entries[img_cache.count] = e;
  img_cache.count++;  // visible only now that the entry is complete
  return 1;
}

picture* img_cache_find(const char* name) {
  for (int i = 0; i < img_cache.count; i++) {
    img_cache_entry* e = img_cache.entries[i];
    // With duplicate names the earliest registration wins.
    if (strcmp(e->name, name) == 0) {
      e->used = 1;
      return e->picture;
    }
  }
  return nullptr;
}

int32_t img_cache_count() { return img_cache.count; }

picture* img_cache_get(int32_t index) {
  if (img_cache.count <= 0) return nullptr;
  // With three entries, index 7 gives the last and -1 the first.
  if (index >= img_cache.count) index = img_cache.count - 1;
  if (index < 0) index = 0;
  return img_cache.entries[index]->picture;
}

picture* img_cache_thumb(int32_t index) {
  if (index < 0 || index >= img_cache.count) return nullptr;
  return &img_cache.entries[index]->thumb;
}

const char* img_cache_name_of(const picture* pic) {
  // Compares addresses, not contents, so a copy of a registered picture is not recognised.
  for (int i = 0; i < img_cache.count; i++)
    if (img_cache.entries[i]->picture == pic) return img_cache.entries[i]->name;
  return "unknown";
}

int32_t img_cache_count_foreign(const char* owner) {
  int32_t n = 0;
  for (int i = 0; i < img_cache.count; i++)
    if (strcmp(img_cache.entries[i]->owner, owner) != 0) n++;
  return n;
}

picture* img_cache_nth_foreign(int32_t n, const char* owner) {
  for (int i = 0; i < img_cache.count; i++) {
    if (strcmp(img_cache.entries[i]->owner, owner) == 0) continue;
    // n counts down over entries of other owners. With owners a, b, a, c and owner "a", n = 1
    // gives the fourth entry; an n equal to the foreign count or above gives null.
    if (n-- == 0) return img_cache.entries[i]->picture;
  }
  return nullptr;
}

int img_cache_init_generated() {
  // Any earlier registration makes this a no-op that returns 0.
  if (img_cache.count > 0) return 0;
  if (!picture_alloc32(&img_cache_generated, frame_width, frame_height) || !img_cache_generated.pixels) return 0;
  uint32_t* px = reinterpret_cast<uint32_t*>(img_cache_generated.pixels);
  int64_t n = static_cast<int64_t>(frame_width) * frame_height;
  // The remainder is at most 0xFFFFFE, so the top byte of each pixel stays 0.
  for (int64_t k = 0; k < n; k++) px[k] = static_cast<uint32_t>(crand()) % 0xFFFFFFu;
  return img_cache_add(&img_cache_generated, "<generated>", "<engine>");
}

void img_cache_report_unused() {
  // Only img_cache_find marks an entry as used; pictures fetched by index alone are reported too.
  for (int i = 0; i < img_cache.count; i++)
    if (!img_cache.entries[i]->used) log_printf("img cache: %s is unused", img_cache.entries[i]->name);
}
