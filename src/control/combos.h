// The store of post-effect combos.
#pragma once

void combos_load();
