// The key=value configuration store: rows appended once at start, read-only
// afterwards; every lookup takes the first row whose key matches.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct ini_row {
  char key[64];
  char value[64];
};

constexpr int INI_MAX_ROWS = 262;

extern ini_row ini_rows[INI_MAX_ROWS];
extern uint32_t ini_row_count;
extern char ini_file_name[256];

void ini_add_line(const char* line);
int ini_has(const char* key);
int ini_flag(const char* key);
const char* ini_get(const char* key);
// The list file a source reads: "<folder>\<name>" when the configuration
// names one under key, "<folder>\list.txt" otherwise.
void ini_list_path(char* out, size_t cap, const char* key, const char* folder);
int ini_equals(const char* key, const char* text);
int ini_get_int(const char* key);
// Nothing calls this yet; the show keeps it.
int ini_is_number(const char* key);
int ini_get_int_clamped(const char* key, int min, int max);
// Nothing calls this yet; the show keeps it.
void ini_dump();

// Command-line choices that shape the show line set.
struct ini_show_choice {
  bool hdr;        // render size 1280x720 instead of 1920x1080
  bool windowed;   // `0` or `win`
  bool primary;    // `1` or `fs`: output on the primary display
  bool own_file;   // the performer's configuration file was read
};
// The show set adds only the keys the configuration file does not name: a key
// the user switched off (written `;key`) stays off. With a file of the
// performer's own, the set's replay and its quit without a question stay out:
// both would end a show the file did not ask to end.
int ini_builtin_demo(const char* config_file_name, const ini_show_choice& choice);
// The show set's lines under a choice, in the order the set adds them (the
// setup pages show what they give a key the file leaves out).
std::vector<const char*> ini_builtin_demo_lines(const ini_show_choice& choice);
// Notes the key a line of the configuration file names, active or `;key`.
void ini_file_names_line(const char* line);
int ini_file_names(const char* key);
// Nothing calls this yet; the show keeps it.
void ini_builtin_setup();
// Empties the store, the file's named keys and its warnings (tests only; the engine never
// clears it).
void ini_clear();
