// TEMPORARY: the keyboard commands and the mix views' pointer edits do nothing until they are built.
#include "mixer/mixer_state.h"

void key_command() {}
void fader_param_edit(int) {}
