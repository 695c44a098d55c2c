// The shared input record that every source, post-effect chain and mix mode
// reads, its eight per-target pointer views, and the operations that choose a
// view, hand the record to the slots and record key and mixer changes.
#pragma once
#include <cstdint>

// Input kinds.
enum : int32_t {
  INPUT_NONE = -1,
  INPUT_KEY_UP = 1,
  INPUT_KEY_DOWN = 2,
  INPUT_POINTER = 3,
  INPUT_MIDI = 4,
};

// Modifier bits.
enum : uint8_t {
  MOD_SHIFT = 0x01,
  MOD_CTRL = 0x02,
  MOD_LCTRL = 0x04,
  MOD_RCTRL = 0x08,
  MOD_ALT = 0x10,
  MOD_LALT = 0x20,
  MOD_RALT = 0x40,
  MOD_LWIN = 0x80,
};

// Targets: 0 final mix, 1 fader 1 mix, 2 fader 2 mix, 3..7 slots 0..4.
constexpr int INPUT_TARGETS = 8;

struct input_record {
  int32_t kind;
  uint8_t key;
  int32_t scan;
  uint8_t modifiers;
  uint8_t ctrl;
  uint8_t left_ctrl, right_ctrl;
  uint8_t alt, left_alt, right_alt;
  uint8_t enter;
  uint8_t shift;
  uint8_t caps_lock;
  uint8_t left_windows;
  int32_t x, y;
  int32_t target_x[INPUT_TARGETS];
  int32_t target_y[INPUT_TARGETS];
  uint8_t left, right;
  int32_t target_left[INPUT_TARGETS];
  uint8_t target_right[INPUT_TARGETS];
  int32_t wheel;
  uint8_t middle;
  int32_t target_wheel[INPUT_TARGETS];
  uint8_t target_middle[INPUT_TARGETS];
  uint8_t midi_controller, midi_value;
  uint8_t midi_values[256];     // latest value of each controller
  uint8_t midi_received[256];   // set for the controller whose message is being handled
  int8_t midi_knob_delta[32];   // relative knobs: slot x 8 + knob
  uint8_t midi_knob_changed[32];
  int32_t joystick_buttons;
  int32_t joystick_previous;
  int32_t joystick_button_events[32];
};

// Written by the engine thread only.
extern input_record input_event;

int input_target_current();
// Loads target t's view into the current fields of input_event (t = -1: the
// current target; in the quad view that is the final mix's view).
void input_target_select(int target);
// The same into any record (a render worker's private copy).
void input_target_select_into(input_record* record, int target);
void target_input_send(int target);
void slot_input_selected();
// A key down that no source takes goes to the mixer's keyboard commands,
// which the engine's start-up installs here (null: the key is dropped).
extern void (*key_command_hook)();
void key_down_event();
void key_up_event();
void mixer_value_recorder();
void input_tick_clear();
int slot_index_by_word(const char* word);

// The key record value ("%s,%s%s%s%s%s%s%s") for the current key of
// input_event; out holds at least 64 bytes. Empty when control_target has no
// slot word.
void key_record_text(char* out);

// The keys named by their character: '+' is the plus key of the main
// keyboard (0xBB) or of the keypad (0x6B), '-' the minus key (0xBD, 0x6D).
inline bool key_is_plus(uint8_t key) { return key == 0xBB || key == 0x6B; }
inline bool key_is_minus(uint8_t key) { return key == 0xBD || key == 0x6D; }
