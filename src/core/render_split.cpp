/*
 * Holds a shared flag for the split and a per-thread mark.
 */
#include "core/render_split.h"

bool render_split_active = false;

namespace {

thread_local bool is_worker = false;

}  // namespace

int on_render_worker() { return is_worker ? 1 : 0; }

void render_worker_mark() { is_worker = true; }
