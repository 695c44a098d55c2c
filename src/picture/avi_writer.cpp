#include "picture/avi_writer.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/le_io.h"
#include "core/log.h"

namespace {

avi_writer writer = {0, 0, -1, 0, 0, 0, nullptr};
// errno of the first failed write since the file was opened, 0 when none.
int write_errno = 0;
// The data name the open (or last closed) file got, so a broken file can go.
char file_name[1024] = "";

constexpr uint32_t header_size = 2048;
constexpr uint64_t riff_limit = 0xFFFFFFFFu;
uint64_t size_limit = riff_limit;

void put32_at(uint8_t* h, size_t offset, uint32_t v) { wr_u32le(h + offset, v); }

void fourcc(uint8_t* h, size_t offset, const char* cc) { memcpy(h + offset, cc, 4); }

// Every byte or nothing reported: a short write (the disk filling up) goes on
// until the kernel says why it cannot.
bool put(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    ssize_t w = write(writer.fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (!write_errno) write_errno = w < 0 ? errno : ENOSPC;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool patch(off_t offset, uint32_t v) {
  uint8_t b[4];
  wr_u32le(b, v);
  for (;;) {
    ssize_t w = pwrite(writer.fd, b, 4, offset);
    if (w == 4) return true;
    if (w < 0 && errno == EINTR) continue;
    if (!write_errno) write_errno = w < 0 ? errno : EIO;
    return false;
  }
}

// Bytes of the whole file after n frames and their index, minus the RIFF heading.
uint64_t riff_size(uint64_t n) { return (static_cast<uint64_t>(writer.frame_size) + 24) * n + header_size; }

// Where the frames end: the next frame or the index starts here.
off_t frames_end() {
  return static_cast<off_t>(header_size + (static_cast<uint64_t>(writer.frame_size) + 8) * static_cast<uint64_t>(writer.frame_count));
}

// Cuts what a failed write left after the last whole frame, so the file can
// still be finished with every frame written before it.
bool cut_back() { return ftruncate(writer.fd, frames_end()) == 0 && lseek(writer.fd, frames_end(), SEEK_SET) == frames_end(); }

void release() {
  if (writer.fd >= 0) close(writer.fd);
  free(writer.frame_buffer);
  writer = {0, 0, -1, 0, 0, 0, nullptr};
}

}  // namespace

int avi_write_open(const char* path, int32_t width, int32_t height, int32_t fps) {
  // Each failure leaves its cause in errno and says nothing: the caller
  // logs the one line a performer reads, naming it.
  if (writer.fd >= 0) {
    errno = EBUSY;
    return 0;
  }
  if (width < 1 || height < 1 || fps < 1 || width > 32767 || height > 32767) {
    errno = EINVAL;
    return 0;
  }
  uint64_t row = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t(3);
  uint64_t frame = row * static_cast<uint64_t>(height);
  if (frame + 24 + header_size > size_limit) {
    errno = EFBIG;
    return 0;
  }
  auto* buffer = static_cast<uint8_t*>(calloc(1, frame));
  if (!buffer) {
    errno = ENOMEM;
    return 0;
  }
  int fd = path ? data_create_as(path, 0, 0, file_name, sizeof file_name) : -1;
  if (fd < 0) {
    const int error = path ? errno : EINVAL;
    file_name[0] = 0;
    free(buffer);
    errno = error;
    return 0;
  }
  writer = {0, static_cast<int32_t>(frame), fd, width, height, fps, buffer};
  write_errno = 0;

  uint8_t h[header_size] = {};
  uint32_t fs = static_cast<uint32_t>(frame);
  fourcc(h, 0, "RIFF");
  put32_at(h, 4, header_size);
  fourcc(h, 8, "AVI ");
  fourcc(h, 12, "LIST");
  put32_at(h, 16, 2036 - 20);  // hdrl list: avih, strl and the filler
  fourcc(h, 20, "hdrl");
  fourcc(h, 24, "avih");
  put32_at(h, 28, 56);
  put32_at(h, 32, static_cast<uint32_t>(1000000 / fps));
  put32_at(h, 36, static_cast<uint32_t>(frame * static_cast<uint64_t>(fps) > 0xFFFFFFFFu ? 0xFFFFFFFFu : frame * fps));
  put32_at(h, 40, 0);     // padding granularity
  put32_at(h, 44, 0x10);  // has an index
  put32_at(h, 48, 0);     // total frames
  put32_at(h, 52, 0);     // initial frames
  put32_at(h, 56, 1);     // streams
  put32_at(h, 60, fs + 8);
  put32_at(h, 64, static_cast<uint32_t>(width));
  put32_at(h, 68, static_cast<uint32_t>(height));
  fourcc(h, 88, "LIST");
  put32_at(h, 92, 212 - 96);  // strl list: strh and strf
  fourcc(h, 96, "strl");
  fourcc(h, 100, "strh");
  put32_at(h, 104, 56);
  fourcc(h, 108, "vids");
  fourcc(h, 112, "DIB ");
  put32_at(h, 128, static_cast<uint32_t>(1000000 / fps));  // scale
  put32_at(h, 132, 1000000);                               // rate
  put32_at(h, 144, fs);                                    // suggested buffer
  put32_at(h, 148, 0xFFFFFFFFu);                           // quality: default
  wr_u16le(h + 160, static_cast<uint16_t>(width));         // frame rectangle
  wr_u16le(h + 162, static_cast<uint16_t>(height));
  fourcc(h, 164, "strf");
  put32_at(h, 168, 40);
  put32_at(h, 172, 40);  // bitmap info header
  put32_at(h, 176, static_cast<uint32_t>(width));
  put32_at(h, 180, static_cast<uint32_t>(height));  // positive: bottom row first
  wr_u16le(h + 184, 1);
  wr_u16le(h + 186, 24);
  put32_at(h, 188, 0);  // uncompressed
  put32_at(h, 192, fs);
  fourcc(h, 212, "JUNK");
  put32_at(h, 216, 2036 - 220);
  fourcc(h, 2036, "LIST");
  put32_at(h, 2040, 4);
  fourcc(h, 2044, "movi");
  if (!put(h, header_size)) {
    // Not even the header fits: no file to keep.
    const int error = write_errno;
    avi_write_discard();
    errno = error;
    return 0;
  }
  return 1;
}

int avi_write_full() {
  return writer.fd >= 0 && riff_size(static_cast<uint64_t>(writer.frame_count) + 1) > size_limit;
}

uint64_t avi_write_next_bytes() {
  if (writer.fd < 0) return 0;
  return static_cast<uint64_t>(writer.frame_size) + 8 + 8 + 16 * (static_cast<uint64_t>(writer.frame_count) + 1);
}

uint64_t avi_write_size() { return writer.fd < 0 ? 0 : static_cast<uint64_t>(frames_end()); }

int32_t avi_write_frames() { return writer.frame_count; }

int avi_write_error() { return write_errno; }

int avi_write_frame(const uint32_t* pixels, int64_t row_length) {
  if (writer.fd < 0 || !pixels) return 0;
  if (avi_write_full()) {
    log_line("avi_write_frame: file full after %d frames", writer.frame_count);
    return 0;
  }
  uint8_t head[8];
  memcpy(head, "00db", 4);
  wr_u32le(head + 4, static_cast<uint32_t>(writer.frame_size));
  size_t w = static_cast<size_t>(writer.width), h = static_cast<size_t>(writer.height);
  size_t row_bytes = static_cast<size_t>(writer.frame_size) / h;
  const auto* src = reinterpret_cast<const uint8_t*>(pixels);
  for (size_t r = 0; r < h; r++) {
    const uint8_t* s = src + static_cast<int64_t>(r) * row_length;
    uint8_t* d = writer.frame_buffer + (h - 1 - r) * row_bytes;
    for (size_t x = 0; x < w; x++) {
      d[x * 3 + 0] = s[x * 4 + 0];
      d[x * 3 + 1] = s[x * 4 + 1];
      d[x * 3 + 2] = s[x * 4 + 2];
    }
  }
  if (!put(head, 8) || !put(writer.frame_buffer, static_cast<size_t>(writer.frame_size))) {
    if (!cut_back()) log_line("avi_write_frame: cannot cut %s back to %d frames", file_name, writer.frame_count);
    return 0;
  }
  writer.frame_count++;
  return 1;
}

int avi_write_index() {
  if (writer.fd < 0) return 0;
  uint32_t n = static_cast<uint32_t>(writer.frame_count);
  uint32_t fs = static_cast<uint32_t>(writer.frame_size);
  // A frame that failed half-way was cut off already; the index goes right
  // after the last whole frame.
  bool placed = lseek(writer.fd, frames_end(), SEEK_SET) == frames_end();
  bool indexed = placed;
  if (indexed) {
    uint8_t head[8];
    memcpy(head, "idx1", 4);
    wr_u32le(head + 4, 16 * n);
    indexed = put(head, 8);
    // Entries go out in blocks: one write call per 256 frames, not per frame.
    uint8_t block[16 * 256];
    for (uint32_t i = 0; indexed && i < n;) {
      uint32_t k = 0;
      for (; k < 256 && i < n; k++, i++) {
        uint8_t* e = block + 16 * k;
        memcpy(e, "00db", 4);
        wr_u32le(e + 4, 0x10);
        wr_u32le(e + 8, 4 + i * (fs + 8));
        wr_u32le(e + 12, fs);
      }
      indexed = put(block, 16 * k);
    }
  }
  uint32_t riff = static_cast<uint32_t>(riff_size(n));
  if (!indexed) {
    // No room for the index: the frames stay, readers walk the movie list.
    placed = ftruncate(writer.fd, frames_end()) == 0;
    riff = static_cast<uint32_t>(frames_end() - 8);
    log_line("avi_write_index: no room for the index of %s (%s): %u frames kept without it", file_name,
             strerror(write_errno ? write_errno : EIO), n);
  }
  uint32_t us = static_cast<uint32_t>(1000000 / writer.fps);
  bool ok = placed && patch(4, riff) && patch(32, us) && patch(128, us) && patch(2040, (fs + 8) * n + 4) &&
            patch(48, n) && patch(140, n) && (indexed || patch(44, 0));
  if (close(writer.fd) != 0) ok = false;
  writer.fd = -1;
  release();
  if (!ok) log_line("avi_write_index: cannot finish %s: %s", file_name, strerror(write_errno ? write_errno : EIO));
  return ok ? 1 : 0;
}

const char* avi_write_name() { return file_name; }

void avi_write_discard() {
  release();
  data_remove_made(file_name);
  file_name[0] = 0;
}

void avi_write_set_size_limit(uint64_t riff_bytes) { size_limit = riff_bytes ? riff_bytes : riff_limit; }
