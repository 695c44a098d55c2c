// The keys of the configuration store that the program reads or the setup
// screen writes, each with the kind of value it takes: one table, so that a
// performer's own file can be checked against what the program understands.
// Keys made from other tables (`source_<name>`, `tool_<name>`, the MIDI
// controls) are not listed here; the file check asks those tables.
#pragma once
#include <cstdint>

enum config_key_type : uint8_t {
  KEY_SWITCH,  // on when present; takes no value
  KEY_NUMBER,  // a decimal integer (or one of `words`)
  KEY_TEXT,    // any text: a file, a folder, a name
  KEY_WORD,    // one of `words`
  KEY_CHOICE,  // one of `words`, or its index counted from 0
};

struct config_key {
  const char* key;
  config_key_type type;
  int32_t min, max;   // KEY_NUMBER: the range its reader clamps to; min > max: no fixed range
  const char* words;  // '|' between words; null when none
  const char* absent; // what the program uses while the key is absent
};

extern const config_key config_key_table[];

// What the program makes of a known key's value from the file (key and value
// trimmed and lowercased as the store keeps them).
enum config_value_use : uint8_t {
  VALUE_TAKEN,       // used as written
  VALUE_CLAMPED,     // a number outside its reader's range: `used` holds the nearest end
  VALUE_CONVERTED,   // not a number: `used` holds what the reader's conversion and clamp make of it
  VALUE_SWITCH_OFF,  // a switch given an off word ("0", "off", "no", "false"): the switch is off
  VALUE_REFUSED,     // none of the key's words: `used` names what its reader uses instead
};
// Every verdict but VALUE_SWITCH_OFF leaves the line in the store as written:
// the key's reader makes of it what `used` says, and the file still decides
// the key (the show set does not fill it in).
struct config_value_verdict {
  config_value_use use;
  char used[64];
  char warning[256];  // what the check says of the value; empty when nothing
};
config_value_verdict config_value_judge(const config_key& row, const char* key, const char* value);

// The row of a key, null for a key the table does not hold.
const config_key* config_key_find(const char* key);

// The warnings the check of the configuration file gave, in order. Each one
// also goes to the log when it is added.
void config_warning_add(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
int config_warning_count();
const char* config_warning(int index);
void config_warnings_clear();
