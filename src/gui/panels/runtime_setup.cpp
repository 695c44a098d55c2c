// The runtime setup window and its two actions.
#include "gui/panels/runtime_setup.h"

#include <cstdio>
#include <cstring>

#include "core/engine_settings.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/device_hooks.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"
#include "mixer/key_commands.h"

// Lays out a full-screen settings window whose toggles, numbers and text fields are bound by
// pointer to engine, mixer and path variables, so there is no separate step that applies the
// values. runtime_setup_open registers the window, adds the items and then fits the limits of six
// numbers to the render size. The header and the frame rate are produced by callbacks that read
// the current state when called. The two menu entries lead to runtime_setup_action, which resets
// the mixer or reopens the MIDI inputs.
gui_window runtime_setup_window;
uint8_t runtime_setup_shown = 0;
uint8_t auto_snap_on = 0;
// The number item that edits this keeps it between 1 and 999.
int32_t snap_period = 4;

namespace {

// Expands to two label initialisers, which fill the last two members of a toggle. The name must be
// a string literal, because it is joined to the literals beside it.
#define TOGGLE_LABELS(name) \
  {"#20#" name "~166~#15#~160~~161~", "^HELP^"}, { "#20#" name "~166~#11#~162~~163~", "^HELP^" }

widget_custom header_item{0, nullptr, runtime_setup_text, nullptr, 0};
widget_toggle auto_snap_item{&auto_snap_on, -1, TOGGLE_LABELS("auto snap")};
widget_number_fmt snap_period_item{"#20#%03d~169~~170~snap period", 1, 999, 3, &snap_period, -1, "^HELP^", 0};
widget_toggle master_fx_item{&engine_settings.master_with_fx, -1, TOGGLE_LABELS("master with fx")};
widget_toggle stripes_item{&mixer_state.scanline_blank, -1, TOGGLE_LABELS("stripes")};
widget_text_entry avi_dir_item{"  avi dir~169~~170~", engine_settings.avi_folder, 50, 255, nullptr, "^HELP^",
                               nullptr, 0, 0};
widget_text_entry snap_dir_item{" snap dir~169~~170~", snap_dir, 50, 255, nullptr, "^HELP^", nullptr, 0, 0};
widget_text_entry state_dir_item{"state dir~169~~170~", state_dir, 50, 255, nullptr, "^HELP^", nullptr, 0, 0};
widget_number_fmt video_fps_item{"#20#%04d~169~~170~video fps", 1, 1000, 4, &engine_settings.video_fps, -1,
                                 "^HELP^", 0};
// The order of the entries matters: runtime_setup_action receives 0 for the reset and 1 for MIDI.
widget_text_menu actions_item{2,
                              runtime_setup_action,
                              {{0, 0, "#29#~175~MIXER RESET~134~", "^HELP^"},
                               {15, 0, "#29#~175~MIDI INIT~134~", "^HELP^"}}};

// Lives outside average_fps_text because that function returns a pointer to it; the next call
// overwrites the text.
char fps_text[128];

}  // namespace

// The maxima of 255 last until runtime_setup_open replaces them by index, so the order here must
// match the assignments there.
widget_number_fmt runtime_setup_numbers[6] = {
    {"#20#%04d~169~~170~top height", 0, 255, 4, &mixer_state.scanline_blank_top, -1, "^HELP^", 0},
    {"#20#%04d~169~~170~bottom height", 0, 255, 4, &mixer_state.scanline_blank_bottom, -1, "^HELP^", 0},
    {"#20#%04d~169~~170~shift x", 0, 255, 4, &engine_settings.output_shift_x, -1, "^HELP^", 0},
    {"#20#%04d~169~~170~shift y", 0, 255, 4, &engine_settings.output_shift_y, -1, "^HELP^", 0},
    {"#20#%04d~169~~170~scanline start", 0, 255, 4, &engine_settings.output_scanline_start, -1, "^HELP^", 0},
    {"#20#%04d~169~~170~scanline end", 0, 255, 4, &engine_settings.output_scanline_end, -1, "^HELP^", 0},
};

widget_text_cb runtime_setup_fps_item{{}, average_fps_text, 0, nullptr, "^HELP^", 0};

void runtime_setup_open() {
  window_init(&runtime_setup_window, "MENU", 0, 0, 80, 60);
  window_register(&runtime_setup_window);
  const layout_row rows[] = {
      {0, 0, &header_item, item_custom},
      {52, 19, &runtime_setup_fps_item, item_text_cb},
      {7, 22, &auto_snap_item, item_toggle},
      {30, 22, &snap_period_item, item_number_fmt},
      {7, 24, &master_fx_item, item_toggle},
      {7, 26, &stripes_item, item_toggle},
      {30, 26, &runtime_setup_numbers[0], item_number_fmt},
      {52, 26, &runtime_setup_numbers[1], item_number_fmt},
      {7, 28, &runtime_setup_numbers[2], item_number_fmt},
      {30, 28, &runtime_setup_numbers[3], item_number_fmt},
      {7, 30, &runtime_setup_numbers[4], item_number_fmt},
      {30, 30, &runtime_setup_numbers[5], item_number_fmt},
      {7, 32, &avi_dir_item, item_text_entry},
      {7, 33, &snap_dir_item, item_text_entry},
      {7, 34, &state_dir_item, item_text_entry},
      {7, 36, &video_fps_item, item_number_fmt},
      {7, 38, &actions_item, item_text_menu},
      {0, 0, nullptr, -1},
  };
  window_add_layout(&runtime_setup_window, rows);
  // Half the height each, so top and bottom together cannot exceed the frame: at 1080 lines each
  // goes up to 540.
  runtime_setup_numbers[0].max = frame_height / 2;
  runtime_setup_numbers[1].max = frame_height / 2;
  // Shifts and scanlines are positions counted from 0, so the limit is one less than the size: a
  // width of 1920 allows 1919.
  runtime_setup_numbers[2].max = frame_width - 1;
  runtime_setup_numbers[3].max = frame_height - 1;
  runtime_setup_numbers[4].max = frame_height - 1;
  runtime_setup_numbers[5].max = frame_height - 1;
}

void runtime_setup_text(int32_t cx, int32_t cy, widget_custom*) {
  cells_clear(cx, cy, 80, 60);
  cells_fill(cx + 5, cy + 15, 70, 20, 32, 0x20);
  // These positions are given without cx and cy; they agree with the window because it is opened
  // at 0, 0. Moving the window would mean adding the offset here.
  gui_printf(27, 17, "#20#VEXALINE RUNTIME SETUP");
  // Mode 0 is shown as one core; any other value is printed as it is.
  gui_printf(7, 19, "#20#ENGINE CORES: %d", render_mode == 0 ? 1 : render_mode);
  gui_printf(30, 19, "#20#ENGINE RES: %dx%d", frame_width, frame_height);
}

const char* average_fps_text(int32_t, uint8_t*) {
  // Before the first timed frame nothing has been counted: the rate reads 0.
  const float value = fps_average();
  // The pad and the digits go to separate places in the format, so the leading zeros can have
  // their own colour code: 59.9 gives the pad "0" and the digits "59.9".
  number_text_padded(fps_text, sizeof fps_text, "#20#%s#2d#%s#20#~169~~170~#22#AVERAGE FPS", value);
  return fps_text;
}

void number_text_padded(char* dest, size_t capacity, const char* format, float value) {
  // Written so that a NaN, for which the comparison is false, also ends up as 999.0.
  const float v = value < 999.0f ? value : 999.0f;
  char digits[64];
  snprintf(digits, sizeof digits, "%.1f", static_cast<double>(v));
  const size_t length = strlen(digits);
  char pad[8] = "";
  // Fills up to five characters, the width of "999.0": 9.5 prints as three characters and gets
  // "00". The array starts zeroed and its last byte is never written, so the pad stays terminated.
  for (size_t i = 0; length + i < 5 && i < sizeof pad - 1; i++) pad[i] = '0';
  snprintf(dest, capacity, format, pad, digits);
}

void runtime_setup_action(int32_t entry) {
  if (entry == 0) {
    // As right Ctrl + R: the mixer's defaults, the key commands' switches
    // cleared and an open command line closed.
    mixer_reset_button();
  } else if (entry == 1) {
    // Closing comes first so that the inputs are opened afresh and not on top of open ones. Each
    // hook may be null and is tested on its own.
    if (device_hooks.midi_inputs_close_all) device_hooks.midi_inputs_close_all();
    if (device_hooks.midi_inputs_open_all) device_hooks.midi_inputs_open_all();
  }
}
