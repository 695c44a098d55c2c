/*
 * Plugs a bounded file into FFmpeg as a custom AVIOContext. av_file_source_open fills the source,
 * av_file_input wraps it, and libavformat then calls file_read and file_seek with that source as
 * their opaque pointer. Both callbacks use the open file, so free the context before closing the
 * source.
 */
#include "platform/av_file_input.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <errno.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr int BUFFER_SIZE = 65536;

int file_read(void* opaque, uint8_t* buf, int n) {
  auto* src = static_cast<av_file_source*>(opaque);
  if (src->stop && src->stop(src->stop_arg)) return AVERROR_EXIT;
  int64_t got = bounded_file_read(&src->file, buf, n);
  if (got > 0) {
    src->read_total += got;
    return static_cast<int>(got);
  }
  return got == 0 ? AVERROR_EOF : AVERROR(EIO);
}

int64_t file_seek(void* opaque, int64_t offset, int whence) {
  auto* src = static_cast<av_file_source*>(opaque);
  if (whence == AVSEEK_SIZE) return src->file.size;
  int64_t at = bounded_file_seek(&src->file, offset, whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(EINVAL) : at;
}

}  // namespace

// The reset also clears stop and stop_arg, so set them after opening.
bool av_file_source_open(av_file_source* src, const char* path) {
  *src = av_file_source{};
  return bounded_file_open(&src->file, path);
}

void av_file_source_close(av_file_source* src) { bounded_file_close(&src->file); }

AVIOContext* av_file_input(av_file_source* src) {
  auto* buffer = static_cast<uint8_t*>(av_malloc(BUFFER_SIZE));
  if (!buffer) return nullptr;
  AVIOContext* io = avio_alloc_context(buffer, BUFFER_SIZE, 0, src, file_read, nullptr, file_seek);
  if (!io) av_free(buffer);
  return io;
}

void av_file_input_free(AVIOContext** io) {
  if (!io || !*io) return;
  // FFmpeg may have replaced the buffer, so the context's current one is freed; avio_context_free
  // leaves it alone.
  av_freep(&(*io)->buffer);
  avio_context_free(io);
}
