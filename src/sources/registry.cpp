#include "sources/registry.h"

#include <cstring>

#include "core/log.h"
#include "core/source_host.h"

// Media players.
#include "sources/media/geoplay/geoplay.h"
#include "sources/media/vectvid.h"

// Generated sources.

// 3D scenes.
#include "sources/3d/olvalogo.h"

// Point mesh.

// Model viewer and spectrum.

// Picture sources.

// Slide shows.

// Picture distortion.

// Text and show sources.

// Clip player.

// Live capture.

// Emulated PC.

// Tools.

namespace {

struct module_row {
  const char* name;
  uint8_t kind;  // SOURCE_FLAG_SOURCE or SOURCE_FLAG_TOOL: "painter" names one of each
  source_dispatch_fn dispatch;
};

constexpr uint8_t S = SOURCE_FLAG_SOURCE;
constexpr uint8_t T = SOURCE_FLAG_TOOL;

// One line per built module, grouped as the includes above.
const module_row modules[] = {
    // Media players.
    {"vectvid", S, vectvid_dispatch},
    {"geoplay", S, geoplay_dispatch},

    // Generated sources.

    // 3D scenes.
    {"olvalogo", S, olvalogo_dispatch},

    // Point mesh.

    // Model viewer and spectrum.

    // Picture sources.

    // Slide shows.

    // Picture distortion.

    // Text and show sources.

    // Clip player.

    // Live capture.

    // Emulated PC.

    // Tools.

};

}  // namespace

void sources_register_modules() {
  for (const module_row& m : modules) {
    bool placed = false;
    for (int i = 0; i < SOURCE_ROW_COUNT && sources_table[i].name; ++i) {
      source_entry& row = sources_table[i];
      if ((row.flags & m.kind) && strcmp(row.name, m.name) == 0) {
        row.dispatch = m.dispatch;
        placed = true;
        break;
      }
    }
    if (!placed) log_line("ERROR (sources) >> no row for module %s", m.name);
  }
}
