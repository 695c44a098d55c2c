// The control layer's answers to the layers below it: what they ask goes
// through their hook tables, which the engine's start-up has this fill.
#include "control/control_hooks.h"

#include "control/midi_map.h"
#include "control/scripts.h"
#include "mixer/mixer_hooks.h"
#include "posteffects/pfx_hooks.h"

void control_hooks_install() {
  mixer_hooks.script_line = script_line_parse;
  pfx_hooks.midi_value = midi_control_value;
}
