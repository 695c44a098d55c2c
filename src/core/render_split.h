// Which thread renders: the render split's flag and the mark of a render
// worker thread, which the source host reads to give each renderer its own
// input view. The workers themselves are the engine's.
#pragma once

// 1 on a render worker thread, 0 elsewhere.
int on_render_worker();
// Marks the calling thread as a render worker (its loop's first step).
void render_worker_mark();

// Set by the engine thread while the workers render (between release and
// wait); the engine thread's own renders then load input views into a copy.
extern bool render_split_active;
