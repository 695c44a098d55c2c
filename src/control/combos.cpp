// TEMPORARY FORM of the combo store, kept until the post-effect chains read
// combo lines: no combo is loaded and the combo command does nothing.
#include "control/combos.h"

void combos_load() {}
void combo_commands(source_ctx*) {}
