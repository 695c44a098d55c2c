// TEMPORARY: values of the mixer's key commands and of the performer panels
// that the engine's GUI screen reads before their owners exist. Each is a weak
// definition with its idle value; the owner's definition replaces it.
#pragma once
#include <cstdint>

struct gui_window;

// Mixer key commands.
extern uint8_t info_view_on;         // the debug info view is drawn over the output
extern uint8_t pointer_picture_on;   // the pointer picture is drawn over the output
extern uint8_t monoscope_on;         // the output shows the test card
extern int32_t state_browse_index;   // last state file the browsing keys inserted
extern uint8_t command_line_enabled; // Enter in a fader target opens the command line
extern uint8_t command_line_open;    // a command line is being typed
extern char command_line_text[65];
extern int32_t master_volume;        // MIDI master volume, percent
extern uint8_t gui_visible;          // the control GUI has a display

// Performer panels: the window records that a full repaint draws again, by
// title ("MIXER ALL", "UPBAR", "PRESETS", ...), null while not built; and the
// show flags of the presets and timeline windows.
gui_window* performer_window(const char* title);
extern uint8_t presets_window_shown;
extern uint8_t timeline_window_shown;
// The performer panels' openers, run after this screen's own windows.
void performer_windows_open();
