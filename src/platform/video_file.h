// Video files of the platform layer: reading the first video stream of an AVI
// file frame by frame into 32-bit bottom-up bitmaps, and writing small AVI
// clips with the library's own encoders (test and demo clips).
#pragma once
#include <cstdint>

struct platform_video;

struct platform_video_info {
  uint32_t rate;     // frames per `scale` seconds, from the stream's time base
  uint32_t scale;
  uint32_t handler;  // four-character code of the stream's codec
  int32_t start;     // number of the stream's first frame
  int32_t length;    // frames in the stream
  int32_t width;
  int32_t height;
};

// Steps of an open, as the result of platform_video_open.
enum : int {
  VIDEO_OPEN_OK = 0,
  VIDEO_OPEN_FILE = 1,     // not a readable AVI file
  VIDEO_OPEN_STREAM = 2,   // no video stream
  VIDEO_OPEN_INFO = 3,     // stream information unusable (rate, scale or size)
  VIDEO_OPEN_DECODER = 4,  // no decoder for the stream
  VIDEO_OPEN_LIBRARIES = 5,  // the media libraries are missing: no file can be read
};

// Largest frame side accepted at open.
constexpr int32_t VIDEO_MAX_SIDE = 16384;

// Opens the first video stream of an AVI file at a disk path (only the AVI
// demuxer and plain files are used, whatever the name holds). On success
// returns VIDEO_OPEN_OK with *out and *info filled; otherwise the failing
// step, with the library's error code in *error, and nothing held.
int platform_video_open(const char* path, platform_video** out, platform_video_info* info, int* error);
// Frees everything of an open video; null does nothing.
void platform_video_close(platform_video* video);
// Decodes frame k (counted from the stream's first frame) into the video's
// own buffer: a 40-byte bitmap header (its first word is its size) followed
// by width x height pixels of bytes B, G, R, 255, rows bottom-up. Returns
// the header, valid until the next fetch from this video or its close, or
// null when the frame cannot be had (k outside 0..length-1, a decoder error,
// a missing frame). Frame k after frame k-1 decodes on; any other k seeks to
// the key frame at or before it and decodes forward.
const uint8_t* platform_video_frame(platform_video* video, int32_t k);

// Writes an AVI clip of `frames` frames of width x height with one of the
// library's encoders ("mjpeg", "mpeg4"); fill(user, k, pixels) draws frame k
// as top-down 32-bit B, G, R, A pixels. fps is rate / scale; gop is the
// key-frame interval (0 = the encoder's default). 0 on success.
using platform_video_fill_fn = void (*)(void* user, int32_t k, uint32_t* pixels);
int platform_video_write_avi(const char* path, const char* codec, int32_t width, int32_t height, uint32_t rate,
                             uint32_t scale, int32_t gop, int32_t frames, platform_video_fill_fn fill, void* user);
