// For a forked child that must meet the permission checks a performer meets:
// as root (which writes into read-only folders) it becomes the unprivileged
// user nobody. False when that failed or the working folder is then out of
// reach (the child should end, saying so).
#pragma once
#include <grp.h>
#include <unistd.h>

#include <initializer_list>
#include <vector>

inline bool child_drop_root_rights() {
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return false;
  return access(".", R_OK | X_OK) == 0;
}

// The same for a child that must be one given user, a member of the given
// further groups (to meet a file of another user whose group it is in). Only
// root can become another user: false otherwise, as above.
inline bool child_become_user(uid_t uid, gid_t gid, std::initializer_list<gid_t> groups) {
  const std::vector<gid_t> list(groups);
  if (geteuid() != 0 || setgroups(list.size(), list.data()) != 0 || setgid(gid) != 0 || setuid(uid) != 0)
    return false;
  return access(".", R_OK | X_OK) == 0;
}
