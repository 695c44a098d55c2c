#include "picture/avi_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/data_files.h"
#include "core/le_io.h"
#include "core/log.h"

namespace {

avi_writer writer;
bool write_failed = false;
// The data name the open (or last closed) file got, so a broken file can go.
char file_name[1024] = "";

constexpr uint32_t header_size = 2048;
constexpr uint64_t riff_limit = 0xFFFFFFFFu;

FILE* file() { return static_cast<FILE*>(writer.file); }

void put(const void* data, size_t n) {
  if (fwrite(data, 1, n, file()) != n) write_failed = true;
}

void put32_at(uint8_t* h, size_t offset, uint32_t v) { wr_u32le(h + offset, v); }

void fourcc(uint8_t* h, size_t offset, const char* cc) { memcpy(h + offset, cc, 4); }

// Bytes of the whole file after n frames and their index, minus the RIFF heading.
uint64_t riff_size(uint64_t n) { return (static_cast<uint64_t>(writer.frame_size) + 24) * n + header_size; }

void patch(long offset, uint32_t v) {
  uint8_t b[4];
  wr_u32le(b, v);
  if (fseek(file(), offset, SEEK_SET) != 0) write_failed = true;
  put(b, 4);
}

}  // namespace

int avi_write_open(const char* path, int32_t width, int32_t height, int32_t fps) {
  if (writer.file) {
    log_line("avi_write_open: a file is already open");
    return 0;
  }
  if (width < 1 || height < 1 || fps < 1 || width > 32767 || height > 32767) {
    log_line("avi_write_open: %dx%d at %d fps refused", width, height, fps);
    return 0;
  }
  uint64_t row = (static_cast<uint64_t>(width) * 3 + 3) & ~uint64_t(3);
  uint64_t frame = row * static_cast<uint64_t>(height);
  if (frame + 24 + header_size > riff_limit) {
    log_line("avi_write_open: %dx%d frames too large", width, height);
    return 0;
  }
  auto* buffer = static_cast<uint8_t*>(calloc(1, frame));
  if (!buffer) {
    log_line("avi_write_open: no memory for %dx%d", width, height);
    return 0;
  }
  FILE* f = nullptr;
  int fd = path ? data_create_as(path, 0, 0, file_name, sizeof file_name) : -1;
  if (fd >= 0) {
    f = fdopen(fd, "wb");
    if (!f) {
      close(fd);
      data_remove_made(file_name);
    }
  }
  if (!f) {
    file_name[0] = 0;
    free(buffer);
    log_line("avi_write_open: cannot create %s", path ? path : "");
    return 0;
  }
  writer = {0, static_cast<int32_t>(frame), f, width, height, fps, buffer};
  write_failed = false;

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
  put(h, header_size);
  return write_failed ? 0 : 1;
}

int avi_write_frame(const uint32_t* pixels, int64_t row_length) {
  if (!writer.file || !pixels) return 0;
  if (riff_size(static_cast<uint64_t>(writer.frame_count) + 1) > riff_limit) {
    log_line("avi_write_frame: file full after %d frames", writer.frame_count);
    return 0;
  }
  uint8_t head[8];
  memcpy(head, "00db", 4);
  wr_u32le(head + 4, static_cast<uint32_t>(writer.frame_size));
  bool before = write_failed;
  write_failed = false;
  put(head, 8);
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
  put(writer.frame_buffer, static_cast<size_t>(writer.frame_size));
  writer.frame_count++;
  bool ok = !write_failed;
  write_failed = before || write_failed;
  return ok ? 1 : 0;
}

int avi_write_index() {
  if (!writer.file) return 0;
  uint32_t n = static_cast<uint32_t>(writer.frame_count);
  uint32_t fs = static_cast<uint32_t>(writer.frame_size);
  uint8_t head[8];
  memcpy(head, "idx1", 4);
  wr_u32le(head + 4, 16 * n);
  put(head, 8);
  for (uint32_t i = 0; i < n; i++) {
    uint8_t e[16];
    memcpy(e, "00db", 4);
    wr_u32le(e + 4, 0x10);
    wr_u32le(e + 8, 4 + i * (fs + 8));
    wr_u32le(e + 12, fs);
    put(e, 16);
  }
  uint32_t us = static_cast<uint32_t>(1000000 / writer.fps);
  patch(4, static_cast<uint32_t>(riff_size(n)));
  patch(32, us);
  patch(128, us);
  patch(2040, (fs + 8) * n + 4);
  patch(48, n);
  patch(140, n);
  int ok = !write_failed;
  if (fclose(file()) != 0) ok = 0;
  free(writer.frame_buffer);
  writer = {};
  if (!ok) log_line("avi_write_index: write error");
  return ok;
}

const char* avi_write_name() { return file_name; }

void avi_write_discard() {
  if (writer.file) {
    fclose(file());
    free(writer.frame_buffer);
    writer = {};
  }
  data_remove_made(file_name);
  file_name[0] = 0;
}
