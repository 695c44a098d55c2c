#include "tools/tool_parts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/log.h"

widget_number tool_number(const char* label, int32_t min, int32_t max, int32_t* value, const char* help) {
  widget_number n{};
  n.label = label;
  n.min = min;
  n.max = max;
  n.value = value;
  n.last = -1;
  n.help = help;
  return n;
}

void tool_folders_make(const char* disk_path) {
  char folder[512];
  if (snprintf(folder, sizeof folder, "%s", disk_path) >= static_cast<int>(sizeof folder)) return;
  for (char* s = folder + 1; *s; ++s) {
    if (*s != '/') continue;
    *s = 0;
    if (mkdir(folder, 0755) != 0 && errno != EEXIST) log_line("cannot make folder %s", folder);
    *s = '/';
  }
}
