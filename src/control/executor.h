// The script executor's state, script lines typed at the console, and
// dropped preset scripts.
#pragma once
#include <cstdint>

struct executor_state_record {
  uint8_t enabled;       // first flag
  int32_t table[32];
};
extern executor_state_record executor_state;
extern int32_t executor_script_word;

void script_line_parse(const char* line, int32_t time);
void preset_drop(const char* path);
