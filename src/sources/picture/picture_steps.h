// Steps and lines of the picture parameters that index a source's own list
// (0 .. count - 1, no other slots' outputs), and the "pic1"/"pic2" lines of
// two picture codes.
#pragma once
#include <cstdint>

#include "sources/picture/param_lines.h"
#include "sources/picture/picture_list.h"

using line_writer_fn = void (*)(const char*);

// A "pic1" or "pic2" line into its code (picture_code_load); true when the
// line's key was one of them.
bool picture_pair_load(const picture_list* list, const param_line& line, int32_t* first, int32_t* second,
                       const char* not_found);

// The "pic1" and "pic2" lines of two picture codes, then one line per row.
void picture_pair_rows_save(const picture_list* list, int32_t first, int32_t second, const param_row* rows,
                            size_t count, const void* block, line_writer_fn write);
// One saved line into the two picture codes (picture_pair_load) or, for any
// other key, into the rows.
void picture_pair_rows_load(const picture_list* list, const char* text, int32_t* first, int32_t* second,
                            const param_row* rows, size_t count, void* block, const char* not_found);

// An index of the source's own list one back (wrapping to the last) or on
// (wrapping to 0); nothing while the list is empty.
void picture_index_step(const picture_list* list, int32_t* index, bool back);
// "key,name" of the listed picture, "key,unknown" when there is none.
void picture_index_save(const picture_list* list, const char* key, int32_t index, line_writer_fn write);
// Loads a picture index by name: a cached picture that stands in the list
// gives its first position (one that does not changes nothing); a name the
// cache lacks logs not_found (when given) and falls back to the value's
// number, taken when it is a list position. 1 when the field was set.
int picture_index_load(const picture_list* list, const char* value, int32_t* field, const char* not_found);
