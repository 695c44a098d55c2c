#include "engine/log_title.h"

#include <cstdio>
#include <mutex>

#include "core/log.h"
#include "engine/program_entry.h"
#include "platform/platform.h"

namespace {

std::mutex pending_lock;
char pending[128];
bool waiting = false;

void keep_title(const char* text) {
  if (!main_window) return;
  std::lock_guard<std::mutex> guard(pending_lock);
  snprintf(pending, sizeof pending, "%s", text ? text : "");
  waiting = true;
}

}  // namespace

void log_title_install() { log_set_title_hook(keep_title); }

bool log_title_take(char* out, size_t cap) {
  std::lock_guard<std::mutex> guard(pending_lock);
  if (!waiting) return false;
  waiting = false;
  if (cap) snprintf(out, cap, "%s", pending);
  return true;
}

void log_title_apply() {
  char title[sizeof pending];
  if (!log_title_take(title, sizeof title)) return;
  if (!main_window || title_locked) return;
  platform_window_set_title(main_window, title);
  // The engine thread locks the title and then sets the long one, on this
  // thread or, when this thread is slow to serve, on its own. Locked while
  // the message went up: the long title goes up again, so it is always last.
  if (title_locked) platform_window_set_title(main_window, long_window_title);
}
