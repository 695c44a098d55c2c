// The launch pad: an 8 x 8 grid, a scene column and a top row of buttons
// with two-colour LEDs. Eight pages (chosen on the top row), one scene row
// per page (chosen in the scene column), the targets the pads hold, the LED
// colour rules and messages, the one-message input mailbox and the pads'
// actions.
#pragma once
#include <atomic>
#include <cstdint>

#include "picture/picture.h"

constexpr int LAUNCHPAD_TABLES = 8;
constexpr uint8_t LAUNCHPAD_NONE = 255;  // no pad selected

struct launchpad_pad {
  std::atomic<uint8_t> col{LAUNCHPAD_NONE};
  std::atomic<uint8_t> row{LAUNCHPAD_NONE};
};

// The engine thread writes everything; the main thread's redraw reads only
// the atomics (page, scenes, selections, marks, counts, which cells hold a
// target), never the texts. The device is launchpad_input_device.
struct launchpad_record {
  std::atomic<uint8_t> page{0};
  std::atomic<uint8_t> scene[8]{};
  std::atomic<uint8_t> refresh_request{0};
  char* targets[LAUNCHPAD_TABLES][8][8]{};   // whole script texts, owned here
  std::atomic<uint8_t> target_set[LAUNCHPAD_TABLES][8][8]{};
  std::atomic<uint8_t> marks[LAUNCHPAD_TABLES][8][8]{};
  char* names[LAUNCHPAD_TABLES][8][8]{};     // records targets' paths, owned here
  picture icons[LAUNCHPAD_TABLES][8][8]{};
  launchpad_pad selection[8][4];              // [page][scene row / 2]; row counts both halves on pages 0, 1
  std::atomic<int32_t> record_count{0};
  std::atomic<int32_t> sample_count{0};
  std::atomic<int32_t> combo_count{0};       // the combo store's count, mirrored for the redraw
};
extern launchpad_record launchpad_state;

// Colour bytes: red level in bits 0-1, green in bits 4-5; sent OR 12.
extern const uint8_t launchpad_bright[8][8];
extern const uint8_t launchpad_dim[8][8];
extern const uint8_t launchpad_page_colour[8];

// Main thread, when refresh_request is set: top row, scene column, grid.
void launchpad_leds_refresh();
// The 64 grid pads of the current page (none on pages 2 and 7).
void launchpad_grid_refresh();
void launchpad_pad_select(int col, int row);
// Shutdown: every LED off (nothing without a launch pad).
void launchpad_leds_off();
// The set-up inside the MIDI mapper's: with a launch pad assigned, dark grid,
// page row and scene column, cleared tables, the launcher list, grid.
void launchpad_setup();
void launchpad_refresh_clear();
// Frees every target, name and icon and returns the record to its start.
void launchpad_tables_clear();

// MIDI driver thread: the newest launch-pad message waits here.
void launchpad_event_set(int32_t status, int32_t data1, int32_t data2);
// Engine thread, once a frame: handles the waiting message, if any.
void launchpad_message();
// The state snapshot writer's new and overwritten state files.
void launchpad_record_add(const char* path);
void launchpad_record_reload(const char* path);
// Runs one random marked records target.
void launchpad_random_target();

// The first empty records cell (tables 4, 5, 6, rows, columns); false when
// all 192 are taken.
bool launchpad_records_free_cell(int* table, int* row, int* col);
// Stores a text (and a copy of its name) in a cell; the cell must be empty.
void launchpad_cell_fill(int table, int row, int col, char* text, const char* name);
// Filled cells of tables 4..6.
int32_t launchpad_records_filled();
