// State snapshots: the whole visible set-up as a script of untimed lines
// with a 40x40 icon beside it, and the requests the engine tick serves.
#pragma once
#include <cstdint>

// The two requests (screen_snapshot_request, state_snapshot_request) are in
// the show record, where the layers that raise them see them.
#include "core/show_shared.h"

// 1 after a screen snapshot could not be written, until one is; and the
// number of such failures (the icon bar shows each one).
extern uint8_t screen_snapshot_failed;
extern uint32_t screen_snapshot_failures;

// A preset name to update; empty for a new snapshot.
extern char state_snapshot_name[256];

// With a name the file is updated (replaced on purpose); without, a new
// numbered-if-taken file under state/ (or state_dir). True when the script
// landed whole and the preset lists took it, with or without its icon (an
// icon that could not be written is logged with the reason); when the script
// fails a new snapshot leaves no file and no icon, an update leaves the old
// pair, and no list changes.
bool state_snapshot_save(const char* name, const uint32_t* frame);
// The engine tick's step: serves and clears both requests (a screen snapshot
// is written) and runs the recorder's frame.
void snapshot_requests_serve();
