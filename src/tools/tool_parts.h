// Small pieces the tools share: the folders of an output file made before
// the file is written.
#pragma once
#include <cstdint>

#include "gui/gui_items.h"

// Makes every missing folder above a disk path (logs what cannot be made).
void tool_folders_make(const char* disk_path);
