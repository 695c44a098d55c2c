// For a forked child that must meet the permission checks a performer meets:
// as root (which writes into read-only folders) it becomes the unprivileged
// user nobody. False when that failed or the working folder is then out of
// reach (the child should end, saying so).
#pragma once
#include <unistd.h>

inline bool child_drop_root_rights() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
  return access(".", R_OK | X_OK) == 0;
}
