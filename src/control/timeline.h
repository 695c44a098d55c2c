// The timeline: the show's running order, rows of presets inserted at their
// times with an optional scene transition, stored in timeline.ctd.
#pragma once
#include <cstdint>

constexpr int TIMELINE_ROWS_MAX = 1024;
constexpr int TIMELINE_PRESET_MAX = 128;
// The transition names, index 0 to 5, as the rows store them.
extern const char* const timeline_transitions;

struct timeline_row {
  int32_t time;
  uint8_t xfade;
  uint8_t active;
  int32_t xfade_time;
  uint8_t xfade_type;
  int32_t launcher_bank, launcher_slot;
  void* launcher_data;
  char* preset;
};

struct timeline_state_record {
  uint8_t started;
  uint8_t loop;
  uint8_t music_loaded;
  uint8_t music_on;
  int32_t loop_start, loop_end;
  int32_t row_count;
};

extern timeline_row timeline_rows[TIMELINE_ROWS_MAX];
extern timeline_state_record timeline_state;

void timeline_load();
// Reads rows from table text (tests, fuzzing); returns the row count.
int timeline_load_text(const uint8_t* text, int32_t size);
void timeline_start();
// The play button: schedules the active rows from the loop start (loop on) or
// the configured start time, jumps the clock there and starts the music.
void timeline_play();
// The stop: music off, the record list saved (while recording) and emptied,
// the clock at 0.
void timeline_stop();
void timeline_toggle();
// Nothing calls this yet; the show keeps it.
void timeline_loop_restart();
void timeline_save_row(int row);
void timeline_save();
// Frees the rows (tests).
void timeline_clear();
