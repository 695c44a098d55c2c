// The mixer's keyboard commands: the control target, the faders' modes, maps
// and options, the blur modes and master-stage switches, function-key
// sources, state files stepped through one by one, and a one-line command
// prompt whose typed line runs as a script line.
#pragma once
#include <cstdint>

// The keyboard commands of the key being handled (a key no source takes).
void key_command();

constexpr int COMMAND_LINE_MAX = 64;

// Enter in a fader target opens and runs the command line while enabled.
extern uint8_t command_line_enabled;
extern uint8_t command_line_open;
extern char command_line_text[COMMAND_LINE_MAX + 1];
// Index, in the state folder's sorted listing, of the state file inserted last.
extern int32_t state_browse_index;
// Engine time of the last first press of right Ctrl + Right (0 after a second).
extern int32_t right_key_time;
// Switches other views read; cleared at start and by the mixer reset button.
extern uint8_t info_view_on;
extern uint8_t pointer_picture_on;

// Files a "fader" / "fader2" / "fader3" record of fader f's mode now (its
// name, and its parameter text after a comma when it has one).
void fader_mode_record(int f);

// The text-input callback while the command line is open.
void command_line_append(char c);
// Drops an open line and removes its callback.
void command_line_close();
// The mixer reset of right Ctrl + R and of the GUI's MIXER RESET button: the
// mixer defaults, the command line disabled and closed, the state index, the
// monoscope and the view switches cleared.
void mixer_reset_button();
