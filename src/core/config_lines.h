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
