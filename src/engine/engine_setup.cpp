/*
 * Turns the configuration store into engine_settings and starts the modules that depend on it.
 * engine_init clears the record, settles display roles, output size and frame rate, then starts
 * the modules one by one and ends with engine_options, which fills the remaining switches and
 * resets input state. It returns no result: engine_thread looks at error_flag and quit_state
 * afterwards. The frame size must be known before it runs, because defaults and limits are derived
 * from it.
 */
#include "engine/engine_setup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "control/control_hooks.h"
#include "control/executor.h"
#include "control/recorder.h"
#include "control/scripts.h"
#include "control/launcher.h"
#include "control/midi_control.h"
#include "engine/midi_input.h"
#include "control/timeline.h"
#include "core/config_store.h"
#include "engine/engine_clock.h"
#include "core/data_files.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/program_state.h"
#include "core/text_fields.h"
#include "faders/layer_buffers.h"
#include "gui/gui_state.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"
#include "picture/colour_tables.h"
#include "picture/truetype_text.h"
#include "engine/module_startup.h"


const char* const output_mode_choices =
    "640x480|768x576|800x480|800x600|1024x576|1024x600|1024x768|1152x768|1152x864|1280x720|1280x768|"
    "1280x800|1280x864|1280x960|1280x1024|1366x768|1440x900|1440x960|1440x1050|1440x1080|1600x900|"
    "1600x1200|1680x1050|1920x1080|1920x1200|2560x1200|2560x1440|2560x1600";

namespace {

void pause_1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

int32_t display_role(const char* key) {
  if (!ini_has(key)) return -1;
  if (ini_equals(key, "<none>")) return -1;
  if (ini_equals(key, "output")) return 0;
  if (ini_equals(key, "gui")) return 1;
  return -1;
}

void display_roles() {
  engine_settings_record& es = engine_settings;
  es.display_primary = display_role("display_primary");
  es.display_secondary = display_role("display_secondary");
  if (es.display_primary == -1 && es.display_secondary == -1) {
    es.display_primary = 1;
    es.display_secondary = 0;
    es.gui_on_display = 1;
  } else if (es.display_primary == 1) {
    es.gui_on_display = 1;
    if (es.display_secondary == -1) es.gui_only = 1;
  } else if (es.display_secondary == 1) {
    es.gui_on_display = 1;
  }
  // Comes last because a windowed GUI overrides the roles chosen above and leaves the secondary
  // display without one.
  if (ini_has("gui_windowed")) {
    es.gui_windowed = 1;
    es.display_primary = 1;
    es.display_secondary = -1;
  }
}

void output_mode() {
  engine_settings_record& es = engine_settings;
  // 255 marks "no choice found". A valid output_mode wins over the separate width and height keys;
  // index 9, for example, picks "1280x720", which is split at the x into 1280 and 720.
  uint8_t index = 255;
  if (ini_has("output_mode") && choice_index(&index, ini_get("output_mode"), output_mode_choices) && index != 255) {
    char entry[TEXT_FIELD_MAX];
    text_field_nth(output_mode_choices, entry, index, '|', 0);
    es.output_mode_width = text_field_nth_int(entry, 0, 'x');
    es.output_mode_height = text_field_nth_int(entry, 1, 'x');
  } else {
    // Without a key the output takes the render size. The lower limits also keep a configured
    // height from being zero, which the aspect division below relies on.
    es.output_mode_width = ini_has("output_mode_width") ? ini_get_int_clamped("output_mode_width", 320, 2560) : frame_width;
    es.output_mode_height =
        ini_has("output_mode_height") ? ini_get_int_clamped("output_mode_height", 200, 1920) : frame_height;
  }
  es.output_mode_nostretch = ini_has("output_mode_nostretch");
  es.output_mode_keep_aspect = ini_has("output_mode_keep_aspect");
  if (es.output_mode_keep_aspect) {
    // Finds the part of the frame that has the output's aspect and crops half the excess from each
    // side. A 1280x720 frame on a 1024x768 output keeps 720 * 1024 / 768 = 960 columns, so left is
    // 160 and right is 1120. Multiplying first keeps the integer division from losing the ratio.
    int left = (frame_width - frame_height * es.output_mode_width / es.output_mode_height) >> 1;
    // An output wider than the frame would need a negative crop: show it whole.
    if (left < 0) left = 0;
    es.keep_aspect_left = left;
    es.keep_aspect_right = frame_width - left;
  }
}

void scanlines_and_rate() {
  engine_settings_record& es = engine_settings;
  es.output_scanline_start =
      ini_has("output_scanline_start") ? ini_get_int_clamped("output_scanline_start", 0, frame_height - 1) : 0;
  es.output_scanline_end = ini_has("output_scanline_end") ? ini_get_int_clamped("output_scanline_end", 0, frame_height - 1)
                                                          : frame_height - 1;
  // A reversed range keeps its end and starts from the top: start 400 with end 100 becomes 0 to
  // 100.
  if (es.output_scanline_end < es.output_scanline_start) es.output_scanline_start = 0;
  es.fps25 = ini_has("fps25");
  es.fps_nolimit = ini_has("fps_nolimit");
  // pace_frame turns this into a period of whole milliseconds, so 50 gives 20 ms and 99 gives 10
  // ms.
  es.fps_max = ini_has("fps_max") ? ini_get_int_clamped("fps_max", 1, 99) : 50;
}

// The settings record owns the pixels of an accepted shader. A rejected one is freed and its
// pointer set to null, so null pixels mean there is no shader; freeing a null pointer after a
// failed read does nothing.
void output_shader_load() {
  picture& shader = engine_settings.output_shader;
  if (!ini_has("output_shader")) return;
  data_read_picture(ini_get("output_shader"), &shader, 0, 0);
  // A picture that could not be read is no shader of the render size either.
  if (!shader.pixels || shader.width != frame_width || shader.height != frame_height || shader.type != 2) {
    log_line("! output_shader in wrong format, needed in RGB and render resolution (%dx%d)!", frame_width,
             frame_height);
    free(shader.pixels);
    shader.pixels = nullptr;
  }
}

}  // namespace

void engine_init() {
  engine_hooks_install();
  // Settings written before this point are lost, so the options must be read after it.
  memset(&engine_settings, 0, sizeof engine_settings);
  current_directory(engine_settings.working_folder, sizeof engine_settings.working_folder);
  // Zero is the output role, so clearing the record does not express "no role"; -1 does.
  engine_settings.display_primary = -1;
  engine_settings.display_secondary = -1;
  // A stop (quit_state 2) is looked for after each longer step: the engine
  // thread ends its start-up as soon as this returns.
  auto stop_asked = [] { return quit_state == 2; };
  frames_alloc();
  log_line("> engine < init %dx%d", frame_width, frame_height);
  display_roles();
  output_mode();
  scanlines_and_rate();
  if (stop_asked()) return;
  // Depends on display_roles having run, and is set before gfxlib_init.
  gfxlib_gui_shown = engine_settings.gui_on_display;
  gfxlib_init();
  pause_1ms();
  if (stop_asked()) return;
  ft_init();
  pause_1ms();
  if (stop_asked()) return;
  faders_init();
  pause_1ms();
  if (stop_asked()) return;
  mixer_init();
  mixer_reset();
  pause_1ms();
  if (stop_asked()) return;
  control_hooks_install();
  midi_mapper_init();
  pause_1ms();
  launcher_clear();
  pause_1ms();
  timeline_load();
  pause_1ms();
  output_shader_load();
  engine_settings.output_shift_x = ini_has("output_shift_x") ? ini_get_int_clamped("output_shift_x", 0, frame_width - 1) : 0;
  engine_settings.output_shift_y =
      ini_has("output_shift_y") ? ini_get_int_clamped("output_shift_y", 0, frame_height - 1) : 0;
  memset(&input_event, 0, sizeof input_event);
  engine_loop = {1, 0, 0, 0};
  engine_options();
}

// Runs at the end of engine_init, so a stop that cuts the set-up short leaves these settings at
// zero.
void engine_options() {
  engine_settings_record& es = engine_settings;
  input_event.x = frame_width >> 1;
  input_event.y = frame_height >> 1;
  // Each input target starts at the centre of the frame, like the main position above.
  for (int t = 0; t < INPUT_TARGETS; ++t) {
    input_event.target_x[t] = frame_width >> 1;
    input_event.target_y[t] = frame_height >> 1;
  }
  memset(&midi_monitor, 0, sizeof midi_monitor);
  es.info_show = ini_has("info_show");
  // A path longer than the buffer is cut to fit and still ends with a zero byte.
  snprintf(snap_dir, sizeof snap_dir, "%s", ini_get("snap_dir"));
  snprintf(state_dir, sizeof state_dir, "%s", ini_get("state_dir"));
  memset(&module_state, 0, sizeof module_state);
  es.view_mode = 0;
  es.interactive = ini_has("interactive");
  es.norecord = ini_has("norecord");
  es.quadra_raw = ini_has("quadra_raw");
  es.app_switch_on = ini_has("app_switch_on");
  es.mac_keyb = ini_has("mac_keyb");
  es.master_with_fx = ini_has("master_with_fx");
  es.master_last = ini_has("master_last");
  // fps_video wins over saveavi_fps when both are present.
  if (ini_has("fps_video"))
    es.video_fps = ini_get_int_clamped("fps_video", 1, 1000);
  else if (ini_has("saveavi_fps"))
    es.video_fps = ini_get_int_clamped("saveavi_fps", 1, 1000);
  else
    es.video_fps = 25;
  es.saveavi_split_seconds = ini_has("saveavi_split_seconds") ? ini_get_int_clamped("saveavi_split_seconds", 1, 1000) : 60;
  es.render_mode = 4;
  // "auto" stores 255, which render_mode_resolve later replaces with 4, 2 or 0 by the number of
  // processors. A given count is rounded down to a supported mode: 0 and 1 give 0, 2 and 3 give 2,
  // and 4 to 8 give 4. render_cores wins over render_mth.
  if (ini_equals("render_cores", "auto")) {
    es.render_mode = 255;
  } else if (ini_has("render_cores") || ini_has("render_mth")) {
    int cores = ini_has("render_cores") ? ini_get_int_clamped("render_cores", 0, 8) : ini_get_int_clamped("render_mth", 0, 8);
    es.render_mode = cores <= 1 ? 0 : cores <= 3 ? 2 : 4;
  }
  es.render_opti_disp = ini_has("render_opti_disp");
  // The table ends at the row with a null name. Rows without a value pointer are skipped; the
  // others start with last equal to their current value.
  for (mixer_var* row = mixer_var_table; row->name; ++row)
    if (row->value) row->last = *row->value;
  pause_1ms();
  (void)ini_has("mmx");
  es.use_mmx = 1;
  memset(debug_text_buffer, 0, sizeof debug_text_buffer);
  script_time_base = -1;
  // saveavi: the show is recorded from its first frame.
  if (es.saveavi) recording_request();
}
