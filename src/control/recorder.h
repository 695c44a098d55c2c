// Screen snapshots and the video recorder: the shown frame written as a TGA
// picture into the snapshot folder, or frame by frame as an AVI file into the
// video folder while the recording state is on.
#pragma once
#include <cstdint>

// The frame the performer sees: the one place the snapshot and the recorder
// read it from.
const uint32_t* shown_frame();
// Writes frame (frame_width x frame_height) as "vexa-<time>.tga" into snap_dir
// ("snap" when unset), a numbered name when taken. 1 when written; nothing is
// left behind otherwise.
int screen_snapshot_save(const uint32_t* frame);
// One frame of the recorder, after the mix: opens the file when the state
// turned 1, appends frame while it is 1, closes the file when it is 2, then
// sets the state back to 0 and the clock back to live time. A file at its
// size limit or its split time (saveavi_split_seconds unless saveavi_nosplit)
// is finished and the recording goes on in a new file. When the folder has
// no room for the next frame and the index, or a write finds the disk full,
// the file is finished with the frames written and the recording stops as on
// a stop (logged). Any other failed write stops it and sets record_failed.
void recording_step(const uint32_t* frame);
// Closes an open recording (the engine's shutdown).
void recording_close();
// Starts a recording at the next frame (the saveavi key, the commands).
void recording_request();
// Bytes free in the folder at path, -1 when unknown. The recorder asks
// statvfs; tests give a small folder's room instead (null gives back statvfs).
using recorder_room_fn = int64_t (*)(const char* path);
void recorder_set_room_probe(recorder_room_fn probe);
// 1 after a recording stopped on a failed write, until the next one starts.
extern uint8_t record_failed;
