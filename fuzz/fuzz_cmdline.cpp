// Feeds arbitrary bytes to the command-line reader as words (split at zero
// bytes): every choice stays within its values.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/program_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> words(1);
  for (size_t k = 0; k < size; k++) {
    if (data[k] == 0)
      words.emplace_back();
    else
      words.back().push_back(static_cast<char>(data[k]));
  }
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  setup_mode = 1;
  cmdline_windowed = 0;
  cmdline_display = 1;
  cmdline_size = 4;
  cmdline_adapter = 1;
  cmdline_read_words(static_cast<int>(argv.size()), argv.data());
  if (setup_mode > 1 || cmdline_windowed > 1 || cmdline_display > 1 || cmdline_adapter > 1 ||
      (cmdline_size != 2 && cmdline_size != 4))
    __builtin_trap();
  return 0;
}
