#include "core/config_lines.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/text_fields.h"

config_vocabulary_hooks config_vocabulary{};

namespace {

// What a store field keeps: 63 characters and its terminator.
constexpr size_t FIELD_KEPT = 63;

bool key_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
}

// Spaces only, as the store trims: a tab stays part of its key or value.
std::string trimmed(const std::string& s) {
  const size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  const size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

std::string lowered(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// A text as a warning may print it: control bytes would move a terminal's
// cursor (a CR puts the rest over the key) or end the text (a NUL).
std::string shown(const std::string& s, size_t cap = 40) {
  std::string out;
  for (size_t i = 0; i < s.size() && i < cap; i++) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    out += c < 0x20 || c == 0x7f ? '?' : static_cast<char>(c);
  }
  if (s.size() > cap) out += "...";
  return out;
}

std::string formatted(const char* fmt, const std::string& a, const std::string& b = std::string()) {
  char text[256];
  snprintf(text, sizeof text, fmt, a.c_str(), b.c_str());
  return text;
}

}  // namespace

std::vector<std::string> config_text_lines(const char* text, size_t length) {
  std::vector<std::string> lines;
  size_t pos = text_bom_length(text, length);
  while (pos < length) {
    size_t end = pos;
    while (end < length && text[end] != '\n' && text[end] != '\r') end++;
    lines.emplace_back(text + pos, end - pos);
    if (end < length && text[end] == '\r' && end + 1 < length && text[end + 1] == '\n') end++;
    pos = end + 1;
  }
  return lines;
}

config_line_reading config_line_read(const std::string& line) {
  config_line_reading r;
  size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos || line[start] == '#') return r;
  r.switched_off = line[start] == ';';
  if (r.switched_off) start++;
  const std::string body = line.substr(start);
  const size_t eq = body.find('=');
  r.has_value = eq != std::string::npos;
  r.key = lowered(trimmed(r.has_value ? body.substr(0, eq) : body));
  r.value = r.has_value ? trimmed(body.substr(eq + 1)) : std::string();
  // A switched-off line that is not a key (";  my settings") is a comment,
  // whatever bytes it holds.
  if (r.switched_off && (r.key.empty() || !std::all_of(r.key.begin(), r.key.end(), key_character))) {
    r.key.clear();
    r.value.clear();
    return r;
  }
  r.kind = LINE_BAD;
  if (r.key.empty()) {
    r.warning = formatted("\"%s\": a line without a key, ignored", shown(trimmed(line)));
    return r;
  }
  // A NUL would end the line for every reader of C text after it: the key
  // would read one way here and another in the store. The line says nothing
  // it can be trusted with.
  if (body.find('\0') != std::string::npos) {
    r.warning = formatted("%s: a NUL byte (0x00) in the line; the line is left out", shown(r.key));
    return r;
  }
  // Cut to the store's field, a key would be another key and a value another
  // file or number: the line is left out, and its key reads as if the file
  // did not set it.
  if (r.key.size() > FIELD_KEPT) {
    r.warning = formatted("%s: a key longer than 63 characters; the line is left out", shown(r.key));
    return r;
  }
  r.row = config_key_find(r.key.c_str());
  const bool other_table = !r.row && config_vocabulary.known && config_vocabulary.known(r.key.c_str());
  if (!r.row && !other_table) {
    r.kind = LINE_UNKNOWN;
    r.store = !r.switched_off;
    r.names = true;
    const char* near = config_vocabulary.nearest ? config_vocabulary.nearest(r.key.c_str()) : nullptr;
    r.warning = near ? formatted("%s: unknown key; did you mean %s?", shown(r.key, FIELD_KEPT), near)
                     : formatted("%s: unknown key, ignored", shown(r.key, FIELD_KEPT));
    return r;
  }
  if (r.value.size() > FIELD_KEPT) {
    char text[256];
    snprintf(text, sizeof text, "%s: a value of %zu characters, longer than 63; the line is left out",
             r.key.c_str(), r.value.size());
    r.warning = text;
    return r;
  }
  r.kind = LINE_KEY;
  r.names = true;
  // A switched-off key is not read: its value is the setup screen's to keep.
  r.store = !r.switched_off;
  if (r.switched_off || !r.row) return r;
  r.verdict = config_value_judge(*r.row, r.key.c_str(), lowered(r.value).c_str());
  r.warning = r.verdict.warning;
  // A switch given an off word is off: its line adds no row.
  if (r.verdict.use == VALUE_SWITCH_OFF) r.store = false;
  return r;
}
