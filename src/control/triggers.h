// Triggers: actions fired by time, module events, keys and joystick.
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

struct trigger;
using trigger_callback_fn = void (*)(trigger* t);
void triggers_fire(int type, trigger_callback_fn callback);
void trigger_action_execute(trigger* t);
void triggers_free_all();
