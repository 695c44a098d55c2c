#include "engine/config_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/midi_map.h"
#include "core/config_keys.h"
#include "core/source_host.h"

namespace {

// The name a sources-table row answers to in the file.
void row_key(char (&out)[96], const source_entry& row, const char* tail) {
  snprintf(out, sizeof out, "%s_%s%s", (row.flags & SOURCE_FLAG_TOOL) ? "tool" : "source", row.name, tail);
}

// Calls fn with every known key until it returns true.
template <typename Fn>
bool each_known(Fn fn) {
  for (const config_key* row = config_key_table; row->key; row++)
    if (fn(row->key)) return true;
  for (int i = 0; i < SOURCE_ROW_COUNT && sources_table[i].name; i++) {
    char key[96];
    row_key(key, sources_table[i], "");
    if (fn(key)) return true;
    if (!(sources_table[i].flags & SOURCE_FLAG_TOOL)) {
      row_key(key, sources_table[i], "_overcontrol");
      if (fn(key)) return true;
    }
  }
  for (int i = 0; midi_control_table[i].name; i++)
    if (fn(midi_control_table[i].name)) return true;
  return false;
}

// Edits between two texts, a swap of two neighbours counting as one.
size_t edit_distance(const std::string& a, const std::string& b) {
  const size_t n = a.size(), m = b.size();
  const size_t width = m + 1;
  std::vector<size_t> d((n + 1) * width, 0);
  for (size_t i = 0; i <= n; i++) d[i * width] = i;
  for (size_t j = 0; j <= m; j++) d[j] = j;
  for (size_t i = 1; i <= n; i++)
    for (size_t j = 1; j <= m; j++) {
      size_t best = std::min(d[(i - 1) * width + j] + 1, d[i * width + j - 1] + 1);
      best = std::min(best, d[(i - 1) * width + j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1));
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        best = std::min(best, d[(i - 2) * width + j - 2] + 1);
      d[i * width + j] = best;
    }
  return d[n * width + m];
}

bool key_character(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == ':' || c == '.';
}

}  // namespace

bool config_key_known(const char* key) {
  return each_known([key](const char* known) { return strcmp(known, key) == 0; });
}

const char* config_key_nearest(const char* key) {
  static std::string best;
  const std::string wanted = key;
  // Short keys need a closer match: one edit in three letters is another word.
  const size_t limit = wanted.size() < 5 ? 1 : 2;
  size_t best_distance = limit + 1;
  best.clear();
  each_known([&](const char* known) {
    // Lengths further apart than the limit cannot come closer: skip the sum.
    const size_t length = strlen(known);
    if (length > wanted.size() + limit || wanted.size() > length + limit) return false;
    const size_t d = edit_distance(wanted, known);
    if (d < best_distance) {
      best_distance = d;
      best = known;
    }
    return false;
  });
  return best.empty() ? nullptr : best.c_str();
}

config_line_result config_line_check(const char* line) {
  config_line_result result;
  result.store = true;
  result.names = true;
  while (*line == ' ') line++;
  const bool switched_off = *line == ';';
  if (switched_off) line++;
  if (*line == 0 || *line == '#') return result;
  // Key and value as the store keeps them: trimmed, lowercased, cut at 63.
  const char* eq = strchr(line, '=');
  std::string key(line, eq ? static_cast<size_t>(eq - line) : strlen(line));
  std::string value = eq ? std::string(eq + 1) : std::string();
  for (std::string* s : {&key, &value}) {
    while (!s->empty() && s->back() == ' ') s->pop_back();
    s->erase(0, s->find_first_not_of(' ') == std::string::npos ? s->size() : s->find_first_not_of(' '));
    for (char& c : *s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (s->size() > 63) s->resize(63);
  }
  // A switched-off line that is not a key (";  my settings") is a comment.
  if (switched_off && (key.empty() || !std::all_of(key.begin(), key.end(), key_character))) return result;
  if (key.empty()) {
    config_warning_add("\"%.40s\": a line without a key, ignored", line);
    return result;
  }
  const config_key* row = config_key_find(key.c_str());
  if (!row) {
    if (config_key_known(key.c_str())) return result;  // a source, tool or MIDI control
    const char* near = config_key_nearest(key.c_str());
    if (near)
      config_warning_add("%s: unknown key; did you mean %s?", key.c_str(), near);
    else
      config_warning_add("%s: unknown key, ignored", key.c_str());
    return result;
  }
  // A switched-off key is not read: its value is the setup screen's to keep.
  if (switched_off) return result;
  const config_value_verdict v = config_value_judge(*row, key.c_str(), value.c_str());
  if (v.warning[0]) config_warning_add("%s", v.warning);
  switch (v.use) {
    case VALUE_TAKEN:
    case VALUE_CLAMPED: break;  // the reader clamps
    case VALUE_SWITCH_OFF: result.store = false; break;
    case VALUE_REFUSED:
      // As if the line were not there: a later line of the key may still set
      // it, else the fallback does, else the show set or the reader's default.
      result.store = false;
      result.names = false;
      if (v.used[0]) result.fallback = key + "=" + v.used;
      break;
  }
  return result;
}
