// The picblur source: one picture of its list per slot, panned, jittered,
// orbited and zoomed, GIFs played, blended into a history frame, with fire,
// flash and colour cut. The slot buffer's layout, the per-slot module state
// and the dispatch.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/frames.h"
#include "core/source_host.h"
#include "gui/gui_windows.h"
#include "picture/picture.h"
#include "sources/picture/slot_previews.h"

struct picblur_params {
  int32_t file_index;
  uint8_t is_anim;
  uint8_t group;
  uint8_t rebuild;
  uint8_t holds_ref;
  uint8_t load_failed;
  float pos_x;
  float pos_y;
  int32_t shift_size;
  int32_t rand_size;
  int32_t rot_size;
  float rot_pos;
  int32_t rot_speed;
  int32_t blur;
  uint8_t blur_flash;
  uint8_t fire;
  uint8_t flash;
  int32_t color_cut;
  int32_t color_cut_type;
  uint8_t color_cut_rand;
  uint8_t red;
  uint8_t green;
  uint8_t blue;
  int32_t scale;
  int32_t cached_scale;
  int32_t cached_file;
  uint8_t cached_slot;
  uint8_t scale_anim;
  int32_t scale_anim_min;
  int32_t scale_now;
  uint8_t anim_running;
  int32_t scale_anim_time;
  int32_t anim_start;
  float gif_pos;
  int32_t gif_frame;
  int32_t gif_speed;
};

extern picblur_params picblur_static;
// Per slot: the renderer's scaled copy, the file and zoom it holds (-1: none,
// also after the picture was grown), its size, and the size of the picture
// last placed.
extern picture picblur_scaled[SLOT_COUNT];
extern int32_t picblur_scaled_file[SLOT_COUNT];
extern int32_t picblur_copy_w[SLOT_COUNT];
extern int32_t picblur_copy_h[SLOT_COUNT];
extern int32_t picblur_shown_w[SLOT_COUNT];
extern int32_t picblur_shown_h[SLOT_COUNT];
extern slot_previews picblur_preview;
extern gui_window picblur_window;
extern const uint8_t picblur_cut_masks[8];

void picblur_dispatch(uint8_t command, source_ctx* ctx);
void picblur_tick(picblur_params* b, uint8_t elapsed);
void picblur_load(picblur_params* b, int slot, const char* line);
void picblur_defaults(int slot);
// The input command (keys, pointer, knobs, touch pad) on the slot buffer.
void picblur_input(picblur_params* b, const source_ctx* ctx);
// The next (forward) or previous entry of the slot's group from file_index,
// -1 when there is none.
int32_t picblur_group_step(const picblur_params* b, bool forward);
// One step through a browse entry's folder (engine thread).
void picblur_browse_step(int32_t index, bool forward);
// The panel's callbacks.
void picblur_panel_update(int32_t bit);
void picblur_panel_step(int32_t entry);
