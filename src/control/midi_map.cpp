/*
 * Ties named controls to MIDI controller numbers and answers, by name, whether a control fires for
 * the message in hand and with what value. midi_mapper_init reads the numbers from the
 * configuration, rebuilds the controller index and sets up the relative knob blocks, the touch pad
 * and the launch pad. For each message midi_control_store puts the value and a received flag in
 * input_event, the readers find a row through the name hash and test that flag, and
 * midi_control_release clears it.
 */
#include "control/midi_map.h"

#include <cstring>

#include "control/launchpad.h"
#include "control/touchpad.h"
#include "core/config_store.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/midi_ports.h"
#include "platform/platform.h"

// The null name at the end stops the loops that fill the name index and read the configuration, so
// it must stay last. Order matters where rows share a name or a controller: the first one is
// found. Number and enabled flag are filled by control_map_fill.
midi_control_row midi_control_table[MIDI_CONTROL_COUNT + 1] = {
    {"midi_mixer_xfade", 0, 0},
    {"midi_mixer_xfade2", 0, 0},
    {"midi_mixer_xfade3", 0, 0},
    {"midi_mixer_contrast", 0, 0},
    {"midi_mixer_brightness", 0, 0},
    {"midi_mixer_colorize", 0, 0},
    {"midi_mixer_colorize_color", 0, 0},
    {"midi_mixer_blur", 0, 0},
    {"midi_mixer_tdistort", 0, 0},
    {"midi_snap_screen", 0, 0},
    {"midi_snap_state", 0, 0},
    {"midi_save_avi", 0, 0},
    {"midi_mixer_tdistort_map", 0, 0},
    {"midi_monoscope", 0, 0},
    {"midi_timeline_play", 0, 0},
    {"midi_mixer_fader_fmap_3rd", 0, 0},
    {"midi_mixer_key_down", 0, 0},
    {"midi_mixer_key_up", 0, 0},
    {"midi_mixer_key_color", 0, 0},
    {"midi_mixer_row_size", 0, 0},
    {"midi_mixer_row_pos", 0, 0},
    {"midi_mixer_row_start", 0, 0},
    {"midi_mixer_fader_fmap", 0, 0},
    {"midi_mixer_fader_key_level", 0, 0},
    {"midi_mixer_fader_outline", 0, 0},
    {"midi_mixer_fader_outline_r", 0, 0},
    {"midi_mixer_fader_outline_g", 0, 0},
    {"midi_mixer_fader_outline_b", 0, 0},
    {"midi_mixer_fader_rotate", 0, 0},
    {"midi_mixer_fader_rotate_add", 0, 0},
    {"midi_mixer_fader_rotate_dir", 0, 0},
    {"midi_mixer_fader_seq", 0, 0},
    {"midi_mixer_fader_seq_delay", 0, 0},
    {"midi_mixer_fader2_fmap", 0, 0},
    {"midi_mixer_fader2_key_level", 0, 0},
    {"midi_mixer_fader2_outline", 0, 0},
    {"midi_mixer_fader2_outline_r", 0, 0},
    {"midi_mixer_fader2_outline_g", 0, 0},
    {"midi_mixer_fader2_outline_b", 0, 0},
    {"midi_mixer_fader2_rotate", 0, 0},
    {"midi_mixer_fader2_rotate_add", 0, 0},
    {"midi_mixer_fader2_rotate_dir", 0, 0},
    {"midi_mixer_fader2_seq", 0, 0},
    {"midi_mixer_fader2_seq_delay", 0, 0},
    {"midi_mixer_fader3_fmap", 0, 0},
    {"midi_mixer_fader3_key_level", 0, 0},
    {"midi_mixer_fader3_outline", 0, 0},
    {"midi_mixer_fader3_outline_r", 0, 0},
    {"midi_mixer_fader3_outline_g", 0, 0},
    {"midi_mixer_fader3_outline_b", 0, 0},
    {"midi_mixer_fader3_rotate", 0, 0},
    {"midi_mixer_fader3_rotate_add", 0, 0},
    {"midi_mixer_fader3_rotate_dir", 0, 0},
    {"midi_mixer_fader3_seq", 0, 0},
    {"midi_mixer_fader3_seq_delay", 0, 0},
    {"midi_mixer_fader_gen_rnd", 0, 0},
    {"midi_mixer_fader_gen_sin", 0, 0},
    {"midi_mixer_fader_gen_frq", 0, 0},
    {"midi_mixer_fader_gen_dly", 0, 0},
    {"midi_mixer_fader2_gen_rnd", 0, 0},
    {"midi_mixer_fader2_gen_sin", 0, 0},
    {"midi_mixer_fader2_gen_frq", 0, 0},
    {"midi_mixer_fader2_gen_dly", 0, 0},
    {"midi_mixer_fader3_gen_rnd", 0, 0},
    {"midi_mixer_fader3_gen_sin", 0, 0},
    {"midi_mixer_fader3_gen_frq", 0, 0},
    {"midi_mixer_fader3_gen_dly", 0, 0},
    {"midi_mixer_mouse_gen_rnd", 0, 0},
    {"midi_mixer_mouse_gen_sin", 0, 0},
    {"midi_mixer_mouse_gen_frq", 0, 0},
    {"midi_mixer_mouse_gen_dly", 0, 0},
    {"midi_posteffects_vid3d", 0, 0},
    {"midi_posteffects_vid3dsphere", 0, 0},
    {"midi_posteffects_luma_pixel", 0, 0},
    {"midi_posteffects_luma_blur", 0, 0},
    {"midi_posteffects_emboss_blur", 0, 0},
    {"midi_posteffects_pixelate_int", 0, 0},
    {"midi_posteffects_logz_sigma", 0, 0},
    {"midi_posteffects_outline", 0, 0},
    {"midi_mixer_master_volume", 0, 0},
    {"midi_touchpad_x", 0, 0},
    {"midi_touchpad_y", 0, 0},
    {"midi_touchpad_onoff", 0, 0},
    {"midi_touchpad_but1", 0, 0},
    {"midi_touchpad_but2", 0, 0},
    {"midi_touchpad_but3", 0, 0},
    {"midi_touchpad_but4", 0, 0},
    {"midi_touchpad_but5", 0, 0},
    {"midi_touchpad_but6", 0, 0},
    {"midi_touchpad_but7", 0, 0},
    {"midi_touchpad_but8", 0, 0},
    {"midi_touchpad_but9", 0, 0},
    {"midi_touchpad_but10", 0, 0},
    {"midi_touchpad_but11", 0, 0},
    {"midi_touchpad_but12", 0, 0},
    {"midi_relative_source1", 0, 0},
    {"midi_relative_source2", 0, 0},
    {"midi_relative_source3", 0, 0},
    {"midi_relative_master", 0, 0},
    {nullptr, 0, 0},
};

// Each block turns eight controllers in a row, from start, into knobs: block b feeds knobs 8 * b
// to 8 * b + 7.
midi_relative_block midi_relative_blocks[4];

namespace {

// Names never change, so the name -> first row index is built once (an
// open-addressed table: every message asks dozens of names, so a lookup is
// one short hash and one compare); the controller -> first row index follows
// the configuration and is rebuilt by the set-up.
constexpr uint32_t NAME_SLOTS = 256;  // a power of two, over twice the rows

// The names share long prefixes ("midi_mixer_fader2_..."): the hash mixes
// the length with eight bytes from the middle and the last eight.
uint32_t name_hash(const char* s) {
  const size_t n = strlen(s);
  // For "midi_mixer_blur", 15 characters, mid is "i_mixer_" from offset 3 and tail is "xer_blur"
  // from offset 7. A name shorter than 8 goes into tail alone, and the zeroed bytes after it keep
  // the hash repeatable.
  uint64_t mid = 0, tail = 0;
  if (n >= 8) {
    memcpy(&mid, s + (n - 8) / 2, 8);
    memcpy(&tail, s + n - 8, 8);
  } else {
    memcpy(&tail, s, n);
  }
  const uint64_t h = (tail * 0x9E3779B97F4A7C15ull) ^ (mid * 0xC2B2AE3D27D4EB4Full) ^ n;
  // The shift leaves 8 bits, so start slots reach 255 at most; a larger NAME_SLOTS needs a smaller
  // shift to spread the names over it.
  return static_cast<uint32_t>(h >> 56) & (NAME_SLOTS - 1);
}

const int16_t* name_slots() {
  static int16_t slots[NAME_SLOTS];
  static const bool built = [] {
    for (int16_t& v : slots) v = -1;
    for (int i = 0; midi_control_table[i].name; i++) {
      const char* name = midi_control_table[i].name;
      uint32_t k = name_hash(name);
      while (slots[k] >= 0 && strcmp(midi_control_table[slots[k]].name, name) != 0) k = (k + 1) & (NAME_SLOTS - 1);
      // The probe above stops at an empty slot or at the same name; in the second case the earlier
      // row keeps the slot.
      if (slots[k] < 0) slots[k] = static_cast<int16_t>(i);  // first row wins
    }
    return true;
  }();
  (void)built;
  return slots;
}

int16_t first_row_of_controller[256];
bool controller_index_built = false;

void controller_index_build() {
  for (auto& v : first_row_of_controller) v = -1;
  // Runs backwards so that the lowest row is written last and wins: if rows 3 and 9 share a
  // controller, 3 replaces 9.
  for (int i = MIDI_CONTROL_COUNT - 1; i >= 0; i--)
    first_row_of_controller[midi_control_table[i].controller] = static_cast<int16_t>(i);
  controller_index_built = true;
}

const midi_control_row* row_named(const char* name) {
  if (!name) return nullptr;
  const int16_t* slots = name_slots();
  // Probes as the build did and gives up at the first empty slot, so an unknown name ends the loop
  // only while the table has a free slot.
  for (uint32_t k = name_hash(name); slots[k] >= 0; k = (k + 1) & (NAME_SLOTS - 1))
    if (strcmp(midi_control_table[slots[k]].name, name) == 0) return &midi_control_table[slots[k]];
  return nullptr;
}

// The row when its control fires for the message being handled, else null.
const midi_control_row* firing(const char* name) {
  const midi_control_row* row = row_named(name);
  return midi_control_row_fires(row) ? row : nullptr;
}

}  // namespace

// The pointer leads into the static table and stays valid, so a caller can keep the row and test
// it with midi_control_row_fires without another lookup.
const midi_control_row* midi_control_row_of(const char* name) { return row_named(name); }

// True only while the row's controller is marked received, from midi_control_store to
// midi_control_release; a null or unconfigured row never fires.
bool midi_control_row_fires(const midi_control_row* row) {
  return row && row->enabled && input_event.midi_received[row->controller];
}

int midi_control_enabled(const char* name) { return firing(name) ? 1 : 0; }

// -1 means not firing, which keeps it apart from a real value of 0.
int32_t midi_control_value(const char* name) {
  const midi_control_row* row = firing(name);
  return row ? input_event.midi_values[row->controller] : -1;
}

void midi_control_value16(const char* name, int32_t* target) {
  if (const midi_control_row* row = firing(name)) *target = input_event.midi_values[row->controller];
}

void midi_control_value255(const char* name, int32_t* target) {
  if (const midi_control_row* row = firing(name)) {
    // Doubling alone would stop at 254, so 127 is sent to 255; 64 gives 128.
    const int32_t v = input_event.midi_values[row->controller];
    *target = v == 127 ? 255 : v * 2;
  }
}

// Value 0 gives min and 127 gives max; between them the division drops the fraction: -100 to 100
// at 64 is -100 + 12800 / 127 = 0. The 64-bit product keeps wide ranges from overflowing. When the
// control does not fire, the target is left alone.
void midi_control_scaled(const char* name, int32_t* target, int32_t min, int32_t max) {
  if (const midi_control_row* row = firing(name))
    *target = min + static_cast<int32_t>((static_cast<int64_t>(max) - min) * input_event.midi_values[row->controller] / 127);
}

// Flips bit 0 on each firing message, whatever its value, and keeps the other bits.
void midi_control_toggle(const char* name, int32_t* target) {
  if (firing(name)) *target ^= 1;
}

void midi_control_toggle_byte(const char* name, uint8_t* target) {
  if (firing(name)) *target ^= 1;
}

// Gives the number even when the control does not fire or is not configured; -1 means only that
// the name is unknown.
int midi_control_number(const char* name) {
  const midi_control_row* row = row_named(name);
  return row ? row->controller : -1;
}

const char* midi_control_name_of(uint8_t controller) {
  if (!controller_index_built) controller_index_build();
  const int row = first_row_of_controller[controller];
  return row < 0 ? nullptr : midi_control_table[row].name;
}

int midi_control_store(uint8_t c, uint8_t v) {
  // Cleared for each message, so at most the one knob moved by this message is flagged as changed.
  memset(input_event.midi_knob_changed, 0, sizeof input_event.midi_knob_changed);
  input_event.midi_controller = c;
  input_event.midi_value = v;
  input_event.kind = INPUT_MIDI;
  input_event.midi_values[c] = v;
  input_event.midi_received[c] = 1;
  for (int b = 0; b < 4; b++) {
    const midi_relative_block& block = midi_relative_blocks[b];
    if (!block.active || c < block.start || c >= block.start + 8) continue;
    // Block 1 starting at 20 turns controller 23 into knob 8 + 3 = 11. For the delta, 63 | 0xC0 is
    // 255, which is -1 as a signed byte, and 65 & 0x3F is +1. The first active block that covers
    // the controller takes it.
    const int knob = b * 8 + (c - block.start);
    // Encoders send 65..127 for +1..+63 and 0..64 for -64..-1 (64 is -64).
    input_event.midi_knob_delta[knob] = v < 65 ? static_cast<int8_t>(v | 0xC0) : static_cast<int8_t>(v & 0x3F);
    input_event.midi_knob_changed[knob] = 1;
    return 1;
  }
  return 0;
}

void midi_control_release(uint8_t c) { input_event.midi_received[c] = 0; }

namespace {

void control_map_fill() {
  for (int i = 0; midi_control_table[i].name; i++) {
    midi_control_row& row = midi_control_table[i];
    // Reset first, so a control whose key has gone from the configuration is switched off by the
    // next set-up.
    row.controller = 0;
    row.enabled = 0;
    if (!ini_has(row.name)) continue;
    // One level of naming: the value may be another key holding the number.
    const char* named = ini_get(row.name);
    // With midi_mixer_blur set to knob3 and knob3 set to 21, the controller is 21. A value that
    // names no key is read as the number itself.
    const int number = (named[0] && ini_has(named)) ? ini_get_int(named) : ini_get_int(row.name);
    // Keeps the low byte, so the number always fits the 256-entry controller arrays: 300 becomes
    // 44.
    row.controller = static_cast<uint8_t>(number & 0xFF);
    row.enabled = 1;
  }
  controller_index_build();
}

}  // namespace

// The order matters: the control map is filled before the touch pad's numbers are logged and
// before the relative blocks read their rows. The touch pad is reset before it may be switched on,
// and an old LED request is dropped before the launch pad is set up.
void midi_mapper_init() {
  log_line("> midi_mapper < init");
  midi_ring_reset();
  control_map_fill();
  touchpad_reset();
  memset(midi_relative_blocks, 0, sizeof midi_relative_blocks);
  launchpad_refresh_clear();
  platform_sleep_ms(1);
  if (ini_has("midi_touchpad_on")) {
    touchpad_switch_on();
    log_line("> midi_mapper < touchpad on (%d+%d @ %d)", midi_control_number("midi_touchpad_x"),
             midi_control_number("midi_touchpad_y"), midi_control_number("midi_touchpad_onoff"));
  }
  // A block is active only when its key is configured: unconfigured blocks
  // would all start at controller 0 and steal controllers 0..7 of every
  // device for slot 0's knobs.
  static const char* const relative_keys[4] = {"midi_relative_source1", "midi_relative_source2",
                                                "midi_relative_source3", "midi_relative_master"};
  // The key's place in the list is its block number, so midi_relative_source2 is block 1 and moves
  // knobs 8 to 15.
  for (int b = 0; b < 4; b++) {
    const midi_control_row* row = row_named(relative_keys[b]);
    if (!row || !row->enabled) continue;
    midi_relative_blocks[b].start = row->controller;
    midi_relative_blocks[b].active = 1;
  }
  launchpad_setup();
}
