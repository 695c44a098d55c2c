// Start-up builds split over a few short-lived threads. The engine thread's
// set-up reads and builds many independent things (maps, tables, sprites)
// while the other cores idle; each such build hands its parts out here.
#pragma once
#include <functional>

// The most threads one build is split over (the calling thread among them).
constexpr int PARALLEL_LOAD_MAX = 4;

// Runs item(0) .. item(count - 1) on up to `workers` threads, the calling
// thread among them; every item has ended when the call returns, and the
// number of items run is returned. Items are handed out in order; each
// item's log lines are held while it runs and logged in item order at the
// end, so the log reads as if the items had run one after another on the
// calling thread. Items must share no state that any of them writes (a
// shared table is built before the call).
int parallel_load(int count, int workers, const std::function<void(int)>& item);
// The same for loads a stop should cut short (files read one after
// another): once a stop is asked (quit_state 2) no further item begins. The
// items run are always the first ones.
int parallel_load_until_stop(int count, int workers, const std::function<void(int)>& item);

// The threads for count items: no more than the items, the machine's cores
// or PARALLEL_LOAD_MAX, and at least 1.
int parallel_load_workers(int count);
