// Files of /proc read whole with plain reads: a process that ends while its
// file is read makes the read fail (ESRCH), which a stream would throw out of
// the caller; here it ends the text.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>

// The file's text; empty when it cannot be read.
inline std::string proc_file_text(const std::string& path) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  close(fd);
  return text;
}
