// Timed records: the time-sorted record list, its replay, load and save.
#pragma once
#include <cstdint>

struct record {
  int32_t time;
  char command[32];
  char value[96];
  uint8_t has_value;
  uint8_t flag;
  uint8_t done;
};

void record_event(int32_t time, const char* command, const char* value, int flag);
void records_load(const char* path);
void records_save(const char* path);
int32_t records_find_command(const char* command);
void records_mark_done_until(int32_t t);

using record_callback_fn = void (*)(record* r);
void records_replay(int32_t time, record_callback_fn trigger_callback, record_callback_fn executor);
void trigger_record_callback(record* r);
void record_execute(record* r);

// The list as it stands, oldest first.
int records_count();
const record* records_get(int index);
// Empties the list (tests).
void records_clear();
