// Feeds arbitrary bytes to the configuration reader as vexaline.ini, then
// chooses the render size from what it stored: the size is always one a frame
// buffer can hold.
#include <cstdint>
#include <cstdlib>

#include "fuzz_input_file.h"
#include "core/config_store.h"
#include "core/frames.h"
#include "engine/program_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* path = fuzz_input_file(data, size);
  if (!path) return 0;
  ini_clear();
  config_file_load(path);
  ini_builtin_demo("vexaline.ini", ini_show_choice{});
  render_size_choose();
  if (frame_buffer_bytes() < 0 || frame_res_class < 0 || frame_res_class > 6) __builtin_trap();
  return 0;
}
