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
// closed first. 0 on success; otherwise the failing step's error code, or -1
// when no decoder exists. Callers test is_open.
int avi_open(const char* path, avi_reader* reader);
// Closes an open reader (a closed one stays as it is).
void avi_close(avi_reader* reader);
// Frame k of an open reader (counted from its first frame) as bottom-up
// 32-bit pixels of width x height, taken under clip_lock; null for k outside
// 0..length-1, a closed reader or a decoder error. Valid until the next fetch
// from the same reader or its close.
const uint32_t* avi_fetch(avi_reader* reader, int32_t k);
// The same for a caller that already holds clip_lock.
const uint32_t* avi_frame_fetch(avi_reader* reader, int32_t k);
