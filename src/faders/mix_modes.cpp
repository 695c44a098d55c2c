// The mix-mode table, the faders' mode operations and the input-picture
// choice of the sources.
#include "faders/mix_modes.h"

#include <cstring>

#include "core/records.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/log.h"
#include "faders/layer_buffers.h"
#include "faders/mode_handlers.h"

// Modes are found by exact name, and those names are what the fader state and history store, so
// renaming a row leaves stored names unfindable. The last row's null handler ends the search in
// mix_mode_index. The array size is tied to MIX_MODE_COUNT, so a new row needs that count raised
// with it.
const mix_mode mix_modes_table[MIX_MODE_COUNT + 1] = {
    {mode_cross, "cross", '1'},          {mode_strobo, "strobo", '2'},
    {mode_stripe, "stripe", '3'},        {mode_fatstripe, "fatstripe", '4'},
    {mode_shift1, "shift1", '5'},        {mode_shift2, "shift2", '6'},
    {mode_map, "map", '7'},              {mode_lumakey, "lumakey", '8'},
    {mode_lumashade, "lumashade", '9'},  {mode_1hstripe, "1hstripe", 'Q'},
    {mode_1vstripe, "1vstripe", 'W'},    {mode_mapalfa, "mapalfa", 'E'},
    {mode_mapalfarot, "mapalfarot", 'R'}, {mode_movebox, "movebox", 'T'},
    {mode_hstripes, "hstripes", 'Y'},    {mode_vstripes, "vstripes", 'U'},
    {mode_flash, "flash", 'S'},          {mode_lumacut, "lumacut", 'G'},
    {mode_lumacutinv, "lumacutinv", 'H'}, {mode_add, "add", 'I'},
    {mode_addsatur, "addsatur", 'O'},    {mode_dif, "dif", 'P'},
    {mode_offset, "offset", 'F'},        {mode_colorkey, "colorkey", 'K'},
    {mode_colorize, "colorize", 'L'},    {mode_alfa, "alfa", 'A'},
    {nullptr, "", 0},
};

namespace {

// Per fader: the view its input comes through and its record word.
struct fader_constants {
  int input_target;
  const char* record_word;
};
// Indexed by fader number minus one; the third fader selects target 0, not 3.
constexpr fader_constants fader_rows[3] = {{1, "fader_param"}, {2, "fader2_param"}, {0, "fader3_param"}};

// A null frame makes mix_inputs return false, so a mode called with these inputs draws nothing.
uint32_t* no_frame() { return nullptr; }

const mix_mode* mode_row(const char* name) {
  const int i = mix_mode_index(name);
  return i < 0 ? nullptr : &mix_modes_table[i];
}

// Ring slot written last (slot 7 when the ring is at 0).
int newest_entry(const fader_options& o) {
  // An index outside 0..7 counts as 0 here but is not repaired in the state. Adding 7 steps back
  // one slot without going negative: next 3 gives slot 2, next 0 gives slot 7.
  const int next = o.history_next >= 0 && o.history_next <= 7 ? o.history_next : 0;
  return (next + 7) % 8;
}

bool fader_valid(int fader, const char* what) {
  if (fader >= 1 && fader <= 3) return true;
  log_line("ERROR (%s) >> fader %d", what, fader);
  return false;
}

int clamp_row(int row) { return row < 0 ? 0 : row > 7 ? 7 : row; }

// The old mode gets its leave message before the new name is looked up, so even an unknown name
// ends whatever the old mode was holding. Only a known name then changes the stored mode, text and
// ring.
void mode_apply(int k, const char* name) {
  fader_mode_text& f = mixer_state.fader_mode[k];
  fader_options& o = mixer_state.fader_opt[k];
  if (const mix_mode* old = mode_row(f.mode_name)) {
    // This context is thrown away: whatever the old mode writes into param while leaving is lost.
    mix_ctx leave{};
    param_copy(leave.param, f.param_text);
    old->handler(MIX_LEAVE, &leave);
  }
  const mix_mode* row = mode_row(name);
  if (!row) return;
  input_target_select(fader_rows[k].input_target);
  // Starts zeroed, so a handler that writes no default leaves an empty parameter text, and event
  // is null.
  mix_ctx ctx{};
  row->handler(MIX_DEFAULT, &ctx);
  param_copy(f.mode_name, row->name);
  param_copy(f.param_text, ctx.param);
  // Repaired before it is used as an index, as the ring arrays have eight slots.
  if (o.history_next < 0 || o.history_next > 7) o.history_next = 0;
  param_copy(o.history_mode[o.history_next], f.mode_name);
  param_copy(o.history_param[o.history_next], f.param_text);
  o.history_next = (o.history_next + 1) % 8;
}

// The handler edits a copy of the text, and the fader's state, the record and the history change
// only when that copy comes back different.
void mode_event(int k) {
  fader_mode_text& f = mixer_state.fader_mode[k];
  const mix_mode* row = mode_row(f.mode_name);
  if (!row) return;
  char kept[MIX_PARAM_SIZE];
  param_copy(kept, f.param_text);
  mix_ctx ctx{};
  param_copy(ctx.param, f.param_text);
  ctx.event = &input_event;
  input_target_select(fader_rows[k].input_target);
  // The mode sees the served fader's settings, as when it renders; a key
  // level it changes belongs to that fader.
  if (k > 0) fader_settings_load(k);
  row->handler(MIX_INPUT, &ctx);
  if (k > 0) {
    // Must be read before the restore, which puts fader 1's own level back into this field. For
    // fader 1 nothing is loaded, so its handler changes the field directly.
    const int32_t level = mixer_state.fader_key_level;
    fader_settings_restore();
    (k == 1 ? mixer_state.fader2_key_level : mixer_state.fader3_key_level) = level;
  }
  // A handler may have filled the whole field; the terminator has to be there before strcmp reads
  // it.
  ctx.param[MIX_PARAM_SIZE - 1] = 0;
  // A key that moved only the key level ends here, with the level already stored but no record or
  // history written.
  if (strcmp(ctx.param, kept) == 0) return;
  param_copy(f.param_text, ctx.param);
  record_event(engine_now, fader_rows[k].record_word, f.param_text, 1);
  fader_options& o = mixer_state.fader_opt[k];
  // The newest entry is edited in place, so input to a mode adds no ring entries.
  param_copy(o.history_param[newest_entry(o)], f.param_text);
}

}  // namespace

// The field must have room for MIX_PARAM_SIZE bytes. Null counts as the empty text, and memmove
// lets text overlap field.
void param_copy(char* field, const char* text) {
  if (!text) text = "";
  size_t n = strnlen(text, MIX_PARAM_SIZE - 1);
  memmove(field, text, n);
  field[n] = 0;
}

// Key releases do not count, and a context without an event gives false.
bool mix_ctrl_key(const mix_ctx* ctx) {
  return ctx->event && ctx->event->kind == INPUT_KEY_DOWN && ctx->event->left_ctrl;
}

void mode_inputs_reset() {
  mix_input_a = no_frame;
  mix_input_b = no_frame;
}

int mix_mode_index(const char* name) {
  if (!name || !name[0]) return -1;
  for (int i = 0; mix_modes_table[i].handler; i++)
    if (strcmp(mix_modes_table[i].name, name) == 0) return i;
  return -1;
}

void fader_mode_apply(const char* name) { mode_apply(0, name); }
void fader2_mode_apply(const char* name) { mode_apply(1, name); }
void fader3_mode_apply(const char* name) { mode_apply(2, name); }
void fader_mode_event() { mode_event(0); }
void fader2_mode_event() { mode_event(1); }
void fader3_mode_event() { mode_event(2); }

// The text goes in as given; the mode's handler is not called and no event is recorded.
void fader_param_set(int fader, const char* text) {
  if (!fader_valid(fader, "fader_param")) return;
  param_copy(mixer_state.fader_mode[fader - 1].param_text, text);
  fader_options& o = mixer_state.fader_opt[fader - 1];
  param_copy(o.history_param[newest_entry(o)], text);
}

// Edits the ring only: the fader's current mode stays, even when the row is the newest entry. Row
// 12 lands in row 7.
void fader_seq_set(int fader, int row, const char* name) {
  if (!fader_valid(fader, "fader_seq")) return;
  param_copy(mixer_state.fader_opt[fader - 1].history_mode[clamp_row(row)], name);
}

void fader_param_seq_set(int fader, int row, const char* text) {
  if (!fader_valid(fader, "fader_param_seq")) return;
  param_copy(mixer_state.fader_opt[fader - 1].history_param[clamp_row(row)], text);
}

// Returns 0 with out untouched when the choice is refused. The slot range is checked only for
// negative codes, since a given picture does not depend on it.
int input_picture_select(int slot, int code, picture* out, const picture* given, int use_given) {
  if (code >= 0) {
    if (!use_given || !given) return 0;
    *out = *given;
    return 1;
  }
  if (code < -4 || slot < 0 || slot > 4) return 0;
  // Code -1 becomes slot 0 and -4 slot 3; code -3 gives s = 2 and so layer buffer 6 below.
  const int s = -code - 1;
  if (s == slot) return 0;
  // The use table is indexed by the calling slot, then by the slot it reads; the tool slot 4 must
  // stay out of it.
  if (slot < 4) mixer_state.slot_input_use[slot][s] = 1;
  out->type = 2;
  out->width = frame_width;
  out->height = frame_height;
  // The picture points into the layer buffer itself, so it shows whatever that buffer holds when
  // it is read.
  out->pixels = reinterpret_cast<uint8_t*>(layer_buffers[4 + s]);
  return 1;
}
