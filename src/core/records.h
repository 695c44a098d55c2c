// Timed records: the one time-sorted list of everything a show does, the
// string variables beside it, and the replay walk that runs due records.
#pragma once
#include <cstdint>

struct record {
  int32_t time;
  char* command;       // never null
  char* value;         // null when the record has none; may be an expanded text
  const char* filed;   // the value as it was filed (saved so that expansion runs again)
  uint8_t done;        // 1: ran, or recorded input that is never run until re-armed
  uint8_t derived;     // filed by another record, a trigger or the timeline: saved as a comment
  uint8_t depth;       // insert and cmd nesting of the record that filed it
  uint8_t cut;         // cut by records_delete_after during a walk, freed after it
  uint8_t spawned;     // its run filed records (insert, cmd): re-armed, it runs without filing them again
  uint16_t origin;     // the insert path of the script that filed it (the executor's numbering; 0: none)
  record* prev;
  record* next;
};

// Files one record (copies of the texts). Records of equal time keep filing
// order. Nothing is filed while `norecord` is set (neither recorded input nor
// scheduled commands) or after a failed record allocation.
void record_event(int32_t time, const char* command, const char* value, int done);
// The same step under its second name.
void record_insert(int32_t time, const char* command, const char* value, int done);

// What newly filed records are marked with: set by whoever runs a record
// while that record files others (derived records are saved as comments).
struct record_filing {
  uint8_t derived;
  uint8_t depth;
  uint16_t origin;
};
extern record_filing record_filing_context;

// Appends at the end without sorting and without the filing gate: the replay
// script loader's way. Returns false when memory ran out (nothing appended).
bool records_append(int32_t time, const char* command, const char* value, int done);

int32_t records_find_command(const char* command);
void records_mark_done_until(int32_t t);
void records_rearm_from(int32_t t);
void records_delete_after(int32_t t);
void records_clear();
// Nothing calls this yet; the show keeps it.
void records_purge_done();

using record_claim_fn = int (*)(record* r);
using record_run_fn = void (*)(record* r);
// Runs every due record that is not done, in list order: marks it done,
// offers it to claim, and otherwise expands its value and runs it.
void records_replay(int32_t now, record_claim_fn claim, record_run_fn run);
// Show control's part of a walk: the ramp budget each walk starts with and
// the brace groups a record's value expands to (rnd, for, str). The engine's
// start-up fills them; null runs every record with its value as written.
struct record_walk_hooks_t {
  void (*walk_start)();
  void (*value_expand)(record* r);
};
extern record_walk_hooks_t record_walk_hooks;
// At most this many records run in one walk; the rest wait for the next frame.
// A walk runs inside one frame, so this also bounds the frame's stall.
constexpr int REPLAY_WALK_MAX = 10000;
// The {for} ramps of one walk file at most this many step records between
// them; past it a ramp files only its last value (with a log line), so ramps
// that file ramps cannot grow the list without end.
constexpr int REPLAY_RAMP_STEPS_MAX = 10000;
// Records filed by other records that wait to run are capped: past this many,
// record_event files no more of them (one log line) until they have run down,
// so scripts that file scripts cannot grow the list without end.
constexpr int RECORDS_FILED_WAITING_MAX = 1 << 18;
int records_filed_waiting();

// The list as it stands (first record, or null when empty).
record* records_first();
// The newest end of the list (null when empty).
record* records_last();
int records_count();
const record* records_get(int index);
// Back to the start state (tests): empty list, gate open.
void records_reset();

// String variables set by `set` records and read by {str,name} groups.
constexpr int STRING_VAR_MAX = 512;
void string_var_set(const char* name, const char* text);
const char* string_var_get(const char* name);
void string_vars_clear();

// Provided by the trigger and executor modules; the engine tick hands them to
// records_replay.
int trigger_record_callback(record* r);
void record_execute(record* r);
