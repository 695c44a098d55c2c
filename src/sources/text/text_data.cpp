/*
 * Fetches the text sources' files, walks list files line by line and splits a list line into
 * fields. text_list_read takes its bytes from text_data_read and passes each usable line to the
 * caller's entry function, which can hand it to text_list_parse. text_list_line_safe is a separate
 * check that neither reading nor parsing makes, so a caller with lines from elsewhere has to run
 * it first.
 */
#include "sources/text/text_data.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/data_text.h"
#include "core/log.h"
#include "core/text_fields.h"

int32_t text_data_read(const char* name, uint8_t** out) {
  *out = nullptr;
  char lowered[300];
  // A name that cannot be lowered into the buffer ends here with -1; *out is already null, so the
  // caller may free it on every path.
  if (!data_name_lower(lowered, sizeof lowered, name)) return -1;
  int32_t size = data_read_pack_or_disk(lowered, out);
  if (size < 0) data_read_file(lowered, out, 0);  // logs the missing name
  return size;
}

bool text_list_read(const char* name, bool (*more)(), void (*entry)(const char* line), const char* error_text) {
  uint8_t* text = nullptr;
  int32_t size = text_data_read(name, &text);
  // The texts a list names may be UTF-16 (the poems are); the list itself is
  // read as 8-bit lines.
  if (data_text_refused(&text, &size, name) || size < 0) {
    free(text);
    log_line("%s", error_text);
    return false;
  }
  int32_t cursor = 0;
  char line[1023];
  // more() is asked before each read, so a full list stops the loop at once.
  while (more() && read_line_mem(text, &size, &cursor, line, sizeof line, 1)) {
    if (line[0] == ';' || line[0] == '#') continue;
    entry(line);
  }
  free(text);
  return true;
}

bool text_list_line_safe(const char* line) {
  if (strstr(line, "..") || strchr(line, ':')) return false;
  for (const char* p = line; *p; ++p) {
    // A slash counts only where a name can begin: "font=/a" is refused, "dir/a" passes.
    const bool starts = p == line || p[-1] == ' ' || p[-1] == '=';
    if (starts && (*p == '/' || *p == '\\')) return false;
  }
  return true;
}

namespace {

constexpr size_t token_cap = 1024;
constexpr size_t value_max = 127;

// The value of an option: after its "=" up to the next "=" or the end, trimmed.
void option_value(const char* at, char* out) {
  // Without "=", as in a bare "unicode", from points at the terminator and the value is empty.
  const char* eq = strchr(at, '=');
  const char* from = eq ? eq + 1 : at + strlen(at);
  const char* to = strchr(from, '=');
  size_t n = to ? size_t(to - from) : strlen(from);
  if (n > value_max) n = value_max;
  memcpy(out, from, n);
  out[n] = 0;
  text_trim_lower(out);
}

bool prefixed(char* out, size_t cap, const char* prefix, const char* name, const char* who, const char* what) {
  // snprintf returns the length it wanted, so a result of cap or more means the text was cut; the
  // field is then emptied instead of keeping a shortened name.
  if (strlen(name) > value_max || snprintf(out, cap, "%s%s", prefix, name) >= int(cap)) {
    out[0] = 0;
    log_line("%s: %s name too long, refused", who, what);
    return false;
  }
  return true;
}

}  // namespace

void text_list_parse(const char* line, const char* file_prefix, const char* font_prefix, const char* who,
                     text_list_fields* out) {
  *out = text_list_fields{};
  out->spacing = 1.1f;
  out->shift = 1.6f;
  char token[token_cap], value[value_max + 1];
  text_field_nth(line, token, 0, ' ', 1, sizeof token);
  if (!token[0]) return;
  out->key = char(token[0] >= 'a' && token[0] <= 'z' ? token[0] - 32 : token[0]);
  text_field_nth(line, token, 1, ' ', 1, sizeof token);
  if (!token[0]) return;
  prefixed(out->path, sizeof out->path, file_prefix, token, who, "text file");
  static const char* const keys[] = {"name=", "font=", "size=", "spacing=", "shift=", "unicode"};
  for (int n = 2;; ++n) {
    text_field_nth(line, token, n, ' ', 1, sizeof token);
    if (!token[0]) break;
    // The first key found anywhere in the token wins, and its index selects the case below, so
    // both orders must agree.
    for (int k = 0; k < 6; ++k) {
      const char* at = strstr(token, keys[k]);
      if (!at) continue;
      option_value(at, value);
      switch (k) {
        case 0:
          memcpy(out->name, value, std::min(strlen(value), sizeof out->name - 1));
          out->name[std::min(strlen(value), sizeof out->name - 1)] = 0;
          break;
        case 1:
          prefixed(out->font, sizeof out->font, font_prefix, value, who, "font");
          break;
        case 2:
          out->size = text_atoi(value);
          break;
        case 3:
          out->spacing = strtof(value, nullptr);
          break;
        case 4:
          out->shift = strtof(value, nullptr);
          break;
        default:
          out->unicode = 1;
          break;
      }
      break;
    }
  }
}
