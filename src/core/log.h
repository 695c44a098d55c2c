// The log: a list of entries, each holding the next of five fixed tokens (the
// splash shows tokens) and the formatted message cut to 127 characters (the
// info view shows messages). The full text of every entry is also written to
// standard error so that no failure is silent.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct log_entry {
  char* text;        // heap copy of the token; null while this is the end node
  log_entry* prev;   // older node, null for the first node
  log_entry* next;   // newer node, null for the end node
  char* message;     // heap copy of the formatted text, at most 127 characters; null on the end node
};

extern log_entry log_first;          // static first node
extern log_entry* volatile log_tail; // the empty end node
extern const char* const log_token_table[6];
extern std::atomic<uint8_t> log_stopped;
extern std::atomic<uint8_t> title_locked;

// Adds one entry (printf-style; the text goes to stderr and the capture hook).
void log_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Formats fmt (with its one argument) into a 128-byte line and logs it.
void log_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Logs the seven banner lines.
void console_banner();

// The newest n entry texts, newest first; returns how many were written.
int log_newest(const char** out, int n);

// Hook that receives each entry's real text (tests, the GUI console).
using log_capture_fn = void (*)(const char* text, void* user);
void log_set_capture(log_capture_fn fn, void* user);
// Hook that receives each entry's message while title_locked is 0, to become
// the main window's title.
using log_title_fn = void (*)(const char* text);
void log_set_title_hook(log_title_fn fn);
// Silences the standard-error echo (benchmarks, fuzzers).
void log_set_stderr(bool on);

// Held lines: while a thread holds (held not null), log_line and log_printf
// on that thread append their formatted text to *held instead of logging it;
// log_held_add logs such lines later, in their order (or holds them too on
// a thread that holds). A load split over threads holds each part's lines
// so that its log reads as it would have on one thread. Returns the hold
// the thread had before.
std::vector<std::string>* log_hold(std::vector<std::string>* held);
void log_held_add(const std::vector<std::string>& held);
