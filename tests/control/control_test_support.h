// Shared set-up of the show-control tests: an empty record list, no
// constants or triggers, the engine thread's generator seeded, the log caught.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/executor.h"
#include "core/records.h"
#include "control/scripts.h"
#include "control/triggers.h"
#include "core/crand.h"
#include "engine/engine_setup.h"
#include "engine/engine_test_support.h"

inline void control_state_reset() {
  engine_test_reset(64, 32);
  records_reset();
  string_vars_clear();
  defines_clear();
  triggers_free_all();
  script_time_base = -1;
  script_refusals_forget();
  module_state = {};
  csrand(1);
}

// Every record as "time|command|value|done" ("-" for no value).
inline std::vector<std::string> records_as_text() {
  std::vector<std::string> out;
  for (const record* r = records_first(); r; r = r->next)
    out.push_back(std::to_string(r->time) + "|" + r->command + "|" + (r->value ? r->value : "-") + "|" +
                  std::to_string(r->done));
  return out;
}

// Files the lines of a script through the one-line reader, from time t.
inline void schedule_text(const std::string& text, int32_t t = 0) {
  script_text_schedule(text.data(), static_cast<int32_t>(text.size()), &t, "test");
}

using texts = std::vector<std::string>;
