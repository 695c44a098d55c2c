// Data of the text sources: a whole file from the pack, else from dat/, and
// the relative names a "load" line may name.
#pragma once
#include <cstdint>
#include <cstring>

// The pack's entry of that name, or the file under dat/; -1 (logged) when
// neither can be read. *out is the caller's to free.
int32_t text_data_read(const char* name, uint8_t** out);
// Reads a text list: each line that is neither empty nor a comment (';' or
// '#' first) goes to entry while more() holds. False, with error_text logged,
// when the file cannot be read.
bool text_list_read(const char* name, bool (*more)(), void (*entry)(const char* line), const char* error_text);
// True for a list line (space-separated fields, options "key=value") whose
// names all stay inside the data root: no "..", no ":", no field or option
// value starting with "/" or "\".
bool text_list_line_safe(const char* line);

// One line of a text list (banner and poem lists): single-space separated
// tokens, parsing ending at the first empty one: key, file, then options
// "name=", "font=", "size=", "spacing=", "shift=" and "unicode".
struct text_list_fields {
  char key;        // first character of token 0, upper-cased; 0 for none
  char path[128];  // file_prefix + token 1; empty when missing or refused
  char name[32];   // cut to fit
  char font[131];  // font_prefix + the value; empty when missing or refused
  int32_t size;
  float spacing;   // 1.1 without the option
  float shift;     // 1.6 without the option
  uint8_t unicode;
};
// A path or font that does not fit its field is refused with a log line
// naming `who`.
void text_list_parse(const char* line, const char* file_prefix, const char* font_prefix, const char* who,
                     text_list_fields* out);

// Copies the parsed fields into a list entry (banner or poem) whose path
// field is `path`.
template <typename Entry>
void text_list_apply(Entry& e, char (&path)[128], const text_list_fields& f) {
  e.key = f.key;
  memcpy(path, f.path, sizeof path);
  memcpy(e.name, f.name, sizeof e.name);
  memcpy(e.font, f.font, sizeof e.font);
  e.size = f.size;
  e.spacing = f.spacing;
  e.shift = f.shift;
  e.unicode = f.unicode;
}
