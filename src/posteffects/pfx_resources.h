// The start-up resources of the effects: per-slot buffers, fonts, offset
// maps and tables, made once by command 0 and released by command 9.
#pragma once

void pfx_init_once();
void pfx_resources_free();
