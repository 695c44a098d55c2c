#include "engine/program_entry.h"

#include <atomic>
#include <exception>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <mutex>
#include <thread>
#include <string>
#include <system_error>
#include <vector>

#include "control/launchpad.h"
#include "control/midi_control.h"
#include "core/config_lines.h"
#include "core/config_store.h"
#include "engine/config_check.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "engine/engine_clock.h"
#include "engine/engine_setup.h"
#include "core/memory.h"
#include "engine/engine_thread.h"
#include "core/frames.h"
#include "engine/gui_surface.h"
#include "core/log.h"
#include "core/render_fit.h"
#include "core/text_fields.h"
#include "engine/log_title.h"
#include "engine/midi_input.h"
#include "engine/window_events.h"
#include "gui/gui_state.h"
#include "platform/platform.h"
#include "engine/module_startup.h"

platform_window_desc main_window_desc(uint8_t visible) {
  return {.title = long_window_title, .width = frame_width, .height = frame_height, .kind = WINDOW_OUTPUT,
          .visible = visible, .accept_drops = 1};
}

namespace {

constexpr const char* CONFIG_FILE = "vexaline.ini";
// Rows kept free for the built-in show set after the configuration file.
constexpr uint32_t BUILTIN_ROOM = 24;
// Lines read from the configuration file at most, whatever they hold.
constexpr int CONFIG_MAX_LINES = 8 * INI_MAX_ROWS;
// The configuration file is read up to this size, as the setup screen reads it.
constexpr int64_t CONFIG_READ_MAX = 1 << 20;

std::atomic<bool> engine_thread_done{false};
std::atomic<const char*> failure_text{nullptr};
const char* const FATAL_CAPTION = "Velmor Vexaline 0.78.9.7 beta";

void pump_locked() {
  std::lock_guard<std::recursive_mutex> lock(event_lock);
  platform_pump_events();
  log_title_apply();
}

void place_centred(uint32_t window, int32_t width, int32_t height) {
  platform_window_place(window, (desktop_width - width) / 2, (desktop_height - height) / 2, width, height);
  platform_window_raise(window);
}

uint32_t create_main_window() {
  const platform_window_desc d = main_window_desc(0);
  return platform_window_create(&d);
}

void setup_screen() {
  engine_settings.gui_windowed = 1;
  engine_settings.display_primary = 1;
  engine_settings.display_secondary = -1;
  engine_settings.gui_on_display = 1;
  engine_settings.gui_only = 1;
  gui_state.width = 640;
  gui_state.height = 176;
  snprintf(ini_file_name, sizeof ini_file_name, "%s", CONFIG_FILE);
  platform_window_desc d{};
  d.title = long_window_title;
  d.x = -1;
  d.y = -1;
  d.width = 640;
  d.height = 176;
  d.kind = WINDOW_SETUP;
  d.visible = 1;
  d.accept_drops = 1;
  uint32_t window = platform_window_create(&d);
  if (!window) return;
  main_window = window;
  if (!gui_surface_create(window)) {
    // Started from a desktop, a line on stderr alone would go unseen.
    platform_message_box(long_window_title, "Failed to start windowed GUI! Running full-screen..");
    platform_window_destroy(window);
    main_window = 0;
    return;
  }
  title_locked = 1;
  setup_screen_on = 1;
  // The configuration pages learn controllers from the MIDI monitor.
  midi_inputs_open_all();
  gui_setup(0);
  place_centred(window, 640, 176);
  platform_window_set_title(window, long_window_title);
  while (quit_state != 2) {
    program_progress();
    engine_now = system_ms();
    pump_locked();
    window_events_frame();
    gui_surface.dirty_count = 0;
    gui_present(reinterpret_cast<uint32_t*>(gui_surface.pixels), 0, gui_surface.width * 4);
    gui_window_update();
    midi_ring_drop_pending();
    app_in_background = platform_focus_window() != window;
    platform_main_wait(5);
  }
  midi_inputs_close_all();
  setup_screen_on = 0;
  gui_surface_release();
  platform_window_destroy(window);
  main_window = 0;
}

}  // namespace

void program_fail(const char* text) {
  log_line("FATAL: %s", text);
  failure_text = text;
  quit_state = 2;
}

const char* program_failure() { return failure_text; }

uint8_t cmdline_size_word = 0;

void cmdline_read_words(int count, const char* const* words) {
  for (int i = 0; i < count; ++i) {
    char w[64];
    snprintf(w, sizeof w, "%s", words[i] ? words[i] : "");
    if (w[0] == 0) break;
    for (char* p = w; *p; ++p)
      if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p + 32);
    if (strcmp(w, "0") == 0 || strcmp(w, "win") == 0) {
      cmdline_windowed = 1;
      setup_mode = 0;
    } else if (strcmp(w, "1") == 0 || strcmp(w, "fs") == 0) {
      cmdline_display = 0;
      setup_mode = 0;
    } else if (strcmp(w, "2") == 0) {
      cmdline_display = 1;
      setup_mode = 0;
    } else if (strcmp(w, "fhd") == 0) {
      cmdline_size = 4;
      cmdline_size_word = 1;
    } else if (strcmp(w, "hdr") == 0) {
      cmdline_size = 2;
      cmdline_size_word = 1;
    } else if (strcmp(w, "fgpu") == 0) {
      cmdline_adapter = 1;
    } else if (strcmp(w, "sgpu") == 0) {
      cmdline_adapter = 0;
    }
  }
}

namespace {

int32_t size_class(int32_t width, int32_t height) {
  static const int32_t classes[][3] = {{640, 480, 0}, {800, 600, 1}, {1280, 720, 2}, {1024, 768, 3}, {1920, 1080, 4}, {4096, 2160, 5}};
  for (const auto& c : classes)
    if (width == c[0] && height == c[1]) return c[2];
  return 6;
}

}  // namespace

void render_size_choose() {
  frame_width = 640;
  frame_height = 480;
  frame_res_class = 0;
  // The launcher's size word is the performer's latest choice: it beats the
  // size a saved file holds.
  if (cmdline_size_word) {
    const bool hdr = cmdline_size == 2;
    frame_width = hdr ? 1280 : 1920;
    frame_height = hdr ? 720 : 1080;
    frame_res_class = hdr ? 2 : 4;
    return;
  }
  if (ini_has("resolution")) {
    static const struct {
      const char* text;
      int32_t w, h, cls;
    } named[] = {{"800x600", 800, 600, 1}, {"1024x768", 1024, 768, 3}, {"1280x720", 1280, 720, 2}, {"1920x1080", 1920, 1080, 4}};
    for (const auto& n : named) {
      if (ini_equals("resolution", n.text)) {
        frame_width = n.w;
        frame_height = n.h;
        frame_res_class = n.cls;
      }
    }
    return;
  }
  if (ini_has("resolution_x"))
    frame_width = ini_get_int("resolution_x");
  else if (ini_has("res_x"))
    frame_width = ini_get_int("res_x");
  if (ini_has("resolution_y"))
    frame_height = ini_get_int("resolution_y");
  else if (ini_has("res_y"))
    frame_height = ini_get_int("res_y");
  // No side above 8192: every frame buffer (width x (height + 1) pixels of 4
  // bytes) then stays far inside what a 32-bit size holds.
  auto side_bad = [](int32_t v) { return v < 1 || v > FRAME_SIDE_MAX; };
  if (side_bad(frame_width) || side_bad(frame_height)) {
    // A side the file gave has been named on its line by the file's check.
    const bool named = (side_bad(frame_width) && (ini_file_names("resolution_x") || ini_file_names("res_x"))) ||
                       (side_bad(frame_height) && (ini_file_names("resolution_y") || ini_file_names("res_y")));
    if (!named) log_line("ERROR (config) >> render size %dx%d refused, using 640x480", frame_width, frame_height);
    frame_width = 640;
    frame_height = 480;
    frame_res_class = 0;
    return;
  }
  frame_res_class = size_class(frame_width, frame_height);
}

void render_size_fit_machine() {
  const render_size want{frame_width, frame_height};
  const int64_t room = memory_available();
  // Every renderer takes textures of 2048 pixels a side; a larger size asks
  // the renderer, which may have to be made for the question, so only while
  // there is room for the driver's start (the show's fixed part holds it).
  const bool ask = (want.width > 2048 || want.height > 2048) && (room < 0 || room >= render_size_memory(0, 0));
  const int32_t side = ask ? platform_texture_side_max() : 0;
  const render_size got = render_size_fit(want, side, room);
  if (got.width == want.width && got.height == want.height) return;
  const long long need_mb = static_cast<long long>(render_size_memory(want.width, want.height) >> 20);
  char text[300];
  // When not even the smallest size fits, no size is promised: the start-up
  // that follows says that memory ran out, in a message of its own (one box,
  // not two that disagree), or, without an address-space limit, tries the
  // smallest size.
  if (render_size_check(got, side, room) != RENDER_FIT_OK) {
    log_line("ERROR (memory) >> render size %dx%d needs about %lld MB, %lld MB are available, and no smaller size fits",
             want.width, want.height, need_mb, static_cast<long long>(room >> 20));
  } else {
    // A size the renderer or the memory cannot take would crash in the
    // driver or run out mid-show: the show runs at one that fits, and says
    // so. The same estimate decides the start-up's own check, so the size
    // offered is one it then runs at.
    if (render_size_check(want, side, room) == RENDER_FIT_TEXTURE) {
      snprintf(text, sizeof text, "Render size %dx%d is larger than the graphics driver's largest texture (%d); using %dx%d.",
               want.width, want.height, side, got.width, got.height);
    } else {
      snprintf(text, sizeof text, "Render size %dx%d needs about %lld MB of memory, %lld MB are available; using %dx%d.",
               want.width, want.height, need_mb, static_cast<long long>(room >> 20), got.width, got.height);
    }
    log_line("ERROR (config) >> %s", text);
    platform_message_box(FATAL_CAPTION, text);
  }
  frame_width = got.width;
  frame_height = got.height;
  frame_res_class = size_class(got.width, got.height);
}

int config_file_load(const char* path) {
  // Only a regular file is read, and for no more than the size it reports:
  // a pipe would stall the start-up, a device such as /dev/zero would never
  // end, and a kernel file of size 0 would wait in read(). The setup screen
  // reads no more of it either.
  FILE* f = file_open_stream(path, CONFIG_READ_MAX);
  if (!f) return -1;
  std::string bytes;
  char chunk[65536];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) bytes.append(chunk, n);
  fclose(f);
  // Read as 8-bit lines, a UTF-16 file would give one line of garbage: it
  // gets one line naming the file and what to do, and nothing else.
  if (text_utf16_refused(bytes.data(), bytes.size(), path)) return 0;
  int lines = 0;
  // The file is read under this start's words: a warning names what runs.
  config_start.size_word = cmdline_size_word ? (cmdline_size == 2 ? "hdr" : "fhd") : nullptr;
  config_start.hdr = cmdline_size == 2;
  const std::vector<std::string> text = config_text_lines(bytes.data(), bytes.size());
  const std::vector<config_line_reading> readings = config_file_read(text);
  for (size_t i = 0; i < text.size(); i++) {
    // Reading ends once the store is full; empty lines and comments fill no
    // row, so they have a bound of their own.
    if (ini_row_count + BUILTIN_ROOM >= static_cast<uint32_t>(INI_MAX_ROWS) || lines >= CONFIG_MAX_LINES) {
      log_line("WARNING (config) >> %s has too many lines, the rest is ignored", path);
      break;
    }
    // A value the program cannot take as written stays the file's: its
    // reader makes of it what the warning says.
    const config_line_reading& r = readings[i];
    if (!r.warning.empty()) config_warning_add("%s", r.warning.c_str());
    if (r.store) ini_add_line(text[i].c_str());
    if (r.names) ini_file_names_line(text[i].c_str());
    ++lines;
  }
  return lines;
}

namespace {

void black_rows(uint8_t* pixels, int32_t pitch, void*) {
  for (int32_t y = 0; y < frame_height; ++y) memset(pixels + static_cast<size_t>(y) * pitch, 0, static_cast<size_t>(frame_width) * 4);
}

}  // namespace

void run_engine() {
  // Read before the engine thread starts: its set-up clears the settings.
  const bool windowed = engine_settings.gui_windowed != 0;
  pump_running = 0;
  engine_running = 0;
  engine_thread_done = false;
  // Memory that runs out in a library's start-up (a container's bad_alloc) or
  // a thread that cannot start ends the show with the out-of-memory message.
  std::thread engine;
  try {
    engine = std::thread([] {
      try {
        engine_thread(nullptr);
      } catch (const std::exception& e) {
        log_line("ERROR (start-up) >> %s", e.what());
        engine_running = 0;
        engine_out_of_memory();
      }
      engine_thread_done = true;
    });
  } catch (const std::system_error&) {
    engine_out_of_memory();
    return;
  }
  // The main window (and with the first one the graphics driver's start, the
  // longest step before the show) is made while the engine thread reads its
  // data; that thread makes no window of its own before pump_running.
  if (!main_window && quit_state != 2) {
    main_window = create_main_window();
    if (main_window) platform_window_set_title(main_window, long_window_title);
    // The windowed GUI shows this window: its renderer and a picture of the
    // render size are made now, on a thread that would otherwise wait.
    if (main_window && windowed) platform_window_present(main_window, frame_width, frame_height, black_rows, nullptr);
  }
  pump_running = 1;
  pump_running.notify_all();
  while (quit_state != 2 && !engine_running) {
    program_progress();
    pump_locked();
    platform_main_wait(5);
  }
  // Left by a stop while the engine thread still sets up its windows, the
  // settings and the window handle are that thread's until engine_running.
  if (engine_running && quit_state != 2 && engine_settings.gui_windowed && main_window) {
    if (ini_has("gui_windowed_topmost")) platform_window_set_topmost(main_window, true);
    place_centred(main_window, frame_width, frame_height);
  }
  while (quit_state != 2) {
    program_progress();
    pump_locked();
    // Each display is a window of its own here, so the program is in the
    // foreground whenever any of our windows has the focus (a GUI display on a
    // second monitor included).
    app_in_background = platform_focus_window() == 0;
    platform_main_wait(5);
    if (launchpad_state.refresh_request.load(std::memory_order_relaxed)) launchpad_leds_refresh();
  }
  // The engine thread may still be starting or shutting down and ask this
  // thread for window work, so the wait keeps serving requests.
  pump_running = 1;
  pump_running.notify_all();
  while (engine_running || !engine_thread_done) {
    pump_locked();
    platform_main_wait(100);
  }
  engine.join();
  program_progress();
}

namespace {

bool regular_file(const char* path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

bool show_file_missing(char* missing, size_t cap) {
  char lowered[300], path[600];
  auto name_missing = [&](const char* shown) {
    snprintf(missing, cap, "%s", shown);
    return true;
  };
  // Only the script is looked for: every other file the show reads has a
  // fallback of its own (the fader maps their blank row, a picture its log
  // line), so its absence costs a fade, never the show. The script is looked
  // for where its reader looks without a pack: under dat/, then in the
  // working folder (a name with a drive or a leading `/` as it stands).
  const char* script = ini_has("replay") ? ini_get("replay") : "";
  if (!script[0]) return false;
  if (data_name_is_absolute(script))
    return data_disk_path(path, sizeof path, script, 0) && regular_file(path) ? false : name_missing(script);
  if (!data_name_lower(lowered, sizeof lowered, script)) return name_missing(script);
  if (data_dat_file(lowered, path, sizeof path)) return false;
  if (data_disk_path(path, sizeof path, lowered, 0) && regular_file(path)) return false;
  return data_disk_path(path, sizeof path, lowered, 1) ? name_missing(path) : name_missing(script);
}

namespace {

// A library that ends the process with exit() while the program runs (Xlib
// on an X error it has no handler for, a connection lost) does so with the
// engine's threads still at work: the ends of their thread objects would stop
// the process with std::terminate, and the threads would go on reading what
// the exit destroys. The process ends at once instead, with the library's
// code. The same holds in the process a message box forks.
std::atomic<bool> program_running{false};

void library_exit(int code, void*) {
  if (!program_running) return;
  fflush(nullptr);
  platform_exit_now(code);
}

struct program_span {
  program_span() {
    static const bool registered = on_exit(library_exit, nullptr) == 0;
    (void)registered;
    program_running = true;
  }
  ~program_span() { program_running = false; }
};

// The setup screen's window starts the graphics driver too: with it the
// screen took some 520 to 540 MB of address space on 8 cores (the software
// driver makes a thread, with its stack, per core); the rest is room for
// more cores.
constexpr int64_t SETUP_SCREEN_BYTES = int64_t(640) << 20;

// What the next step needs within an address-space limit. Past the limit
// every allocation fails, the graphics driver's own too, and the driver does
// not survive that: it crashes, aborts, or stops in its start for good. So
// when the limit leaves less than the step needs, the program says so before
// the driver starts.
bool address_space_fits(int64_t need, const char* what) {
  const int64_t room = address_space_room();
  if (room < 0 || need <= room) return true;
  log_line("ERROR (memory) >> the address-space limit leaves %lld MB, %s needs about %lld MB",
           static_cast<long long>(room >> 20), what, static_cast<long long>(need >> 20));
  return false;
}

// When the program last moved on (program_progress), on the steady clock.
std::atomic<uint32_t> last_progress_ms{0};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<uint8_t>::is_always_lock_free);

// The stop signals' handler: the first asks the stop. One stop is asked,
// however often it is delivered: `timeout` passes its signal to the program
// and to the program's group, a closed terminal may send SIGHUP from the
// kernel and from the shell, and a performer presses Ctrl+C again while the
// recording is closed. So a repeat while the stop goes on changes nothing;
// only when the stop has made no step for STOP_HANG_MS (it hangs, in the
// window system or a driver, say) does a repeat end the program at once,
// with a code that says it did not end in order. Only lock-free atomics and
// one clock read here.
void on_stop_signal() {
  const uint32_t now = platform_ticks_ms();
  if (quit_state.exchange(2) != 2) {
    last_progress_ms.store(now);
    return;
  }
  if (now - last_progress_ms.load() >= STOP_HANG_MS) platform_exit_now(1);
}

// A stop asked during the start-up: what started is closed and the program
// leaves in order, with code 0, as a stop during the show does.
int startup_stopped(bool platform_started) {
  log_line("> core < stopped during start-up");
  // The handler stays, as at the show's end.
  if (platform_started) platform_shutdown();
  platform_instance_unlock();
  return 0;
}

}  // namespace

void program_hold_stop_signals() { platform_hold_stop_signals(); }

void program_progress() { last_progress_ms.store(platform_ticks_ms()); }

int program_main(int argc, char** argv) {
  const program_span span;
  // Termination signals end the program as Escape does: in order, code 0.
  // They are caught before anything else starts, whatever the launcher left
  // them as (a background job's SIGINT comes ignored: only a deliberate kill
  // reaches a background job, and a performer who sends one means the show
  // to stop), a closed terminal's SIGHUP too unless it came ignored (nohup:
  // keep going); one that came since the process began, held back until now,
  // comes here. The start-up looks for a stop between its steps.
  program_progress();
  platform_on_terminate(on_stop_signal);
  platform_file_size_signal_ignore();
  memory_arenas_limit();
  engine_hooks_install();
  cmdline_read_words(argc - 1, argv + 1);
  if (!platform_instance_lock()) {
    // Nothing opens: the performer is told why.
    log_line("vexaline is already running");
    platform_on_terminate(nullptr);
    return 0;
  }
  if (quit_state == 2) return startup_stopped(false);
  if (platform_init(PLATFORM_VIDEO | PLATFORM_AUDIO | PLATFORM_JOYSTICK) != 0) {
    log_line("> platform < init failed");
    platform_on_terminate(nullptr);
    platform_instance_unlock();
    return 0;
  }
  if (quit_state == 2) return startup_stopped(true);
  if (platform_screen_missing()) {
    // Nobody would see the show, and a run started from a terminal without a
    // screen would go on in silence: it says why it stops. A driver named in
    // SDL_VIDEODRIVER (offscreen, dummy) still runs without a screen.
    log_line("no display: set DISPLAY or WAYLAND_DISPLAY");
    platform_on_terminate(nullptr);
    platform_shutdown();
    platform_instance_unlock();
    return 1;
  }
  platform_desktop_size(&desktop_width, &desktop_height);
  log_title_install();
  if (platform_program_path(program_path, sizeof program_path) != 0)
    snprintf(program_path, sizeof program_path, "%s", argc > 0 ? argv[0] : "vexaline");
  char quoted[sizeof program_path + 2];
  snprintf(quoted, sizeof quoted, "\"%s\"", program_path);
  if (datapack_open(quoted) == -1) {
    // Started from a desktop, a line on stderr alone would go unseen.
    platform_message_box(FATAL_CAPTION, "FATAL: DONT MESS WITH VELMOR DATAPACK - LEET THE RITES");
    platform_on_terminate(nullptr);
    platform_shutdown();
    platform_instance_unlock();
    return 1;
  }
  if (quit_state == 2) return startup_stopped(true);
  // Settings saved by the setup screen decide every key the file names, a
  // switched-off `;key` included; the built-in show set fills in the rest,
  // short of what would end a show from the performer's own file.
  const int file_lines = config_file_load(CONFIG_FILE);
  ini_show_choice choice{};
  choice.own_file = file_lines >= 0;
  choice.hdr = cmdline_size == 2;
  choice.windowed = cmdline_windowed != 0;
  choice.primary = cmdline_display == 0;
  ini_builtin_demo(CONFIG_FILE, choice);
  // Without a pack (or with one of no entries) the readers take every file
  // from dat/. A show whose script is in neither would run black, so the
  // program says where it looked and which file it lacks, and stops. The
  // setup screen reads no data file it cannot do without (it opens to mend
  // a missing script), so it always opens.
  char missing[600];
  if (datapack_dir.count == 0 && !setup_mode && show_file_missing(missing, sizeof missing)) {
    char folder[1024];
    if (!getcwd(folder, sizeof folder)) snprintf(folder, sizeof folder, "%s", "the current folder");
    char text[1800];
    snprintf(text, sizeof text, "FATAL: vexaline.dat not found in %s, and %s is missing", folder, missing);
    platform_message_box(FATAL_CAPTION, text);
    platform_on_terminate(nullptr);
    platform_shutdown();
    platform_instance_unlock();
    return 1;
  }
  render_size_choose();
  if (ini_has("gui_windowed")) engine_settings.gui_windowed = 1;
  if (quit_state == 2) return startup_stopped(true);
  if (!setup_mode) {
    render_size_fit_machine();
    // The size's message box may have been closed by a stop.
    if (quit_state == 2) return startup_stopped(true);
    char what[64];
    snprintf(what, sizeof what, "the show at %dx%d", frame_width, frame_height);
    if (address_space_fits(render_size_memory(frame_width, frame_height), what))
      run_engine();
    else
      engine_out_of_memory();
  } else if (address_space_fits(SETUP_SCREEN_BYTES, "the setup screen")) {
    setup_screen();
  } else {
    engine_out_of_memory();
  }
  program_progress();
  gui_surface_release();
  if (main_window) platform_window_destroy(main_window);
  main_window = 0;
  program_progress();
  const char* failure = program_failure();
  if (failure) platform_message_box(FATAL_CAPTION, failure);
  program_progress();
  // The handler stays to the process's end: a stop signal repeated while the
  // platform and then the libraries close (the process's exit) leaves them
  // to finish instead of ending the program by default, with a code that
  // would say it did not end in order.
  platform_shutdown();
  platform_instance_unlock();
  return failure ? 1 : 0;
}
