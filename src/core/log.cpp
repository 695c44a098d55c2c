/*
 * Formats each message into a bounded buffer, then either sets it aside in the calling thread's
 * held_lines or passes it to log_add. Under log_lock, log_add echoes the text, hands it to the
 * capture hook and appends it to a doubly linked list. The list ends in an empty node named by
 * log_tail: log_add fills that node, links a fresh one behind it and only then moves log_tail,
 * which lets log_newest walk back without the lock. When an entry or the next end node cannot be
 * allocated, log_stopped is set and later messages are dropped.
 */
#include "core/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "core/config_store.h"

log_entry log_first = {nullptr, nullptr, nullptr, nullptr};
log_entry* volatile log_tail = &log_first;
const char* const log_token_table[6] = {"ORV", "TLS", "KRM", "VLT", "7QE", nullptr};
std::atomic<uint8_t> log_stopped{0};
std::atomic<uint8_t> title_locked{0};

namespace {
std::mutex log_lock;
uint8_t token_index = 0;
log_capture_fn capture_fn = nullptr;
void* capture_user = nullptr;
log_title_fn title_fn = nullptr;
bool echo_stderr = true;

// The calling thread's held lines (log_hold), null when it logs at once.
thread_local std::vector<std::string>* held_lines = nullptr;

// A message longer than this is cut for the list (the echo keeps it whole).
constexpr size_t MESSAGE_MAX = 127;

void log_add(const char* text) {
  if (log_stopped) return;
  std::lock_guard<std::mutex> guard(log_lock);
  // Checked again because another thread may have run out of memory and set the flag while this
  // one waited for the lock.
  if (log_stopped) return;
  if (echo_stderr) fprintf(stderr, "%s\n", text);
  // Runs with log_lock held, and the mutex is not recursive: a hook that logs directly on this
  // thread, or calls log_set_capture, would block forever.
  if (capture_fn) capture_fn(text, capture_user);
  char line[8];
  snprintf(line, sizeof line, "%s", log_token_table[token_index]);
  token_index++;
  // The null in the table marks the wrap: after the fifth token the index becomes 5, finds null
  // and returns to 0.
  if (!log_token_table[token_index]) token_index = 0;
  char* message = strndup(text, MESSAGE_MAX);
  if (message && !title_locked && title_fn) title_fn(message);
  log_entry* end = log_tail;
  char* copy = strdup(line);
  // Nothing has been stored in the list yet, so both copies can be freed and the end node stays
  // empty. The echo and the capture hook have already had the text.
  if (!copy || !message) {
    free(copy);
    free(message);
    log_stopped = 1;
    return;
  }
  end->text = copy;
  end->message = message;
  auto* node = static_cast<log_entry*>(calloc(1, sizeof(log_entry)));
  // log_tail still names the node just filled, and log_newest starts one node before it, so this
  // last entry is not returned.
  if (!node) {
    log_stopped = 1;
    return;
  }
  node->prev = end;
  end->next = node;
  // The node is complete before readers can reach it through log_tail.
  __atomic_store_n(&log_tail, node, __ATOMIC_RELEASE);
}
}  // namespace

namespace {
// Formats into a line of the given size (longer text is cut) and adds it.
template <size_t N>
void log_vformat(const char* fmt, va_list ap) {
  char text[N];
  // Cuts the text to N - 1 characters: 1023 from log_line, 127 from log_printf.
  vsnprintf(text, sizeof text, fmt, ap);
  if (held_lines)
    held_lines->emplace_back(text);
  else
    log_add(text);
}
}  // namespace

void log_line(const char* fmt, ...) {
  if (log_stopped) return;
  va_list ap;
  va_start(ap, fmt);
  log_vformat<1024>(fmt, ap);
  va_end(ap);
}

void log_printf(const char* fmt, ...) {
  if (log_stopped) return;
  va_list ap;
  va_start(ap, fmt);
  log_vformat<128>(fmt, ap);
  va_end(ap);
}

void console_banner() {
  static const char* const stars = "************************************************";
  static const char* const version = "0.78.9.7 beta";
  char pad[64];
  log_line("%s", stars);
  log_line("* %-44s *", "vexaline - real-time video mixing engine");
  log_line("* %-44s *", "(c) 2026 the vexaline developers");
  // The build text and its padding fill 34 columns: the 13-character version gets 21 spaces. With
  // 13 columns before and the closing star that makes 48, as in the other rows.
  int n = 34 - static_cast<int>(strlen(version));
  if (n < 0) n = 0;
  memset(pad, ' ', n);
  pad[n] = 0;
  log_line("*     build: %s%s*", version, pad);
  n = static_cast<int>(strlen(ini_file_name));
  // One column less than above, since this row has a space before its star. A name of 33
  // characters or more gets no padding and pushes the star right.
  n = n < 33 ? 33 - n : 0;
  memset(pad, ' ', n);
  pad[n] = 0;
  log_line("*    config: %s%s *", ini_file_name, pad);
  time_t now = time(nullptr);
  struct tm lt;
  localtime_r(&now, &lt);
  char d[16], t[16];
  strftime(d, sizeof d, "%m/%d/%y", &lt);
  strftime(t, sizeof t, "%H:%M:%S", &lt);
  log_line("* execution: %s * %s               *", d, t);
  log_line("%s", stars);
}

int log_newest(const char** out, int n) {
  log_entry* e = __atomic_load_n(&log_tail, __ATOMIC_ACQUIRE);
  int k = 0;
  // Starts at the node before the empty end, so a fresh log returns 0. With three entries and n =
  // 2, out gets the third and second tokens. The strings still belong to the list and must not be
  // freed.
  for (e = e->prev; e && k < n; e = e->prev) out[k++] = e->text;
  return k;
}

void log_set_capture(log_capture_fn fn, void* user) {
  // Changes function and user pointer together, so log_add never pairs a new hook with an old
  // user. Once this returns, the former hook is no longer running.
  std::lock_guard<std::mutex> guard(log_lock);
  capture_fn = fn;
  capture_user = user;
}

void log_set_title_hook(log_title_fn fn) { title_fn = fn; }

void log_set_stderr(bool on) { echo_stderr = on; }

std::vector<std::string>* log_hold(std::vector<std::string>* held) {
  std::vector<std::string>* before = held_lines;
  held_lines = held;
  return before;
}

// A thread that holds itself keeps the lines too.
void log_held_add(const std::vector<std::string>& held) {
  // The held list must not be the one this thread is currently holding into, because push_back
  // would then grow the vector being walked.
  for (const std::string& line : held) {
    if (held_lines)
      held_lines->push_back(line);
    else
      log_add(line.c_str());
  }
}
