// TEMPORARY FORM of the combo store, kept until show control is built: no
// combo is loaded.
#include "control/combos.h"

void combos_load() {}
