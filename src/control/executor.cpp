// TEMPORARY FORM of the script executor's entry points, kept until show
// control is built: the state record exists, typed lines and dropped presets
// are only logged.
#include "control/executor.h"

#include "core/log.h"

executor_state_record executor_state;
int32_t executor_script_word = -1;

void script_line_parse(const char* line, int32_t) { log_line("script > %s < not run", line); }

void preset_drop(const char* path) { log_line("PRESET DROP %s", path); }
