// Feeds arbitrary bytes to the setup screen's configuration reader as a file,
// then writes what it read: reading that text back and writing again gives
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_input_file.h"
#include "gui/setup/config_writer.h"
#include "gui/setup/setup_items.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz_input_file(data, size);
  if (!path) return 0;
  setup_items_reset();
  config_read_file(path);
  const std::string first = config_text();
  setup_items_reset();
  config_read_text(first.data(), first.size());
  if (config_text() != first) abort();
  return 0;
}
