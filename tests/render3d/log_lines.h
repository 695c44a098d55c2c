// Collects the real text of every log entry while an instance lives.
#pragma once
#include <string>
#include <vector>

#include "core/log.h"

struct log_lines {
  std::vector<std::string> lines;
  log_lines() { log_set_capture(&log_lines::capture, this); }
  ~log_lines() { log_set_capture(nullptr, nullptr); }
  log_lines(const log_lines&) = delete;
  log_lines& operator=(const log_lines&) = delete;
  int count(const std::string& text) const {
    int n = 0;
    for (const auto& l : lines) n += l == text;
    return n;
  }

 private:
  static void capture(const char* text, void* self) { static_cast<log_lines*>(self)->lines.push_back(text); }
};
