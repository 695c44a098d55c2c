// The audio device (SDL) and the file decoder (FFmpeg).
#include <SDL.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/log.h"
#include "platform/av_file_input.h"
#include "platform/platform.h"

namespace {

// The frames of one mix, as the device is asked for them.
constexpr int MIX_FRAMES = 1024;

// Held while the mix runs, on the device's thread or the silent clock's, and
// by platform_audio_lock: whoever changes what the mix reads excludes it.
std::mutex mix_lock;
platform_mix_fn mix_fn = nullptr;
void* mix_user = nullptr;

SDL_AudioDeviceID device = 0;

// Without a device the show plays silently, but the mix still runs at the
// device's pace: the music's position, whether it still plays and the
// spectrum the show draws from go on as they would with a sound card.
struct silent_clock {
  std::thread thread;
  std::condition_variable wake;
  bool stop = false;  // under mix_lock
  // A process that ends with the device still open (a test) stops the clock
  // before its thread is destroyed.
  ~silent_clock();
};
silent_clock silent;

void audio_callback(void* /*user*/, Uint8* stream, int len) {
  int frames = len / static_cast<int>(2 * sizeof(float));
  float* out = reinterpret_cast<float*>(stream);
  std::lock_guard<std::mutex> hold(mix_lock);
  if (mix_fn) {
    mix_fn(out, frames, mix_user);
  } else {
    memset(stream, 0, static_cast<size_t>(len));
  }
}

SDL_AudioDeviceID open_device() {
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = PLATFORM_AUDIO_RATE;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = MIX_FRAMES;
  want.callback = audio_callback;
  return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

// Mixes a buffer, then waits until a device would have played it. The times
// are kept from a fixed start, so the pace does not drift with the time the
// mix takes; after a long stall (a suspended machine) the clock starts over
// from now, as a device does after it ran dry.
void silent_run() {
  using clock = std::chrono::steady_clock;
  std::vector<float> buffer(static_cast<size_t>(MIX_FRAMES) * 2);
  std::unique_lock<std::mutex> hold(mix_lock);
  clock::time_point start = clock::now();
  int64_t frames = 0;  // mixed since start
  while (!silent.stop) {
    if (mix_fn) mix_fn(buffer.data(), MIX_FRAMES, mix_user);
    frames += MIX_FRAMES;
    if (frames >= PLATFORM_AUDIO_RATE) {
      start += std::chrono::seconds(1);
      frames -= PLATFORM_AUDIO_RATE;
    }
    const clock::time_point next = start + std::chrono::nanoseconds(frames * 1000000000 / PLATFORM_AUDIO_RATE);
    if (clock::now() - next > std::chrono::milliseconds(250)) {
      start = clock::now();
      frames = 0;
      continue;
    }
    silent.wake.wait_until(hold, next, [] { return silent.stop; });
  }
}

bool silent_start() {
  silent.stop = false;
  try {
    silent.thread = std::thread(silent_run);
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

void silent_end() {
  if (!silent.thread.joinable()) return;
  {
    std::lock_guard<std::mutex> hold(mix_lock);
    silent.stop = true;
  }
  silent.wake.notify_all();
  silent.thread.join();
}

silent_clock::~silent_clock() { silent_end(); }

void mix_set(platform_mix_fn mix, void* user) {
  std::lock_guard<std::mutex> hold(mix_lock);
  mix_fn = mix;
  mix_user = user;
}

}  // namespace

int platform_audio_open(platform_mix_fn mix, void* user) {
  if (platform_audio_is_open()) return 0;
  if (!SDL_WasInit(SDL_INIT_AUDIO) && platform_init(PLATFORM_AUDIO) != 0) return -1;
  mix_set(mix, user);
  device = open_device();
  if (device) {
    SDL_PauseAudioDevice(device, 0);
    return 0;
  }
  // A driver that started but has no usable device. Its own silent driver
  // would mean restarting the audio, which waits for the driver's device
  // watcher (up to a tenth of a second) and changes settings the main thread
  // may be reading; a clock of our own does the same at once.
  log_line("!! sound device: %s, playing silently !!", SDL_GetError());
  if (silent_start()) return 0;
  mix_set(nullptr, nullptr);
  return -1;
}

void platform_audio_close() {
  if (device) {
    SDL_CloseAudioDevice(device);
    device = 0;
  }
  silent_end();
  mix_set(nullptr, nullptr);
}

bool platform_audio_is_open() { return device != 0 || silent.thread.joinable(); }

void platform_audio_lock() { mix_lock.lock(); }
void platform_audio_unlock() { mix_lock.unlock(); }

namespace {

struct decode_state {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* swr = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  platform_audio_sink sink = nullptr;
  void* user = nullptr;
  // One run of converted frames; grown to the largest run a frame gives.
  int16_t* run = nullptr;
  int64_t run_capacity = 0;
  int64_t delivered = 0;
  bool stopped = false;  // the sink wants no more
  // The file's bytes read so far (null for memory), and their count at the
  // latest frame delivered.
  const int64_t* read_total = nullptr;
  int64_t read_at_delivery = 0;
  // What the log calls the sound.
  const char* name = "sound in memory";
  // The shape of the frames the converter was made for. A decoder may change
  // it part way through a file (two files end to end, a damaged header), and
  // a converter fed a frame of another shape reads planes that are not there:
  // each change makes a new one. A shape no converter takes leaves swr null,
  // and its frames are left out.
  bool shaped = false;
  AVChannelLayout in_layout{};
  int in_rate = 0;
  int in_format = AV_SAMPLE_FMT_NONE;
  bool left_out = false;  // a frame was left out, and the log told of it

  ~decode_state() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    av_channel_layout_uninit(&in_layout);
    avcodec_free_context(&codec);
    avformat_close_input(&fmt);
    free(run);
  }

  // Whether the frame holds the planes and the bytes its shape promises.
  static bool frame_whole(const AVFrame* f) {
    const auto format = static_cast<AVSampleFormat>(f->format);
    const int channels = f->ch_layout.nb_channels;
    if (f->format <= AV_SAMPLE_FMT_NONE || f->format >= AV_SAMPLE_FMT_NB || channels <= 0 || f->nb_samples <= 0 ||
        f->sample_rate <= 0 || !f->extended_data)
      return false;
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int planes = planar ? channels : 1;
    const int64_t plane_bytes = int64_t(f->nb_samples) * av_get_bytes_per_sample(format) * (planar ? 1 : channels);
    if (plane_bytes <= 0 || f->linesize[0] < plane_bytes) return false;
    for (int p = 0; p < planes; p++) {
      if (!f->extended_data[p]) return false;
    }
    return true;
  }

  // Makes the converter fit the frame's shape, first flushing what the one
  // before still holds; false when no converter takes the shape.
  bool fit_converter(const AVFrame* f) {
    AVChannelLayout layout{};
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_default(&layout, f->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&layout, &f->ch_layout) < 0) {
      return false;
    }
    if (shaped && f->sample_rate == in_rate && f->format == in_format &&
        av_channel_layout_compare(&layout, &in_layout) == 0) {
      av_channel_layout_uninit(&layout);
      return swr != nullptr;
    }
    if (swr && !convert(nullptr)) {
      av_channel_layout_uninit(&layout);
      return false;
    }
    swr_free(&swr);
    av_channel_layout_uninit(&in_layout);
    in_layout = layout;
    in_rate = f->sample_rate;
    in_format = f->format;
    shaped = true;
    AVChannelLayout out_layout = AV_CHANNEL_LAYOUT_STEREO;
    if (swr_alloc_set_opts2(&swr, &out_layout, AV_SAMPLE_FMT_S16, PLATFORM_AUDIO_RATE, &in_layout,
                            static_cast<AVSampleFormat>(in_format), in_rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      swr_free(&swr);
    }
    return swr != nullptr;
  }

  // A frame no converter takes is left out; the file plays on without it.
  void leave_out(const AVFrame* f) {
    if (left_out) return;
    left_out = true;
    const char* format = av_get_sample_fmt_name(static_cast<AVSampleFormat>(f->format));
    log_line("> sound < %s: a part of it (%d channels, %d Hz, %s samples) cannot be played and is left out", name,
             f->ch_layout.nb_channels, f->sample_rate, format ? format : "unknown");
  }

  // Converts a frame and hands it to the sink; a null frame flushes what the
  // converter holds. False when the decode cannot go on.
  bool convert(const AVFrame* f) {
    if (stopped) return true;
    if (f && !(frame_whole(f) && fit_converter(f))) {
      leave_out(f);
      return true;
    }
    if (!swr) return true;
    int64_t out_max = swr_get_out_samples(swr, f ? f->nb_samples : 0);
    if (out_max < 0) return false;
    if (out_max == 0) return true;
    if (out_max > run_capacity) {
      void* p = realloc(run, static_cast<size_t>(out_max) * 2 * sizeof(int16_t));
      if (!p) return false;
      run = static_cast<int16_t*>(p);
      run_capacity = out_max;
    }
    uint8_t* out = reinterpret_cast<uint8_t*>(run);
    int got = swr_convert(swr, &out, static_cast<int>(out_max), f ? const_cast<const uint8_t**>(f->extended_data) : nullptr,
                          f ? f->nb_samples : 0);
    if (got < 0) return false;
    if (got == 0) return true;
    delivered += got;
    if (read_total) read_at_delivery = *read_total;
    if (!sink(run, got, user)) stopped = true;
    return true;
  }

  bool drain_decoder() {
    for (;;) {
      if (stopped) return true;
      int r = avcodec_receive_frame(codec, frame);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      bool ok = convert(frame);
      av_frame_unref(frame);
      if (!ok) return false;
    }
  }
};

}  // namespace

namespace {

int decode_stream(decode_state& s) {
  av_log_set_level(AV_LOG_QUIET);
  if (avformat_find_stream_info(s.fmt, nullptr) < 0) return 1;
  const AVCodec* dec = nullptr;
  int stream = av_find_best_stream(s.fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &dec, 0);
  if (stream < 0 || !dec) return 1;
  s.codec = avcodec_alloc_context3(dec);
  if (!s.codec) return 1;
  if (avcodec_parameters_to_context(s.codec, s.fmt->streams[stream]->codecpar) < 0) return 1;
  if (avcodec_open2(s.codec, dec, nullptr) < 0) return 1;
  if (s.codec->sample_rate <= 0) return 1;
  // The converter is made for the first frame's shape, and again for each
  // change of it.
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  if (!s.packet || !s.frame) return 1;
  while (!s.stopped && av_read_frame(s.fmt, s.packet) >= 0) {
    if (s.packet->stream_index == stream) {
      if (avcodec_send_packet(s.codec, s.packet) < 0) {
        // A damaged packet: skip it and go on with the rest of the file.
        av_packet_unref(s.packet);
        continue;
      }
      if (!s.drain_decoder()) {
        av_packet_unref(s.packet);
        return 1;
      }
    }
    av_packet_unref(s.packet);
  }
  if (!s.stopped) {
    avcodec_send_packet(s.codec, nullptr);
    if (!s.drain_decoder()) return 1;
  }
  if (!s.stopped && !s.convert(nullptr)) return 1;
  return s.delivered > 0 ? 0 : 1;
}

// Decodes from a demuxer context over a reading context (not yet probed),
// which it closes; name, when given, only helps to tell the format.
int decode_opened(decode_state& s, AVFormatContext* fmt, const char* name) {
  if (avformat_open_input(&fmt, name, nullptr, nullptr) != 0) return 1;
  s.fmt = fmt;
  return decode_stream(s);
}

// What the reads of one file decode ask before each read.
struct file_decode {
  const char* path;
  const decode_state* state;
  const av_file_source* src;
  platform_audio_stop stop;
  void* user;
  bool gave_up;
};

bool file_decode_stop(void* arg) {
  auto* d = static_cast<file_decode*>(arg);
  if (d->stop && d->stop(d->user)) return true;
  if (d->gave_up) return true;
  if (d->src->read_total - d->state->read_at_delivery > PLATFORM_AUDIO_MAX_SILENT_READ) {
    d->gave_up = true;
    log_line("> sound < %s: no sound in %lld MB of it, the rest is left out", d->path,
             static_cast<long long>(PLATFORM_AUDIO_MAX_SILENT_READ >> 20));
    return true;
  }
  return false;
}

}  // namespace

int platform_audio_decode(const char* path, platform_audio_sink sink, platform_audio_stop stop, void* user) {
  if (!path || !sink) return 1;
  av_log_set_level(AV_LOG_QUIET);
  // Music named by the show is a regular file (a pipe would stall the start)
  // read for no more than the size it reports (a kernel file would wait).
  av_file_source src;
  if (!av_file_source_open(&src, path)) return 1;
  AVIOContext* io = av_file_input(&src);
  int r = 1;
  {
    decode_state s;
    s.sink = sink;
    s.user = user;
    s.name = path;
    s.read_total = &src.read_total;
    file_decode d{path, &s, &src, stop, user, false};
    src.stop = file_decode_stop;
    src.stop_arg = &d;
    AVFormatContext* fmt = io ? avformat_alloc_context() : nullptr;
    if (fmt) {
      fmt->pb = io;
      fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
      r = decode_opened(s, fmt, path);
    }
  }
  av_file_input_free(&io);
  av_file_source_close(&src);
  return r;
}

namespace {

// Reads from a memory block for the demuxer.
struct memory_reader {
  const uint8_t* data;
  int64_t size;
  int64_t pos;
};

int memory_read(void* opaque, uint8_t* buf, int n) {
  auto* m = static_cast<memory_reader*>(opaque);
  int64_t left = m->size - m->pos;
  if (left <= 0) return AVERROR_EOF;
  if (n > left) n = static_cast<int>(left);
  memcpy(buf, m->data + m->pos, static_cast<size_t>(n));
  m->pos += n;
  return n;
}

int64_t memory_seek(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<memory_reader*>(opaque);
  if (whence == AVSEEK_SIZE) return m->size;
  int64_t base = (whence & ~AVSEEK_FORCE) == SEEK_CUR ? m->pos : ((whence & ~AVSEEK_FORCE) == SEEK_END ? m->size : 0);
  int64_t p = base + offset;
  if (p < 0 || p > m->size) return -1;
  m->pos = p;
  return p;
}

}  // namespace

int platform_audio_decode_memory(const uint8_t* data, int64_t size, platform_audio_sink sink, void* user) {
  if (!data || size <= 0 || !sink) return 1;
  memory_reader reader{data, size, 0};
  const int buffer_size = 65536;
  auto* buffer = static_cast<uint8_t*>(av_malloc(buffer_size));
  if (!buffer) return 1;
  AVIOContext* io = avio_alloc_context(buffer, buffer_size, 0, &reader, memory_read, nullptr, memory_seek);
  if (!io) {
    av_free(buffer);
    return 1;
  }
  AVFormatContext* fmt = avformat_alloc_context();
  if (!fmt) {
    av_freep(&io->buffer);
    avio_context_free(&io);
    return 1;
  }
  fmt->pb = io;
  fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  int r = 1;
  {
    decode_state s;
    s.sink = sink;
    s.user = user;
    r = decode_opened(s, fmt, nullptr);
  }
  av_freep(&io->buffer);
  avio_context_free(&io);
  return r;
}

int platform_audio_encode_mp3(const char* path, const float* interleaved, int64_t frame_count, int rate,
                              int bit_rate, int channels) {
  av_log_set_level(AV_LOG_ERROR);
  if (channels != 1 && channels != 2) return 1;
  const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
  if (!codec) return 1;
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "mp3", path) < 0 || !out) return 1;
  int result = 1;
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  AVChannelLayout layout{};
  av_channel_layout_default(&layout, channels);
  do {
    if (!enc || !stream || !frame || !packet) break;
    enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
    enc->sample_rate = rate;
    enc->bit_rate = bit_rate;
    if (av_channel_layout_copy(&enc->ch_layout, &layout) < 0) break;
    if (avcodec_open2(enc, codec, nullptr) < 0) break;
    if (avcodec_parameters_from_context(stream->codecpar, enc) < 0) break;
    stream->time_base = AVRational{1, rate};
    if (avio_open(&out->pb, path, AVIO_FLAG_WRITE) < 0) break;
    if (avformat_write_header(out, nullptr) < 0) break;
    const int chunk = enc->frame_size > 0 ? enc->frame_size : 1152;
    bool ok = true;
    auto drain = [&](bool flush) {
      if (avcodec_send_frame(enc, flush ? nullptr : frame) < 0) return false;
      for (;;) {
        int e = avcodec_receive_packet(enc, packet);
        if (e == AVERROR(EAGAIN) || e == AVERROR_EOF) return true;
        if (e < 0) return false;
        av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (av_interleaved_write_frame(out, packet) < 0) return false;
      }
    };
    for (int64_t pos = 0; ok && pos < frame_count; pos += chunk) {
      const int n = static_cast<int>(frame_count - pos < chunk ? frame_count - pos : chunk);
      av_frame_unref(frame);
      frame->format = AV_SAMPLE_FMT_FLTP;
      frame->sample_rate = rate;
      frame->nb_samples = n;
      if (av_channel_layout_copy(&frame->ch_layout, &layout) < 0 || av_frame_get_buffer(frame, 0) < 0) {
        ok = false;
        break;
      }
      for (int c = 0; c < channels; c++) {
        float* plane = reinterpret_cast<float*>(frame->data[c]);
        for (int i = 0; i < n; i++) plane[i] = interleaved[(pos + i) * channels + c];
      }
      frame->pts = pos;
      ok = drain(false);
    }
    if (ok) ok = drain(true);
    if (ok && av_write_trailer(out) == 0) result = 0;
  } while (false);
  if (out && out->pb) avio_closep(&out->pb);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  avformat_free_context(out);
  av_channel_layout_uninit(&layout);
  return result;
}
