// AVI files through FFmpeg: the AVI demuxer over plain files, any decoder,
// libswscale into bottom-up 32-bit bitmaps; and a small AVI writer over the
// library's encoders.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/av_file_input.h"
#include "platform/platform.h"
#include "platform/video_file.h"

namespace {

constexpr int BITMAP_HEADER = 40;

// Only the AVI demuxer is used, over the clip's own descriptor: a clip name
// is never taken for a network address, a pipe or another container.
AVFormatContext* open_avi_input(AVIOContext* io, int* error) {
  const AVInputFormat* avi = av_find_input_format("avi");
  if (!avi) {
    *error = AVERROR_DEMUXER_NOT_FOUND;
    return nullptr;
  }
  AVFormatContext* fmt = io ? avformat_alloc_context() : nullptr;
  if (!fmt) {
    *error = AVERROR(ENOMEM);
    return nullptr;
  }
  fmt->pb = io;
  fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
  int r = avformat_open_input(&fmt, nullptr, avi, nullptr);  // frees fmt on failure
  if (r < 0) {
    *error = r;
    return nullptr;
  }
  return fmt;
}

// The first video stream header ("strh" of type "vids") as the file states
// it: rate and scale unsigned, start and length. The demuxer would replace a
// zero rate or scale with a guess; the clip player refuses such a file.
struct stream_header {
  bool found = false;
  uint32_t scale = 0, rate = 0, start = 0, length = 0;
};

uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void walk_chunks(const uint8_t* data, size_t begin, size_t end, int depth, stream_header* h) {
  size_t at = begin;
  while (!h->found && at + 8 <= end) {
    const uint8_t* id = data + at;
    const size_t size = le32(data + at + 4);
    const size_t body = at + 8;
    const size_t body_end = size > end - body ? end : body + size;
    if (memcmp(id, "LIST", 4) == 0 && body + 4 <= body_end && depth < 3 &&
        (memcmp(data + body, "hdrl", 4) == 0 || memcmp(data + body, "strl", 4) == 0)) {
      walk_chunks(data, body + 4, body_end, depth + 1, h);
    } else if (memcmp(id, "strh", 4) == 0 && body + 36 <= body_end && memcmp(data + body, "vids", 4) == 0) {
      h->found = true;
      h->scale = le32(data + body + 20);
      h->rate = le32(data + body + 24);
      h->start = le32(data + body + 28);
      h->length = le32(data + body + 32);
    }
    if (body_end >= end || size > end) break;
    at = body_end + (size & 1);  // chunks are padded to even sizes
  }
}

stream_header read_stream_header(const bounded_file& file) {
  stream_header h;
  std::string bytes(65536, '\0');
  const int64_t got = bounded_file_read_at(&file, bytes.data(), static_cast<int64_t>(bytes.size()), 0);
  const size_t n = got > 0 ? static_cast<size_t>(got) : 0;
  const uint8_t* d = reinterpret_cast<const uint8_t*>(bytes.data());
  if (n >= 12 && memcmp(d, "RIFF", 4) == 0 && memcmp(d + 8, "AVI ", 4) == 0) walk_chunks(d, 12, n, 0, &h);
  return h;
}

}  // namespace

struct platform_video {
  AVFormatContext* fmt = nullptr;
  AVCodecContext* decoder = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* work = nullptr;
  AVFrame* best = nullptr;     // latest decoded frame before the wanted one
  AVFrame* pending = nullptr;  // decoded past the wanted frame, kept for later
  bool has_pending = false;
  int64_t pending_pts = 0;
  bool drained = false;        // the decoder has given its last frame
  bool flushing = false;       // end of file reached, the decoder is being drained
  int stream = -1;
  int64_t start = 0;
  int32_t length = 0;
  int32_t width = 0;
  int32_t height = 0;
  int64_t last_pts = -1;       // pts of the latest decoded frame
  int64_t shown_pts = INT64_MIN;  // pts of the frame in `bitmap`
  uint8_t* bitmap = nullptr;   // header + pixels
  AVIOContext* io = nullptr;   // the demuxer's reads of src
  av_file_source src;          // the clip file, open while the clip is
};

namespace {

void video_free(platform_video* v) {
  if (!v) return;
  sws_freeContext(v->sws);
  av_frame_free(&v->work);
  av_frame_free(&v->best);
  av_frame_free(&v->pending);
  av_packet_free(&v->packet);
  avcodec_free_context(&v->decoder);
  if (v->fmt) avformat_close_input(&v->fmt);
  av_file_input_free(&v->io);
  av_file_source_close(&v->src);
  free(v->bitmap);
  delete v;
}

int64_t frame_pts(platform_video* v, const AVFrame* f) {
  int64_t pts = f->best_effort_timestamp;
  if (pts == AV_NOPTS_VALUE) pts = f->pts;
  if (pts == AV_NOPTS_VALUE) pts = v->last_pts + 1;
  return pts;
}

// Decodes the next frame of the stream into v->work; false at the end or
// when the data yields nothing more.
bool decode_next(platform_video* v) {
  for (;;) {
    int r = avcodec_receive_frame(v->decoder, v->work);
    if (r == 0) {
      v->last_pts = frame_pts(v, v->work);
      return true;
    }
    if (r == AVERROR_EOF) {
      v->drained = true;
      return false;
    }
    if (r != AVERROR(EAGAIN)) {
      // A decoder fault on one packet: that packet is lost, go on with the next.
      if (v->flushing) {
        v->drained = true;
        return false;
      }
    }
    if (v->flushing) {
      if (r == AVERROR(EAGAIN)) {
        v->drained = true;
        return false;
      }
      continue;
    }
    int rr = av_read_frame(v->fmt, v->packet);
    if (rr < 0) {
      v->flushing = true;
      avcodec_send_packet(v->decoder, nullptr);
      continue;
    }
    if (v->packet->stream_index == v->stream) {
      int s = avcodec_send_packet(v->decoder, v->packet);
      (void)s;  // a refused packet is dropped; the stream goes on
    }
    av_packet_unref(v->packet);
  }
}

bool convert(platform_video* v, const AVFrame* f) {
  if (f->width <= 0 || f->height <= 0 || f->format < 0) return false;
  const size_t pixels = static_cast<size_t>(v->width) * static_cast<size_t>(v->height) * 4;
  if (!v->bitmap) {
    v->bitmap = static_cast<uint8_t*>(malloc(BITMAP_HEADER + pixels));
    if (!v->bitmap) return false;
    uint8_t* h = v->bitmap;
    memset(h, 0, BITMAP_HEADER);
    auto put32 = [h](int at, uint32_t x) {
      for (int i = 0; i < 4; ++i) h[at + i] = static_cast<uint8_t>(x >> (8 * i));
    };
    put32(0, BITMAP_HEADER);
    put32(4, static_cast<uint32_t>(v->width));
    put32(8, static_cast<uint32_t>(v->height));  // positive: rows bottom-up
    h[12] = 1;                                   // planes
    h[14] = 32;                                  // bits per pixel
    put32(20, static_cast<uint32_t>(pixels));
  }
  // The JPEG formats are their plain twins at full range.
  AVPixelFormat format = static_cast<AVPixelFormat>(f->format);
  int full_range = f->color_range == AVCOL_RANGE_JPEG;
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P, full_range = 1; break;
    case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P, full_range = 1; break;
    case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P, full_range = 1; break;
    case AV_PIX_FMT_YUVJ440P: format = AV_PIX_FMT_YUV440P, full_range = 1; break;
    case AV_PIX_FMT_YUVJ411P: format = AV_PIX_FMT_YUV411P, full_range = 1; break;
    default: break;
  }
  v->sws = sws_getCachedContext(v->sws, f->width, f->height, format, v->width, v->height, AV_PIX_FMT_BGRA,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!v->sws) return false;
  const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
  sws_setColorspaceDetails(v->sws, coefficients, full_range, coefficients, 1, 0, 1 << 16, 1 << 16);
  // The last row of the buffer receives the picture's top row.
  const int stride = v->width * 4;
  uint8_t* dst[4] = {v->bitmap + BITMAP_HEADER + static_cast<size_t>(v->height - 1) * stride, nullptr, nullptr,
                     nullptr};
  int dst_stride[4] = {-stride, 0, 0, 0};
  int rows = sws_scale(v->sws, f->data, f->linesize, 0, f->height, dst, dst_stride);
  return rows > 0;
}

bool seek_to(platform_video* v, int64_t target) {
  int r = av_seek_frame(v->fmt, v->stream, target, AVSEEK_FLAG_BACKWARD);
  if (r < 0) r = av_seek_frame(v->fmt, v->stream, v->start, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
  avcodec_flush_buffers(v->decoder);
  v->has_pending = false;
  av_frame_unref(v->pending);
  v->drained = false;
  v->flushing = false;
  v->last_pts = target - 1;
  return r >= 0;
}

}  // namespace

int platform_video_open(const char* path, platform_video** out, platform_video_info* info, int* error) {
  *out = nullptr;
  *error = 0;
  memset(info, 0, sizeof *info);
  // Without the libraries the file is never looked at: whatever it holds,
  // it cannot be read here, and calling it damaged would mislead.
  if (!platform_media_libraries_load()) {
    *error = AVERROR(ENOSYS);
    return VIDEO_OPEN_LIBRARIES;
  }
  platform_video* v = new platform_video();
  // Read through the bounded reader: a file that reports 0 bytes is an empty
  // clip at once, never a read that holds the engine thread.
  if (!av_file_source_open(&v->src, path)) {
    delete v;
    *error = AVERROR(ENOENT);
    return VIDEO_OPEN_FILE;
  }
  v->io = av_file_input(&v->src);
  v->fmt = open_avi_input(v->io, error);
  if (!v->fmt) {
    video_free(v);
    return VIDEO_OPEN_FILE;
  }
  for (unsigned i = 0; i < v->fmt->nb_streams; ++i) {
    if (v->fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      v->stream = static_cast<int>(i);
      break;
    }
  }
  if (v->stream < 0) {
    *error = AVERROR_STREAM_NOT_FOUND;
    video_free(v);
    return VIDEO_OPEN_STREAM;
  }
  AVStream* st = v->fmt->streams[v->stream];
  // The stream's time base is scale / rate: one tick is one frame. The
  // header's own values count where the file states them.
  const stream_header head = read_stream_header(v->src.file);
  int64_t rate = st->time_base.den;
  int64_t scale = st->time_base.num;
  if (head.found) {
    rate = head.rate;
    scale = head.scale;
  }
  const AVCodecParameters* par = st->codecpar;
  if (rate <= 0 || scale <= 0 || rate > UINT32_MAX || scale > UINT32_MAX || par->width < 1 ||
      par->height < 1 || par->width > VIDEO_MAX_SIDE || par->height > VIDEO_MAX_SIDE) {
    *error = AVERROR_INVALIDDATA;
    video_free(v);
    return VIDEO_OPEN_INFO;
  }
  int64_t length = st->nb_frames > 0 ? st->nb_frames : (st->duration > 0 ? st->duration : 0);
  if (head.found) length = head.length;
  if (length > INT32_MAX) length = INT32_MAX;
  // Frame k is the packet whose time stamp is k past the stream's first.
  int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
  if (start < 0 || start > INT32_MAX) start = 0;
  v->start = start;
  v->length = static_cast<int32_t>(length);
  v->width = par->width;
  v->height = par->height;
  info->rate = static_cast<uint32_t>(rate);
  info->scale = static_cast<uint32_t>(scale);
  info->handler = par->codec_tag;
  info->start = head.found && head.start <= INT32_MAX ? static_cast<int32_t>(head.start) : static_cast<int32_t>(start);
  info->length = v->length;
  info->width = v->width;
  info->height = v->height;

  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  v->decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
  v->packet = av_packet_alloc();
  v->work = av_frame_alloc();
  v->best = av_frame_alloc();
  v->pending = av_frame_alloc();
  int r = AVERROR_DECODER_NOT_FOUND;
  if (v->decoder && v->packet && v->work && v->best && v->pending &&
      (r = avcodec_parameters_to_context(v->decoder, par)) >= 0) {
    v->decoder->thread_count = 1;  // one frame in, one frame out: keeps seeking exact
    v->decoder->pkt_timebase = st->time_base;
    r = avcodec_open2(v->decoder, codec, nullptr);
  }
  if (r < 0) {
    *error = r;
    video_free(v);
    return VIDEO_OPEN_DECODER;
  }
  *out = v;
  return VIDEO_OPEN_OK;
}

void platform_video_close(platform_video* video) { video_free(video); }

const uint8_t* platform_video_frame(platform_video* v, int32_t k) {
  if (!v || k < 0 || k >= v->length) return nullptr;
  const int64_t target = v->start + k;
  if (v->shown_pts == target) return v->bitmap;
  const bool next = v->shown_pts != INT64_MIN && target == v->shown_pts + 1;
  if (!next) {
    v->shown_pts = INT64_MIN;
    if (!seek_to(v, target)) return nullptr;
  }
  bool has_best = false;
  for (;;) {
    AVFrame* f;
    int64_t pts;
    if (v->has_pending) {
      f = v->pending;
      pts = v->pending_pts;
    } else {
      if (v->drained || !decode_next(v)) break;
      f = v->work;
      pts = v->last_pts;
    }
    if (pts == target) {
      bool ok = convert(v, f);
      if (f == v->pending) v->has_pending = false;
      av_frame_unref(f);
      av_frame_unref(v->best);
      v->shown_pts = ok ? target : INT64_MIN;
      return ok ? v->bitmap : nullptr;
    }
    if (pts > target) {
      if (f != v->pending) {
        av_frame_unref(v->pending);
        av_frame_move_ref(v->pending, f);
        v->has_pending = true;
        v->pending_pts = pts;
      }
      break;
    }
    // Before the wanted frame: keep it in case the wanted one is missing.
    if (f == v->pending) v->has_pending = false;
    av_frame_unref(v->best);
    av_frame_move_ref(v->best, f);
    has_best = true;
  }
  // The wanted frame was not in the stream: show the one before it.
  if (has_best) {
    bool ok = convert(v, v->best);
    av_frame_unref(v->best);
    v->shown_pts = ok ? target : INT64_MIN;
    return ok ? v->bitmap : nullptr;
  }
  return nullptr;
}

int platform_video_write_avi(const char* path, const char* codec_name, int32_t width, int32_t height, uint32_t rate,
                             uint32_t scale, int32_t gop, int32_t frames, platform_video_fill_fn fill, void* user) {
  if (!path || width < 2 || height < 2 || rate == 0 || scale == 0 || frames < 0 || rate > INT32_MAX ||
      scale > INT32_MAX)
    return -1;
  const AVCodec* codec = avcodec_find_encoder_by_name(codec_name);
  if (!codec) return -1;
  AVFormatContext* oc = nullptr;
  if (avformat_alloc_output_context2(&oc, nullptr, "avi", path) < 0 || !oc) return -1;
  AVCodecContext* enc = avcodec_alloc_context3(codec);
  AVStream* st = avformat_new_stream(oc, nullptr);
  AVFrame* frame = av_frame_alloc();
  AVPacket* pkt = av_packet_alloc();
  SwsContext* sws = nullptr;
  uint32_t* pixels = static_cast<uint32_t*>(malloc(static_cast<size_t>(width) * height * 4));
  int result = -1;
  bool header = false;
  auto drain = [&](bool final) -> bool {
    if (final && avcodec_send_frame(enc, nullptr) < 0) return false;
    for (;;) {
      int r = avcodec_receive_packet(enc, pkt);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
      pkt->stream_index = st->index;
      if (av_interleaved_write_frame(oc, pkt) < 0) return false;
    }
  };
  do {
    if (!enc || !st || !frame || !pkt || !pixels) break;
    enc->width = width;
    enc->height = height;
    enc->time_base = AVRational{static_cast<int>(scale), static_cast<int>(rate)};
    enc->framerate = AVRational{static_cast<int>(rate), static_cast<int>(scale)};
    enc->pix_fmt = codec->id == AV_CODEC_ID_MJPEG ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    if (codec->id == AV_CODEC_ID_MJPEG) enc->color_range = AVCOL_RANGE_JPEG;
    enc->gop_size = gop > 0 ? gop : 12;
    enc->max_b_frames = 0;
    enc->flags |= AV_CODEC_FLAG_QSCALE;
    enc->global_quality = FF_QP2LAMBDA * 3;
    if (oc->oformat->flags & AVFMT_GLOBALHEADER) enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(enc, codec, nullptr) < 0) break;
    if (avcodec_parameters_from_context(st->codecpar, enc) < 0) break;
    st->time_base = enc->time_base;
    std::string url = std::string("file:") + path;
    if (avio_open(&oc->pb, url.c_str(), AVIO_FLAG_WRITE) < 0) break;
    if (avformat_write_header(oc, nullptr) < 0) break;
    header = true;
    frame->format = enc->pix_fmt;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) break;
    const bool jpeg = enc->pix_fmt == AV_PIX_FMT_YUVJ420P;
    sws = sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height, jpeg ? AV_PIX_FMT_YUV420P : enc->pix_fmt,
                         SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws) break;
    const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
    sws_setColorspaceDetails(sws, coefficients, 1, coefficients, jpeg ? 1 : 0, 0, 1 << 16, 1 << 16);
    bool ok = true;
    for (int32_t k = 0; k < frames && ok; ++k) {
      memset(pixels, 0, static_cast<size_t>(width) * height * 4);
      fill(user, k, pixels);
      if (av_frame_make_writable(frame) < 0) {
        ok = false;
        break;
      }
      const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(pixels), nullptr, nullptr, nullptr};
      int src_stride[4] = {width * 4, 0, 0, 0};
      sws_scale(sws, src, src_stride, 0, height, frame->data, frame->linesize);
      frame->pts = k;
      frame->quality = enc->global_quality;
      ok = avcodec_send_frame(enc, frame) >= 0 && drain(false);
    }
    if (!ok || !drain(true)) break;
    if (av_write_trailer(oc) < 0) break;
    result = 0;
  } while (false);
  (void)header;
  sws_freeContext(sws);
  free(pixels);
  av_packet_free(&pkt);
  av_frame_free(&frame);
  avcodec_free_context(&enc);
  if (oc->pb) avio_closep(&oc->pb);
  avformat_free_context(oc);
  return result;
}
