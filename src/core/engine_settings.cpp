/*
 * Defines the shared settings storage; both snapshot folder names start empty.
 */
#include "core/engine_settings.h"

engine_settings_record engine_settings;
char snap_dir[256];
char state_dir[256];
uint8_t render_mode = 0;
