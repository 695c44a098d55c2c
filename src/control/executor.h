// The record executor: one table of the script language's words, each with
// its handler; module positions and instrument events reported by scripts;
// dropped preset files.
#pragma once
#include <cstdint>

struct record;

constexpr int MODULE_INSTRUMENTS = 33;

struct module_instrument_state {
  int32_t on;
  int32_t volume;
  int32_t note;
  uint8_t struck;
};

struct module_state_record {
  int32_t order;
  int32_t row;
  module_instrument_state instruments[MODULE_INSTRUMENTS];
};
extern module_state_record module_state;

// insert and cmd nested deeper than this are refused.
constexpr int SCRIPT_DEPTH_MAX = 32;

void record_execute(record* r);
// The handler of a word, null when the word is not in the vocabulary.
using executor_handler = void (*)(record* r);
executor_handler executor_word(const char* command);

void preset_drop(const char* path);
