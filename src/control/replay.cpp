// Brace groups in record values, expanded the first time a record runs:
// {rnd,lo,hi}, {for,a,b,step,duration} and {str,name}.
#include <cstdlib>
#include <cstring>
#include <string>

#include "control/replay.h"

#include "core/records.h"
#include "control/scripts.h"
#include "core/crand.h"
#include "core/log.h"

namespace {

// Turns the first brace group of a record's value into plain text when the record runs.
// record_value_expand cuts the value into prefix, group and suffix, brace_fields splits the group,
// and value_replace puts the result back; a {for} also files further records through ramp_expand.
// Those ramps share this one counter until record_ramp_budget_reset refills it, and -1 means it
// ran out and the warning has been logged.
int32_t ramp_steps_left = REPLAY_RAMP_STEPS_MAX;

constexpr size_t BRACE_FIELD_MAX = 31;
constexpr int BRACE_FIELDS = 5;

// The group's comma fields, trimmed and lowercased; false when one is too long.
bool brace_fields(const std::string& inner, char fields[BRACE_FIELDS][BRACE_FIELD_MAX + 1]) {
  size_t start = 0;
  for (int i = 0; i < BRACE_FIELDS; ++i) {
    fields[i][0] = 0;
    // After the last field start is one past the end, so the remaining fields stay empty strings;
    // a sixth field or later is ignored.
    if (start > inner.size()) continue;
    size_t comma = inner.find(',', start);
    size_t end = comma == std::string::npos ? inner.size() : comma;
    size_t b = start, e = end;
    while (b < e && (inner[b] == ' ' || inner[b] == '\t')) ++b;
    while (e > b && (inner[e - 1] == ' ' || inner[e - 1] == '\t')) --e;
    if (e - b > BRACE_FIELD_MAX) return false;
    for (size_t k = b; k < e; ++k) {
      char c = inner[k];
      fields[i][k - b] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    fields[i][e - b] = 0;
    start = comma == std::string::npos ? inner.size() + 1 : comma + 1;
  }
  return true;
}

std::string joined(const std::string& prefix, int32_t n, const std::string& suffix) {
  return prefix + std::to_string(n) + suffix;
}

void value_replace(record* r, const std::string& text) {
  char* copy = static_cast<char*>(malloc(text.size() + 1));
  // The old value stays in place when memory runs out.
  if (!copy) {
    log_line("ERROR (replay) >> no memory to expand %s", r->command);
    return;
  }
  memcpy(copy, text.c_str(), text.size() + 1);
  // value may point at the filed text itself, which the saver still writes out, so only a separate
  // copy is freed.
  if (r->value && r->value != r->filed) free(r->value);
  r->value = copy;
}

void ramp_expand(record* r, char f[BRACE_FIELDS][BRACE_FIELD_MAX + 1], const std::string& prefix,
                 const std::string& suffix) {
  int32_t a = define_value_clamped(f[1], -10240, 10240);
  int32_t b = define_value_clamped(f[2], -10240, 10240);
  int32_t step = define_value_clamped(f[3], 0, 512);
  int32_t duration = define_value_clamped(f[4], 0, 65536);
  int32_t t = r->time;
  std::string command = r->command;  // the record's texts may move as we file
  // The record itself becomes the ramp's first value. This comes before any insert, and r is not
  // touched after one.
  value_replace(r, joined(prefix, a, suffix));
  // A step of 0 never reaches b: only the last value follows.
  if (a != b && step > 0) {
    int32_t span = a < b ? b - a : a - b;
    int32_t dir = a < b ? 1 : -1;
    for (int32_t k = 1;; ++k) {
      int32_t v = a + dir * k * step;
      if (dir > 0 ? v >= b : v <= b) break;
      // Logs once at 0, then drops to -1 so later ramps in the walk skip their steps silently.
      if (ramp_steps_left <= 0) {
        if (ramp_steps_left == 0)
          log_line("WARNING (replay) >> too many ramp steps in one walk, %s jumps to its end", command.c_str());
        ramp_steps_left = -1;
        break;
      }
      --ramp_steps_left;
      // Time follows the distance covered: {for,0,10,4,1000} files 4 at +400 and 8 at +800, stops
      // at 12, and the line after the loop files 10 at +1000.
      int32_t when = time_add(t, static_cast<int32_t>(static_cast<int64_t>(k) * step * duration / span));
      record_insert(when, command.c_str(), joined(prefix, v, suffix).c_str(), 0);
    }
  }
  // Filed even when a equals b or the budget is gone, so a ramp still ends on b.
  record_insert(time_add(t, duration), command.c_str(), joined(prefix, b, suffix).c_str(), 0);
}

}  // namespace

// Without this call before a walk, a spent budget would make every later ramp jump straight to its
// end.
void record_ramp_budget_reset() { ramp_steps_left = REPLAY_RAMP_STEPS_MAX; }

void record_value_expand(record* r) {
  if (!r->value || strchr(r->value, ';')) return;
  std::string value = r->value;
  if (value.empty()) return;
  size_t open = value.find('{');
  size_t close = value.find('}');
  // A '}' ahead of the first '{' leaves the value as it is.
  if (open == std::string::npos || close == std::string::npos || close < open) return;
  std::string prefix = value.substr(0, open);
  std::string inner = value.substr(open + 1, close - open - 1);
  std::string suffix = value.substr(close + 1);
  char f[BRACE_FIELDS][BRACE_FIELD_MAX + 1];
  if (!brace_fields(inner, f)) {
    log_line("WARNING (replay) >> brace field over %d characters, %s left as it is", int(BRACE_FIELD_MAX),
             r->command);
    return;
  }
  if (strcmp(f[0], "rnd") == 0) {
    int32_t lo = define_value_clamped(f[1], -512, 512);
    int32_t hi = define_value_clamped(f[2], -512, 512);
    // Also keeps the divisor below at 1 or more; {rnd,1,3} divides by 3, so both ends can come up.
    if (lo > hi) return;
    value_replace(r, joined(prefix, lo + crand() % (hi - lo + 1), suffix));
  } else if (strcmp(f[0], "str") == 0) {
    const char* text = string_var_get(f[1]);
    value_replace(r, prefix + (text ? text : "") + suffix);
  } else if (strcmp(f[0], "for") == 0) {
    ramp_expand(r, f, prefix, suffix);
  }
}
