// Debug text views drawn into a frame: the records around the engine time,
// the newest log entries, the engine's inner state (faders, slots, keys, MIDI,
// frame rate, the command line) and a ten-segment volume meter.
#pragma once
#include <cstdint>

#include "picture/picture.h"

// Status pictures 0..11 that the info view and the meter blit (into
// frame_work); nothing loads them, so they stay empty.
extern picture debug_status_pictures[12];
// Frame rates of the last 128 info-view drawings, oldest first.
extern uint8_t fps_history[128];

void debug_record_view(uint32_t* frame);
void debug_log_view(uint32_t* frame);
void debug_info_view(uint32_t* frame);
void debug_info_view_b(uint32_t* frame);
// Nothing calls this yet; the show keeps it.
void debug_volume_meter();
