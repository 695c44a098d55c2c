// The model viewer's list parser: arbitrary bytes read as 3dview\list.txt.
// Every entry, name and sequence stays inside its table.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/log.h"
#include "sources/3d/model3d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (log_set_stderr(false), log_stopped = 1, true);
  (void)quiet;
  if (size > (1u << 16)) return 0;
  // The parser fills global tables, so they are emptied before each input as well as after it.
  model3d_reset();
  model3d_list_parse(data, static_cast<int32_t>(size));
  if (model3d_models.count < 0 || model3d_models.count > MODEL3D_MODELS_MAX) __builtin_trap();
  if (model3d_sequence_count < 0 || model3d_sequence_count > MODEL3D_SEQUENCES_MAX) __builtin_trap();
  for (int32_t m = 0; m < model3d_models.count; m++) {
    // A length equal to the size is refused too, since the terminating zero needs the last byte.
    if (strlen(model3d_model_name(m)) >= SCENE3D_NAME_SIZE) __builtin_trap();
    // -1 is accepted as a model in no sequence; other values must index an existing sequence.
    const int32_t q = model3d_sequence_of[m];
    if (q < -1 || q >= model3d_sequence_count) __builtin_trap();
  }
  for (int32_t q = 0; q < model3d_sequence_count; q++) {
    const model3d_sequence& s = model3d_sequences[q];
    if (s.count < 1 || s.count > MODEL3D_MEMBERS_MAX) __builtin_trap();
    for (int32_t i = 0; i < s.count; i++) {
      // Members are model indices, checked against the models actually listed, not the table's
      // capacity.
      if (s.members[i] < 0 || s.members[i] >= model3d_models.count) __builtin_trap();
      if (s.durations[i] < 1) __builtin_trap();
    }
  }
  model3d_reset();
  return 0;
}
