// The icon bar "UPBAR" at the top right: frame-rate graph and readout, clock,
// recorder counter and the icons for fixed 25 fps, monoscope, recording,
// screen and state snapshots, runtime menu, structure view, about screen and
// quitting.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"
#include "gui/gui_windows.h"

extern gui_window upbar_window;
extern picture upbar_graph;
extern picture upbar_fps25_icon, upbar_rec_icon, upbar_snap_icon, upbar_preset_icon, upbar_quit_icon;
extern picture upbar_quit_file;
// The quit prompt's start (engine ms), -1 outside a question.
extern int32_t quit_prompt_start;
// The local time of day in seconds; tests replace it.
extern int32_t (*upbar_time_of_day)();

void upbar_open();
// The rate colour of a measured frame rate, 0x00RRGGBB.
uint32_t upbar_rate_colour(float rate);
const char* upbar_fps_text(int32_t arg, uint8_t* force);
const char* upbar_clock_text(int32_t arg, uint8_t* force);
const char* upbar_counter_text(int32_t arg, uint8_t* force);
// "FAIL" while the last screen snapshot could not be written, else blanks.
const char* upbar_snap_text(int32_t arg, uint8_t* force);
// Starts the press animation of the snap (0) or preset (1) icon.
void upbar_snapshot_lamp(int32_t which);
// The logo icon's mouse callback.
void upbar_about_click(widget_picture* item);
// Copies a file icon into a fixed-size icon picture, only as far as both reach
// (the rest cleared).
void upbar_icon_copy(picture& dst, const picture& src);
// The quit prompt text for a time t (ms) since the question began.
const char* quit_prompt_text(int32_t t);
