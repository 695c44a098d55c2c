// The clip player source: plays clips of AVI files from banks of letter keys
// on a layer. Each slot keeps its own parameter block and AVI reader; the
// clip table is shared, and a clip's count of users decides when its reader
// and buffers are given up.
#pragma once
#include <cstdint>

#include "sources/media/aviplay/aviplay_records.h"

struct source_ctx;
struct gui_window;

void aviplay_dispatch(uint8_t command, source_ctx* ctx);

// The slot's parameter block: the context's slot buffer, else the static one.
aviplay_params* aviplay_block(source_ctx* ctx);

// Lets go of the slot's clip (users, reader unless preload, the clip's
// buffers with the last user); clip -1, frame 0, last_frame -1.
void aviplay_clip_release(aviplay_params* p);
void aviplay_clip_release(source_ctx* ctx);
// The slot buffer was copied from another slot: its reader handles are that
// slot's, so they are dropped and the clip is opened again for this slot.
void aviplay_attach(aviplay_params* p);
void aviplay_load_line(source_ctx* ctx, aviplay_params* p, const char* line);
void aviplay_save_lines(const aviplay_params* p, void (*write)(const char*));

// The render (layer of the context's slot).
void aviplay_render(source_ctx* ctx);
// Places a fetched picture (rows bottom-up, the clip's size) in the layer.
void aviplay_place(uint32_t* layer, const uint32_t* picture_pixels, const avi_clip* clip);

// Keys, pointer and MIDI.
void aviplay_input(source_ctx* ctx);
// Rebuilds the clip's thumbnail from the frame the slot's reader fetched last.
void aviplay_thumb_rebuild(aviplay_params* p);

// The panel and its callbacks.
void aviplay_panel_build(source_ctx* ctx);
extern gui_window aviplay_window;
void aviplay_preview_update(int32_t bit);
void aviplay_preview_wheel(struct widget_picture* item);
void aviplay_time_bar_draw(int32_t x, int32_t y, struct widget_custom* record);
// Flash counters of the transport buttons step back, step forward, mark in
// and mark out (the wheel sets the step ones too).
extern int32_t aviplay_flash[4];
// The panel's pieces that tests drive: transport buttons, markers, pad, time.
int32_t aviplay_button_lit(int32_t button);
void aviplay_button_press(int32_t button);
void aviplay_time_text(char* out, int cap);
// "~181~" and the clip's name, 20 characters.
const char* aviplay_name_text();
void aviplay_pad_get(int32_t* x, int32_t* y);
void aviplay_pad_set(int32_t x, int32_t y);
int32_t aviplay_marker_pixel(int32_t which);
void aviplay_marker_drag(int32_t which, int32_t x);
void aviplay_panel_free();
// True when the picture shares the panel's corrupt-clip pixels.
bool aviplay_thumb_shared(const picture* pic);

// The bank grid (lower half of the panel).
void aviplay_grid_update(int32_t bit);
void aviplay_grid_setup();
extern int32_t aviplay_cell_clips[30];
extern int32_t aviplay_grid_bank;
int32_t aviplay_bank_tens_get();
void aviplay_bank_tens_set(int32_t choice);
void aviplay_bank_step_set(int32_t choice);
int32_t aviplay_bank_unit_lit(int32_t button);
void aviplay_bank_unit_press(int32_t button);
void aviplay_cell_click(int32_t cell, int32_t hit, int32_t button);
