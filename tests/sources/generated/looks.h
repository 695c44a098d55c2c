// Every generated source in each of its looks: the row, and the parameter
// lines loaded after its defaults. The golden and thread tests walk it.
#pragma once
#include <string>
#include <vector>

#include "../../../devtools/model_writer.h"
#include "core/source_host.h"
#include "sources/generated/generated_sources.h"

struct source_look {
  const char* name;     // test label
  source_dispatch_fn fn;
  std::vector<const char*> lines;
};

inline const std::vector<source_look>& source_looks() {
  static const std::vector<source_look> looks = {
      {"black", black_dispatch, {}},
      {"black_rgb", black_dispatch, {"red,200", "green,100", "blue,50"}},
      {"copper", copper_dispatch, {}},
      {"copper_keep_shade", copper_dispatch, {"keep_bg,1", "shade,1", "erase,0", "levels,240", "dir_v,1"}},
      {"plasma", plasma_dispatch, {}},
      {"starfield_stars", starfield_dispatch, {"type,0"}},
      {"starfield_curl", starfield_dispatch, {"type,1"}},
      {"curves", curves_dispatch, {}},
      {"strings_five", strings_dispatch, {"type,0", "fade,0"}},
      {"strings_five_fade", strings_dispatch, {"type,0", "fade,1"}},
      {"strings_hairy_sweep", strings_dispatch, {"type,1", "fade,0"}},
      {"strings_hairy_grow", strings_dispatch, {"type,1", "fade,1"}},
      {"scratch", scratch_dispatch, {}},
      {"tapgrove", tapgrove_dispatch, {"red,20", "blue,60"}},
      {"gridconnect_pairs", gridconnect_dispatch, {"type,0", "distance,-1000"}},
      {"gridconnect_chain", gridconnect_dispatch, {"type,1", "distance,-700", "col_bg_r,30"}},
      {"render", render_dispatch, {"render_pos,3"}},
      {"crypto", crypto_dispatch, {}},
  };
  return looks;
}

// The shipped grid model's bytes, made as the build makes them.
inline std::string shipped_grid_model() {
  std::vector<uint8_t> bytes = model_writer::write_3d({model_writer::flat_grid(16, 10.0f)});
  return std::string(bytes.begin(), bytes.end());
}
