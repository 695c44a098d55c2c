// The timeline table: rows of presets against the music.
#pragma once

void timeline_load();
void timeline_start();
