// The slider's start-up: the bank list, each bank's picture list and the
// banks' 36x27 thumbnails, cached as TGA files beside the first pictures.
#pragma once
#include <cstddef>

// Fills the bank and picture tables from slider\list.txt; makes or reads the
// thumbnails while the GUI is up.
void slider_banks_load();
// Reads one bank's list "slider\<folder>\list.txt"; the pictures it added.
int slider_bank_list_load(const char* folder, int row);
void slider_bank_thumbs_load();
// The thumbnail path of a picture path: the extension of the last path
// component replaced by "_t.tga", or "_t.tga" appended when it has none.
// False (out empty) when it does not fit in cap bytes.
bool slider_thumb_path(char* out, size_t cap, const char* picture_path);
