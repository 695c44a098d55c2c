// The configuration editor of the setup screen: five page windows (core,
// sources, midi, midi2, report), the page tabs and frame, the widgets of each
// row, the report page, the MIDI page with MIDI learn, the three buttons, the
// status line with its prompts and the MIDI reconnect.
#pragma once
#include <cstdint>

#include "gui/gui_windows.h"

struct setup_item;
struct widget_custom;

constexpr uint8_t SETUP_NO_PAGE = 0xFF;
constexpr int SETUP_PAGES = 5;

extern uint8_t setup_page;           // SETUP_NO_PAGE until a page is chosen
extern uint8_t setup_frame_clear;
extern uint8_t setup_prompt;         // 0 none, 1 save & exit, 2 save & run, 3 forget & exit
extern uint8_t setup_answer;         // 0 none, 1 yes, 2 no
extern int32_t setup_prompt_time;
extern uint8_t setup_reconnect;
extern uint8_t setup_learn_state;    // 0 idle, 1 waiting, 2 learned
extern setup_item* setup_learn_row;
extern int32_t setup_learn_time;

extern gui_window setup_page_windows[SETUP_PAGES];
// Tabs, frame, buttons, status line and the reconnect tick.
extern gui_window setup_editor_window;

// What the editor calls outside itself; tests put stand-ins in place.
struct setup_editor_hooks {
  bool (*save)();              // writes the configuration file
  void (*launch)();            // starts the show with the launcher's words
  void (*pause)(int ms);       // blocks the setup loop
  void (*first_page)();        // the launcher gives way to the editor
  int (*midi_open)();          // opens the MIDI inputs, their count
  void (*midi_close)();
};
extern setup_editor_hooks setup_hooks;

// Builds the page windows and the editor's items (hidden until a page is
// chosen); the rows take the configuration file's lines first.
void setup_pages_build();
// The page tabs' action: a page equal to the current one is ignored.
void setup_page_select(int32_t page);
// The key handler's page choice: the current page again only redraws the tabs.
void setup_page_key(int32_t page);
// Opens a prompt (1..3) at engine_now with no answer.
void setup_prompt_open(uint8_t prompt);

void setup_page_frame(int32_t x, int32_t y, widget_custom* item);
void setup_report_draw(int32_t x, int32_t y, widget_custom* item);
void midi_window_update(int32_t x, int32_t y, widget_custom* item);
void setup_midi_clear(int32_t x, int32_t y, widget_custom* item);
void setup_midi_tag(int32_t bit);
void setup_midi_learn_click(int32_t row_index);
const char* setup_midi_indicator(int32_t row_index, uint8_t* force);
void setup_button(int32_t index);
const char* setup_main(int32_t arg, uint8_t* force);
// What the status line showed last (its prompts, answers and failures), for
// the launcher, which shows it as well.
const char* setup_status_shown(int32_t arg, uint8_t* force);
void setup_midi_reconnect_tick(int32_t bit);
// The MIDI row behind an indicator argument.
setup_item* setup_midi_row(int32_t row_index);
// MIDI is available: inputs are open.
bool setup_midi_available();
