// TEMPORARY FORM of the record list, kept until show control is built: an
// in-memory time-sorted list that takes records, finds and marks them, and
// hands due records to the callbacks. Script files are neither read nor
// written yet, and the executor runs no command.
#include "control/records.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/engine_setup.h"
#include "core/log.h"

namespace {
std::vector<record> record_list;
}

void record_event(int32_t time, const char* command, const char* value, int flag) {
  if (engine_settings.norecord) return;
  record r{};
  r.time = time;
  snprintf(r.command, sizeof r.command, "%s", command ? command : "");
  snprintf(r.value, sizeof r.value, "%s", value ? value : "");
  r.flag = static_cast<uint8_t>(flag);
  r.has_value = value != nullptr;
  auto it = record_list.begin();
  while (it != record_list.end() && it->time <= time) ++it;
  record_list.insert(it, r);
}

void records_load(const char* path) { log_line("records > %s < script reading not built", path); }

void records_save(const char* path) { log_line("records > %s < script writing not built", path); }

int32_t records_find_command(const char* command) {
  for (const record& r : record_list)
    if (strcmp(r.command, command) == 0) return r.time;
  return -1;
}

void records_mark_done_until(int32_t t) {
  for (record& r : record_list)
    if (!r.done && r.time <= t) r.done = 1;
}

void records_replay(int32_t time, record_callback_fn trigger_callback, record_callback_fn executor) {
  for (size_t i = 0; i < record_list.size(); ++i) {
    record& r = record_list[i];
    if (r.done || r.time > time) continue;
    r.done = 1;
    bool is_trigger = strcmp(r.command, "trigger") == 0 || strcmp(r.command, "trigger_remove") == 0;
    if (is_trigger) {
      if (trigger_callback) trigger_callback(&r);
    } else if (executor) {
      executor(&r);
    }
  }
}

void trigger_record_callback(record*) {}
void record_execute(record*) {}

int records_count() { return static_cast<int>(record_list.size()); }
const record* records_get(int index) {
  if (index < 0 || index >= records_count()) return nullptr;
  return &record_list[static_cast<size_t>(index)];
}
void records_clear() { record_list.clear(); }
