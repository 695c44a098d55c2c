// The shifter's row: defaults, tick, keys, knobs, touch pad, pointer drag,
// parameter lines and panel. The passes live in shifter_passes.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/midi_map.h"
#include "control/touchpad.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "gui/gui_state.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "sources/picture/shifter.h"

// The block for contexts without a slot buffer; the panel's widgets also point straight into it,
// and defaults() resets it.
shifter_params shifter_static;
picture shifter_preview;
gui_window shifter_window;
// One flag for all slots: set by the first pointer record with the right button down, cleared by
// the next one without it.
uint8_t shifter_drag_active;

namespace {

// Picks the parameters a call works on: the slot's own buffer when the context carries one, else
// the shared static block. Tick, input, render, save and load go through here, so they agree on
// the block.
shifter_params* block_of(source_ctx* ctx) {
  return ctx->slot_buffer ? static_cast<shifter_params*>(ctx->slot_buffer) : &shifter_static;
}

// Resets the static block, whatever slot buffer the context holds. The smooth setting and the drag
// anchor are copied out first and put back, because the blanket reset would lose them.
void defaults() {
  shifter_params& p = shifter_static;
  const int32_t smooth = p.smooth, drag_x = p.drag_x, drag_y = p.drag_y;
  p = {};
  p.fade_speed = 127;
  p.wrap = 1;
  p.smooth = smooth;
  p.drag_x = drag_x;
  p.drag_y = drag_y;
}

// Stores a direction as two signs. The eight keys that call it lie around H on a QWERTY keyboard,
// T being (-1, -1) and M (1, 1).
void pulse(shifter_params* p, int32_t x, int32_t y) {
  p->pulse_x = x;
  p->pulse_y = y;
}

// Handles keys pressed without Ctrl. Digits are taken before the switch; 1 and 2 match nothing and
// are ignored.
void key_plain(shifter_params* p, uint8_t key) {
  if (key >= '3' && key <= '9') {
    // The count and what is left of it start equal: '5' puts 5 in both, so a new press restarts a
    // count already under way.
    p->clear_count = key - '0';
    p->clear_left = static_cast<uint8_t>(key - '0');
    return;
  }
  switch (key) {
    case '0': p->clear_count = 0, p->clear_left = 0; break;
    case 'Q': p->shift_x--; break;
    case 'W': p->shift_x++; break;
    case 'A': p->shift_y--; break;
    case 'Z': p->shift_y++; break;
    // A speed change, not a move: tick adds step_x to pos_x each time, so four presses from rest
    // give one unit per tick. A quarter is exact in binary, so R and E cancel without drift at
    // ordinary speeds.
    case 'R': p->step_x += 0.25f; break;
    case 'E': p->step_x -= 0.25f; break;
    case 'C': p->step_y += 0.25f; break;
    case 'D': p->step_y -= 0.25f; break;
    // Position, speed and shift are cleared together; with the speed left in place, the next tick
    // would move the picture off zero again.
    case 'O': p->pos_x = 0, p->step_x = 0, p->shift_x = 0; break;
    case 'P': p->pos_y = 0, p->step_y = 0, p->shift_y = 0; break;
    case 'I': p->clear_now = 1; break;
    case 'T': pulse(p, -1, -1); break;
    case 'Y': pulse(p, 0, -1); break;
    case 'U': pulse(p, 1, -1); break;
    case 'G': pulse(p, -1, 0); break;
    case 'J': pulse(p, 1, 0); break;
    case 'B': pulse(p, -1, 1); break;
    case 'N': pulse(p, 0, 1); break;
    case 'M': pulse(p, 1, 1); break;
    default: break;
  }
}

// Handles keys with the left Ctrl held. The digits set fade_satur from 0 to 9, while the panel's
// number field reaches 32; the letters flip switches.
void key_left_ctrl(shifter_params* p, uint8_t key) {
  if (key >= '0' && key <= '9') {
    p->fade_satur = key - '0';
    return;
  }
  switch (key) {
    case 'Z': p->twirl = !p->twirl; break;
    case 'K': p->twirl_hold = !p->twirl_hold; break;
    case 'X': p->shift = !p->shift; break;
    case 'C': p->fire = !p->fire; break;
    default: break;
  }
}

// Applies knob turns and the touch pad. Knobs come in groups of eight per slot, so slot 2 reads
// from index 16. Slots from 4 up have no knobs here but can still be the touch pad's target.
void midi(shifter_params* p, const input_record* e, int slot) {
  if (slot < 4) {
    const int mul = e->left_ctrl ? 4 : 1;
    const int base = slot * 8;
    if (e->midi_knob_changed[base + 0]) p->step_x += static_cast<float>(e->midi_knob_delta[base + 0] * mul);
    if (e->midi_knob_changed[base + 1]) p->step_y -= static_cast<float>(e->midi_knob_delta[base + 1] * mul);
    // The sum is clamped before it is stored: 120 plus a turn of 3 with left Ctrl gives 132, kept
    // as 127.
    if (e->midi_knob_changed[base + 2])
      p->fade_speed = clamp_int(p->fade_speed + e->midi_knob_delta[base + 2] * mul, 0, 127);
  }
  if (!touchpad_targets_row(slot)) return;
  if (midi_control_enabled("midi_touchpad_x")) {
    const int32_t v = midi_control_value("midi_touchpad_x");
    // A dead band around the middle: 61 to 65 all give 0, so a finger near the centre holds the
    // picture still. Outside it the shift starts from 1 without a jump: 60 gives -1, 66 gives 1, 0
    // gives -61 and 127 gives 62.
    p->shift_x = v < 64 ? (v < 61 ? v : 61) - 61 : (v - 65 > 0 ? v - 65 : 0);
  }
  // The y axis is turned over and has no dead band: 0 gives 63, 63 gives 0 and 127 gives -64.
  if (midi_control_enabled("midi_touchpad_y")) p->shift_y = 63 - midi_control_value("midi_touchpad_y");
}

// Turns a right-button drag into position changes, measured from one pointer record to the next.
void pointer(shifter_params* p, const input_record* e) {
  if (!e->right) {
    shifter_drag_active = 0;
    return;
  }
  // The first record of a drag sets the anchor to the pointer itself, so the differences below are
  // 0 and the picture does not jump by the distance from the previous drag's end.
  if (!shifter_drag_active) {
    p->drag_x = e->x;
    p->drag_y = e->y;
    p->pos_x = p->pos_y = 0;
    shifter_drag_active = 1;
  }
  // The division is done on integers before the cast and cuts towards zero: 20 pixels move the
  // position by 2, 7 pixels by 0. The y axis runs the other way.
  p->pos_x += static_cast<float>((e->x - p->drag_x) / 8);
  p->pos_y -= static_cast<float>((e->y - p->drag_y) / 8);
  p->drag_x = e->x;
  p->drag_y = e->y;
}

// Routes one record to its handler. The second key test is reached only with Ctrl down, so Ctrl
// without left_ctrl set does nothing.
void input(shifter_params* p, const input_record* e, int slot) {
  if (!e) return;
  if (e->kind == INPUT_KEY_DOWN && !e->ctrl)
    key_plain(p, e->key);
  else if (e->kind == INPUT_KEY_DOWN && e->left_ctrl)
    key_left_ctrl(p, e->key);
  else if (e->kind == INPUT_MIDI)
    midi(p, e, slot);
  else if (e->kind == INPUT_POINTER)
    pointer(p, e);
}

// Writes one "name,value" line per number and a bare word per switch that is on. The names must
// match the tables in load, or a saved value will not come back.
void save(const shifter_params* p, void (*write)(const char*)) {
  // Reused for each formatted line, so the writer has to be done with the pointer when it returns.
  // The longest line, a float of 39 digits with sign and six decimals, takes 55 bytes with its
  // name and terminator.
  char line[64];
  auto put = [&](const char* fmt, auto v) {
    snprintf(line, sizeof line, fmt, v);
    write(line);
  };
  put("pos_x,%f", static_cast<double>(p->pos_x));
  put("pos_y,%f", static_cast<double>(p->pos_y));
  put("step_x,%f", static_cast<double>(p->step_x));
  put("step_y,%f", static_cast<double>(p->step_y));
  put("pulse_x,%d", p->pulse_x);
  put("pulse_y,%d", p->pulse_y);
  put("fade_speed,%d", p->fade_speed);
  put("fade_satur,%d", p->fade_satur);
  if (p->wrap) write("wrap");
  if (p->hold) write("hold");
  if (p->clear_count != 0) put("clear_count,%d", p->clear_count);
  if (p->twirl) write("twirl");
  if (p->twirl_hold) write("twirl_hold");
  if (p->shift) write("shift");
  if (p->fire) write("fire");
}

// Splits a line into name and value and looks the name up in three tables of member pointers, one
// per field type. An unknown name changes nothing. A new saved field needs an entry here as well
// as a line in save.
void load(shifter_params* p, const char* line) {
  char key[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX];
  text_field_first(line, key);
  text_field2(line, value);
  struct float_key {
    const char* name;
    float shifter_params::*field;
  };
  static const float_key floats[] = {{"pos_x", &shifter_params::pos_x},
                                     {"pos_y", &shifter_params::pos_y},
                                     {"step_x", &shifter_params::step_x},
                                     {"step_y", &shifter_params::step_y}};
  struct int_key {
    const char* name;
    int32_t shifter_params::*field;
  };
  static const int_key ints[] = {{"pulse_x", &shifter_params::pulse_x},
                                 {"pulse_y", &shifter_params::pulse_y},
                                 {"fade_speed", &shifter_params::fade_speed},
                                 {"fade_satur", &shifter_params::fade_satur},
                                 {"clear_count", &shifter_params::clear_count}};
  struct flag_key {
    const char* name;
    uint8_t shifter_params::*field;
  };
  static const flag_key flags[] = {{"wrap", &shifter_params::wrap},     {"hold", &shifter_params::hold},
                                   {"twirl", &shifter_params::twirl},   {"twirl_hold", &shifter_params::twirl_hold},
                                   {"shift", &shifter_params::shift},   {"fire", &shifter_params::fire}};
  for (const float_key& k : floats)
    if (!strcmp(key, k.name)) p->*k.field = static_cast<float>(atof(value));
  for (const int_key& k : ints)
    if (!strcmp(key, k.name)) p->*k.field = text_atoi(value);
  // A flag's word switches it on whatever follows; no line switches one off.
  for (const flag_key& k : flags)
    if (!strcmp(key, k.name)) p->*k.field = 1;
}

// ------------------------------------------------------------ panel

widget_custom header;
widget_callback preview_refresh;
widget_xy_pad shift_pad;
widget_text_menu zero_menu;
widget_slider smooth_bar, fade_bar;
widget_picture preview_item;
widget_number numbers[6];
widget_toggle toggles[3];

// Tops up the preview's redraw counter each time the window runs this callback, so the picture
// keeps being repainted.
void redraw_preview(int32_t) { preview_item.redraw = gui_state.redraw_frames; }

// Entry 0 clears both axes, 1 only x and 2 only y; the numbers are the second members of the menu
// entries built in panel().
void zero_shift(int32_t entry) {
  if (entry == 0 || entry == 1) shifter_static.shift_x = 0;
  if (entry == 0 || entry == 2) shifter_static.shift_y = 0;
}

// Builds the window. The items are file-level objects because the window is handed their
// addresses, and they in turn hold pointers to fields of shifter_static, so an edit lands in the
// block directly.
void panel(source_ctx* ctx) {
  picture_alloc32(&shifter_preview, 80, 60);
  shifter_params& p = shifter_static;
  gui_window* w = &shifter_window;
  panel_window_begin(w, "SHIFTER", &header);
  preview_refresh = {2, redraw_preview};
  window_add_item(w, 0, 0, &preview_refresh, item_callback);
  shift_pad = panel_pad(65, -64, 64, -64, 64, 0, 0, &p.shift_x, &p.shift_y, panel_pad_cross);
  window_add_item(w, 5, 0, &shift_pad, item_xy_pad);
  zero_menu = panel_text_menu(
      zero_shift, {{0, 0, "~165~~135~rst~134~", ""}, {0, 1, "~165~~135~r~134~", ""}, {0, 2, "~165~~135~r~134~", ""}});
  window_add_item(w, 13, 5, &zero_menu, item_text_menu);
  smooth_bar = panel_slider("", 3, 4, 0, 64, &p.smooth);
  window_add_item(w, 14, 0, &smooth_bar, item_slider);
  fade_bar = panel_slider("", 3, 4, 0, 127, &p.fade_speed);
  window_add_item(w, 1, 0, &fade_bar, item_slider);
  preview_item = {};
  preview_item.pic = &shifter_preview;
  preview_item.help = "";
  window_add_item(w, 1, 9, &preview_item, item_picture);
  // Describes one number field; y is its row in the window, and the skipped rows 2 and 5 part the
  // fields into three groups.
  struct number_row {
    int y;
    const char* label;
    int32_t min, max;
    int32_t* value;
  };
  const number_row rows[6] = {{0, "~169~~167~~167~~170~shift x", -64, 64, &p.shift_x},
                              {1, "~169~~167~~167~~170~shift y", -64, 64, &p.shift_y},
                              {3, "~169~~167~~167~~170~fade", 0, 238, &p.fade_speed},
                              {4, "~169~~167~~167~~170~smooth", 0, 64, &p.smooth},
                              {6, "~169~~167~~167~~170~clear", 0, 32, &p.clear_count},
                              {7, "~169~~167~~167~~170~satur", 0, 32, &p.fade_satur}};
  for (int i = 0; i < 6; i++) {
    // Copies the row's pointers into the lasting widget. The local table may then go out of scope,
    // since labels are literals and values point into the static block.
    numbers[i] = {rows[i].label, rows[i].min, rows[i].max, rows[i].value, -1, "", 0};
    window_add_item(w, 20, rows[i].y, &numbers[i], item_number);
  }
  toggles[0] = PANEL_TOGGLE(&p.fire, "fire");
  toggles[1] = PANEL_TOGGLE(&p.twirl, "twirl");
  toggles[2] = PANEL_TOGGLE(&p.shift, "shift");
  window_add_item(w, 21, 9, &toggles[0], item_toggle);
  window_add_item(w, 20, 10, &toggles[1], item_toggle);
  window_add_item(w, 20, 11, &toggles[2], item_toggle);
  ctx->panel = w;
  window_create_items(w);
}

const source_module shifter_module = {
    .block = &shifter_static, .block_size = sizeof(shifter_params), .needs = MODULE_NEEDS_LINE,
    .startup = [](source_ctx*) { shifter_startup(); },
    .defaults = [](source_ctx*) { defaults(); },
    .tick = [](source_ctx* ctx) {
      // Runs the constant motion: the speeds set by keys and knobs are added to the position once
      // per tick.
      shifter_params* p = block_of(ctx);
      p->pos_x += p->step_x;
      p->pos_y += p->step_y;
    },
    .input = [](source_ctx* ctx) { input(block_of(ctx), ctx->input ? ctx->input : &input_event, ctx->slot); },
    .render = [](source_ctx* ctx) {
      // The slot indexes slot_spare_frame, so a slot past the end must be turned away before the
      // address is formed.
      if (ctx->frame && ctx->slot < SLOT_COUNT)
        shifter_render(block_of(ctx), ctx->frame, &slot_spare_frame[ctx->slot]);
    },
    .save = [](source_ctx* ctx) { save(block_of(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(block_of(ctx), ctx->line); },
    .panel = panel,
};

}  // namespace

// The module table is local to this file, so callers elsewhere reach the handlers through this
// function.
void shifter_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(shifter_module, command, ctx); }
