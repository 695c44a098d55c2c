#include "engine/log_title.h"

#include <cstdio>
#include <mutex>

#include "core/log.h"
#include "engine/program_entry.h"
#include "platform/platform.h"

namespace {

std::mutex pending_lock;
char pending[128];
// The window the message is for, as the thread that logged saw it: the main
// thread applies the title to that window, not to one made or gone since.
uint32_t pending_window = 0;
bool waiting = false;

void keep_title(const char* text) {
  uint32_t window = main_window;
  if (!window) return;
  std::lock_guard<std::mutex> guard(pending_lock);
  snprintf(pending, sizeof pending, "%s", text ? text : "");
  pending_window = window;
  waiting = true;
}

// The newest message and its window; false when none waits.
bool take_pending(char* out, size_t cap, uint32_t* window) {
  std::lock_guard<std::mutex> guard(pending_lock);
  if (!waiting) return false;
  waiting = false;
  if (cap) snprintf(out, cap, "%s", pending);
  *window = pending_window;
  return true;
}

}  // namespace

void log_title_install() { log_set_title_hook(keep_title); }

bool log_title_take(char* out, size_t cap) {
  uint32_t window = 0;
  return take_pending(out, cap, &window);
}

void log_title_apply() {
  char title[sizeof pending];
  uint32_t window = 0;
  if (!take_pending(title, sizeof title, &window)) return;
  if (!window || title_locked) return;
  platform_window_set_title(window, title);
  // The engine thread locks the title and then sets the long one, on this
  // thread or, when this thread is slow to serve, on its own. Locked while
  // the message went up: the long title goes up again, so it is always last.
  if (title_locked) platform_window_set_title(window, long_window_title);
}
