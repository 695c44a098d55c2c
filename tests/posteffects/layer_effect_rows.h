// The effects of the feedback-to-pixel-sort group as rows: a name, the
// settings that turn the effect on with one type or mode, the apply to call
// and how many frames to run. Shared by the size sweep, the golden checksums
// and the thread test.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/source_host.h"
#include "posteffects/pfx_params.h"

struct effect_row {
  std::string name;
  std::function<void(pfx_params&)> set;
  std::vector<void (*)(source_ctx*)> applies;  // run in this order every frame
  int frames = 1;
  bool hash_fader_map = false;  // FADER SNAP: the map is the result
  bool changes = true;          // at the fixture's settings the layer changes
};

const std::vector<effect_row>& effect_rows();
// Every level, size and offset of the group at the top (1) or bottom (0) of
// its range; the frame height bounds KALEIDO.
void effect_bounds(pfx_params& r, int top);
