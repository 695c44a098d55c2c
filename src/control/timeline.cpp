// TEMPORARY FORM of the timeline, kept until show control is built: the
// table has no rows, so starting it schedules nothing.
#include "control/timeline.h"

void timeline_load() {}
void timeline_start() {}
