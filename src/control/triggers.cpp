/*
 * Keeps the armed triggers in a doubly linked list and files an action record when a trigger's
 * condition is met. trigger_record_callback turns "trigger" and "trigger_remove" records into list
 * changes. triggers_fire then walks one type and hands each live trigger to a callback such as
 * trigger_action_execute, whose result decides whether it retires. A retired trigger stays in the
 * list with fired set and is skipped by later walks. The trigger text is comma-separated: the
 * condition's one or two fields, then the command, then the command's value.
 */
#include "control/triggers.h"

#include <cstdlib>
#include <cstring>

#include "control/executor.h"
#include "core/records.h"
#include "control/scripts.h"
#include "core/clock_state.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/text_fields.h"

namespace {

trigger* list_first = nullptr;
trigger* list_last = nullptr;

// The place of a word is its type number, so the order must match the TRIGGER_ enum.
const char* const trigger_words[] = {"time",    "module_instrument", "module_position", "key_down",
                                     "key_up",  "joy_button_down",   "joy_button_up",   "joy_analog"};

int type_of_word(const char* word) {
  for (int i = 0; i < 8; ++i)
    if (strcmp(trigger_words[i], word) == 0) return i;
  return -1;
}

// Fields count from 0, and out must hold TEXT_FIELD_MAX bytes.
void field(const char* text, int n, char* out) { text_field_nth(text, out, n, ',', 1, TEXT_FIELD_MAX); }

// The text after the n-th comma, null when there is none.
const char* after_comma(const char* text, int n) {
  // For "a,insert,demo", n = 2 gives "demo" and n = 3 gives null; a text ending in its n-th comma
  // gives an empty string.
  const char* p = text;
  for (int i = 0; i < n; ++i) {
    p = strchr(p, ',');
    if (!p) return nullptr;
    ++p;
  }
  return p;
}

// Files the action that starts at field `at` of the trigger text.
void action_schedule(const trigger* t, int at) {
  char command[TEXT_FIELD_MAX];
  field(t->text, at, command);
  // The value is all the text after the command, commas included: "a,fx_scene_fade,2000,motion,10"
  // with at = 1 files fx_scene_fade with "2000,motion,10". A command with nothing after it gets a
  // null value.
  record_event(engine_now, command, after_comma(t->text, at + 1), 0);
}

char key_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Schedules the command of field 1 now; a trigger without one is bad data,
// logged, and retires (1).
int schedule_command(const trigger* t) {
  char command[TEXT_FIELD_MAX];
  field(t->text, 1, command);
  if (!command[0]) {
    log_line("bad trigger data");
    return 1;
  }
  action_schedule(t, 1);
  return 0;
}

}  // namespace

// The list owns the node and a copy of the text, so the caller keeps its own. New triggers go to
// the end, which makes list order the order of arming.
void trigger_insert(int32_t time, const char* type_word, const char* text) {
  if (!type_word || !text) {
    log_line("!! error insert trigger");
    return;
  }
  int type = type_of_word(type_word);
  if (type < 0) {
    log_line("trigger: unknown type '%s'", type_word);
    return;
  }
  auto* t = static_cast<trigger*>(calloc(1, sizeof(trigger)));
  char* copy = strdup(text);
  // Either allocation may have failed; free takes the null one without harm.
  if (!t || !copy) {
    free(t);
    free(copy);
    log_line("!! error insert trigger");
    return;
  }
  t->time = time;
  t->type = type;
  t->text = copy;
  t->prev = list_last;
  if (list_last)
    list_last->next = t;
  else
    list_first = t;
  list_last = t;
}

// Frees the node and its text, so the caller must not touch t afterwards, not even to read its
// next pointer.
int trigger_unlink(trigger* t) {
  // Has to be read before the links change, as list_first may move on below.
  bool first = t == list_first;
  if (t->prev) t->prev->next = t->next;
  else list_first = t->next;
  if (t->next) t->next->prev = t->prev;
  else list_last = t->prev;
  free(t->text);
  free(t);
  return first && list_first ? 0 : 1;
}

// Module triggers that match are all marked fired and stay in the list, while a key trigger is
// unlinked and freed. The other types are left alone.
void triggers_remove(int32_t, const char* type_word, const char* text) {
  if (!type_word || !text) {
    log_line("!! error trigger remove");
    return;
  }
  char want[2][TEXT_FIELD_MAX], have[2][TEXT_FIELD_MAX];
  field(text, 0, want[0]);
  field(text, 1, want[1]);
  int type = type_of_word(type_word);
  if (type == TRIGGER_MODULE_INSTRUMENT || type == TRIGGER_MODULE_POSITION) {
    // A position needs both order and row to match, an instrument its number alone. Fields are
    // compared as text, so "03" does not match "3".
    int compared = type == TRIGGER_MODULE_INSTRUMENT ? 1 : 2;
    for (trigger* t = list_first; t; t = t->next) {
      if (t->type != type || t->fired) continue;
      bool same = true;
      for (int i = 0; i < compared; ++i) {
        field(t->text, i, have[i]);
        same = same && strcmp(have[i], want[i]) == 0;
      }
      if (same) t->fired = 1;
    }
  } else if (type == TRIGGER_KEY_DOWN || type == TRIGGER_KEY_UP) {
    // Only the first character of the key field counts, and an empty field removes nothing.
    char c = key_lower(want[0][0]);
    if (!c) return;
    // One removal deletes one trigger: the first match in list order.
    for (trigger* t = list_first; t; t = t->next) {
      if (t->type != type) continue;
      field(t->text, 0, have[0]);
      if (have[0][0] != c) continue;
      if (t != list_first) log_line("...");
      trigger_unlink(t);
      return;
    }
  }
}

// The next pointer is read after the callback returns, so a callback must not free its trigger. A
// trigger of the same type added by the callback lands at the end and is reached in the same walk.
void triggers_fire(int type, trigger_callback_fn callback) {
  for (trigger* t = list_first; t; t = t->next) {
    if (t->type != type || t->fired) continue;
    t->fired = static_cast<uint8_t>(callback(t));
  }
}

// Returns 1 to retire the trigger and 0 to keep it armed. The cases leave by break, never by
// return, so that the filing context is put back at the end.
int trigger_action_execute(trigger* t) {
  char f0[TEXT_FIELD_MAX], f1[TEXT_FIELD_MAX], command[TEXT_FIELD_MAX];
  field(t->text, 0, f0);
  // Time and module triggers act for the script that armed them, so their
  // actions are filed again when a recording replays; key and joystick
  // actions answer live input and stay plain.
  record_filing saved = record_filing_context;
  // Relies on time, instrument and position being the three lowest type numbers.
  bool scripted = t->type <= TRIGGER_MODULE_POSITION;
  record_filing_context.derived = scripted ? 1 : 0;
  int result = 0;
  switch (t->type) {
    case TRIGGER_TIME: {
      if (!f0[0]) {
        log_line("bad trigger data");
        result = 1;
        break;
      }
      field(t->text, 1, command);
      int32_t when = time_text_check(f0) ? time_text_to_ms(f0) : text_atoi(f0);
      // The test is "at or after", since frames rarely fall on the exact millisecond: 5000 fires
      // on the first pass with engine_now at 5000 or more, then retires.
      if (!command[0] || engine_now < when) break;
      action_schedule(t, 1);
      result = 1;
      break;
    }
    case TRIGGER_MODULE_INSTRUMENT: {
      if (!f0[0]) {
        log_line("bad trigger data");
        result = 1;
        break;
      }
      int n = text_atoi(f0);
      if (n < 0 || n >= MODULE_INSTRUMENTS || !module_state.instruments[n].struck) break;
      // Takes the strike, so one strike is answered once; the trigger stays armed for the next.
      module_state.instruments[n].struck = 0;
      field(t->text, 1, command);
      if (command[0]) action_schedule(t, 1);
      break;
    }
    case TRIGGER_MODULE_POSITION: {
      field(t->text, 1, f1);
      if (!f0[0] || !f1[0]) {
        log_line("bad trigger data");
        result = 1;
        break;
      }
      // The condition uses fields 0 and 1 here, so the action starts at field 2.
      if (text_atoi(f0) == module_state.order && text_atoi(f1) == module_state.row) action_schedule(t, 2);
      break;
    }
    case TRIGGER_KEY_DOWN:
    case TRIGGER_KEY_UP: {
      if (!f0[0] || f0[0] != key_lower(static_cast<char>(input_event.key))) break;
      result = schedule_command(t);
      break;
    }
    case TRIGGER_JOY_BUTTON_DOWN:
    case TRIGGER_JOY_BUTTON_UP: {
      if (!f0[0]) break;
      // Held to 1..32 so that button - 1 is a valid index from 0 to 31.
      int button = text_to_int_clamped(f0, 1, 32);
      int want = t->type == TRIGGER_JOY_BUTTON_DOWN ? 1 : 2;
      if (input_event.joystick_button_events[button - 1] != want) break;
      // A key or button trigger with a command stays armed and answers each press;
      // schedule_command returns 1 only when the command is missing.
      result = schedule_command(t);
      break;
    }
    default:
      break;
  }
  record_filing_context = saved;
  return result;
}

void triggers_free_all() {
  while (list_first) {
    trigger* next = list_first->next;
    free(list_first->text);
    free(list_first);
    list_first = next;
  }
  // trigger_insert links onto list_last, which would otherwise point at freed memory.
  list_last = nullptr;
}

trigger* triggers_first() { return list_first; }

// Counts fired triggers too, as they are still in the list.
int triggers_count() {
  int n = 0;
  for (trigger* t = list_first; t; t = t->next) ++n;
  return n;
}

// Returns 1 when the record is one of the three commands handled here, even if its value is bad,
// and 0 otherwise.
int trigger_record_callback(record* r) {
  bool is_trigger = strcmp(r->command, "trigger") == 0;
  bool is_remove = strcmp(r->command, "trigger_remove") == 0;
  if (is_trigger || is_remove) {
    char type[TEXT_FIELD_MAX];
    const char* value = r->value ? r->value : "";
    field(value, 0, type);
    // The value "key_down,a,insert,demo" splits into the type "key_down" and the trigger text
    // "a,insert,demo".
    const char* text = r->value ? after_comma(r->value, 1) : nullptr;
    if (is_trigger)
      trigger_insert(r->time, r->value ? type : nullptr, text);
    else
      triggers_remove(r->time, r->value ? type : nullptr, text);
    return 1;
  }
  if (strcmp(r->command, "set") == 0) {
    if (!r->value) return 1;
    char kind[TEXT_FIELD_MAX], name[TEXT_FIELD_MAX];
    field(r->value, 0, kind);
    field(r->value, 1, name);
    // The text runs to the end of the value, so a string variable may contain commas.
    const char* text = after_comma(r->value, 2);
    if (strcmp(kind, "str") == 0 && text) string_var_set(name, text);
    return 1;
  }
  return 0;
}
