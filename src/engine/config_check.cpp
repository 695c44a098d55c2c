#include "engine/config_check.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "control/midi_map.h"
#include "core/config_keys.h"
#include "core/config_lines.h"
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

config_line_result config_line_check(const std::string& line) {
  const config_line_reading r = config_line_read(line);
  if (!r.warning.empty()) config_warning_add("%s", r.warning.c_str());
  config_line_result result;
  result.store = r.store;
  result.names = r.names;
  return result;
}
