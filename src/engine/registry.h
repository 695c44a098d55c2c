// Puts every module built into this program into its row of the sources
// table; rows of modules not built keep a null dispatch.
#pragma once

void sources_register_modules();
