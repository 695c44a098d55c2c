// TEMPORARY: the effects' start-up resources are not built yet: no buffer,
// font or offset map is made; only the autochange records and the panels'
// selector flag are set up.
#include "posteffects/pfx_resources.h"

#include "core/config_store.h"
#include "posteffects/autochange.h"
#include "posteffects/posteffects.h"

void pfx_init_once() {
  for (int s = 0; s < PFX_CHAIN_COUNT; ++s) autochange_reset(s);
  if (ini_has("posteffects_gens_all")) posteffects_gens_all = 1;
}

void pfx_resources_free() {}
