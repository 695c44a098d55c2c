// TEMPORARY: weak stand-ins for the partners' operations, with their idle
// behaviour; the owners' definitions replace them at link time.
#include "control/pending_partners.h"


#define PENDING __attribute__((weak))

PENDING void timeline_add_row(const char*) {}
