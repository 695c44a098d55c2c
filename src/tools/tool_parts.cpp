/*
 * Cuts a copy of the path at each '/' in turn and makes that folder, outermost first; a path of
 * 512 characters or more makes none.
 */
#include "tools/tool_parts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "core/log.h"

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
