// What the source host calls above itself: the post-effects chain it runs
// after a slot's render and in the slot operations. The engine's start-up
// fills the table (posteffects_init, engine_hooks_install); null: no chain
// runs.
#pragma once

#include "core/source_host.h"

struct source_host_hooks_t {
  source_dispatch_fn pfx_dispatch;
};
extern source_host_hooks_t source_host_hooks;
