/*
 * Keeps configuration lines as rows of lowercased key and value text and answers lookups by
 * scanning them from the first. Adding only appends, so the order of adding is the priority: the
 * earliest row of a key is the one read. A second list holds the keys a file has named, with or
 * without a row, and the demo set consults it before adding its own lines. So a file's lines and
 * names must go in before the demo set does. The rows and that list are plain globals with no
 * locking.
 */
#include "core/config_store.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/config_keys.h"
#include "core/log.h"
#include "core/text_fields.h"

ini_row ini_rows[INI_MAX_ROWS];
uint32_t ini_row_count = 0;
char ini_file_name[256] = "";

namespace {

const char empty_text[1] = "";

// Trims and lowercases the whole span first, then keeps what fits in the
// 64-byte field: a long key or value is cut, never written past its field.
void store_field(char (&dest)[64], const char* begin, size_t length) {
  std::string text(begin, length);
  text_trim_lower(text.data());
  snprintf(dest, sizeof dest, "%s", text.c_str());
}

// The comparison is exact and stored keys are lowercase, so a caller's key must be lowercase too.
const ini_row* find_row(const char* key) {
  for (uint32_t i = 0; i < ini_row_count; i++)
    if (strcmp(ini_rows[i].key, key) == 0) return &ini_rows[i];
  return nullptr;
}

// Keys the configuration file named; as many as the store has rows, since a
// file never fills more than that.
char file_keys[INI_MAX_ROWS][64];
uint32_t file_key_count = 0;

// The key of a line as a row would store it: before the first `=`, trimmed
// and lowercased.
void line_key(char (&dest)[64], const char* line) {
  const char* eq = strchr(line, '=');
  store_field(dest, line, eq ? static_cast<size_t>(eq - line) : strlen(line));
}

// Only the key counts, not the value: once the file has named res_x, the built-in "res_x=1920" is
// skipped whatever size the file gave.
void add_unless_named(const char* line) {
  char key[64];
  line_key(key, line);
  if (!ini_file_names(key)) ini_add_line(line);
}

}  // namespace

void ini_add_line(const char* line) {
  if (line[0] == 0 || line[0] == '#' || line[0] == ';') return;
  if (ini_row_count >= static_cast<uint32_t>(INI_MAX_ROWS)) {
    log_line("INI: store full, line dropped: %.63s", line);
    return;
  }
  ini_row& row = ini_rows[ini_row_count];
  // The split is at the first `=`, so "a=b=c" stores key "a" and value "b=c".
  const char* eq = strchr(line, '=');
  if (eq) {
    store_field(row.key, line, static_cast<size_t>(eq - line));
    store_field(row.value, eq + 1, strlen(eq + 1));
  } else {
    store_field(row.key, line, strlen(line));
    row.value[0] = 0;
  }
  ini_row_count++;
}

int ini_has(const char* key) { return find_row(key) ? 1 : 0; }

// A key present without a value gives 0 here but 1 from ini_has.
int ini_flag(const char* key) {
  const ini_row* row = find_row(key);
  return row && row->value[0] ? 1 : 0;
}

// Never null. The pointer leads into the row itself, so ini_clear blanks the text under a caller
// that kept it.
const char* ini_get(const char* key) {
  const ini_row* row = find_row(key);
  return row ? row->value : empty_text;
}

void ini_list_path(char* out, size_t cap, const char* key, const char* folder) {
  snprintf(out, cap, "%s\\%s", folder, ini_has(key) ? ini_get(key) : "list.txt");
}

int ini_equals(const char* key, const char* text) {
  const ini_row* row = find_row(key);
  return row && strcmp(row->value, text) == 0 ? 1 : 0;
}

int ini_get_int(const char* key) {
  const ini_row* row = find_row(key);
  return row ? text_atoi(row->value) : -1;
}

// Digits only: "60" gives 1, while "-5" and "1.5" give 0.
int ini_is_number(const char* key) {
  const ini_row* row = find_row(key);
  if (!row) return 0;
  for (const char* p = row->value; *p; p++)
    if (*p < '0' || *p > '9') return 0;
  return 1;
}

// The -1 for an absent key skips the clamp, so with a range of 0 to 127 a caller can still tell
// "not set" from a value.
int ini_get_int_clamped(const char* key, int min, int max) {
  const ini_row* row = find_row(key);
  if (!row) return -1;
  return clamp_int(text_atoi(row->value), min, max);
}

void ini_dump() {
  for (uint32_t i = 0; i < ini_row_count; i++) log_line("INI: %s %s", ini_rows[i].key, ini_rows[i].value);
}

void ini_file_names_line(const char* line) {
  while (*line == ' ') line++;
  // A switched-off `;key` counts as named too, which keeps the demo set from turning it back on.
  if (*line == ';') line++;
  if (*line == 0 || *line == '#') return;
  char key[64];
  line_key(key, line);
  // A repeated key takes one slot only.
  if (key[0] == 0 || ini_file_names(key)) return;
  if (file_key_count >= static_cast<uint32_t>(INI_MAX_ROWS)) return;
  memcpy(file_keys[file_key_count++], key, sizeof key);
}

int ini_file_names(const char* key) {
  for (uint32_t i = 0; i < file_key_count; i++)
    if (strcmp(file_keys[i], key) == 0) return 1;
  return 0;
}

// The pointers are to string literals, so they outlive the vector. A windowed choice wins over a
// primary one.
std::vector<const char*> ini_builtin_demo_lines(const ini_show_choice& choice) {
  std::vector<const char*> lines = {"log"};
  if (!choice.own_file) lines.push_back("fastquit");
  for (const char* line : {"no_shutdown_logo", "master_with_fx", "mmx"}) lines.push_back(line);
  if (!choice.own_file) lines.push_back("replay=envelope.ctl");
  lines.push_back(choice.hdr ? "res_x=1280" : "res_x=1920");
  lines.push_back(choice.hdr ? "res_y=720" : "res_y=1080");
  for (const char* line : {"render_mth=4", "fps_max=60", "source_geoplay", "sound_device=1", "timeline_music=intruder.mp3"})
    lines.push_back(line);
  if (choice.windowed) {
    lines.push_back("display_primary=output");
    lines.push_back("gui_windowed");
  } else if (choice.primary) {
    lines.push_back("display_primary=output");
  } else {
    lines.push_back("display_secondary=output");
  }
  return lines;
}

int ini_builtin_demo(const char*, const ini_show_choice& choice) {
  for (const char* line : ini_builtin_demo_lines(choice)) add_unless_named(line);
  return 0;
}

// These lines skip the check of named keys; a row already stored for a key still wins because it
// comes first.
void ini_builtin_setup() {
  static const char* const lines[] = {"log",
                                      "master_with_fx",
                                      "fps_nolimit",
                                      "mmx",
                                      "interactive",
                                      "resolution=800x600",
                                      "render_cores=4",
                                      "display_primary=gui",
                                      "display_secondary=output",
                                      "source_painter",
                                      "source_copper",
                                      "source_render",
                                      "tool_painter",
                                      "replay=welcome.vxs"};
  for (const char* line : lines) ini_add_line(line);
}

void ini_clear() {
  memset(ini_rows, 0, sizeof ini_rows);
  ini_row_count = 0;
  file_key_count = 0;
  config_warnings_clear();
}
