// TEMPORARY FORM of the launcher banks, kept until show control is built:
// there are no banks to clear.
#include "control/launcher.h"

void launcher_clear() {}
