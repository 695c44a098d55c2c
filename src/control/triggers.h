// Triggers: conditions a script arms (a time, a module event, a key, a
// joystick button) that schedule an action record once they are met.
#pragma once
#include <cstdint>

enum : int {
  TRIGGER_TIME = 0,
  TRIGGER_MODULE_INSTRUMENT = 1,
  TRIGGER_MODULE_POSITION = 2,
  TRIGGER_KEY_DOWN = 3,
  TRIGGER_KEY_UP = 4,
  TRIGGER_JOY_BUTTON_DOWN = 5,
  TRIGGER_JOY_BUTTON_UP = 6,
  TRIGGER_JOY_ANALOG = 7,
};

struct trigger {
  int32_t time;
  int32_t type;
  char* text;
  uint8_t fired;
  trigger* prev;
  trigger* next;
};

using trigger_callback_fn = int (*)(trigger* t);

void trigger_insert(int32_t time, const char* type_word, const char* text);
void triggers_remove(int32_t time, const char* type_word, const char* text);
void triggers_fire(int type, trigger_callback_fn callback);
// 1 when the trigger's node was freed, 0 when the first node took its successor.
int trigger_unlink(trigger* t);
int trigger_action_execute(trigger* t);
// Nothing calls this yet; the show keeps it.
void triggers_free_all();

// The list in order (tests, views): the first trigger, null when empty.
trigger* triggers_first();
int triggers_count();
