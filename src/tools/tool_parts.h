// Small pieces the tools share: a number item's record and the folders of an
// output file made before the file is written.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"

// A number item over value in min..max with the given help text.
widget_number tool_number(const char* label, int32_t min, int32_t max, int32_t* value, const char* help);
// Makes every missing folder above a disk path (logs what cannot be made).
void tool_folders_make(const char* disk_path);
