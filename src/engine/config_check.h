// The check of a performer's configuration file, line by line: keys nobody
// reads, values that do not read as their key's kind, switches given "0".
#pragma once

// True when the program reads or the setup screen writes the key: the key
// table, `source_<name>` / `tool_<name>` / `source_<name>_overcontrol` of the
// sources table, and the MIDI controls.
bool config_key_known(const char* key);
// The known key nearest to a misspelt one, null when none is close.
const char* config_key_nearest(const char* key);
// Checks one line of the file (active or switched off with `;`), warning
// through config_warning_add. False when the line's value must not reach the
// store: the key then behaves as if the file did not set it.
bool config_line_check(const char* line);
