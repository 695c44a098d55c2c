// Shared lookup tables of the picture and drawing layers, built once by
// gfxlib_init and read-only afterwards.
#pragma once
#include <cstdint>

#include "picture/picture.h"

// 384 rows of 256 bytes: rows 0..255 from vexaline\coltab.dat, row 256 + k a
// copy of row 127 - k. Row w (0..127) weights a byte by w / 127.
extern uint8_t* coltab;
extern int32_t* thumb_sample_grid;            // 36 x 27 indices, null without the GUI
extern uint8_t bilinear_weight_table[256][4];
extern double factorial_table[33];
extern picture dot_sprites[32][40];

// Set by the engine set-up before gfxlib_init when a display (or the window)
// carries the control GUI; the thumbnail sample grid is built only then.
extern uint8_t gfxlib_gui_shown;

void gfxlib_init();

// The colour table's 256 stored rows as this system computes them (used when
// vexaline\coltab.dat is missing or short, and by the data generator): rows
// 0..127 weight a byte by row / 127, rows 128..255 lift it towards white.
void coltab_default_rows(uint8_t* rows);  // 65536 bytes

// Rows 256..383 of a whole table: row 256 + k a copy of row 127 - k.
void coltab_mirror_rows(uint8_t* block);  // 384 * 256 bytes

// True when the loaded table's weight rows 0..127 hold floor(v * r / 127) as
// the computed rows do: the blends that compute their weights instead of
// reading them run only then, and a pack with a table of its own keeps the
// table's bytes. Compares 32 KB, so callers ask once per call, not per row.
bool coltab_weights_computed();
// True when coltab's row r (0..255) holds the computed row's bytes.
bool coltab_row_computed(int r);
