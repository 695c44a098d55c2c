/*
 * Opens files by name only when they are regular, and reads them through a bounded_file: a
 * descriptor with a size limit and a position. file_open_regular does the checked open,
 * bounded_file_take records the size fstat gave, and the read functions cut each request to what
 * is left of that size before they touch the descriptor. file_read_whole and file_open_stream
 * build on these, one ending in a heap buffer, the other in a stdio stream whose callbacks work on
 * a heap-held bounded_file.
 */
#include "core/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <new>

#include "core/log.h"

namespace {

void refused(const char* disk_path) { log_line("WARNING (file) >> %s is not a regular file, left out", disk_path); }

int64_t left_of(const bounded_file* f) { return f->size > f->at ? f->size - f->at : 0; }

}  // namespace

int file_open_regular(const char* disk_path) {
  if (!disk_path || !disk_path[0]) return -1;
  struct stat st;
  // Judged before the open too: opening some devices already does something.
  if (stat(disk_path, &st) != 0) return -1;
  if (!S_ISREG(st.st_mode)) {
    refused(disk_path);
    return -1;
  }
  // Should the name have become a pipe meanwhile, the open still does not
  // wait, and the descriptor's own kind decides.
  int fd = open(disk_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return -1;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    refused(disk_path);
    return -1;
  }
  // O_NONBLOCK was wanted for the open alone; it is cleared here because callers are to get a
  // descriptor whose reads block.
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool bounded_file_open(bounded_file* f, const char* disk_path) {
  *f = bounded_file{};
  int fd = file_open_regular(disk_path);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || st.st_size < 0) {
    close(fd);
    return false;
  }
  bounded_file_take(f, fd, st.st_size);
  return true;
}

void bounded_file_take(bounded_file* f, int fd, int64_t size) {
  f->fd = fd;
  f->size = size > 0 ? size : 0;
  f->at = 0;
}

void bounded_file_close(bounded_file* f) {
  if (f->fd >= 0) close(f->fd);
  *f = bounded_file{};
}

int64_t bounded_file_read(bounded_file* f, void* buf, int64_t n) {
  const int64_t left = left_of(f);
  if (n > left) n = left;
  // At the reported end the descriptor is not asked: it might wait for ever.
  if (n <= 0) return 0;
  for (;;) {
    ssize_t got = read(f->fd, buf, static_cast<size_t>(n));
    if (got >= 0) {
      f->at += got;
      return got;
    }
    if (errno != EINTR) return -1;
  }
}

bool bounded_file_read_exact(bounded_file* f, void* buf, int64_t n) {
  auto* p = static_cast<uint8_t*>(buf);
  while (n > 0) {
    int64_t got = bounded_file_read(f, p, n);
    // A result of 0 is a failure too: the reported end, or the end of a shortened file, came
    // before n bytes did. An n of 0 succeeds without a read.
    if (got <= 0) return false;
    p += got;
    n -= got;
  }
  return true;
}

// Asks for one byte at offset size with pread, which leaves the descriptor's offset alone. Only a
// result of 0 means the end; a byte, or an error such as EAGAIN, gives false. The old flags go
// back afterwards.
bool bounded_file_ends(const bounded_file* f) {
  if (f->fd < 0) return false;
  const int flags = fcntl(f->fd, F_GETFL);
  if (flags < 0 || fcntl(f->fd, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  char past = 0;
  ssize_t got;
  do {
    got = pread(f->fd, &past, 1, static_cast<off_t>(f->size));
  } while (got < 0 && errno == EINTR);
  // The fcntl that restores the flags may overwrite errno, so the probe's own value is kept across
  // it.
  const int err = errno;
  fcntl(f->fd, F_SETFL, flags);
  errno = err;
  return got == 0;
}

int64_t bounded_file_read_at(const bounded_file* f, void* buf, int64_t n, int64_t offset) {
  if (offset < 0) return -1;
  const int64_t left = f->size > offset ? f->size - offset : 0;
  if (n > left) n = left;
  if (n <= 0) return 0;
  auto* p = static_cast<uint8_t*>(buf);
  int64_t done = 0;
  while (done < n) {
    ssize_t got = pread(f->fd, p + done, static_cast<size_t>(n - done), static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    // Bytes read before an error are already in buf, so their count is returned; -1 is left for an
    // error with nothing read.
    if (got < 0) return done > 0 ? done : -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

int64_t bounded_file_seek(bounded_file* f, int64_t offset, int whence) {
  // An unknown whence gives base -1 and is refused by the next line.
  int64_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->size : whence == SEEK_SET ? 0 : -1;
  if (base < 0) return -1;
  const int64_t to = base + offset;
  if (to < 0 || to > f->size) return -1;
  if (lseek(f->fd, static_cast<off_t>(to), SEEK_SET) != to) return -1;
  f->at = to;
  return to;
}

int64_t file_read_whole(const char* disk_path, int64_t max_bytes, uint8_t** out) {
  *out = nullptr;
  bounded_file f;
  if (!bounded_file_open(&f, disk_path)) return FILE_READ_FAILED;
  if (f.size > max_bytes) {
    log_line("WARNING (file) >> %s is over %lld bytes, left out", disk_path, static_cast<long long>(max_bytes));
    bounded_file_close(&f);
    return FILE_READ_TOO_LARGE;
  }
  // The extra byte ends the content with a zero, and makes an empty file ask for one byte, so a
  // null buffer means failure and not size 0.
  auto* buf = static_cast<uint8_t*>(calloc(static_cast<size_t>(f.size) + 1, 1));
  int64_t size = FILE_READ_FAILED;
  if (buf && bounded_file_read_exact(&f, buf, f.size)) size = f.size;
  bounded_file_close(&f);
  if (size < 0) {
    free(buf);
    return size;
  }
  *out = buf;
  return size;
}

namespace {

ssize_t stream_read(void* cookie, char* buf, size_t n) {
  int64_t got = bounded_file_read(static_cast<bounded_file*>(cookie), buf, static_cast<int64_t>(n));
  return got < 0 ? -1 : static_cast<ssize_t>(got);
}

int stream_seek(void* cookie, off64_t* pos, int whence) {
  int64_t at = bounded_file_seek(static_cast<bounded_file*>(cookie), *pos, whence);
  if (at < 0) return -1;
  *pos = at;
  return 0;
}

int stream_close(void* cookie) {
  auto* f = static_cast<bounded_file*>(cookie);
  bounded_file_close(f);
  delete f;
  return 0;
}

}  // namespace

FILE* file_open_stream(const char* disk_path, int64_t max_bytes) {
  auto* f = new (std::nothrow) bounded_file;
  if (!f) return nullptr;
  if (!bounded_file_open(f, disk_path)) {
    delete f;
    return nullptr;
  }
  if (f->size > max_bytes) {
    log_line("WARNING (file) >> %s is over %lld bytes, only its start is read", disk_path,
             static_cast<long long>(max_bytes));
    // Lowering size is all the bound needs: with max_bytes 1000 a 5000-byte file ends at 1000 for
    // reads and for SEEK_END alike.
    f->size = max_bytes;
  }
  FILE* stream = fopencookie(f, "rb", cookie_io_functions_t{stream_read, nullptr, stream_seek, stream_close});
  // From here on fclose frees f through stream_close; without a stream that call would not come,
  // so it is made by hand.
  if (!stream) stream_close(f);
  return stream;
}
