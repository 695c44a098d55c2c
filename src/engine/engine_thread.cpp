#include "engine/engine_thread.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "control/launchpad.h"
#include "control/midi_control.h"
#include "control/recorder.h"
#include "control/timeline.h"
#include "core/config_store.h"
#include "engine/displays.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "core/frame_pool.h"
#include "engine/gui_surface.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "engine/midi_output.h"
#include "core/memory.h"
#include "core/render_fit.h"
#include "engine/midi_input.h"
#include "engine/program_entry.h"
#include "engine/render_workers.h"
#include "engine/sound_slots.h"
#include "core/source_host.h"
#include "engine/splash.h"
#include "engine/window_events.h"
#include "faders/layer_buffers.h"
#include "gui/panels/debug_views.h"
#include "gui/panels/gui_screen.h"
#include "mixer/composer.h"
#include "core/mixer_state.h"
#include "platform/platform.h"
#include "engine/registry.h"
#include "engine/module_startup.h"

frame_stage_times frame_stages;

namespace {

// The steady-clock microsecond at which the current frame may end; 0 before
// the first paced frame.
int64_t frame_deadline_us = 0;
// False for the loop's first frame: its rate is measured against a clock the
// start-up (a replay's start time, the timeline) has just set, not against a
// frame before it, so it stays out of the average.
bool frame_timed = false;
// Frames of this run in which the engine waited for a presenter.
int32_t frame_waits_total = 0;

int64_t steady_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

void clear_modifiers() {
  input_record& e = input_event;
  e.modifiers = 0;
  e.ctrl = e.left_ctrl = e.right_ctrl = 0;
  e.alt = e.left_alt = e.right_alt = 0;
  e.shift = 0;
}

void create_fullscreen_window() {
  platform_window_desc d{};
  d.title = "ORV TLS";
  d.x = 0;
  d.y = 0;
  d.width = frame_width;
  d.height = frame_height;
  d.kind = WINDOW_OUTPUT;
  d.visible = engine_settings.gui_windowed ? 0 : 1;
  d.borderless = 1;
  d.topmost = 1;
  fullscreen_window = platform_window_create(&d);
  if (!fullscreen_window) log_line("> windows < error CreateWindowEx");
}

// Sleeps until the frame's deadline; only the last millisecond is waited
// out on the clock, which the scheduler's wake-up cannot hit more closely.
void pace_frame() {
  if (engine_settings.fps25 || engine_settings.fps_nolimit) return;
  int32_t fps = engine_settings.fps_max > 0 ? engine_settings.fps_max : 50;
  int64_t period = 1000 / fps * 1000;
  int64_t now = steady_us();
  frame_deadline_us = frame_deadline_next(frame_deadline_us, now, period);
  int64_t sleep_until = frame_deadline_us - 1000;
  if (sleep_until > now) std::this_thread::sleep_for(std::chrono::microseconds(sleep_until - now));
  while (steady_us() < frame_deadline_us) std::this_thread::yield();
}

// Each step that ends is progress of the stop (program_progress): a stop
// signal repeated meanwhile leaves the steps to finish.
void engine_shutdown(bool sound) {
  program_progress();
  if (sound) sound_release_all();
  program_progress();
  recording_close();
  program_progress();
  shutdown_save_records();
  program_progress();
  if (midi_inputs_open) midi_inputs_close_all();
  launchpad_leds_off();
  midi_launch_output_close();
  program_progress();
  log_line("> core < average fps: %f", static_cast<double>(fps_average()));
  log_line("> core < frames waiting for the presenter: %d", frame_waits_total);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  display_release_all();
  program_progress();
  gui_screen_close();
  render_workers_end();
  program_progress();
}

const char* const OUT_OF_MEMORY = "Not enough memory to start the show (ALLOC_MEM ERROR).";
const char* const NO_WINDOW = "No output window could be made: the show cannot start.";

// Ends a start-up that cannot go on before the engine set-up.
int startup_failed(bool splash) {
  if (splash) splash_stop();
  program_fail(OUT_OF_MEMORY);
  return 0;
}

// Ends a start-up a stop (quit_state 2) reached before the modules started:
// what was opened so far is closed; the main thread then ends the program.
int startup_stopped_early(bool splash, bool engine_set_up, bool sound) {
  if (splash) splash_stop();
  if (sound) sound_release_all();
  if (engine_set_up) {
    if (midi_inputs_open) midi_inputs_close_all();
    launchpad_leds_off();
    midi_launch_output_close();
  }
  log_line("> core < start-up stopped");
  return 0;
}

}  // namespace

uint8_t render_mode_resolve(uint8_t mode, int processors) {
  if (mode != 255) return mode;
  if (processors >= 4) return 4;
  if (processors >= 2) return 2;
  return 0;
}

int64_t frame_deadline_next(int64_t deadline, int64_t now, int64_t period) {
  if (deadline == 0) return now;
  int64_t next = deadline + period;
  // A frame more than a period late starts the count again, so the frames
  // after a stall are not hurried to make up for it.
  return now - next > period ? now : next;
}

void frame_stages_reset() { memset(&frame_stages, 0, sizeof frame_stages); }

void engine_render_split() {
  // How many slots take each slot's last output as an input picture.
  for (int s = 0; s < 4; ++s) {
    int used = 0;
    for (int user = 0; user < 4; ++user) used += mixer_state.slot_input_use[user][s];
    mixer_state.slot_output_used[s] = static_cast<uint8_t>(used);
  }
  for (int n = 0; n < 4; ++n) swap_buffer_ptrs(&layer_buffers[n], &layer_buffers[n + 4]);
  render_workers_release();
  slot_render(0, nullptr);
  mixer_state.slot_rendered[0] = 1;
  if (render_mode == 2) {
    slot_render(2, &layer_buffers[2]);
    mixer_state.slot_rendered[2] = 1;
  }
  render_workers_wait();
  slot_plus_chains_run();
  if (layer_buffers[0] && frame_work)
    memcpy(layer_buffers[0], frame_work, static_cast<size_t>(frame_width) * frame_height * 4);
}

void engine_frame() {
  double t0 = now_ms();
  window_events_frame();
  memset(mixer_state.slot_rendered, 0, sizeof mixer_state.slot_rendered);
  double t1 = now_ms();
  engine_clock_update();
  faders_step();
  double t2 = now_ms();
  if (render_mode == 2 || render_mode == 4) engine_render_split();
  double t3 = now_ms();
  fader_values_swap();
  engine_tick();
  debug_info_view_b(frame_out);
  gui_screen_frame();
  if (frame_timed) {
    fps_sum += fps_current;
    fps_count += 1;
  }
  frame_timed = true;
  double t4 = now_ms();
  int32_t waits_before = 0, waits_after = 0;
  double wait_before = 0, wait_after = 0;
  displays_present_waits(&waits_before, &wait_before);
  displays_present();
  displays_present_waits(&waits_after, &wait_after);
  double t5 = now_ms();
  pace_frame();
  double t6 = now_ms();
  frame_stages.events += t1 - t0;
  frame_stages.clock += t2 - t1;
  frame_stages.render += t3 - t2;
  frame_stages.tick += t4 - t3;
  frame_stages.present += t5 - t4;
  frame_stages.present_wait += wait_after - wait_before;
  if (waits_after > waits_before) frame_stages.present_waits += 1;
  frame_waits_total += waits_after > waits_before ? 1 : 0;
  frame_stages.pacing += t6 - t5;
  frame_stages.frames += 1;
}

int engine_thread(void*) {
  bool loader = !ini_has("noloader");
  if (loader) splash_start();
  console_banner();
  // A failed allocation ends the start-up; the main loop is told to end too,
  // so the program leaves with its message instead of waiting for a key.
  if (error_flag) return startup_failed(loader);
  // A stop is looked for between the start-up's steps, so one that comes
  // early ends the program without a whole start-up first.
  if (quit_state == 2) return startup_stopped_early(loader, false, false);
  // The media libraries load now, while the main thread starts the graphics
  // driver: no clip waits for them in the middle of a set, and one that
  // cannot be loaded is said once, here, before the show plays.
  platform_media_libraries_load();
  if (quit_state == 2) return startup_stopped_early(loader, false, false);
  // The launch pad's device is known before the MIDI mapper's set-up runs.
  midi_inputs_open_all();
  engine_init();
  render_mode = render_mode_resolve(engine_settings.render_mode, static_cast<int>(std::thread::hardware_concurrency()));
  if (render_mode != 0) log_line("> core < using %d render threats", render_mode);
  if (error_flag) return startup_failed(loader);
  if (quit_state == 2) return startup_stopped_early(loader, true, false);
  bool sound = !ini_has("nosound");
  bool music_loading = false;
  if (sound) {
    log_line("> sound < init");
    sound_init();
    // The music is read and its first seconds decoded on its decoder's
    // thread while the show starts; the answer is awaited before it plays.
    if (quit_state != 2 && ini_has("music")) {
      music_loading = sound_load_start(0, ini_get("music")) == 0;
      if (!music_loading) log_line("> sound < error replay sound file: %s", ini_get("music"));
    }
  }
  if (quit_state == 2) return startup_stopped_early(loader, true, sound);
  // From here on a failed start-up also closes the sound it opened.
  auto out_of_memory = [&] {
    if (loader) splash_stop();
    engine_shutdown(sound);
    program_fail(OUT_OF_MEMORY);
    return 0;
  };
  // Once the modules have started, a stop releases what the engine's end
  // does.
  auto stopped = [&] {
    if (loader) splash_stop();
    engine_shutdown(sound);
    log_line("> core < start-up stopped");
    return 0;
  };
  sources_register_modules();
  sources_init();
  posteffects_init();
  if (quit_state == 2) return stopped();
  // The main thread makes the main window (and starts the graphics driver)
  // while this thread reads the show's data; the windows here come after it,
  // once that thread serves requests. A stop ends the wait too: the main
  // thread may be held in the driver's start (by a failed allocation) and
  // never come, and the signal handler cannot wake a wait, so it is looked at
  // every few milliseconds.
  while (!pump_running && quit_state != 2) platform_sleep_ms(2);
  if (quit_state == 2) return stopped();
  // The driver's room is checked before every window and renderer is made.
  if (!memory_headroom(GRAPHICS_DRIVER_ROOM)) return out_of_memory();
  create_fullscreen_window();
  // Without memory for the GUI screen its display shows the output frame.
  gui_screen_setup();
  if (engine_settings.gui_windowed) {
    if (error_flag || !memory_headroom(GRAPHICS_DRIVER_ROOM)) return out_of_memory();
    gui_window_create();
  }
  if (quit_state == 2) return stopped();
  mouse_state = {320, 240, 0, 0, 0, 0};
  if (!engine_settings.gui_windowed) {
    splash_request_clear();
    // The engine's GUI screen keeps the system pointer over its display.
    platform_cursor_show(gui_screen_surface != nullptr);
    clear_modifiers();
  }
  if (loader) splash_stop();
  if (error_flag || !memory_headroom(GRAPHICS_DRIVER_ROOM)) return out_of_memory();
  if (quit_state == 2) return stopped();
  displays_setup();
  // A show nobody can see cannot be stopped either. (Without any monitor the
  // engine runs headless, as the tests run it.)
  if (platform_display_count() > 0 && !(engine_settings.gui_windowed && main_window) && !displays_any_shown()) {
    engine_shutdown(sound);
    program_fail(NO_WINDOW);
    return 0;
  }
  if (quit_state == 2) return stopped();
  log_line(". memory usage: %d MB", static_cast<int>(memory_held() / 1048576));
  log_line("> VEXALINE < inner loop start");
  title_locked = 1;
  if (main_window) platform_window_set_title(main_window, long_window_title);
  if (error_flag || !render_workers_start(render_mode)) return out_of_memory();
  timeline_start();
  engine_settings.render_all = 1;
  engine_running = 1;
  window_events_clear();
  if (music_loading) {
    if (sound_load_finish(0) == 0)
      sound_play(0);
    else
      log_line("> sound < error replay sound file: %s", ini_get("music"));
  }
  frame_deadline_us = 0;
  frame_timed = false;
  frame_waits_total = 0;
  // The first frame's line ends the start-up as a stopwatch on the log sees it.
  if (quit_state != 2) {
    engine_frame();
    log_line("> VEXALINE < first frame out");
  }
  while (quit_state != 2) {
    engine_frame();
    program_progress();
  }
  // The frame in which the stop came is done too.
  program_progress();
  engine_shutdown(sound);
  title_locked = 0;
  engine_running = 0;
  return 0;
}

void engine_out_of_memory() { program_fail(OUT_OF_MEMORY); }

void midi_in_close_all() { midi_inputs_close_all(); }

namespace {
int name_find(char* text, const char (*names)[64], int count) {
  if (count > MIDI_DEVICE_NAME_MAX) count = MIDI_DEVICE_NAME_MAX;
  for (char* p = text; *p; ++p)
    if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
  for (int i = 0; i < count; ++i)
    if (strstr(names[i], text)) return i;
  return -1;
}
}  // namespace

int midi_in_find(char* text) { return name_find(text, midi_input_names, midi_input_name_count); }
int midi_out_find(char* text) { return name_find(text, midi_output_names, midi_output_name_count); }
