// While the engine starts (and after it has stopped), each new log message
// becomes the main window's title. The log hands the message over on whatever
// thread logged it; the main thread applies the newest one when it pumps, so a
// log line never waits for the main thread.
#pragma once
#include <cstddef>

// Installs the log's title hook; the hook keeps the newest message while
// title_locked is 0 and the main window exists.
void log_title_install();
// Takes the message waiting to become the title: true and a copy in out (cap
// bytes) when there is one; it is then no longer waiting.
bool log_title_take(char* out, size_t cap);
// The main thread's step: sets the waiting message as the main window's title
// while title_locked is still 0.
void log_title_apply();
