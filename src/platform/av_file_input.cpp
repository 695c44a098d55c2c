#include "platform/av_file_input.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr int BUFFER_SIZE = 65536;

int descriptor(void* opaque) { return static_cast<int>(reinterpret_cast<intptr_t>(opaque)); }

int file_read(void* opaque, uint8_t* buf, int n) {
  for (;;) {
    ssize_t got = read(descriptor(opaque), buf, static_cast<size_t>(n));
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

int64_t file_seek(void* opaque, int64_t offset, int whence) {
  int fd = descriptor(opaque);
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  }
  off_t at = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<int64_t>(at);
}

}  // namespace

AVIOContext* av_file_input(int fd) {
  auto* buffer = static_cast<uint8_t*>(av_malloc(BUFFER_SIZE));
  if (!buffer) return nullptr;
  AVIOContext* io = avio_alloc_context(buffer, BUFFER_SIZE, 0, reinterpret_cast<void*>(static_cast<intptr_t>(fd)),
                                       file_read, nullptr, file_seek);
  if (!io) av_free(buffer);
  return io;
}

void av_file_input_free(AVIOContext** io) {
  if (!io || !*io) return;
  av_freep(&(*io)->buffer);
  avio_context_free(io);
}
