// Overlays: timed effects drawn over the finished output, each fading in,
// holding and fading out between a start and a peak level. The executor's
// fx_overlay starts and switches them; the composer draws the active rows.
#pragma once
#include <cstdint>

#include "picture/picture.h"

constexpr int OVERLAY_LEVEL_MAX = 2047;
constexpr int OVERLAY_TIME_MAX = 9999999;

using overlay_render_fn = void (*)(uint32_t* frame, const uint32_t* data, int32_t level, int32_t param);
using overlay_setup_fn = int32_t (*)(const char* text);

struct overlay_fx {
  const char* name;         // null ends the table
  overlay_render_fn render;
  overlay_setup_fn setup;   // null: the text's leading decimal integer
  uint8_t active;
  uint8_t snapshot;         // 1: keeps a copy of the output taken just before it starts
  uint8_t visible;
  uint32_t* data;           // the snapshot picture (snapshot rows only)
  int32_t param;
  int32_t start_ms;         // -1: starts at the next overlay stage
  int32_t total_ms, fade_in_ms, hold_ms, fade_out_ms;
  int32_t level_start, level_peak;  // percent 0..100
};

constexpr int OVERLAY_COUNT = 7;
extern overlay_fx overlay_fx_table[OVERLAY_COUNT + 1];
extern uint8_t overlay_active_count;
extern picture* overlay_pic_picture;

// Index of the row named exactly so, -1 when none.
int overlay_index(const char* name);
// fx_overlay's start form: times in ms and levels in percent (clamped), the
// row's name and its setup text (cut at 127 characters). A row already
// active, or an unknown name, changes nothing (0); 1 when started.
int overlay_start(const char* name, int32_t fade_in_ms, int32_t hold_ms, int32_t fade_out_ms, int32_t level_start,
                  int32_t level_peak, const char* setup_text);
// fx_overlay's control form: "on", "off" or "end" for an active row; 1 when
// a row was touched.
int overlay_control(const char* word, const char* name);
// The level 0..2047 of an active row t ms after its start; -1 once its time
// has run out.
int32_t overlay_level_at(const overlay_fx& row, int32_t t);
// Gives every snapshot row its picture (last step of the mixer's set-up).
void overlay_snapshot_alloc();

void overlay_fade_render(uint32_t* frame, const uint32_t* data, int32_t level, int32_t param);
void overlay_flash_render(uint32_t* frame, const uint32_t* data, int32_t level, int32_t param);
void overlay_pic_render(uint32_t* frame, const uint32_t* data, int32_t level, int32_t param);
void overlay_rgb_split_render(uint32_t* frame, const uint32_t* data, int32_t level, int32_t param);
int32_t overlay_pic_setup(const char* text);
int32_t overlay_rgb_split_setup(const char* text);

// Spectrum overlays.
int32_t overlay_position_setup(const char* text);
int32_t overlay_fft_osci_setup(const char* text);
void overlay_fft_osci_render(uint32_t* frame, const uint32_t* data, int32_t level, int32_t param);
void overlay_fft_hex_render(uint32_t* frame, const uint32_t* data, int32_t level, int32_t param);
void overlay_fft_lines_render(uint32_t* frame, const uint32_t* data, int32_t level, int32_t param);
void overlay_fft_branch(uint32_t* frame, int32_t x, int32_t y, float angle, int32_t length, int32_t level,
                        int32_t depth);

// How fft_hex prints one value (x, y, text); the GUI font by default. Tests
// record the calls through it.
using overlay_text_fn = void (*)(uint32_t* frame, int32_t x, int32_t y, const char* text);
extern overlay_text_fn overlay_text_draw;
