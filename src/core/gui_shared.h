// What the layers below the control GUI read of it and leave for it: its
// state record (pointer, surface, lamps, the arguments of a slot operation
// request) and the flags the post-effect code and the combo store test and
// raise. The GUI owns the meaning of every field; keeping the record here lets
// a lower layer raise a lamp or read the shown chain without including the
// GUI. Defined here (inline), so no layer's object file has to be linked in
// for another to see them.
#pragma once
#include <cstdint>

struct gui_piccell;

enum : int32_t {
  GUI_EVENT_POINTER = 0,
  GUI_EVENT_KEY = 1,
  GUI_EVENT_APP_COMMAND = 3,
  GUI_EVENT_CHAR = 4,
  GUI_EVENT_MIDI = 5,
};

// Copy of a captured item, its origin in GUI pixels.
struct gui_captured_item {
  uint32_t type;
  int32_t x, y;
  uint8_t visible;
  void* data;
};

struct gui_state_record {
  // --- cleared by gui_setup: from sprite_buffer up to key_shift
  uint32_t* sprite_buffer[4];
  int32_t sprite_width, sprite_height;
  uint32_t* sprite_pixels;
  int32_t sprite_x, sprite_y;
  int32_t sprite_saved_x[4], sprite_saved_y[4];
  uint32_t* sprite_saved[4];
  int32_t origin_x, origin_y;     // current origin, cells
  int32_t area_width, area_height; // current area, cells
  uint8_t capture;
  uint8_t captured;
  gui_captured_item captured_item;
  int32_t clip_x0, clip_y0, clip_x1, clip_y1;
  int32_t redraw_frames;
  int32_t gui_width, gui_height;
  int32_t surface_width, surface_height;
  uint8_t background_enabled;
  uint32_t* background_pixels;
  uint8_t windowed;
  int32_t event_kind;
  int32_t pointer_x, pointer_y;
  int32_t button_left, button_right;
  int32_t click_left, click_right;
  int32_t wheel;
  int32_t button_middle;
  uint8_t key_code;
  uint8_t scan_code;
  uint16_t app_command;
  uint8_t character;
  uint8_t key_ctrl, key_alt, key_shift;
  // --- kept by gui_setup
  gui_piccell* cell_pictures;
  uint32_t* surface;
  int32_t pitch;

  // The engine's own fields.
  int32_t width, height;  // GUI size chosen by the presentation layer
  int32_t snapshot_flash;
  int32_t state_snapshot_flash;  // the state-snapshot icon's flash, like snapshot_flash
  // Arguments of a slot operation request.
  uint8_t op_with_chain;
  uint8_t op_with_master;
  int32_t op_slot_a;
  int32_t op_slot_b;
  int32_t preview_column;
  int32_t preview_hover;    // 0 none, 1 large preview, 2 layer strip
  int32_t preview_capture;  // -1 none
  uint8_t preview_hold[2];
  int32_t full_redraw_count;
  char midi_texts[6][64];
  int32_t midi_time;
  uint8_t midi_controller, midi_value;  // bytes of a routed MIDI event
};

inline gui_state_record gui_state{};

// The slot whose SOURCE window and the chain (0..3) whose post-effects window
// the GUI shows; the third-column flag moves the post-effect windows.
inline int32_t gui_slot = 0;
inline int32_t gui_chain = 0;
inline uint8_t gui_third_column = 0;

// What the post-effects module reads of and tells the GUI until the
// post-effect panels exist.
inline uint8_t gui_shown = 0;             // set once the engine's GUI screen has built its panels
inline uint8_t gui_values_refresh = 0;    // panels re-read their values
inline int32_t gui_cached_values[3] = {}; // -1 forces a redraw
inline int32_t gui_pfx_tab = 0;           // the tab the post-effects window shows
