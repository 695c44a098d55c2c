#include "core/file_write.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/log.h"

namespace {

constexpr size_t TEMP_TAIL = 7;  // ".XXXXXX"

// The temporaries this program is writing now, by file identity: a sweep
// beside them (another save of the same name on another thread) leaves them.
std::mutex live_lock;
std::vector<std::pair<dev_t, ino_t>> live;

bool is_live(dev_t dev, ino_t ino) {
  std::lock_guard<std::mutex> hold(live_lock);
  for (const auto& l : live)
    if (l.first == dev && l.second == ino) return true;
  return false;
}

void live_drop(dev_t dev, ino_t ino) {
  std::lock_guard<std::mutex> hold(live_lock);
  for (size_t i = 0; i < live.size(); ++i)
    if (live[i].first == dev && live[i].second == ino) {
      live[i] = live.back();
      live.pop_back();
      return;
    }
}

bool upper(char c) { return c >= 'A' && c <= 'Z'; }
bool alnum(char c) { return upper(c) || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The six characters a save put after "<name>.": letters and digits with at
// least one capital. Data names on disk are lower-case, so a user's own
// "<name>.backup" or "<name>.old001" never reads as one.
bool temp_tail(const char* six) {
  bool capital = false;
  for (size_t i = 0; i < TEMP_TAIL - 1; ++i) {
    if (!alnum(six[i])) return false;
    capital = capital || upper(six[i]);
  }
  return capital && six[TEMP_TAIL - 1] == 0;
}

// Splits a disk path into its folder (with the slash, or "./") and its name.
void split(const char* disk_path, std::string* folder, std::string* name) {
  const char* slash = strrchr(disk_path, '/');
  if (!slash) {
    *folder = "./";
    *name = disk_path;
  } else {
    folder->assign(disk_path, static_cast<size_t>(slash - disk_path + 1));
    *name = slash + 1;
  }
}

}  // namespace

int file_out_sweep(const char* disk_path) {
  if (!disk_path || !disk_path[0]) return 0;
  std::string folder, name;
  split(disk_path, &folder, &name);
  if (name.empty()) return 0;
  DIR* d = opendir(folder.c_str());
  if (!d) return 0;
  const int dfd = dirfd(d);
  const uid_t me = geteuid();
  int removed = 0;
  while (dirent* e = readdir(d)) {
    const char* n = e->d_name;
    if (strlen(n) != name.size() + TEMP_TAIL || strncmp(n, name.c_str(), name.size()) != 0) continue;
    if (n[name.size()] != '.' || !temp_tail(n + name.size() + 1)) continue;
    struct stat st;
    if (fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me || st.st_nlink != 1 || (st.st_mode & 07777) != 0600) continue;
    if (is_live(st.st_dev, st.st_ino)) continue;
    if (unlinkat(dfd, n, 0) == 0) {
      log_line("file: %s%s removed, left by a save that was cut off", folder.c_str(), n);
      removed++;
    }
  }
  closedir(d);
  return removed;
}

bool file_out_begin(file_out* out, const char* disk_path) {
  out->fd = -1;
  out->temp[0] = 0;
  out->target[0] = 0;
  if (!disk_path || !disk_path[0] || strlen(disk_path) + TEMP_TAIL >= FILE_OUT_PATH_CAP) {
    errno = ENAMETOOLONG;
    return false;
  }
  snprintf(out->target, sizeof out->target, "%s", disk_path);
  file_out_sweep(disk_path);
  // A name without a capital is drawn again, so every temporary a cut-off
  // save leaves is one the next save knows as its own.
  for (int attempt = 0; attempt < 64; ++attempt) {
    snprintf(out->temp, sizeof out->temp, "%s.XXXXXX", disk_path);
    const int fd = mkostemp(out->temp, O_CLOEXEC);
    if (fd < 0) {
      out->temp[0] = 0;
      return false;
    }
    if (!temp_tail(out->temp + strlen(disk_path) + 1)) {
      unlink(out->temp);
      close(fd);
      continue;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || fchmod(fd, 0600) != 0) {
      const int err = errno;
      unlink(out->temp);
      close(fd);
      out->temp[0] = 0;
      errno = err;
      return false;
    }
    out->dev = st.st_dev;
    out->ino = st.st_ino;
    {
      std::lock_guard<std::mutex> hold(live_lock);
      live.emplace_back(st.st_dev, st.st_ino);
    }
    out->fd = fd;
    return true;
  }
  out->temp[0] = 0;
  errno = EEXIST;
  return false;
}

bool file_out_finish(file_out* out, bool ok, bool sync) {
  if (!out->temp[0]) {
    if (out->fd >= 0) close(out->fd);
    out->fd = -1;
    return false;
  }
  int err = 0;
  if (out->fd >= 0) {
    if (ok && sync && fsync(out->fd) != 0) {
      ok = false;
      err = errno;
    }
    if (close(out->fd) != 0 && ok) {
      ok = false;
      err = errno;
    }
    out->fd = -1;
  }
  if (ok && rename(out->temp, out->target) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) unlink(out->temp);
  live_drop(out->dev, out->ino);
  out->temp[0] = 0;
  if (err) errno = err;
  return ok;
}

bool file_replace_bytes(const char* disk_path, const void* data, size_t size, bool sync, mode_t mode) {
  file_out out;
  if (!file_out_begin(&out, disk_path)) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  bool ok = true;
  while (ok && size > 0) {
    const ssize_t n = write(out.fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      if (n == 0) errno = EIO;
      break;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  if (ok && mode != 0600 && fchmod(out.fd, mode) != 0) ok = false;
  const int err = errno;
  const bool landed = file_out_finish(&out, ok, sync);
  if (!ok) errno = err;
  return landed;
}

int file_create_new(const char* disk_path, mode_t mode) {
  if (!disk_path || !disk_path[0]) {
    errno = ENOENT;
    return -1;
  }
  return open(disk_path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

bool data_replace_begin(const char* name, int dat, file_out* out) {
  out->fd = -1;
  out->temp[0] = 0;
  if (!name) return false;
  // Relative data names are lower-case on disk; absolute paths keep their case.
  char lowered[FILE_OUT_PATH_CAP];
  if (data_name_is_absolute(name)) {
    if (strlen(name) >= sizeof lowered) return false;
    snprintf(lowered, sizeof lowered, "%s", name);
  } else if (!data_name_lower(lowered, sizeof lowered, name)) {
    return false;
  }
  char path[FILE_OUT_PATH_CAP];
  return data_disk_path(path, sizeof path, lowered, dat) && file_out_begin(out, path);
}
