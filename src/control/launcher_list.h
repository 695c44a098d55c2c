// The launcher list: vexaline\launcher\list.txt assigns target scripts to the
// launch pad's cells (sources to tables 0 and 1, records to tables 4 to 6),
// then the saved states of the state folder fill the free records cells.
#pragma once
#include <cstdint>

// 1 when the list was read (states and count included), 0 when it could not
// be opened.
int launcher_list_load();
// The lines of a list already read (no states, no final count).
void launcher_list_read_text(const uint8_t* text, int32_t length);
// The state folder's .vxs files into the first free records cells, each with
// its name and .tga icon.
void launchpad_states_load();

// Fields, names and paths of the list longer than this are refused.
constexpr int LAUNCHER_LIST_TEXT_MAX = 127;
constexpr int LAUNCHER_STATE_PATH_MAX = 255;
