// The engine's settings record, filled once by the engine set-up from the
// configuration store and read by every layer, the snapshot folders, and the
// render mode the engine thread resolved.
#pragma once
#include <cstdint>

#include "core/picture_record.h"

struct engine_settings_record {
  uint8_t render_mode;      // 0, 2, 4, or 255 for a choice by processor count
  uint8_t render_opti_disp;
  uint8_t fps25;
  uint8_t fps_nolimit;
  int32_t fps_max;
  int32_t video_fps;
  int32_t saveavi_split_seconds;
  int32_t display_primary;    // -1 none, 0 output, 1 GUI
  int32_t display_secondary;
  uint8_t gui_on_display;
  uint8_t gui_only;
  uint8_t gui_windowed;
  int32_t output_mode_width;
  int32_t output_mode_height;
  uint8_t output_mode_nostretch;
  uint8_t output_mode_keep_aspect;
  int32_t keep_aspect_left;
  int32_t keep_aspect_right;
  int32_t output_scanline_start;
  int32_t output_scanline_end;
  picture output_shader;
  int32_t output_shift_x;
  int32_t output_shift_y;
  uint8_t info_show;
  uint8_t interactive;
  uint8_t norecord;
  uint8_t quadra_raw;
  uint8_t app_switch_on;
  uint8_t mac_keyb;
  uint8_t master_with_fx;
  uint8_t master_last;
  uint8_t use_mmx;
  char working_folder[256];
  uint8_t view_mode;
  // Video recording settings (frame pool set-up).
  char avi_folder[256];
  char avi_drive;
  uint8_t saveavi;
  uint8_t saveavi_nosplit;
  uint8_t saveavi_pal;
  uint8_t saveavi_wide;
  int32_t pal_offset;
  int32_t capture_x, capture_y;
  int32_t capture_width, capture_height;
  int32_t capture_offset;
  // State of other parts that starts at zero with the set-up.
  uint8_t caps_lock_on;
  uint8_t in_tray;
  uint8_t snapshot_request;
  uint8_t gui_text_entry;
  void (*key_char_hook)(char c);
  uint8_t render_all;
  int32_t overcontrol_row;  // row of the overcontrol source, 0 none
};

extern engine_settings_record engine_settings;

// The snapshot folders (keys snap_dir and state_dir; empty when not given),
// edited by the runtime setup window and read by the snapshot writers.
extern char snap_dir[256];
extern char state_dir[256];

// The render mode in use: 0 the engine thread alone, 2 one worker, 4 three
// (engine_settings.render_mode resolved by the engine thread at start).
extern uint8_t render_mode;
