// The control GUI's shared state and the calls the engine makes into it.
#pragma once
#include <cstdint>

struct picture;
struct gui_window;

enum : int32_t {
  GUI_EVENT_POINTER = 0,
  GUI_EVENT_KEY = 1,
  GUI_EVENT_APP_COMMAND = 3,
  GUI_EVENT_CHAR = 4,
  GUI_EVENT_MIDI = 5,
};

struct gui_input_fields {
  int32_t kind;
  int32_t x, y;
  uint8_t left, right;
  uint8_t left_click, right_click;
  int32_t wheel;
  uint8_t middle;
  int32_t key_code;
  int32_t scan_code;
  int32_t app_command;
  int32_t character;
  uint8_t ctrl, alt, shift;
  uint8_t midi_controller, midi_value;
};

struct gui_state_record {
  int32_t width, height;          // GUI size
  int32_t snapshot_flash;
  // Arguments of a slot operation request.
  uint8_t op_with_chain;
  uint8_t op_with_master;
  int32_t op_slot_a;
  int32_t op_slot_b;
  int32_t selected_slot;
  gui_input_fields input;
  int32_t screen_width, screen_height;
  int32_t surface_width, surface_height;
  int32_t preview_column;
  int32_t preview_hover;          // 0 none, 1 large preview, 2 layer strip
  int32_t preview_capture;        // -1 none
  uint8_t preview_hold[2];
  int32_t full_redraw_count;
  char midi_texts[6][64];
  int32_t midi_time;
};

extern gui_state_record gui_state;
extern uint8_t gui_ready;

constexpr int DEBUG_TEXT_SIZE = 4096;
extern char debug_text_buffer[DEBUG_TEXT_SIZE];

void gui_setup(uint8_t flag);
void gui_present(uint32_t* pixels, int unused, int pitch);
void gui_mouse_dispatch();
void gui_cursor_set(int x, int y);
void font_printf(picture* pic, uint8_t colour, int x, int y, int font, const char* fmt, ...)
    __attribute__((format(printf, 6, 7)));
void font_draw_glyph_b(picture* pic, int x, int y, uint8_t font, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

// What the post-effects module reads of and tells the GUI.
extern uint8_t gui_shown;              // the GUI is shown
extern uint8_t gui_values_refresh;     // panels re-read their values
extern int32_t gui_cached_values[3];   // -1 forces a redraw
extern int32_t gui_chain;              // the chain the post-effect windows edit (0..3)
extern int32_t gui_pfx_tab;            // the tab that window shows
// Lays out the effect selector grid of the post-effect panel.
void pfx_grid_layout();
