// "name,value" texts through the mixer's variable setter, as the `mixer` and
// `value` commands hand them on: no crash, and every variable stays inside
// its row's range whatever the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    mixer_reset();
    ready = true;
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));
  size_t comma = text.find(',');
  std::string name = comma == std::string::npos ? text : text.substr(0, comma);
  std::string value = comma == std::string::npos ? "" : text.substr(comma + 1);
  mixer_var_set_text(name.c_str(), value.c_str());
  // A name the table knows, with the fuzzed value, reaches every row.
  if (!name.empty()) {
    const mixer_var& row = mixer_var_table[static_cast<uint8_t>(name[0]) % MIXER_VAR_COUNT];
    mixer_var_set_text(row.name, value.c_str());
  }
  for (const mixer_var* row = mixer_var_table; row->name; ++row) {
    if (*row->value < row->min || *row->value > row->max) abort();
    if (row->last != *row->value && row->last != -1 && mixer_var_find(name.c_str()) == row) abort();
  }
  return 0;
}
