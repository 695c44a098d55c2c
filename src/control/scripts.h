// Script text: the one reader of script lines (replay scripts, inserted
// presets, typed lines, `cmd` values), the writer of the record list, time
// texts and the `$define` constants.
#pragma once
#include <cstdint>

// Lines keep this many characters; longer ones are cut (with a log line).
constexpr int SCRIPT_LINE_MAX = 1023;
// Script files beyond this size are refused.
constexpr int32_t SCRIPT_FILE_MAX = 16 << 20;

// -1, or the time of the `insert+` record whose file is being read: absolute
// times of script text are shifted by it.
extern int32_t script_time_base;

bool time_text_check(const char* text);
int32_t time_text_to_ms(const char* text);
// "%02d:%02d:%02d.%03d"; out holds at least 32 bytes.
void ms_to_time_text(char* out, int32_t ms);

constexpr int DEFINE_MAX = 128;
void define_add(const char* name, int32_t value);
int32_t define_value(const char* text);
int32_t define_value_clamped(const char* text, int32_t min, int32_t max);
// Nothing calls this yet; the show keeps it.
bool define_exists(const char* name);
void defines_clear();

// Reads one typed line or `cmd` value into records from *time (updated).
// Returns 0 when the line, or in split mode one of its parts, reads "EOF".
int script_line_parse(int32_t* time, char* line, int split);

// Reads a script's text into records through record_event, the running time
// starting at *time (updated). Stops at an "EOF" line.
void script_text_schedule(const char* text, int32_t size, int32_t* time, const char* name);

// A script file's whole text: the pack first, then dat/, then the working
// folder. Returns its size (the buffer ends in a zero byte; free() it), or -1.
int32_t script_file_read(const char* name, uint8_t** out);

// Whether a refusal of the show's scripts (a file that cannot be inserted, a
// nesting too deep, an insert that would loop) is met for the first time
// this run: a looping show meets the same refusal at every pass, and its log
// line says it once. Keyed by the kind of refusal and the file or line it
// names (data names alike in any case and with either slash).
bool script_refusal_first(const char* kind, const char* name);
// Starts the run's refusals afresh (a new show, tests).
void script_refusals_forget();

// Empties the list and appends the file's records in file order; `$define`
// lines are registered at once. 1 when the file was read.
int records_load(const char* path);
// The same from text already read (name for log lines).
void records_load_text(const char* text, int32_t size, const char* name);
// Writes every record under dat/ (a taken name gets a numbered variant).
void records_save(const char* path);
// The bytes records_save writes (tests, benchmarks): returns the length.
int64_t records_save_text(char** out);
// Writes those bytes to an open file; false when a write failed.
bool records_save_fd(int fd);
// Millisecond sums wrap round rather than overflow.
inline int32_t time_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
