// Fields and values of every text the system reads: comma fields, general
// fields, quoted fields, on/off words, choice lists and directions.
// Output buffers are the caller's; every copy is bounded by the cap argument
// (the destination's size, TEXT_FIELD_MAX when left out) and cut to fit.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t TEXT_FIELD_MAX = 256;

void text_trim_lower(char* text);
// The length of a UTF-8 byte-order mark at the start of a text (3), else 0.
// Editors on other systems put one before the first line of a file; every
// reader of a text file steps over it so that the first line reads as written.
size_t text_bom_length(const void* data, size_t size);
// "UTF-16 LE" or "UTF-16 BE" when a text starts with that byte-order mark,
// or, saved without one, when its first line has a NUL beside every
// character; else null.
const char* text_utf16_mark(const void* data, size_t size);
// A text saved as UTF-16 reads as nothing to a reader of 8-bit lines: every
// such reader asks this first, which logs one line naming the file, so that
// a file that does nothing says why. True when the text is UTF-16.
bool text_utf16_refused(const void* data, size_t size, const char* file_name);
char char_lower(char c);

// Comma fields 1..5, trimmed and lowercased; out holds cap bytes.
void text_field_first(const char* line, char* out, size_t cap = TEXT_FIELD_MAX);
void text_field2(const char* line, char* out, size_t cap = TEXT_FIELD_MAX);
void text_field3(const char* line, char* out, size_t cap = TEXT_FIELD_MAX);
void text_field4(const char* line, char* out, size_t cap = TEXT_FIELD_MAX);
// Nothing calls this yet; the show keeps it.
void text_field5(const char* line, char* out, size_t cap = TEXT_FIELD_MAX);

void text_field_nth(const char* line, char* out, int n, char sep, int trim, size_t cap = TEXT_FIELD_MAX);
int text_field_nth_int(const char* line, int n, char sep);
void text_field_nth_quoted(const char* line, char* out, int n, char sep, char quote, size_t cap = TEXT_FIELD_MAX);

int text_is_int(const char* text);
// Nothing calls this yet; the show keeps it.
uint32_t text_hex_to_int(char* text);
int clamp_int(int value, int min, int max);
int text_to_int_clamped(const char* text, int min, int max);
int text_on_off(const char* text);
int text_to_bool(const char* text);
// Nothing calls this yet; the show keeps it.
int gen_select_parse(const char* text);
// C library style decimal conversion (white space, sign, digits), no overflow trap.
int text_atoi(const char* text);
// Writes the saved line "key,value" (value in decimal) through write.
void line_write_int(void (*write)(const char*), const char* key, int value);

void choice_text(char* out, const char* name, int index, const char* list, size_t cap = TEXT_FIELD_MAX);
int choice_index(uint8_t* out_index, const char* value, const char* list);

int vector_angle_512(int x1, int y1, int x2, int y2);
int vector_angle_1024(int x1, int y1, int x2, int y2);
