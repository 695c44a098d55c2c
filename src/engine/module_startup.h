// The start-up that wires the modules together: the tables of function
// pointers the layers below the engine call up through, and the sources' and
// the post-effects' start and shutdown.
#pragma once

// Fills every table the lower layers own (the source host's post-effects
// chain, the frame pool's script reader, the device calls). The program's
// entry and the engine set-up call it; calling it again changes nothing.
void engine_hooks_install();

// Starts every module the configuration names (and the start-only rows),
// gives the slots their buffers and makes the generated pictures. A stop
// (quit_state 2) ends it after the module being started: the rest is left
// unstarted.
void sources_init();
// Starts the post-effects and their four chains, installs the chain in the
// source host, loads the combos and builds the 3D row table.
void posteffects_init();
// Shuts every started module and the post-effects down.
void sources_shutdown();
// Saves the records (key `record`, unless norecord) and shuts the modules
// down (the engine thread's end).
void shutdown_save_records();
