// The configuration file of the setup screen: the writer (the four tables as
// key lines under section headings, the lines it does not know kept after
// them, the old file kept as ".bak", never lost on a failure), the reader that
// fills the rows from the file, and the check of the configured folders and
// files with its coloured report.
#pragma once
#include <cstdint>
#include <string>

struct setup_item;

// The name of the configuration file of this run (ini_file_name, else
// "vexaline.ini").
const char* config_file_name();

// Appends a table's lines (headings, key lines, hotkey lines), CRLF ended.
void config_write_section(std::string& out, setup_item* table);
// The whole file as the writer would write it now: a row the performer has
// not changed since the file was read or saved writes the lines it was read
// from, as they were (none for a key the file left out, or a `;key` line
// that every start reads as the absent key); a changed row writes its own
// line.
std::string config_text();
// The whole file with every row's own line, as the rows show it now.
std::string config_shown_text();
// Whether the text a save writes now gives the show a render size of its
// own (an active resolution, resolution_x/y or res_x/y line).
bool config_names_render_size();
// Backs up and rewrites the configuration file; false (the old file left as
// it was, the reason logged) when it could not be written.
bool config_save();
// Whether the rows differ from what the file held when the pages read it or
// last saved it; config_mark_saved takes the rows as they are now.
void config_mark_saved();
bool config_unsaved();

// Fills the rows from the configuration text, each line read as the show's
// start-up reads it: key lines set enabled and the value the show uses,
// hotkey lines the source rows; lines no row takes are kept for the writer.
// A row the text leaves out shows what the show would use when the launcher
// starts it (the show set under the launcher's words), or is switched off;
// a save writes that only once the performer changes the row.
// A warning the start-up check has not given already is added and logged.
void config_read_text(const char* text, size_t length);
// The same from the file; false when the file cannot be read (the rows then
// show the show set's values as for a start without a file, nothing is kept).
bool config_read_file(const char* path);
// The warnings the pages' last reading found, in order, whether or not the
// start-up check had given them already.
int config_read_warning_count();
const char* config_read_warning(int index);
// Forgets the kept lines.
void config_kept_clear();
int config_kept_count();

// The report of the last check.
constexpr int SETUP_REPORT_CAPACITY = 8192;
extern char setup_report_text[SETUP_REPORT_CAPACITY];
extern uint8_t setup_report_errors;
extern int32_t setup_report_height;
extern int32_t setup_report_time;

// Nothing calls this yet; the show keeps it.
void setup_config_check();
void config_check();

// Source hotkeys f1..f10, cf1..cf10 from the configuration store into the
// source rows, in that order (a later hotkey naming the same source wins).
// Nothing calls this yet; the show keeps it.
void setup_hotkeys_load();
