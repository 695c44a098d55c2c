/*
 * Reads the rows of timeline.ctd into a fixed array and, when the timeline is played, files the
 * active ones as records for the engine clock to reach. Loading and saving both pass rows through
 * one staging row that the table columns point at. The ways to start differ in the time they
 * choose and meet in rows_schedule, which files the records, sets the clock and starts the music.
 * A stop clears the record list but keeps the rows, so they can be scheduled again.
 */
#include "control/timeline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/records.h"
#include "control/scripts.h"
#include "core/config_store.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/log.h"
#include "core/device_hooks.h"
#include "core/table_files.h"
#include "core/text_fields.h"
#include "faders/transitions.h"

const char* const timeline_transitions = "cross|adds|blow|stripe_shift|block_move|motion";
// The first row_count entries are live and own their preset strings; timeline_clear frees them.
timeline_row timeline_rows[TIMELINE_ROWS_MAX];
timeline_state_record timeline_state;

namespace {

constexpr int TIMELINE_MUSIC_SLOT = 7;

// The music's load begins with the timeline's and goes on beside the rest of
// the start-up (reading and decoding a track takes a good part of a tenth of
// a second); whether it plays is settled when the timeline first starts or
// stops.
bool music_pending = false;
char music_name[TEXT_FIELD_MAX];

// Clears the flag before asking, so the finish hook is called once per load and later calls return
// at once. A result of 0 is success.
void music_settle() {
  if (!music_pending) return;
  music_pending = false;
  if (device_hooks.sound_load_finish && device_hooks.sound_load_finish(TIMELINE_MUSIC_SLOT) == 0) {
    timeline_state.music_loaded = 1;
    timeline_state.music_on = 1;
  } else {
    log_line("> timeline < error init sound file: %s", music_name);
  }
}

// The columns bind to one staging row; a field a line lacks keeps the value
// of the row read before it.
struct staging {
  char preset[TIMELINE_PRESET_MAX];
  int32_t time;
  uint8_t xfade;
  int32_t xfade_time;
  char xfade_type[16];
  uint8_t active;
} stage;

confman_column timeline_columns[] = {
    {CONFMAN_TEXT, "preset", stage.preset, 0, 0, TIMELINE_PRESET_MAX},
    {CONFMAN_NUMBER, "time", &stage.time, 0, 0, 0},
    {CONFMAN_BYTE, "xfade", &stage.xfade, 0, 0, 0},
    {CONFMAN_NUMBER, "xfade_time", &stage.xfade_time, 0, 0, 0},
    {CONFMAN_TEXT, "xfade_type", stage.xfade_type, 0, 0, 16},
    {CONFMAN_BYTE, "active", &stage.active, 0, 0, 0},
    {CONFMAN_END, nullptr, nullptr, 0, 0, 0},
};

confman_table timeline_table() {
  confman_table t{};
  t.name = "TIMELINE";
  t.folder = "";
  t.file = "timeline.ctd";
  t.max_rows = TIMELINE_ROWS_MAX;
  return t;
}

int rows_read(confman_table* table) {
  timeline_clear();
  stage = {};
  // Kept across rows: an unknown transition word repeats the last known one, so a bad word after
  // "motion" stores 5 again. Before a known word has been read it is 0.
  uint8_t type = 0;
  while (timeline_state.row_count < TIMELINE_ROWS_MAX && confman_load(table, timeline_columns)) {
    timeline_row& row = timeline_rows[timeline_state.row_count];
    row = {};
    row.time = stage.time;
    row.xfade = stage.xfade;
    row.xfade_time = stage.xfade_time;
    row.active = stage.active;
    uint8_t index;
    if (choice_index(&index, stage.xfade_type, timeline_transitions) && index < 6) type = index;
    row.xfade_type = type;
    row.preset = strdup(stage.preset);
    // The count has not moved yet, so the failed row stays outside the live range and the rows
    // before it are kept.
    if (!row.preset) {
      log_line("ERROR (timeline) >> no memory for row %d", timeline_state.row_count);
      break;
    }
    ++timeline_state.row_count;
  }
  confman_close(table);
  return timeline_state.row_count;
}

}  // namespace

void timeline_stop() {
  music_settle();
  if (timeline_state.music_loaded && timeline_state.music_on && device_hooks.sound_stop)
    device_hooks.sound_stop(TIMELINE_MUSIC_SLOT);
  // A stop empties the list: with a recording running, it is saved first.
  if (ini_has("record") && !engine_settings.norecord) records_save(ini_get("record"));
  records_clear();
  scene_fade_idle();
  engine_set_time(0);
  timeline_state.started = 0;
}

namespace {

// Files an insert record for each active row with a preset, and a fade record beside it when xfade
// is set. Time 10000, xfade_time 2000 and type 5 give the insert at 10000 and the fade
// "2000,motion,10" at 9000.
void rows_schedule(int32_t start) {
  music_settle();
  scene_fade_idle();
  // The records filed here are marked derived; the caller's context is put back after the loop, or
  // its own later records would carry the mark.
  record_filing saved = record_filing_context;
  record_filing_context.derived = 1;
  for (int i = 0; i < timeline_state.row_count; ++i) {
    const timeline_row& row = timeline_rows[i];
    if (!row.active) continue;
    if (!row.preset || !row.preset[0]) {
      log_line("> timeline < row %d has no preset: skipped", i);
      continue;
    }
    // With the loop on, a row before the loop start is filed as done: loop_start 8000 marks a row
    // at 5000. Its fade takes the same flag.
    int done = timeline_state.loop && row.time < timeline_state.loop_start ? 1 : 0;
    record_event(row.time, "insert", row.preset, done);
    if (!row.xfade) continue;
    char name[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX + 16];
    choice_text(name, nullptr, row.xfade_type, timeline_transitions, sizeof name);
    // At most 11 characters of number, a comma, the name, ",10" and the terminator come to
    // TEXT_FIELD_MAX + 15, so the value fits.
    snprintf(value, sizeof value, "%d,%s,10", row.xfade_time, name);
    // Type 5, motion, starts half its length early so that its middle falls on the row's time.
    int32_t when = row.xfade_type == 5 ? time_add(row.time, -(row.xfade_time / 2)) : row.time;
    record_event(when, "fx_scene_fade", value, done);
  }
  record_filing_context = saved;
  timeline_state.started = 1;
  engine_set_time(start);
  if (timeline_state.music_loaded && timeline_state.music_on && device_hooks.sound_play) {
    device_hooks.sound_play(TIMELINE_MUSIC_SLOT);
    // start is in milliseconds and the seek gets whole seconds: 12500 gives 12.
    device_hooks.sound_seek(TIMELINE_MUSIC_SLOT, start / 1000);
  }
}

int32_t start_time() {
  if (timeline_state.loop) return timeline_state.loop_start;
  return ini_has("timeline_time") ? clock_time_clamp(ini_get_int("timeline_time")) : 0;
}

}  // namespace

void timeline_clear() {
  for (int i = 0; i < timeline_state.row_count; ++i) {
    free(timeline_rows[i].preset);
    timeline_rows[i].preset = nullptr;
  }
  timeline_state.row_count = 0;
}

// When the text does not open, 0 comes back and the rows already held stay.
int timeline_load_text(const uint8_t* text, int32_t size) {
  confman_table table = timeline_table();
  if (!confman_open_memory(&table, text, size)) return 0;
  return rows_read(&table);
}

void timeline_load() {
  timeline_clear();
  // Must follow timeline_clear, which needs row_count to find the strings to free.
  timeline_state = {};
  music_pending = false;
  if (ini_has("timeline_music")) {
    snprintf(music_name, sizeof music_name, "%s", ini_get("timeline_music"));
    if (device_hooks.sound_load_start && device_hooks.sound_load_start(TIMELINE_MUSIC_SLOT, music_name) == 0) {
      music_pending = true;
    } else {
      log_line("> timeline < error init sound file: %s", music_name);
    }
  }
  confman_table table = timeline_table();
  if (!confman_open(&table)) return;
  rows_read(&table);
}

void timeline_start() {
  int32_t start = start_time();
  // At start-up the replay set-up may have put the clock at a restart point:
  // it stays there unless the timeline is given its own start time.
  if (!timeline_state.loop && !ini_has("timeline_time")) start = engine_now;
  rows_schedule(start);
}

void timeline_play() { rows_schedule(start_time()); }

void timeline_toggle() {
  if (timeline_state.started) {
    timeline_stop();
    return;
  }
  // Starts as timeline_play does: without a loop or a configured time the clock goes to 0 instead
  // of staying at engine_now.
  rows_schedule(start_time());
}

void timeline_loop_restart() {
  if (!timeline_state.started || !timeline_state.loop || engine_now < timeline_state.loop_end) return;
  rows_schedule(timeline_state.loop_start);
}

namespace {
timeline_row* saving_row = nullptr;
}

// Fills the staging row behind timeline_columns for confman_save to write. A row out of range
// leaves the staging as it was.
void timeline_save_row(int row) {
  if (row < 0 || row >= timeline_state.row_count) return;
  saving_row = &timeline_rows[row];
  snprintf(stage.preset, sizeof stage.preset, "%s", saving_row->preset ? saving_row->preset : "");
  stage.time = saving_row->time;
  stage.xfade = saving_row->xfade;
  stage.xfade_time = saving_row->xfade_time;
  choice_text(stage.xfade_type, nullptr, saving_row->xfade_type, timeline_transitions, sizeof stage.xfade_type);
  stage.active = saving_row->active;
}

void timeline_save() {
  confman_table table = timeline_table();
  confman_save(&table, timeline_columns, timeline_state.row_count, timeline_save_row);
  log_line("timeline saved");
}
