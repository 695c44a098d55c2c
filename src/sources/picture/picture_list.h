// A picture source's list of pictures: an append-only array of picture
// pointers with its own limit. The engine thread appends (at start-up, when
// the other modules' pictures are listed and when a picture is added later);
// render workers read while the engine thread may append, so the pointer is
// stored before the count is raised (release) and renders load the count with
// acquire: every entry below a loaded count is complete and never changes.
//
// Picture codes: 0 and above name a list position, -1..-4 the last output of
// slot 0..3. The helpers below step, resolve, load and save such codes the
// same way for every picture source.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "picture/picture.h"

constexpr int32_t PICTURE_LIST_CAPACITY = 1024;
constexpr int32_t PICTURE_CODE_MIN = -4;

struct picture_list {
  picture* items[PICTURE_LIST_CAPACITY];
  std::atomic<int32_t> count;
  int32_t limit;  // 1..PICTURE_LIST_CAPACITY; 0 is taken as the capacity
};

// Entries visible to the caller (acquire).
int32_t picture_list_count(const picture_list* list);
// The entry at index, null outside 0 .. count - 1.
picture* picture_list_at(const picture_list* list, int32_t index);
// Appends one picture; 1 when stored, 0 when the list is full or pic is null.
int picture_list_append(picture_list* list, picture* pic);
// First position of pic in the list, -1 when it is not there.
int32_t picture_list_find(const picture_list* list, const picture* pic);

// Admission test of a foreign picture (pixels are never null when asked).
using picture_admit_fn = bool (*)(const picture* pic);
// Walks the image cache's pictures whose owner is not `owner`, in cache order,
// appending each one the test admits while the list has room. Returns how many
// were appended.
int32_t picture_list_add_foreign(picture_list* list, const char* owner, picture_admit_fn admit);
// A picture announced after start-up: appended when flag is 0, pic is
// admitted and the list has room; 1 when appended.
int picture_list_add_announced(picture_list* list, uint8_t flag, picture* pic, picture_admit_fn admit);

// Common admission tests.
bool picture_admit_32(const picture* pic);          // any 32-bit picture
bool picture_admit_frame_size(const picture* pic);  // 32-bit, exactly the render size

// Key steps through -4 .. count - 1: back from -4 goes to count - 1, on from
// count - 1 goes to -4.
int32_t picture_code_back(int32_t code, int32_t count);
int32_t picture_code_on(int32_t code, int32_t count);
// Panel "prev": code - 1, a negative result becomes count - 1. Panel "next":
// (code + 1) remainder count (a negative code climbs towards 0); with an
// empty list "next" leaves the code as it is.
int32_t picture_code_prev(int32_t code, int32_t count);
int32_t picture_code_next(int32_t code, int32_t count);
// A panel's "prev" (entry 0) / "next" (entry 1) menu on a code of the list.
void picture_code_menu_step(const picture_list* list, int32_t* code, int32_t entry);

// The picture keys of a source with two picture codes: Q and W step the
// first back and on, A and S the second, Z and X the first and copy it into
// the second. False for any other key.
bool picture_pair_key(const picture_list* list, uint8_t key, int32_t* first, int32_t* second);

// Resolves a code into out for the rendering slot: a list position while the
// list holds it, or another slot's last output. 0 when nothing resolves (the
// slot's own output, an empty list, a missing frame).
int picture_list_resolve(const picture_list* list, int slot, int32_t code, picture* out);

// Loads a picture parameter value: an integer (text_is_int) is clamped to
// -4 .. count - 1; any other text names a cached picture, which must stand in
// the list. When the name is not found the field keeps its value and
// not_found (a format with one %s) is logged with the value. 1 when set.
int picture_code_load(const picture_list* list, const char* value, int32_t* field, const char* not_found);
// "key,name" for a list position (the image cache's name of the entry,
// "unknown" when none), "key,%d" for a slot code or a position past the list.
void picture_code_save(const picture_list* list, const char* key, int32_t code, char* out, size_t cap);
// The same line handed to a line writer.
void picture_code_write(const picture_list* list, const char* key, int32_t code, void (*writer)(const char*));

// Reads a whole data file for a list: the pack's entry, else the file under
// dat/. Returns the size (the buffer ends in a zero byte; the caller frees
// it) or -1 with *out null.
int32_t picture_list_read_text(const char* name, uint8_t** out);
