// The one reading of a configuration file's lines that the show's start-up
// and the setup screen's pages share: where a line ends, what it names, what
// the store keeps of it and the warning it gives. Two readers that split or
// judge lines each their own way end up showing one value while the show
// uses another.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/config_keys.h"

// The lines of a text: LF, CRLF or a lone CR ends a line; a NUL ends nothing
// (it stays in its line for the reading to name). A UTF-8 byte-order mark
// before the first line is stepped over.
std::vector<std::string> config_text_lines(const char* text, size_t length);

// Keys the key table does not hold but other tables make (`source_<name>`,
// `tool_<name>`, the MIDI controls): the layer that owns those tables fills
// these at start-up; null means only the key table's keys are known.
struct config_vocabulary_hooks {
  bool (*known)(const char* key);
  const char* (*nearest)(const char* key);  // the known key nearest a misspelt one, or null
};
extern config_vocabulary_hooks config_vocabulary;

enum config_line_kind : uint8_t {
  LINE_COMMENT,  // empty, `#...`, or a `;` line that is no key: nothing to read
  LINE_BAD,      // no key, a NUL byte, or a key or value longer than the store keeps: left out
  LINE_UNKNOWN,  // a key nothing reads
  LINE_KEY,      // a key the program reads or the setup screen writes
};

struct config_line_reading {
  config_line_kind kind = LINE_COMMENT;
  bool switched_off = false;  // written `;key`
  std::string key;            // trimmed of spaces, lowercased
  std::string value;          // trimmed of spaces, case as written; empty without `=`
  bool has_value = false;     // the line holds a `=`
  const config_key* row = nullptr;  // the key table's row; null for a key of the other tables
  config_value_verdict verdict{};   // an active line of a key-table key: what its reader makes of the value
  std::string warning;        // what the check says of the line; empty when nothing
  bool store = false;         // the line goes into the store as written
  bool names = false;         // the line decides its key: the show set leaves the key alone
};

// Reads one line (its line end already cut).
config_line_reading config_line_read(const std::string& line);

// What the start's own words decide over the file: a render size word
// (`fhd`, `hdr`) beats every size key, and the show set's size follows the
// words. The command-line reading fills it before the file is read; both
// readers of a file in this process name the same start.
struct config_start_words {
  const char* size_word = nullptr;  // the size word given, null when none
  bool hdr = false;                 // the show set's size is 1280x720 (else 1920x1080)
};
extern config_start_words config_start;

// Reads a whole file's lines, each as config_line_read does, then what one
// line cannot know alone: a key given again (the first active line decides:
// every later one is named and left out of the store), and, where a bad
// line's value is not what then runs (a render size the start's word
// overrides or that is refused, a number of render cores), what runs, in
// that line's warning.
std::vector<config_line_reading> config_file_read(const std::vector<std::string>& lines);
