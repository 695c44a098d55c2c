// The check of a performer's configuration file, line by line: keys nobody
// reads, values that do not read as their key's kind, switches given "0".
#pragma once
#include <string>

// True when the program reads or the setup screen writes the key: the key
// table, `source_<name>` / `tool_<name>` / `source_<name>_overcontrol` of the
// sources table, and the MIDI controls.
bool config_key_known(const char* key);
// The known key nearest to a misspelt one, null when none is close.
const char* config_key_nearest(const char* key);
// What one line of the file gives the store.
struct config_line_result {
  bool store;  // the line goes into the store as written
  bool names;  // the line decides its key: the show set leaves the key alone
};
// Checks one line alone (active or switched off with `;`, its line end cut, a
// NUL left in it for the check to name), warning through config_warning_add.
// A whole file is read through config_file_read, by the show's start-up and
// the setup screen's pages alike: it adds what one line cannot know (a key
// given again, what a bad size or core count then runs).
config_line_result config_line_check(const std::string& line);
