/*
 * Replaces files by writing a temporary beside the target and renaming it over. A save calls
 * file_out_begin, writes to fd, then calls file_out_finish, which must follow each successful
 * begin because it also takes the temporary off the live list. Begin first sweeps what earlier
 * saves of the same path left; the live list, shared under live_lock, tells that sweep which
 * temporaries are still being written. file_replace_bytes runs the whole sequence, while
 * data_replace_begin turns a data name into a disk path and begins.
 */
#include "core/file_write.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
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

constexpr size_t MARK_LEN = sizeof FILE_OUT_MARK - 1;
constexpr size_t RANDOM_LEN = 6;
constexpr size_t TEMP_TAIL = MARK_LEN + RANDOM_LEN;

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
      // Order in the list has no meaning, so the last entry fills the gap.
      live[i] = live.back();
      live.pop_back();
      return;
    }
}

constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// strchr also matches the terminating zero of LETTERS, so a zero c must be ruled out first.
bool alnum(char c) { return c && strchr(LETTERS, c) != nullptr; }

// What follows "<name>" in a temporary of a save: the mark, then six letters
// and digits, then the end of the name.
bool temp_tail(const char* tail) {
  if (strncmp(tail, FILE_OUT_MARK, MARK_LEN) != 0) return false;
  // A tail that is too short stops here at its zero byte, before anything beyond it is read.
  for (size_t i = 0; i < RANDOM_LEN; ++i)
    if (!alnum(tail[MARK_LEN + i])) return false;
  return tail[TEMP_TAIL] == 0;
}

// Six random letters and digits (the system's generator, not the show's
// seeded one: a save must not shift the show's sequences).
void random_six(char* out) {
  uint8_t bytes[RANDOM_LEN];
  // GRND_NONBLOCK keeps a save from waiting for the system's generator. If it cannot deliver,
  // clock, process id and a counter are mixed instead; the counter sets apart calls made within
  // one clock tick.
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<uint64_t> turn{0};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t v = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 32) ^
                 (turn.fetch_add(1) + 1) * 0x9E3779B97F4A7C15ull;
    for (uint8_t& b : bytes) {
      v ^= v >> 29;
      v *= 0xBF58476D1CE4E5B9ull;
      b = static_cast<uint8_t>(v >> 56);
    }
  }
  // The remainder picks one of 62 characters: byte 255 gives 255 % 62 = 7, the letter H.
  for (size_t i = 0; i < RANDOM_LEN; ++i) out[i] = LETTERS[bytes[i] % (sizeof LETTERS - 1)];
  out[RANDOM_LEN] = 0;
}

// Splits a disk path into its folder (with the slash, or "./") and its name.
void split(const char* disk_path, std::string* folder, std::string* name) {
  // "dat/a.bin" splits into "dat/" and "a.bin". A path ending in a slash leaves the name empty,
  // which file_out_sweep turns away.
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
    // The exact length comes first: for a five-letter name only entries of 5 + 21 = 26 characters
    // go on to the name and tail tests.
    if (strlen(n) != name.size() + TEMP_TAIL || strncmp(n, name.c_str(), name.size()) != 0) continue;
    if (!temp_tail(n + name.size())) continue;
    struct stat st;
    // Looks at the entry itself, not at what a link points to, so the S_ISREG test below passes
    // over links.
    if (fstatat(dfd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != me || st.st_nlink != 1) continue;
    if (is_live(st.st_dev, st.st_ino)) continue;
    if (unlinkat(dfd, n, 0) == 0) {
      log_line("file: %s%s removed, left by a save that was cut off", folder.c_str(), n);
      removed++;
    }
  }
  closedir(d);
  return removed;
}

bool file_out_begin(file_out* out, const char* disk_path, mode_t mode) {
  out->fd = -1;
  out->temp[0] = 0;
  out->target[0] = 0;
  // Leaves room for the 21-character tail and the zero byte: the longest path accepted is 4074
  // characters.
  if (!disk_path || !disk_path[0] || strlen(disk_path) + TEMP_TAIL >= FILE_OUT_PATH_CAP) {
    errno = ENAMETOOLONG;
    return false;
  }
  snprintf(out->target, sizeof out->target, "%s", disk_path);
  file_out_sweep(disk_path);
  // A file replaced keeps its permissions; a new one is made as asked, the
  // umask applied by the system.
  struct stat old;
  // lstat does not follow a link, so a link at the target counts as a new file and its
  // destination's mode is not copied.
  const bool keep = lstat(disk_path, &old) == 0 && S_ISREG(old.st_mode);
  for (int attempt = 0; attempt < 64; ++attempt) {
    char six[RANDOM_LEN + 1];
    random_six(six);
    snprintf(out->temp, sizeof out->temp, "%s%s%s", disk_path, FILE_OUT_MARK, six);
    // When an old mode is to be copied, the file stays at 0600 until fchmod below. O_EXCL makes a
    // taken name fail with EEXIST, and the loop then draws another.
    const int fd = open(out->temp, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, keep ? 0600 : mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) {
      out->temp[0] = 0;
      return false;
    }
    struct stat st;
    // fchmod is not subject to the umask, so the old permission bits arrive exactly; the mask
    // drops set-id and sticky bits.
    if (fstat(fd, &st) != 0 || (keep && fchmod(fd, old.st_mode & 0777) != 0)) {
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
  // An empty temp means that begin failed or finish has already run, so there is nothing to rename
  // or remove.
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
    // A failing close can report a late write error, so it too keeps the old target in place.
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
  // Dropped only after the rename or unlink: a sweep in between would otherwise take the temporary
  // for a leftover.
  live_drop(out->dev, out->ino);
  out->temp[0] = 0;
  if (err) errno = err;
  return ok;
}

bool file_replace_bytes(const char* disk_path, const void* data, size_t size, bool sync, mode_t mode) {
  file_out out;
  if (!file_out_begin(&out, disk_path, mode)) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  bool ok = true;
  while (ok && size > 0) {
    const ssize_t n = write(out.fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      // A write of zero bytes sets no errno, so one is supplied for the caller.
      if (n == 0) errno = EIO;
      break;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  const int err = errno;
  const bool landed = file_out_finish(&out, ok, sync);
  // The cleanup in file_out_finish may change errno; the write's own error is put back.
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
  // Cleared before the first refusal, so that file_out_finish does nothing harmful after a false
  // return.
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
