#include "engine/registry.h"

#include <cstring>

#include "core/log.h"
#include "core/source_host.h"

// Media players.
#include "sources/media/geoplay/geoplay.h"
#include "sources/media/vectvid.h"

// Generated sources.
#include "sources/generated/black.h"
#include "sources/generated/copper.h"
#include "sources/generated/crypto.h"
#include "sources/generated/curves.h"
#include "sources/generated/gridconnect.h"
#include "sources/generated/plasma.h"
#include "sources/generated/render.h"
#include "sources/generated/scratch.h"
#include "sources/generated/starfield.h"
#include "sources/generated/strings.h"
#include "sources/generated/tapgrove.h"

// 3D scenes.
#include "sources/3d/extra3d.h"
#include "sources/3d/marlbeck.h"
#include "sources/3d/olvalogo.h"

// Point mesh.
#include "sources/3d/tinmesh.h"

// Model viewer and spectrum.
#include "sources/3d/model3d.h"
#include "sources/picture/freq_source.h"

// Picture sources.
#include "sources/picture/alfapic.h"
#include "sources/picture/genetron.h"
#include "sources/picture/lumatron.h"
#include "sources/picture/mtadist.h"
#include "sources/picture/noise.h"
#include "sources/picture/picblock.h"
#include "sources/picture/scheme.h"

// Slide shows.
#include "sources/picture/picblur_source.h"
#include "sources/picture/slider_source.h"

// Picture distortion.
#include "sources/picture/picliner.h"
#include "sources/picture/picmaze.h"
#include "sources/picture/picplasma.h"
#include "sources/picture/picslicer.h"
#include "sources/picture/picwave.h"
#include "sources/picture/rotozoom.h"
#include "sources/picture/shifter.h"

// Text and show sources.
#include "sources/text/about_screen.h"
#include "sources/text/banner.h"
#include "sources/text/k42_intro.h"
#include "sources/text/k42_show.h"
#include "sources/text/ombrell.h"
#include "sources/text/poemviz.h"
#include "sources/text/typer.h"

// Clip player.
#include "sources/media/aviplay/aviplay.h"

// Live capture.
#include "sources/media/capture/capture.h"

// Emulated PC.
#include "sources/dos/msdos_source.h"

// Tools.
#include "tools/colors/colors.h"
#include "tools/gifmaker/gifmaker.h"
#include "tools/launchpad/launchpad_tool.h"
#include "tools/painter/painter.h"

// Tools: file browser and layer clipboard.
#include "tools/browser/browser.h"
#include "tools/clipboard/clipboard.h"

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
    {"black", S, black_dispatch},
    {"copper", S, copper_dispatch},
    {"plasma", S, plasma_dispatch},
    {"starfield", S, starfield_dispatch},
    {"curves", S, curves_dispatch},
    {"strings", S, strings_dispatch},
    {"scratch", S, scratch_dispatch},
    {"tapgrove", S, tapgrove_dispatch},
    {"gridconnect", S, gridconnect_dispatch},
    {"render", S, render_dispatch},
    {"crypto", S, crypto_dispatch},

    // 3D scenes.
    {"olvalogo", S, olvalogo_dispatch},
    {"marlbeck", S, marlbeck_dispatch},
    {"extra3d", S, extra3d_dispatch},

    // Point mesh.
    {"tinmesh", S, tinmesh_dispatch},

    // Model viewer and spectrum.
    {"zt-3d", S, model3d_dispatch},
    {"spectrum", S, spectrum_dispatch},

    // Picture sources.
    {"alfapic", S, alfapic_dispatch},
    {"genetron", S, genetron_dispatch},
    {"lumatron", S, lumatron_dispatch},
    {"mtadist", S, mtadist_dispatch},
    {"zt-schm", S, scheme_dispatch},
    {"noise", S, noise_dispatch},
    {"picblock", S, picblock_dispatch},

    // Slide shows.
    {"slider", S, slider_dispatch},
    {"picblur", S, picblur_dispatch},

    // Picture distortion.
    {"rotozoom", S, rotozoom_dispatch},
    {"picplasma", S, picplasma_dispatch},
    {"picslicer", S, picslicer_dispatch},
    {"picwave", S, picwave_dispatch},
    {"picliner", S, picliner_dispatch},
    {"picmaze", S, picmaze_dispatch},
    {"shifter", S, shifter_dispatch},

    // Text and show sources.
    {"velmor", S, velmor_dispatch},
    {"banner", S, banner_dispatch},
    {"typer", S, typer_dispatch},
    {"poemviz", S, poemviz_dispatch},
    {"ombrell", S, ombrell_dispatch},
    {"k42", S, k42_dispatch},
    {"k42intro", S, k42intro_dispatch},

    // Clip player.
    {"aviplay", S, aviplay_dispatch},

    // Live capture.
    {"capture", S, capture_dispatch},

    // Emulated PC.
    {"ms-dos", S, msdos_dispatch},

    // Tools.
    {"colors", T, colors_dispatch},
    {"launchpad", T, launchpad_dispatch},
    {"painter", T, painter_dispatch},
    {"painter", S, painter_dispatch},
    {"gifmaker", T, gifmaker_dispatch},

    // Tools: file browser and layer clipboard.
    {"browser", T, browser_dispatch},
    {"clipboard", T, clipboard_dispatch},
};

}  // namespace

void sources_register_modules() {
  for (const module_row& m : modules) {
    bool placed = false;
    for (int i = 0; i < SOURCE_ROW_COUNT && sources_table[i].name; ++i) {
      source_entry& row = sources_table[i];
      if ((row.flags & m.kind) && strcmp(row.name, m.name) == 0) {
        // A row already given a module (a test standing its own in) keeps it.
        if (!row.dispatch) row.dispatch = m.dispatch;
        placed = true;
        break;
      }
    }
    if (!placed) log_line("ERROR (sources) >> no row for module %s", m.name);
  }
}
