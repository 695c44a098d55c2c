// Steps and lines of the picture sources' picture parameters: list indexes
// (a source's own list, 0 .. count - 1) and picture codes (-4 .. count - 1,
// the negative ones naming other slots' outputs), and the "col" links that
// take the colors tool's current colour.
#pragma once
#include <cstdint>

#include "sources/picture/param_lines.h"
#include "sources/picture/picture_list.h"
#include "tools/shared_colours.h"

using line_writer_fn = void (*)(const char*);

// Q/W step the first code back/on, A/S the second, Z/X step the first and
// give the second the same code; codes run -4 .. count - 1 with wrap-around.
void picture_pair_key(uint8_t key, int32_t* first, int32_t* second, int32_t count);
// The panels' "prev" (entry 0) and "next" (entry 1) on a code.
void picture_panel_step(int32_t* code, int32_t entry, int32_t count);
// "pic1,..." and "pic2,..." of two codes, the list's names for list positions.
void picture_pair_save(const picture_list* list, int32_t first, int32_t second, line_writer_fn write);
// A "pic1" or "pic2" line into its code (picture_code_load); true when the
// line's key was one of them.
bool picture_pair_load(const picture_list* list, const param_line& line, int32_t* first, int32_t* second,
                       const char* not_found);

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

// Red, green and blue of the colors tool's current colour, low bytes.
void colour_take(uint8_t* r, uint8_t* g, uint8_t* b);
