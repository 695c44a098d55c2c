#include "core/text_fields.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/log.h"

namespace {

// Entries of a choice list are read into a work buffer of this size.
constexpr size_t CHOICE_WORK = 64;
// Only this many characters of a field take part in its integer conversion.
constexpr size_t INT_FIELD_CHARS = 31;

// Copies [begin, end) into out (cap bytes), spaces trimmed from both ends and
// A-Z lowercased when trim is set. Trimming before the copy keeps a long run
// of leading spaces from pushing the text past the buffer.
void copy_span(const char* begin, const char* end, char* out, size_t cap, bool trim) {
  if (cap == 0) return;
  if (trim) {
    while (begin < end && *begin == ' ') begin++;
    while (end > begin && end[-1] == ' ') end--;
  }
  size_t n = static_cast<size_t>(end - begin);
  if (n > cap - 1) n = cap - 1;
  for (size_t i = 0; i < n; i++) out[i] = trim ? char_lower(begin[i]) : begin[i];
  out[n] = 0;
}

// Start of field n (0-based) of line split by sep, or null past the last one.
const char* field_start(const char* line, int n, char sep) {
  const char* p = line;
  for (int i = 0; i < n; i++) {
    const char* s = strchr(p, sep);
    if (!s || sep == 0) return nullptr;
    p = s + 1;
  }
  return p;
}

const char* field_end(const char* p, char sep) {
  while (*p && *p != sep) p++;
  return p;
}

void comma_field(const char* line, char* out, int n, size_t cap) {
  text_field_nth(line, out, n, ',', 1, cap);
}

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

char char_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

size_t text_bom_length(const void* data, size_t size) {
  const auto* b = static_cast<const unsigned char*>(data);
  return data && size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
}

namespace {

// A character a first line of text holds: printable ASCII, a tab, a carriage
// return, or a Latin-1 letter (the two-byte form of these has a NUL beside it).
bool text_char(unsigned char c) { return c == '\t' || c == '\r' || (c >= 0x20 && c != 0x7F && (c < 0x80 || c >= 0xA0)); }

// Whether the first line reads as UTF-16 saved without its mark: every pair
// of bytes up to its line feed (or the end, or the first 512 pairs) holds a
// NUL on one side (`zero`: 1 LE, 0 BE) and a text character on the other.
// Two pairs at least: a lone character beside a NUL says nothing. A text of
// 8-bit lines never has a NUL in its lines, so it never reads so; a binary
// file, with control bytes and NULs scattered, hardly ever does.
bool unmarked_utf16(const unsigned char* b, size_t size, int zero) {
  const size_t pairs = size / 2 < 512 ? size / 2 : 512;
  size_t i = 0;
  for (; i < pairs; ++i) {
    const unsigned char c = b[2 * i + 1 - zero];
    if (b[2 * i + zero] != 0) return false;
    if (c == '\n') return i >= 1;
    if (!text_char(c)) return false;
  }
  return i >= 2;
}

}  // namespace

const char* text_utf16_mark(const void* data, size_t size) {
  const auto* b = static_cast<const unsigned char*>(data);
  if (!data || size < 2) return nullptr;
  if (b[0] == 0xFF && b[1] == 0xFE) return "UTF-16 LE";
  if (b[0] == 0xFE && b[1] == 0xFF) return "UTF-16 BE";
  if (unmarked_utf16(b, size, 1)) return "UTF-16 LE";
  if (unmarked_utf16(b, size, 0)) return "UTF-16 BE";
  return nullptr;
}

bool text_utf16_refused(const void* data, size_t size, const char* file_name) {
  const char* mark = text_utf16_mark(data, size);
  if (!mark) return false;
  log_line("WARNING (file) >> %s: saved as UTF-16; save it as UTF-8 (%s)", file_name ? file_name : "", mark);
  return true;
}

void text_trim_lower(char* text) {
  size_t len = strlen(text);
  for (size_t i = 0; i < len; i++) text[i] = char_lower(text[i]);
  size_t b = 0;
  while (b < len && text[b] == ' ') b++;
  size_t e = len;
  while (e > b && text[e - 1] == ' ') e--;
  memmove(text, text + b, e - b);
  text[e - b] = 0;
}

void text_field_first(const char* line, char* out, size_t cap) { comma_field(line, out, 0, cap); }
void text_field2(const char* line, char* out, size_t cap) { comma_field(line, out, 1, cap); }
void text_field3(const char* line, char* out, size_t cap) { comma_field(line, out, 2, cap); }
void text_field4(const char* line, char* out, size_t cap) { comma_field(line, out, 3, cap); }
void text_field5(const char* line, char* out, size_t cap) { comma_field(line, out, 4, cap); }

void text_field_nth(const char* line, char* out, int n, char sep, int trim, size_t cap) {
  if (cap == 0) return;
  const char* p = field_start(line, n, sep);
  if (!p) {
    out[0] = 0;
    return;
  }
  copy_span(p, field_end(p, sep), out, cap, trim != 0);
}

int text_field_nth_int(const char* line, int n, char sep) {
  char buf[INT_FIELD_CHARS + 1];
  text_field_nth(line, buf, n, sep, 0, sizeof buf);
  return text_atoi(buf);
}

void text_field_nth_quoted(const char* line, char* out, int n, char sep, char quote, size_t cap) {
  if (cap == 0) return;
  const char* p = line;
  for (int i = 0; i < n; i++) {
    if (*p == 0) break;
    if (*p == quote) {
      const char* q = strchr(p + 1, quote);
      if (!q) {
        p += strlen(p);
        break;
      }
      p = q + 1;
      if (*p) p++;  // the separator after the closing quote
    } else {
      const char* s = strchr(p, sep);
      if (!s) {
        p += strlen(p);
        break;
      }
      p = s + 1;
    }
  }
  const char* begin = p;
  const char* end;
  if (*p == quote && quote != 0) {
    begin = p + 1;
    end = begin;
    while (*end && *end != quote) end++;
  } else {
    end = field_end(p, sep);
  }
  copy_span(begin, end, out, cap, true);
}

void line_write_int(void (*write)(const char*), const char* key, int value) {
  char line[TEXT_FIELD_MAX + 16];
  snprintf(line, sizeof line, "%s,%d", key, value);
  write(line);
}

int text_atoi(const char* text) {
  const char* p = text;
  while (is_space(*p)) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > static_cast<int64_t>(INT_MAX) + 1) value = static_cast<int64_t>(INT_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT_MAX) value = INT_MAX;
  return static_cast<int>(value);
}

int text_is_int(const char* text) {
  const char* p = text;
  if (*p == '-') p++;
  for (; *p; p++)
    if (*p < '0' || *p > '9') return 0;
  return 1;
}

uint32_t text_hex_to_int(char* text) {
  size_t len = strlen(text);
  for (size_t i = 0; i < len; i++)
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 32);
  if (len == 0 || len > 8) return 0;
  uint32_t value = 0;
  int shift = 0;
  for (size_t i = len; i-- > 0; shift += 4) {
    char c = text[i];
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t>(c - 'A' + 10);
    value += digit << shift;
  }
  return value;
}

int clamp_int(int value, int min, int max) {
  if (value < min) return min;
  if (value > max) return max;
  return value;
}

int text_to_int_clamped(const char* text, int min, int max) { return clamp_int(text_atoi(text), min, max); }

int text_on_off(const char* text) {
  if (strcmp(text, "off") == 0) return 0;
  if (strcmp(text, "on") == 0) return 1;
  return text_atoi(text) != 0 ? 1 : 0;
}

int text_to_bool(const char* text) {
  if (strcmp(text, "off") == 0 || strcmp(text, "0") == 0) return 0;
  if (strcmp(text, "on") == 0 || strcmp(text, "1") == 0) return 1;
  return -1;
}

int gen_select_parse(const char* text) {
  if (strcmp(text, "off") == 0) return 0;
  int v = text_atoi(text);
  if (v == 12 || v == 34 || v == 56) return v;
  return clamp_int(v, 1, 6);
}

void choice_text(char* out, const char* name, int index, const char* list, size_t cap) {
  if (cap == 0) return;
  char entry[CHOICE_WORK];
  text_field_nth(list, entry, index, '|', 1, sizeof entry);
  if (name)
    snprintf(out, cap, "%s,%s", name, entry);
  else
    snprintf(out, cap, "%s", entry);
}

int choice_index(uint8_t* out_index, const char* value, const char* list) {
  char entry[CHOICE_WORK];
  bool digits = true;
  for (const char* p = value; *p; p++)
    if (*p < '0' || *p > '9') digits = false;
  // A number selects its position when the list has it; otherwise it may
  // still be one of the words ("16" in a list of sizes).
  if (digits) {
    int n = text_atoi(value);
    if (n < 0) n = 0;
    text_field_nth(list, entry, n, '|', 1, sizeof entry);
    if (entry[0] && field_start(list, n, '|')) {
      *out_index = static_cast<uint8_t>(n);
      return 1;
    }
  }
  for (int i = 0;; i++) {
    if (!field_start(list, i, '|')) return 0;
    text_field_nth(list, entry, i, '|', 1, sizeof entry);
    if (entry[0] == 0) return 0;
    if (strcmp(entry, value) == 0) {
      *out_index = static_cast<uint8_t>(i);
      return 1;
    }
  }
}

namespace {

// Shared by both step counts: base angle from the arctangent, then the
// quadrant rules (y grows downwards, so "right" lands on the last step).
int vector_angle(int x1, int y1, int x2, int y2, float factor, int quarter, int steps, int same) {
  int64_t dx = static_cast<int64_t>(x2) - x1;
  int64_t dy = static_cast<int64_t>(y2) - y1;
  if (dx == 0 && dy == 0) return same;
  int a;
  if (dy == 0)
    a = 0;
  else if (dx == 0)
    a = quarter;
  else {
    float ratio = static_cast<float>(dy < 0 ? -dy : dy) / static_cast<float>(dx < 0 ? -dx : dx);
    a = static_cast<int>(atanf(ratio) * factor);
  }
  int half = steps / 2;
  if (dx > 0) return dy > 0 ? a : steps - 1 - a;
  if (dy > 0) return half - a;
  if (dy == 0) return half;
  return half + a;
}

}  // namespace

int vector_angle_512(int x1, int y1, int x2, int y2) {
  return vector_angle(x1, y1, x2, y2, 80.85071f, 127, 512, 256);
}

int vector_angle_1024(int x1, int y1, int x2, int y2) {
  return vector_angle(x1, y1, x2, y2, 161.70142f, 255, 1024, 0);
}
