// The clip player's AVI file access: a reader per slot over the platform's
// video files, and the one rule by which every frame is fetched (under
// clip_lock, a decoder error giving no frame).
#pragma once
#include <cstdint>

#include "sources/media/aviplay/aviplay_records.h"

// Start and end of the video library (once per program run).
void avi_init();
void avi_exit();
// Opens the first video stream of the clip file at path (a data name, `\`
// between folders; never from the pack) into the reader. An open reader is
// closed first. 0 on success; otherwise the failing step's error code, -1
// when no decoder exists, or AVI_NO_LIBRARIES. Callers test is_open.
int avi_open(const char* path, avi_reader* reader);
// avi_open's answer while the media libraries are missing: no clip can be
// read, whatever its file holds (the start-up said why, once). A negative
// four-character tag, as the library's own codes are, so it never meets one.
constexpr int AVI_NO_LIBRARIES = -('N' | 'L' << 8 | 'I' << 16 | 'B' << 24);
// For a clip that did not open: with the libraries missing, says that the
// clip cannot be read and answers true; otherwise says nothing and answers
// false, and the caller names the fault of the file.
bool avi_unreadable(int open_code, const char* file);
// Closes an open reader (a closed one stays as it is).
void avi_close(avi_reader* reader);
// Frame k of an open reader (counted from its first frame) as bottom-up
// 32-bit pixels of width x height, taken under clip_lock; null for k outside
// 0..length-1, a closed reader or a decoder error. Valid until the next fetch
// from the same reader or its close.
const uint32_t* avi_fetch(avi_reader* reader, int32_t k);
// The same for a caller that already holds clip_lock.
const uint32_t* avi_frame_fetch(avi_reader* reader, int32_t k);
