// AVI file access over the platform's video files.
#include "sources/media/aviplay/avi_file.h"

#include <cstring>

#include "core/data_files.h"
#include "core/log.h"
#include "platform/video_file.h"

void avi_init() {}

void avi_exit() {}

int avi_open(const char* path, avi_reader* reader) {
  // The reader must be zeroed or valid on entry, since is_open is read first. Closing has to
  // precede the memset, which would wipe the only handle.
  if (reader->is_open) avi_close(reader);
  memset(reader, 0, sizeof *reader);
  char disk[512];
  platform_video* video = nullptr;
  platform_video_info info{};
  int error = 0;
  // Preset so that a path that never reaches the platform call takes the file error branch, with
  // the -2 set below.
  int step = VIDEO_OPEN_FILE;
  if (path && path[0] && data_disk_path(disk, sizeof disk, path, 0)) {
    step = platform_video_open(disk, &video, &info, &error);
  } else {
    error = -2;  // ENOENT-like: the name cannot be a file
  }
  switch (step) {
    case VIDEO_OPEN_OK:
      break;
    case VIDEO_OPEN_FILE:
      log_line("error AVIFileOpen");
      // A failing step that gave no code still answers -1, so 0 is left to mean success.
      return error ? error : -1;
    case VIDEO_OPEN_STREAM:
      log_line("error AVIFileGetStream");
      return error ? error : -1;
    case VIDEO_OPEN_INFO:
      log_line("error AVIStreamInfo");
      return error ? error : -1;
    case VIDEO_OPEN_LIBRARIES:
      // Logs nothing here; avi_unreadable turns this code into a message naming the clip.
      return AVI_NO_LIBRARIES;
    default:
      log_line("error AVIStreamGetFrameOpen");
      return -1;
  }
  // All three fields hold the one handle, which avi_close releases once, through avi_file.
  reader->avi_file = video;
  reader->avi_stream = video;
  reader->frame_getter = video;
  reader->handler = info.handler;
  reader->start = info.start;
  reader->length = info.length;
  // A rate of 30000 over a scale of 1001 gives about 29.97.
  reader->fps = static_cast<double>(info.rate) / static_cast<double>(info.scale);
  reader->width = info.width;
  reader->height = info.height;
  reader->last_index = 0;
  reader->is_open = 1;
  return 0;
}

bool avi_unreadable(int open_code, const char* file) {
  if (open_code != AVI_NO_LIBRARIES) return false;
  log_line("AVI %s cannot be read: no media libraries", file);
  return true;
}

void avi_close(avi_reader* reader) {
  if (!reader->is_open) return;
  platform_video_close(reader->avi_file);
  reader->avi_file = nullptr;
  reader->avi_stream = nullptr;
  reader->frame_getter = nullptr;
  reader->is_open = 0;
}

const uint32_t* avi_frame_fetch(avi_reader* reader, int32_t k) {
  if (!reader->is_open || !reader->avi_file || k < 0 || k >= reader->length) return nullptr;
  const uint8_t* bitmap = platform_video_frame(reader->avi_file, k);
  if (!bitmap) return nullptr;
  uint32_t header;
  // The bitmap's first four bytes give the distance to its pixels: a value of 40 puts them at byte
  // 40.
  memcpy(&header, bitmap, 4);
  return reinterpret_cast<const uint32_t*>(bitmap + header);
}

const uint32_t* avi_fetch(avi_reader* reader, int32_t k) {
  // The mutex is not recursive, so a thread already holding it must call avi_frame_fetch instead.
  std::lock_guard<std::mutex> hold(clip_lock);
  return avi_frame_fetch(reader, k);
}
