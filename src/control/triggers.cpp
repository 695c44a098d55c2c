// TEMPORARY FORM of the triggers, kept until show control is built: no
// trigger is ever defined, so none fires.
#include "control/triggers.h"

void triggers_fire(int, trigger_callback_fn) {}
void trigger_action_execute(trigger*) {}
void triggers_free_all() {}
