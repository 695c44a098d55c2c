// What the window events leave for other layers to read: the last key seen
// and the geometry the mouse poll maps the large preview with.
#pragma once
#include <cstdint>

extern int32_t last_key_code;
extern int32_t last_scan_code;

// The large preview's picture rows: height 640 / (render width / height),
// top (480 - height) / 2, as the mouse poll maps them.
void preview_box_geometry(int32_t* top, int32_t* height);
