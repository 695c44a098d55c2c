#include "core/records.h"

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <memory_resource>
#include <new>

#include "core/engine_settings.h"
#include "core/log.h"

record_filing record_filing_context;

namespace {

// The list: first and last node, null when empty. Each node is one block:
// the record, then its command and value texts.
record* list_first = nullptr;
record* list_last = nullptr;
int list_count = 0;
// Every record before the cursor is done, so a walk can start there.
record* pending_cursor = nullptr;
// Recent filing point: scripts file runs of nearby times, so the place of the
// next record is usually right behind the previous one.
record* filing_finger = nullptr;
// The replay loader appends in file order; a script whose times go backwards
// leaves the list unsorted, and then a walk cannot stop at the first later record.
bool list_sorted = true;
bool alloc_ok = true;
// Records filed by other records that have not run (the cap's count), and
// whether the cap has been reported since the count was last well below it.
int filed_waiting = 0;
bool waiting_cap_logged = false;

bool counts_waiting(const record* r) { return r->derived && !r->done; }

void waiting_leaves(const record* r) {
  if (!counts_waiting(r)) return;
  --filed_waiting;
  if (filed_waiting < RECORDS_FILED_WAITING_MAX / 2) waiting_cap_logged = false;
}

void mark_done(record* r) {
  waiting_leaves(r);
  r->done = 1;
}
// While the list is sorted: each time on it -> the last record of that time,
// so the place of a new record is found in O(log n) however many records
// share or straddle its time (ramps file long runs at overlapping times).
// Built the first time a record lands before the end (filing in time order
// never needs it), kept up to date after that, and dropped when the list
// turns unsorted; the walk from the filing point serves then, and when the
// index cannot be allocated, until the list is empty again.
// Its nodes come from a pool (building it for a long list is one pass of
// cheap allocations), returned whole when the list empties.
std::pmr::unsynchronized_pool_resource tails_pool;
std::pmr::map<int32_t, record*> time_tails{&tails_pool};
bool tails_built = false;
bool tails_failed = false;

void tails_reset() {
  time_tails.clear();
  tails_pool.release();
  tails_built = tails_failed = false;
}

void tails_drop() {
  time_tails.clear();
  tails_built = false;
}

bool tails_in_use() { return list_sorted && tails_built; }

void tails_out_of_memory() {
  log_line("Record index ALLOC ERROR - filing by walking the list");
  tails_drop();
  tails_failed = true;
}

// r has just become the last record of its time.
void tails_set(record* r) {
  try {
    if (!time_tails.empty() && std::prev(time_tails.end())->first <= r->time)
      time_tails.insert_or_assign(time_tails.end(), r->time, r);
    else
      time_tails.insert_or_assign(r->time, r);
  } catch (const std::bad_alloc&) {
    tails_out_of_memory();
  }
}

bool tails_ready() {
  if (!list_sorted || tails_failed) return false;
  if (tails_built) return true;
  tails_built = true;
  for (record* r = list_first; r && tails_built; r = r->next) tails_set(r);
  return tails_built;
}

// r was just linked as the last record of its time.
void tails_note(record* r) {
  if (tails_in_use()) tails_set(r);
}

// r leaves the list; `kept` is the nearest record before it that stays.
void tails_forget(record* r, record* kept) {
  if (!tails_in_use()) return;
  auto it = time_tails.find(r->time);
  if (it == time_tails.end() || it->second != r) return;
  if (kept && kept->time == r->time)
    it->second = kept;
  else
    time_tails.erase(it);
}

// A walk in progress: records cut meanwhile wait here and are freed after it.
bool walking = false;
record* cut_list = nullptr;

struct string_var {
  char* name;
  char* text;
};
string_var string_vars[STRING_VAR_MAX];
int string_var_count = 0;

record* node_make(int32_t time, const char* command, const char* value, int done) {
  if (!command) command = "";
  size_t cl = strlen(command) + 1;
  size_t vl = value ? strlen(value) + 1 : 0;
  auto* r = static_cast<record*>(malloc(sizeof(record) + cl + vl));
  if (!r) return nullptr;
  char* texts = reinterpret_cast<char*>(r + 1);
  memcpy(texts, command, cl);
  r->time = time;
  r->command = texts;
  if (value) {
    memcpy(texts + cl, value, vl);
    r->value = texts + cl;
  } else {
    r->value = nullptr;
  }
  r->filed = r->value;
  r->done = done ? 1 : 0;
  r->derived = record_filing_context.derived;
  r->depth = record_filing_context.depth;
  r->cut = 0;
  r->spawned = 0;
  r->origin = record_filing_context.origin;
  r->prev = r->next = nullptr;
  return r;
}

void node_free(record* r) {
  if (r->value && r->value != r->filed) free(r->value);
  free(r);
}

// A record taken out of the list leaves the count; while a walk runs it
// waits on the cut list (the walk may still hold it), otherwise it is freed.
void node_leave(record* r) {
  --list_count;
  if (walking) {
    r->cut = 1;
    r->next = cut_list;
    cut_list = r;
  } else {
    node_free(r);
  }
}

// Puts r right after `after` (null: at the front).
void link_after(record* after, record* r) {
  r->prev = after;
  r->next = after ? after->next : list_first;
  if (r->next)
    r->next->prev = r;
  else
    list_last = r;
  if (after)
    after->next = r;
  else
    list_first = r;
  ++list_count;
  if (counts_waiting(r)) ++filed_waiting;
}

void cursor_note_pending(record* r) {
  if (r->done) return;
  // The cursor moves back to a pending record filed in front of it.
  if (!pending_cursor) {
    pending_cursor = r;
    return;
  }
  if (r->time < pending_cursor->time) {
    pending_cursor = r;
    return;
  }
  if (!list_sorted) pending_cursor = list_first;
}

// The node after which a record of time t goes: the last one of time <= t.
record* place_for(int32_t t) {
  if (!list_last || list_last->time <= t) return list_last;
  if (tails_ready()) {
    auto after = time_tails.upper_bound(t);
    return after == time_tails.begin() ? nullptr : std::prev(after)->second;
  }
  record* p = filing_finger;
  if (!p || p->cut) p = list_last;
  if (p->time <= t) {
    while (p->next && p->next->time <= t) p = p->next;
    return p;
  }
  while (p && p->time > t) p = p->prev;
  return p;
}

void unlink_from(record* from) {
  // Everything from `from` on leaves the list: on a sorted list, every time
  // after from's and the part of from's own time from it on.
  if (tails_in_use()) {
    time_tails.erase(time_tails.upper_bound(from->time), time_tails.end());
    auto own = time_tails.find(from->time);
    if (own != time_tails.end()) {
      if (from->prev && from->prev->time == from->time)
        own->second = from->prev;
      else
        time_tails.erase(own);
    }
  }
  record* before = from->prev;
  if (before) {
    before->next = nullptr;
    list_last = before;
  } else {
    list_first = list_last = nullptr;
  }
  for (record* r = from; r;) {
    record* next = r->next;
    waiting_leaves(r);
    node_leave(r);
    r = next;
  }
  filing_finger = nullptr;
  if (!list_first) {
    list_sorted = true;
    tails_reset();
  }
  pending_cursor = list_first;
}

}  // namespace

void record_event(int32_t time, const char* command, const char* value, int done) {
  // With norecord nothing is filed, scheduled commands included: the replay
  // script's loader appends past this gate, so the show's own script still plays.
  if (!alloc_ok || engine_settings.norecord) return;
  if (!done && record_filing_context.derived && filed_waiting >= RECORDS_FILED_WAITING_MAX) {
    if (!waiting_cap_logged)
      log_line("WARNING (replay) >> %d filed records wait to run, no more are filed until they have run",
               RECORDS_FILED_WAITING_MAX);
    waiting_cap_logged = true;
    return;
  }
  record* r = node_make(time, command, value, done);
  if (!r) {
    alloc_ok = false;
    log_line("Record ALLOC ERROR - stopping event recording");
    return;
  }
  link_after(place_for(time), r);
  tails_note(r);
  filing_finger = r;
  cursor_note_pending(r);
}

void record_insert(int32_t time, const char* command, const char* value, int done) {
  record_event(time, command, value, done);
}

bool records_append(int32_t time, const char* command, const char* value, int done) {
  record* r = node_make(time, command, value, done);
  if (!r) {
    log_line("Record ALLOC ERROR - script not read in full");
    return false;
  }
  if (list_last && list_last->time > time) {
    list_sorted = false;
    tails_drop();
  }
  link_after(list_last, r);
  tails_note(r);
  cursor_note_pending(r);
  return true;
}

int32_t records_find_command(const char* command) {
  for (record* r = list_first; r; r = r->next)
    if (strcmp(r->command, command) == 0) return r->time;
  return -1;
}

void records_mark_done_until(int32_t t) {
  for (record* r = list_first; r; r = r->next)
    if (!r->done && r->time <= t) mark_done(r);
}

void records_rearm_from(int32_t t) {
  pending_cursor = nullptr;
  for (record* r = list_first; r; r = r->next) {
    if (r->done && r->time >= t) {
      r->done = 0;
      if (r->derived) ++filed_waiting;
    }
    if (!r->done && !pending_cursor) pending_cursor = r;
  }
}

void records_delete_after(int32_t t) {
  record* r = list_first;
  while (r && r->time <= t) r = r->next;
  if (r) unlink_from(r);
}

void records_clear() {
  if (list_first) unlink_from(list_first);
  list_sorted = true;
  tails_reset();
  pending_cursor = nullptr;
  filed_waiting = 0;
  waiting_cap_logged = false;
}

void records_purge_done() {
  record* first = list_first;
  if (!first || !first->done) return;
  record* r = first->next;
  while (r && r->done) {
    record* next = r->next;
    // Every record between first and r leaves too: first is what stays.
    tails_forget(r, first);
    if (pending_cursor == r) pending_cursor = next;
    if (filing_finger == r) filing_finger = nullptr;
    node_leave(r);
    r = next;
  }
  first->next = r;
  if (r)
    r->prev = first;
  else
    list_last = first;
}

record_walk_hooks_t record_walk_hooks = {};

void records_replay(int32_t now, record_claim_fn claim, record_run_fn run) {
  if (walking) return;  // a command never starts a second walk
  walking = true;
  if (record_walk_hooks.walk_start) record_walk_hooks.walk_start();
  while (pending_cursor && pending_cursor->done) pending_cursor = pending_cursor->next;
  int ran = 0;
  record_filing saved = record_filing_context;
  for (record* r = pending_cursor; r;) {
    if (r->done) {
      r = r->next;
      continue;
    }
    if (r->time > now) {
      if (list_sorted) break;
      r = r->next;
      continue;
    }
    if (ran >= REPLAY_WALK_MAX) break;
    ++ran;
    mark_done(r);
    // What this record files is derived from it and one level deeper.
    record_filing_context.derived = 1;
    record_filing_context.depth = r->depth;
    record_filing_context.origin = r->origin;
    int taken = claim ? claim(r) : 0;
    if (!taken && !r->cut) {
      if (record_walk_hooks.value_expand) record_walk_hooks.value_expand(r);
      if (run) run(r);
    }
    record_filing_context = saved;
    if (r->cut) break;  // its own command cut it (and everything after it)
    r = r->next;
  }
  walking = false;
  while (cut_list) {
    record* next = cut_list->next;
    node_free(cut_list);
    cut_list = next;
  }
  while (pending_cursor && pending_cursor->done) pending_cursor = pending_cursor->next;
}

record* records_last() { return list_last; }

record* records_first() { return list_first; }
int records_count() { return list_count; }
int records_filed_waiting() { return filed_waiting; }

const record* records_get(int index) {
  if (index < 0 || index >= list_count) return nullptr;
  record* r = list_first;
  while (index-- > 0 && r) r = r->next;
  return r;
}


void records_reset() {
  records_clear();
  alloc_ok = true;
  record_filing_context = {};
}

void string_var_set(const char* name, const char* text) {
  if (!name || !text) return;
  for (int i = 0; i < string_var_count; ++i) {
    if (strcmp(string_vars[i].name, name) != 0) continue;
    char* copy = strdup(text);
    if (!copy) return;
    free(string_vars[i].text);
    string_vars[i].text = copy;
    log_line("replac");
    return;
  }
  if (string_var_count >= STRING_VAR_MAX) {
    log_line("WARNING (set) >> %d string variables, %s not added", STRING_VAR_MAX, name);
    return;
  }
  char* n = strdup(name);
  char* t = strdup(text);
  if (!n || !t) {
    free(n);
    free(t);
    return;
  }
  string_vars[string_var_count++] = {n, t};
}

const char* string_var_get(const char* name) {
  for (int i = 0; i < string_var_count; ++i)
    if (strcmp(string_vars[i].name, name) == 0) return string_vars[i].text;
  return nullptr;
}

void string_vars_clear() {
  for (int i = 0; i < string_var_count; ++i) {
    free(string_vars[i].name);
    free(string_vars[i].text);
  }
  string_var_count = 0;
}
