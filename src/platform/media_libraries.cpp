// The media libraries (FFmpeg's) are not linked with the program: with the
// hundred libraries they bring they were most of the time between the
// program's start and its first line of code, a time in which a stop signal
// cannot be caught. The show loads them during its start-up, once the stop
// handler is in place, so a clip never waits for them, nor fails on them, in
// the middle of a set; a program that never calls the loader (a tool, a
// test) has them loaded by its first call. Each function the platform calls
// is defined here and calls the library's own, found on its first call.
// Without the libraries every call fails as with a file it cannot read: a
// null context, a negative code.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <mutex>

#include "core/log.h"
#include "platform/platform.h"

namespace {

// Builds the name with the major version of the headers compiled against: avutil with major 59
// gives "libavutil.so.59". Another major could lay its structs out differently, so it is never
// tried.
#define FF_SONAME(lib, major) "lib" #lib ".so." AV_STRINGIFY(major)
// Dependencies come before the libraries that need them (avutil serves all the others, avformat
// needs avcodec). Keep that order: load() reports only the first failure, which is then the cause
// and not a consequence.
const char* const LIBRARIES[] = {
    FF_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR),         FF_SONAME(swresample, LIBSWRESAMPLE_VERSION_MAJOR),
    FF_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR),       FF_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR),
    FF_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR),
};
constexpr int LIBRARY_COUNT = sizeof LIBRARIES / sizeof LIBRARIES[0];
// Written only by load() under the once flag and never closed, since the wrappers keep function
// pointers into these libraries for the rest of the run.
void* handles[LIBRARY_COUNT] = {};
std::once_flag loaded;
// A plain bool is enough: it is written inside call_once and read only after call_once has
// returned, which orders the two between threads.
bool all_loaded = false;

// One warning in all: the libraries depend on one another, so one that is
// missing fails those after it too, and the performer needs the first cause.
void load() {
  char first_error[512] = "";
  for (int i = 0; i < LIBRARY_COUNT; i++) {
    // RTLD_NOW makes an unresolved function fail here, during loading, instead of at its first use
    // in the middle of playback. RTLD_LOCAL keeps the libraries' names out of the global scope, so
    // functions are looked up through the handles.
    handles[i] = dlopen(LIBRARIES[i], RTLD_NOW | RTLD_LOCAL);
    // The loop goes on after a failure, so a library that can still be loaded gets its handle, but
    // only the first error text is kept.
    if (handles[i] || first_error[0]) continue;
    // dlerror's text lasts only until the next dl call, so it is copied before the loop calls
    // dlopen again. The library's name stands in when there is no text.
    const char* why = dlerror();
    snprintf(first_error, sizeof first_error, "%s", why ? why : LIBRARIES[i]);
  }
  // The empty buffer doubles as the sign that nothing failed.
  all_loaded = first_error[0] == 0;
  if (!all_loaded) log_line("WARNING (media) >> %s: media files cannot be read", first_error);
}

// The library's function of that name; null when the libraries are missing.
void* symbol(const char* name) {
  // Makes the first media call load the libraries when the program did not do so earlier;
  // afterwards this costs only the once check.
  platform_media_libraries_load();
  // Searching by handle finds the library's function; a search of the global scope could find this
  // file's own wrapper of the same name, which would then call itself. Null handles are skipped,
  // so after a partial failure the functions of the libraries that did load still resolve.
  for (void* h : handles)
    if (void* f = h ? dlsym(h, name) : nullptr) return f;
  return nullptr;
}

}  // namespace

bool platform_media_libraries_load() {
  // Threads that arrive during the load wait for it to end. The outcome is final: a failed load is
  // not tried again, and later calls return the same false.
  std::call_once(loaded, load);
  return all_loaded;
}

// Each function resolves once, on its first call (a thread-safe static).
#define FF_CALL(name, failed, ...)                                                  \
  static const auto fn = reinterpret_cast<decltype(&name)>(symbol(#name));         \
  return fn ? fn(__VA_ARGS__) : failed
// The form for functions without a result. When the function is missing the call does nothing, so
// its arguments, output pointers included, stay as they were.
#define FF_VOID(name, ...)                                                          \
  static const auto fn = reinterpret_cast<decltype(&name)>(symbol(#name));         \
  if (fn) fn(__VA_ARGS__)

extern "C" {

// The fallback is non-zero because zero means equal layouts; a caller that tests for zero must not
// take two layouts as matching when nothing was compared.
int av_channel_layout_compare(const AVChannelLayout *a0, const AVChannelLayout *a1) {
  FF_CALL(av_channel_layout_compare, -1, a0, a1);
}
// AVERROR(ENOSYS) is negative, so the usual test for a result below zero takes it as a failure.
int av_channel_layout_copy(AVChannelLayout *a0, const AVChannelLayout *a1) {
  FF_CALL(av_channel_layout_copy, AVERROR(ENOSYS), a0, a1);
}
// Without the library a0 is not filled in, so a caller that reads it afterwards must have
// initialised it.
void av_channel_layout_default(AVChannelLayout *a0, int a1) {
  FF_VOID(av_channel_layout_default, a0, a1);
}
void av_channel_layout_uninit(AVChannelLayout *a0) {
  FF_VOID(av_channel_layout_uninit, a0);
}
int av_find_best_stream(AVFormatContext *a0, enum AVMediaType a1, int a2, int a3, const AVCodec **a4, int a5) {
  FF_CALL(av_find_best_stream, AVERROR(ENOSYS), a0, a1, a2, a3, a4, a5);
}
const AVInputFormat *av_find_input_format(const char *a0) {
  FF_CALL(av_find_input_format, nullptr, a0);
}
AVFrame *av_frame_alloc() {
  FF_CALL(av_frame_alloc, nullptr);
}
// Doing nothing leaks nothing when avutil is missing, because av_frame_alloc comes from the same
// library and gave null as well.
void av_frame_free(AVFrame **a0) {
  FF_VOID(av_frame_free, a0);
}
int av_frame_get_buffer(AVFrame *a0, int a1) {
  FF_CALL(av_frame_get_buffer, AVERROR(ENOSYS), a0, a1);
}
int av_frame_make_writable(AVFrame *a0) {
  FF_CALL(av_frame_make_writable, AVERROR(ENOSYS), a0);
}
void av_frame_move_ref(AVFrame *a0, AVFrame *a1) {
  FF_VOID(av_frame_move_ref, a0, a1);
}
void av_frame_unref(AVFrame *a0) {
  FF_VOID(av_frame_unref, a0);
}
void av_free(void *a0) {
  FF_VOID(av_free, a0);
}
// Despite the void pointer type, FFmpeg expects the address of the pointer to free, so that it can
// null it.
void av_freep(void *a0) {
  FF_VOID(av_freep, a0);
}
// Zero is also FFmpeg's answer for an unknown format; check it before dividing by it.
int av_get_bytes_per_sample(enum AVSampleFormat a0) {
  FF_CALL(av_get_bytes_per_sample, 0, a0);
}
// Can be null, as for an unknown format, so it must be tested before being printed as a string.
const char *av_get_sample_fmt_name(enum AVSampleFormat a0) {
  FF_CALL(av_get_sample_fmt_name, nullptr, a0);
}
int av_interleaved_write_frame(AVFormatContext *a0, AVPacket *a1) {
  FF_CALL(av_interleaved_write_frame, AVERROR(ENOSYS), a0, a1);
}
void av_log_set_level(int a0) {
  FF_VOID(av_log_set_level, a0);
}
void *av_malloc(size_t a0) {
  FF_CALL(av_malloc, nullptr, a0);
}
AVPacket *av_packet_alloc() {
  FF_CALL(av_packet_alloc, nullptr);
}
void av_packet_free(AVPacket **a0) {
  FF_VOID(av_packet_free, a0);
}
void av_packet_rescale_ts(AVPacket *a0, AVRational a1, AVRational a2) {
  FF_VOID(av_packet_rescale_ts, a0, a1, a2);
}
void av_packet_unref(AVPacket *a0) {
  FF_VOID(av_packet_unref, a0);
}
// The fallback differs from AVERROR_EOF, so a read loop can tell this failure from a normal end of
// file.
int av_read_frame(AVFormatContext *a0, AVPacket *a1) {
  FF_CALL(av_read_frame, AVERROR(ENOSYS), a0, a1);
}
int av_sample_fmt_is_planar(enum AVSampleFormat a0) {
  FF_CALL(av_sample_fmt_is_planar, 0, a0);
}
int av_seek_frame(AVFormatContext *a0, int a1, int64_t a2, int a3) {
  FF_CALL(av_seek_frame, AVERROR(ENOSYS), a0, a1, a2, a3);
}
int av_write_trailer(AVFormatContext *a0) {
  FF_CALL(av_write_trailer, AVERROR(ENOSYS), a0);
}
AVCodecContext *avcodec_alloc_context3(const AVCodec *a0) {
  FF_CALL(avcodec_alloc_context3, nullptr, a0);
}
// Null reads the same as a codec FFmpeg does not have, so callers need no separate case for
// missing libraries.
const AVCodec *avcodec_find_decoder(enum AVCodecID a0) {
  FF_CALL(avcodec_find_decoder, nullptr, a0);
}
const AVCodec *avcodec_find_encoder_by_name(const char *a0) {
  FF_CALL(avcodec_find_encoder_by_name, nullptr, a0);
}
void avcodec_flush_buffers(AVCodecContext *a0) {
  FF_VOID(avcodec_flush_buffers, a0);
}
void avcodec_free_context(AVCodecContext **a0) {
  FF_VOID(avcodec_free_context, a0);
}
int avcodec_open2(AVCodecContext *a0, const AVCodec *a1, AVDictionary **a2) {
  FF_CALL(avcodec_open2, AVERROR(ENOSYS), a0, a1, a2);
}
int avcodec_parameters_from_context(AVCodecParameters *a0, const AVCodecContext *a1) {
  FF_CALL(avcodec_parameters_from_context, AVERROR(ENOSYS), a0, a1);
}
int avcodec_parameters_to_context(AVCodecContext *a0, const AVCodecParameters *a1) {
  FF_CALL(avcodec_parameters_to_context, AVERROR(ENOSYS), a0, a1);
}
// The fallback is neither AVERROR(EAGAIN) nor AVERROR_EOF, so a decode loop that tells them apart
// does not go on feeding packets for ever.
int avcodec_receive_frame(AVCodecContext *a0, AVFrame *a1) {
  FF_CALL(avcodec_receive_frame, AVERROR(ENOSYS), a0, a1);
}
int avcodec_receive_packet(AVCodecContext *a0, AVPacket *a1) {
  FF_CALL(avcodec_receive_packet, AVERROR(ENOSYS), a0, a1);
}
int avcodec_send_frame(AVCodecContext *a0, const AVFrame *a1) {
  FF_CALL(avcodec_send_frame, AVERROR(ENOSYS), a0, a1);
}
int avcodec_send_packet(AVCodecContext *a0, const AVPacket *a1) {
  FF_CALL(avcodec_send_packet, AVERROR(ENOSYS), a0, a1);
}
AVFormatContext *avformat_alloc_context() {
  FF_CALL(avformat_alloc_context, nullptr);
}
int avformat_alloc_output_context2(AVFormatContext **a0, const AVOutputFormat *a1, const char *a2, const char *a3) {
  FF_CALL(avformat_alloc_output_context2, AVERROR(ENOSYS), a0, a1, a2, a3);
}
void avformat_close_input(AVFormatContext **a0) {
  FF_VOID(avformat_close_input, a0);
}
int avformat_find_stream_info(AVFormatContext *a0, AVDictionary **a1) {
  FF_CALL(avformat_find_stream_info, AVERROR(ENOSYS), a0, a1);
}
void avformat_free_context(AVFormatContext *a0) {
  FF_VOID(avformat_free_context, a0);
}
AVStream *avformat_new_stream(AVFormatContext *a0, const AVCodec *a1) {
  FF_CALL(avformat_new_stream, nullptr, a0, a1);
}
// On failure FFmpeg itself frees a context passed in through a0 and nulls it. The fallback frees
// nothing, but without avformat the context from avformat_alloc_context was null already.
int avformat_open_input(AVFormatContext **a0, const char *a1, const AVInputFormat *a2, AVDictionary **a3) {
  FF_CALL(avformat_open_input, AVERROR(ENOSYS), a0, a1, a2, a3);
}
int avformat_write_header(AVFormatContext *a0, AVDictionary **a1) {
  FF_CALL(avformat_write_header, AVERROR(ENOSYS), a0, a1);
}
// The callback types are part of the signature and must match the included header: under C linkage
// a different parameter list is a conflicting declaration, not an overload. On null the buffer a0
// still belongs to the caller.
AVIOContext *avio_alloc_context(unsigned char *a0, int a1, int a2, void *a3, int (*a4) (void *, uint8_t *, int), int (*a5) (void *, uint8_t *, int), int64_t (*a6) (void *, int64_t, int)) {
  FF_CALL(avio_alloc_context, nullptr, a0, a1, a2, a3, a4, a5, a6);
}
int avio_closep(AVIOContext **a0) {
  FF_CALL(avio_closep, AVERROR(ENOSYS), a0);
}
void avio_context_free(AVIOContext **a0) {
  FF_VOID(avio_context_free, a0);
}
int avio_open(AVIOContext **a0, const char *a1, int a2) {
  FF_CALL(avio_open, AVERROR(ENOSYS), a0, a1, a2);
}
int swr_alloc_set_opts2(struct SwrContext **a0, AVChannelLayout *a1, enum AVSampleFormat a2, int a3, AVChannelLayout *a4, enum AVSampleFormat a5, int a6, int a7, void *a8) {
  FF_CALL(swr_alloc_set_opts2, AVERROR(ENOSYS), a0, a1, a2, a3, a4, a5, a6, a7, a8);
}
// A good result is a count of samples per channel, and zero is a valid one, so the fallback has to
// be negative.
int swr_convert(struct SwrContext *a0, uint8_t **a1, int a2, const uint8_t **a3, int a4) {
  FF_CALL(swr_convert, AVERROR(ENOSYS), a0, a1, a2, a3, a4);
}
void swr_free(struct SwrContext **a0) {
  FF_VOID(swr_free, a0);
}
int swr_get_out_samples(struct SwrContext *a0, int a1) {
  FF_CALL(swr_get_out_samples, AVERROR(ENOSYS), a0, a1);
}
int swr_init(struct SwrContext *a0) {
  FF_CALL(swr_init, AVERROR(ENOSYS), a0);
}
void sws_freeContext(struct SwsContext *a0) {
  FF_VOID(sws_freeContext, a0);
}
// FFmpeg may free a0 and return another context, so the caller must replace its pointer with the
// result, null included.
struct SwsContext *sws_getCachedContext(struct SwsContext *a0, int a1, int a2, enum AVPixelFormat a3, int a4, int a5, enum AVPixelFormat a6, int a7, SwsFilter *a8, SwsFilter *a9, const double *a10) {
  FF_CALL(sws_getCachedContext, nullptr, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
}
// The library falls back to a default table for a number it does not know, so null comes only from
// the missing function; test it before passing the table on to sws_setColorspaceDetails.
const int *sws_getCoefficients(int a0) {
  FF_CALL(sws_getCoefficients, nullptr, a0);
}
struct SwsContext *sws_getContext(int a0, int a1, enum AVPixelFormat a2, int a3, int a4, enum AVPixelFormat a5, int a6, SwsFilter *a7, SwsFilter *a8, const double *a9) {
  FF_CALL(sws_getContext, nullptr, a0, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}
// A good result is the height of the output slice, so a negative one cannot be mistaken for rows
// written.
int sws_scale(struct SwsContext *a0, const uint8_t *const *a1, const int *a2, int a3, int a4, uint8_t *const *a5, const int *a6) {
  FF_CALL(sws_scale, AVERROR(ENOSYS), a0, a1, a2, a3, a4, a5, a6);
}
int sws_setColorspaceDetails(struct SwsContext *a0, const int *a1, int a2, const int *a3, int a4, int a5, int a6, int a7) {
  FF_CALL(sws_setColorspaceDetails, AVERROR(ENOSYS), a0, a1, a2, a3, a4, a5, a6, a7);
}

}  // extern "C"
