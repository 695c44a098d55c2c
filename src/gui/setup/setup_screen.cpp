/*
 * Builds the launcher window and turns its choices into the command-line words for a fresh copy of
 * the program. The toggle and the spinner write straight into shared globals, and
 * setup_launch_words reads those globals only when a launch happens. Keys and WATCH both end in
 * setup_relaunch, while the configuration editor reaches the launch through hooks installed by
 * setup_window_build. The key handler mostly just sets shared prompt, answer and reconnect
 * variables, which the editor's code declares. Process start, page opening and the clock go
 * through setup_screen_calls, so they can be replaced.
 */
#include "gui/setup/setup_screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/log.h"
#include "core/program_state.h"
#include "gui/gui_items.h"
#include "gui/gui_state.h"
#include "gui/setup/config_writer.h"
#include "gui/setup/setup_pages.h"
#include "picture/picture.h"
#include "platform/platform.h"

uint8_t setup_fullscreen = 1;
uint8_t setup_size_choice = 1;
uint8_t setup_adapter = 1;
gui_window setup_window;

// The order must match the struct: spawn, open_url, clock.
setup_screen_hooks setup_screen_calls = {
    platform_restart,
    platform_open_url,
    [] { return time(nullptr); },
};

namespace {

picture title_picture;
// Each banner character takes five bytes here, such as "#08#V", so the 44-character greeting needs
// 220 plus the terminator.
char banner_text[512];

// The empty string ends the build loop. text_items has room for one line, so a further line here
// needs a larger array there.
const char* const text_lines[] = {"#01#>velmor< mmxvi", ""};

// The launcher's copy of the status line: centred under the title picture.
constexpr int32_t STATUS_X = 25, STATUS_Y = 21;

widget_picture title_item;
widget_hotspot hotspot_item;
widget_text text_items[1];
widget_text_cb banner_item;
widget_toggle fullscreen_item;
widget_spinner size_item;
widget_link watch_item;
widget_link production_item;
widget_link maker_item;
widget_text_cb status_item;

// The editor takes the screen: the launcher keeps only its key handler and
// the window grows to the editor's size, centred.
void launcher_give_way() {
  // hotspot_item is left out on purpose: hiding it with the rest would risk losing the keys that
  // switch pages and answer prompts.
  void* const items[] = {&title_item, text_items,       &banner_item,     &fullscreen_item, &size_item,
                         &watch_item, &production_item, &maker_item,      &status_item};
  for (void* item : items) item_hide(&setup_window, item);
  if (main_window) {
    // On a 1920x1080 desktop this gives position 480, 220.
    platform_window_place(main_window, (desktop_width - 960) / 2, (desktop_height - 640) / 2, 960, 640);
    platform_window_raise(main_window);
  }
}

void open_local_page(const char* file) {
  char cwd[2048];
  // On failure the buffer's content can't be relied on, so it is emptied before being formatted
  // into the URL.
  if (current_directory(cwd, sizeof cwd) != 0) cwd[0] = 0;
  char url[2300];
  snprintf(url, sizeof url, "file://%s/dat/vexaline/web/%s", cwd, file);
  if (setup_screen_calls.open_url(url) != 0) log_line("WARNING (setup) >> cannot open %s", url);
}

}  // namespace

// tm_mon counts from 0, so 11 is December. Using UTC makes the result independent of the local
// time zone, and a time that can't be converted counts as no greeting day.
bool setup_greeting_day(time_t t) {
  struct tm utc;
  if (!gmtime_r(&t, &utc)) return false;
  return utc.tm_mon == 11 && utc.tm_mday >= 23 && utc.tm_mday <= 27;
}

void setup_window_build(uint8_t) {
  setup_adapter = cmdline_adapter;
  window_init(&setup_window, "SETUP MAIN", 0, 0, 100, 100);
  window_register(&setup_window);
  // The picture is read only while it has no pixels, so building the window again reuses the
  // loaded one.
  if (!title_picture.pixels) data_read_picture("orvextalimus.tga", &title_picture, -1, -1);
  title_item = {};
  title_item.pic = &title_picture;
  title_item.help = "^HELP^";
  window_add_item(&setup_window, 0, 3, &title_item, item_picture);
  hotspot_item = {setup_key_handler, 0};
  window_add_item(&setup_window, 0, 0, &hotspot_item, item_hotspot);
  for (int n = 0; text_lines[n][0]; n++) {
    text_items[n] = {text_lines[n]};
    window_add_item(&setup_window, 1, 1 + n, &text_items[n], item_text);
  }
  // The date is checked once, at build time; a screen left open past midnight keeps the banner it
  // started with or without.
  if (setup_greeting_day(setup_screen_calls.clock())) {
    banner_item = {};
    banner_item.produce = setup_banner_text;
    banner_item.help = "^HELP^";
    window_add_item(&setup_window, 16, 1, &banner_item, item_text_cb);
  }
  fullscreen_item = {};
  fullscreen_item.flag = &setup_fullscreen;
  fullscreen_item.off = {"fullscreen~166~#05#~160~~161~", "^HELP^"};
  fullscreen_item.on = {"fullscreen~166~#01#~162~~163~", "^HELP^"};
  window_add_item(&setup_window, 1, 20, &fullscreen_item, item_toggle);
  size_item = {};
  size_item.count = 2;
  size_item.index = &setup_size_choice;
  size_item.last = -1;
  // The entry order is tied to setup_launch_words, where index 0 becomes "fhd" and any other index
  // "hdr".
  size_item.entries[0] = {"1920x1080", "_HELP_"};
  size_item.entries[1] = {"1280x720#0a#~182~", "_HELP_"};
  window_add_item(&setup_window, 66, 20, &size_item, item_spinner);
  watch_item = {"#0b#~133~WATCH~134~", setup_watch, "^HELP^"};
  window_add_item(&setup_window, 36, 20, &watch_item, item_link);
  production_item = {"#01#~133~microweb~134~", setup_open_production_page, "^HELP^"};
  window_add_item(&setup_window, 69, 1, &production_item, item_link);
  maker_item = {"#01#~133~velmor~134~", setup_open_maker_page, "^HELP^"};
  window_add_item(&setup_window, 1, 1, &maker_item, item_link);
  // The keys of the configuration pages work here too: their questions and a
  // failed save show on the launcher as well.
  status_item = {};
  status_item.produce = setup_status_shown;
  window_add_item(&setup_window, STATUS_X, STATUS_Y, &status_item, item_text_cb);
  window_draw(&setup_window);
  // The editor's windows exist from the start, hidden, so the page keys and
  // the check always find their widgets.
  setup_hooks.first_page = launcher_give_way;
  setup_hooks.launch = setup_launch_saved;
  setup_pages_build();
}

// Fills the caller's array of three with pointers to string literals, so nothing needs freeing.
// The positions are fixed as display, size, adapter, and setup_launch_saved relies on them to drop
// the middle one.
void setup_launch_words(const char* words[3]) {
  words[0] = setup_fullscreen == 1 ? "fs" : "win";
  words[1] = setup_size_choice == 0 ? "fhd" : "hdr";
  words[2] = setup_adapter == 1 ? "fgpu" : "sgpu";
}

namespace {

// The joined string serves only the log; the words themselves are passed on separately.
void launch_with(const char* const* words, int count) {
  std::string all;
  for (int i = 0; i < count; i++) all += std::string(i ? " " : "") + words[i];
  log_line("> setup < starting %s", all.c_str());
  if (main_window) platform_window_show(main_window, false);
  // The new copy starts in this working folder and takes the single-instance
  // lock once this copy has let it go.
  if (setup_screen_calls.spawn(words, count) != 0) log_line("ERROR (setup) >> the show could not be started");
}

}  // namespace

void setup_launch() {
  const char* words[3];
  setup_launch_words(words);
  launch_with(words, 3);
}

void setup_launch_saved() {
  const char* words[3];
  setup_launch_words(words);
  // A file without a render size of its own leaves the launcher's size word
  // in: the size the page showed, and the one the launcher's start runs.
  if (!config_names_render_size()) {
    launch_with(words, 3);
    return;
  }
  // Skips words[1], the size: {"fs", "hdr", "fgpu"} becomes {"fs", "fgpu"}.
  const char* const display_and_adapter[2] = {words[0], words[2]};
  launch_with(display_and_adapter, 2);
}

// Sets the prompt and quit state before spawning, then returns to its caller; it doesn't end the
// process itself.
void setup_relaunch() {
  setup_prompt = 3;
  setup_answer = 0;
  quit_state = 2;
  setup_launch();
}

void setup_watch() { setup_relaunch(); }

void setup_open_production_page() { open_local_page("production.html"); }
void setup_open_maker_page() { open_local_page("maker.html"); }

// Puts a two-digit hex code from the wave table before each character and shifts the table by one
// place per engine_now step. At step 0 the text starts "#08#V#0a#E", at step 1 "#0a#V#0c#E". The
// result lives in a shared buffer that the next call overwrites.
const char* setup_banner_text(int32_t, uint8_t*) {
  static const char text[] = "VELMOR presents - K42 HD - xmas 2015 release";
  static const uint8_t wave[8] = {8, 10, 12, 15, 1, 7, 4, 15};
  // The remainder of a negative engine_now is negative in C++, so abs keeps the table index in
  // range.
  const int s = abs(engine_now % 8);
  size_t k = 0;
  for (int i = 0; text[i] && k + 8 < sizeof banner_text; i++)
    k += static_cast<size_t>(
        snprintf(banner_text + k, sizeof banner_text - k, "#%02x#%c", wave[(s + i) % 8], text[i]));
  return banner_text;
}

// Handles one key event and ignores it while the GUI has a capture. Alt and Ctrl held together
// match none of the modifier branches below.
void setup_key_handler() {
  if (gui_state.event_kind != GUI_EVENT_KEY || gui_state.capture) return;
  const uint8_t key = gui_state.key_code;
  const uint8_t scan = gui_state.scan_code;
  // Enter and Space start the show whatever modifiers are held or prompt is open.
  if (key == 13 || key == 32) setup_relaunch();
  const bool alt = gui_state.key_alt != 0, ctrl = gui_state.key_ctrl != 0;
  if (alt && !ctrl) {
    static const int32_t pages[5] = {0, 1, 2, 3, 4};
    // Scan codes 59 to 63 are F1 to F5, so Alt+F3 (61) selects page 2. The range check also guards
    // the array index.
    if (scan >= 59 && scan <= 63) setup_page_key(pages[scan - 59]);
  } else if (ctrl && !alt) {
    if (key == 'S') setup_prompt_open(1);
    if (key == 'R') setup_prompt_open(2);
  } else if (!alt && !ctrl) {
    // Without modifiers a key's meaning depends on whether a prompt is open. The if/else keeps the
    // Escape press (scan code 1) that opens prompt 3 from also answering it "no" in the same
    // event.
    if (setup_prompt == 0) {
      if (scan == 1) {
        setup_prompt_open(3);
      } else if (key == 'M') {
        // Only raises a request flag; no MIDI device is touched inside the key handler.
        setup_reconnect = 1;
      }
    } else if (key == 'Y') {
      setup_answer = 1;
    } else if (key == 'N' || scan == 1) {
      setup_answer = 2;
    }
  }
}
