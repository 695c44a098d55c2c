// The mix-mode table and the faders' mode control: 26 modes, each a handler
// registered with a name and a key character; the operations that switch a
// fader's mode by name, pass input to it, and set its parameter texts and
// sequence entries; and the input-picture choice through which sources take
// the layers' last outputs.
#pragma once
#include <cstdint>

#include "core/input_record.h"
#include "picture/picture.h"

constexpr int MIX_MODE_COUNT = 26;
// A parameter text holds at most 29 characters and its terminating zero.
constexpr int MIX_PARAM_SIZE = 30;

// Handler messages.
enum : uint8_t {
  MIX_RENDER = 0,   // fetch the inputs, write the mix into the result frame
  MIX_DEFAULT = 1,  // write the default parameter text into param
  MIX_LEAVE = 2,    // the fader leaves the mode
  MIX_INPUT = 3,    // read the event, edit param; draw nothing
};

// The context of one handler call, built on the caller's stack.
struct mix_ctx {
  int32_t value;               // effective fader value 0..255 (render only)
  char param[MIX_PARAM_SIZE];  // the mode's parameter text
  uint8_t mix_index;           // 0..2: level set 4 + mix_index, per-mix state
  input_record* event;         // the shared input_event (input only)
};

using mix_mode_fn = void (*)(uint8_t message, mix_ctx* ctx);

struct mix_mode {
  mix_mode_fn handler;  // null ends the table
  const char* name;
  int32_t key;          // low byte: the key character (digit or upper case)
};

// The 26 rows and the end row {null, "", 0}.
extern const mix_mode mix_modes_table[MIX_MODE_COUNT + 1];

// Row index of the exact name, -1 when none (the empty name included).
int mix_mode_index(const char* name);

// Switch fader 1, 2 or 3 to the named mode; its parameter text becomes the
// mode's default and the history ring gains an entry. An unknown name leaves
// the fader as it was (after the old mode's leave message).
void fader_mode_apply(const char* name);
void fader2_mode_apply(const char* name);
void fader3_mode_apply(const char* name);

// Pass input_event to fader 1's, 2's or 3's mode; a changed parameter text is
// stored, recorded and written into the newest history entry.
void fader_mode_event();
void fader2_mode_event();
void fader3_mode_event();

// Executor operations; fader is 1, 2 or 3 (others are refused with a log
// line), row 0..7 (clamped). Texts are cut at 29 characters.
// The parameter text and the text of the newest history entry.
void fader_param_set(int fader, const char* text);
// The mode name or the parameter text of one history entry; the ring's
// write position does not move.
void fader_seq_set(int fader, int row, const char* name);
void fader_param_seq_set(int fader, int row, const char* text);

// Codes -1..-4 take the last output of slot 0..3 (not the caller's own),
// codes 0 and above the caller's given picture when it has one. 1 when out
// was filled. slot: the caller's slot 0..4 (4, the tool slot, records no use).
int input_picture_select(int slot, int code, picture* out, const picture* given, int use_given);
