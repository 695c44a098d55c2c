// The icon bar.
#include "gui/panels/upbar.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "control/recorder.h"
#include "control/snapshot.h"
#include "core/config_store.h"
#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/log.h"
#include "core/program_state.h"
#include "core/source_host.h"
#include "gui/cells.h"
#include "gui/gui_state.h"
#include "gui/panels/runtime_setup.h"
#include "gui/panels/structure_view.h"
#include "mixer/composer.h"
#include "mixer/monoscope.h"

// Runs a strip of live readouts and clickable icons. Mouse callbacks mostly just set shared flags
// and requests, while update callbacks compare that state with what the icon last showed and
// repaint on a difference, so changes made elsewhere show up too. Animated icons are rebuilt from
// unchanged file pictures into fixed-size ones, with progress kept in counters that move on once
// per update. upbar_open must come first: it allocates the pictures, takes over the current flags
// and lays out the window.
gui_window upbar_window;
picture upbar_graph{}, upbar_fps25_icon{}, upbar_rec_icon{}, upbar_snap_icon{}, upbar_preset_icon{},
    upbar_quit_icon{};
picture upbar_quit_file{};
// Engine time at which the quit prompt appeared, or -1 while none is up.
int32_t quit_prompt_start = -1;

namespace {

// Seconds since local midnight, 0 up to 86399 on an ordinary day.
int32_t local_time_of_day() {
  const time_t now = time(nullptr);
  struct tm parts {};
  localtime_r(&now, &parts);
  return parts.tm_hour * 3600 + parts.tm_min * 60 + parts.tm_sec;
}

// One colour for each whole frame rate from 0 to 31. Entry 32 is there only as the upper end when
// blending from 31.
constexpr uint8_t RATE_COLOURS[33][3] = {
    {255, 0, 0},     {255, 0, 0},     {255, 18, 0},    {255, 37, 0},    {255, 55, 0},    {255, 73, 0},
    {255, 91, 0},    {255, 110, 0},   {255, 127, 0},   {255, 146, 0},   {255, 164, 0},   {255, 182, 0},
    {255, 200, 0},   {255, 219, 0},   {255, 236, 0},   {255, 255, 0},   {232, 255, 0},   {209, 255, 0},
    {186, 255, 0},   {162, 255, 0},   {139, 255, 0},   {116, 255, 0},   {93, 255, 0},    {70, 255, 0},
    {47, 255, 0},    {23, 255, 0},    {0, 255, 0},     {43, 255, 42},   {85, 255, 85},   {128, 255, 128},
    {170, 255, 170}, {212, 255, 213}, {255, 255, 255}};

// The file copies of the icons.
picture fps25_off{}, fps25_on{}, rec_on{}, rec_off{}, snap_file{}, preset_file{}, lock_file{};
picture monoscope_icon{}, setup_icon{}, structure_icon{}, logo_icon{};

uint8_t fps25_shown = 0;
uint8_t rec_shown = 0;
int32_t snap_step[2] = {-1, -1};  // animation pass, -1 idle
uint32_t snap_failures_shown = 0; // failed screen snapshots the icon has shown
int32_t quit_green = 160;         // last green scale of the quit icon
int32_t quit_fade_left = 0;       // passes of the fade back
int32_t quit_fade_from = 160;

char fps_text[96], clock_text[16], counter_text[16];

inline uint32_t* pixels32(picture& p) { return reinterpret_cast<uint32_t*>(p.pixels); }

}  // namespace

// Copies a file icon into a fixed-size icon picture, only as far as both reach.
void upbar_icon_copy(picture& dst, const picture& src) {
  if (!dst.pixels) return;
  // Cleared first, so whatever a smaller source does not cover stays zero. A source with no pixels
  // or a type other than 2 leaves the icon blank, because the copy below assumes four bytes per
  // pixel.
  memset(dst.pixels, 0, static_cast<size_t>(dst.width) * dst.height * 4);
  if (!src.pixels || src.type != 2) return;
  const int32_t w = src.width < dst.width ? src.width : dst.width;
  const int32_t h = src.height < dst.height ? src.height : dst.height;
  for (int32_t y = 0; y < h; y++)
    memcpy(dst.pixels + static_cast<size_t>(y) * dst.width * 4, src.pixels + static_cast<size_t>(y) * src.width * 4,
           static_cast<size_t>(w) * 4);
}

namespace {

void icon_copy(picture& dst, const picture& src) { upbar_icon_copy(dst, src); }

bool pressed_in(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  return gui_state.click_left && gui_mouse_in(x0, y0, x1, y1);
}

// Mixes two colours with f from 0 (all a) to 127 (all b), and packs the first channel into the
// highest byte: 0xRRGGBB. A channel going from 0 to 255 at f = 64 gives 255 * 64 / 127 = 128.
uint32_t blend(const uint8_t* a, const uint8_t* b, int32_t f) {
  uint32_t c = 0;
  for (int i = 0; i < 3; i++) c = c << 8 | static_cast<uint32_t>(a[i] + (b[i] - a[i]) * f / 127);
  return c;
}

// ---------------------------------------------------------------- readout and graph

void readout_keep(int32_t x, int32_t y, widget_custom* s) {
  // Marks the five cells under the rate text as changed, and the redraw count below keeps this
  // item running so the number stays live.
  cells_invalidate(x / 8, y / 8, 5, 1);
  s->redraw += gui_state.redraw_frames;
}

// Scrolls the graph left by one pixel and draws the newest rate as a column at the right edge. The
// whole part sets the solid height and the fraction tints one more pixel: at 24.5 the bar is 25
// pixels and the tip is a blend with f = 63. From 30 up the bar fills all 31 rows and no tip is
// left.
void graph_update(widget_picture* s) {
  if (!upbar_graph.pixels) return;
  const float rate = fps_current;
  int32_t n = static_cast<int32_t>(rate);
  if (rate < 0) n = 1;
  const float fraction = rate - static_cast<float>(static_cast<int32_t>(rate));
  const uint32_t colour = upbar_rate_colour(rate);
  // The #0d# part of the rate text is printed in ink 13, so the number takes the same colour as
  // the bar.
  cells_ink_set(13, colour);
  uint32_t* px = pixels32(upbar_graph);
  const int32_t W = upbar_graph.width, H = upbar_graph.height;
  // Each row is moved by itself, so a row's first pixel does not slide into the end of the row
  // above. memmove is needed because source and target overlap.
  for (int32_t y = 0; y < H; y++) memmove(px + y * W, px + y * W + 1, static_cast<size_t>(W - 1) * 4);
  const int32_t bar = n + 1 < H ? n + 1 : H;
  const uint8_t grey[3] = {64, 64, 64};
  const uint8_t rc[3] = {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                         static_cast<uint8_t>(colour)};
  const uint32_t tip = blend(grey, rc, static_cast<int32_t>(fraction * 127));
  for (int32_t r = 0; r < H; r++) {
    const int32_t y = H - 1 - r;
    px[y * W + W - 1] = r < bar ? colour : (r == bar ? tip : 0x404040u);
  }
  s->redraw = gui_state.redraw_frames;
}

// ---------------------------------------------------------------- icons

void fps25_mouse(widget_picture*) {
  if (!pressed_in(0, 0, 15, 15)) return;
  engine_settings.fps25 = engine_settings.fps25 ? 0 : 1;
  if (engine_settings.fps25)
    fps_current = 25.0f;
  else
    engine_clock_rebase();  // the real clock goes on from now: no jump
}

void fps25_update(widget_picture* s) {
  // Repaints only on a change, wherever the setting was switched.
  if (engine_settings.fps25 == fps25_shown) return;
  fps25_shown = engine_settings.fps25;
  icon_copy(upbar_fps25_icon, fps25_shown ? fps25_on : fps25_off);
  s->redraw = gui_state.redraw_frames;
}

void monoscope_mouse(widget_picture*) {
  if (pressed_in(0, 0, 31, 23)) monoscope_on = monoscope_on ? 0 : 1;
}

void rec_mouse(widget_picture*) {
  if (!pressed_in(0, 0, 15, 15)) return;
  if (record_mode == 0) {
    // The counter is zeroed before the mode changes, so a new recording starts at 0000. A press in
    // any other mode only asks for mode 2 and does not return to 0 here.
    record_frame_count = 0;
    record_mode = 1;
  } else {
    record_mode = 2;
  }
}

void rec_update(widget_picture* s) {
  const uint8_t state = record_mode;
  if (state == rec_shown) return;
  rec_shown = state;
  // The rec_on picture is the idle look; modes 1 and 2 both show rec_off.
  icon_copy(upbar_rec_icon, state == 0 ? rec_on : rec_off);
  s->redraw = gui_state.redraw_frames;
}

// One pass of the press animation: the bottom three rows stay, the rows
// above them move down by an amount that grows and then shrinks.
void lamp_step(int32_t which, picture& icon, const picture& file, widget_picture* s) {
  // Flash flags raised elsewhere are used up here, before the step is read, so the animation
  // starts in this same pass.
  if (which == 0 && gui_state.snapshot_flash) {
    gui_state.snapshot_flash = 0;
    upbar_snapshot_lamp(0);
  }
  if (which == 1 && gui_state.state_snapshot_flash) {
    gui_state.state_snapshot_flash = 0;
    upbar_snapshot_lamp(1);
  }
  int32_t& step = snap_step[which];
  if (step < 0 || !icon.pixels) return;
  memset(icon.pixels, 0, static_cast<size_t>(icon.width) * icon.height * 4);
  // The shift rises from 0 at step 0 through 2 at step 4 to 4 at step 8, then falls back to 0 at
  // step 15. The last pass thus leaves the icon at rest and no extra repaint is needed.
  const int32_t shift = (8 - (step > 8 ? step - 8 : 8 - step)) / 2;
  if (file.pixels && file.type == 2) {
    const int32_t w = file.width < icon.width ? file.width : icon.width;
    const int32_t h = file.height < icon.height ? file.height : icon.height;
    const int32_t keep = h - 3;
    for (int32_t y = 0; y < h; y++) {
      const int32_t sy = y >= keep ? y : y - shift;
      // Rows pulled from above the top of the file picture do not exist; they stay blank from the
      // clearing above.
      if (sy < 0) continue;
      memcpy(icon.pixels + static_cast<size_t>(y) * icon.width * 4,
             file.pixels + static_cast<size_t>(sy) * file.width * 4, static_cast<size_t>(w) * 4);
    }
  }
  // Steps 0..15 make 16 passes, then -1 marks the lamp idle.
  step = step + 1 >= 16 ? -1 : step + 1;
  s->redraw = gui_state.redraw_frames;
}

void snap_mouse(widget_picture*) {
  if (!pressed_in(0, 0, 16, 15)) return;
  screen_snapshot_request = 1;
  upbar_snapshot_lamp(0);
}
void snap_update(widget_picture* s) {
  // A snapshot that could not be written stops the press animation at once:
  // the camera stands still over its FAIL, never bouncing as after a good one.
  if (screen_snapshot_failures != snap_failures_shown) {
    snap_failures_shown = screen_snapshot_failures;
    snap_step[0] = -1;
    // Cleared before lamp_step runs below, which would otherwise restart the animation in this
    // same pass.
    gui_state.snapshot_flash = 0;
    icon_copy(upbar_snap_icon, snap_file);
    s->redraw = gui_state.redraw_frames;
  }
  lamp_step(0, upbar_snap_icon, snap_file, s);
}

void preset_mouse(widget_picture*) {
  if (!pressed_in(0, 0, 16, 15)) return;
  state_snapshot_request = 1;
  upbar_snapshot_lamp(1);
}
void preset_update(widget_picture* s) { lamp_step(1, upbar_preset_icon, preset_file, s); }

// The setup and structure windows exclude each other: opening one clears the other's flag and
// hides it. Flag and window must change together, because structure_graph_refresh goes by the flag
// alone.
void setup_mouse(widget_picture*) {
  if (!pressed_in(0, 0, 16, 15)) return;
  if (!runtime_setup_shown) {
    structure_shown = 0;
    window_hide(&structure_window);
    runtime_setup_shown = 1;
    window_draw(&runtime_setup_window);
  } else {
    runtime_setup_shown = 0;
    window_hide(&runtime_setup_window);
  }
}

void structure_mouse(widget_picture*) {
  if (!pressed_in(0, 0, 20, 15)) return;
  if (!structure_shown) {
    runtime_setup_shown = 0;
    window_hide(&runtime_setup_window);
    structure_shown = 1;
    log_line("> gui < structure view");
    window_draw(&structure_window);
  } else {
    structure_shown = 0;
    window_hide(&structure_window);
  }
}

// The quit icon redrawn from the file copy with its green scaled by b / 160.
void quit_icon_tint(int32_t b) {
  // Starts from the file copy each time; scaling the already tinted icon would darken it further
  // on every pass.
  icon_copy(upbar_quit_icon, upbar_quit_file);
  if (!upbar_quit_icon.pixels) return;
  const int32_t n = upbar_quit_icon.width * upbar_quit_icon.height;
  for (int32_t i = 0; i < n; i++) {
    uint8_t& g = upbar_quit_icon.pixels[i * 4 + 1];
    g = static_cast<uint8_t>(g * b / 160);
  }
  quit_green = b;
}

// State 0 is idle, 1 is asking and 2 means quit. The fastquit setting skips the question.
void quit_mouse(widget_picture*) {
  if (!gui_state.click_left) return;
  if (quit_state == 0) {
    if (gui_mouse_in(0, 0, 23, 16)) {
      if (ini_has("fastquit"))
        quit_state = 2;
      else
        quit_ask();
    }
  } else if (quit_state == 1) {
    // These boxes are the Y and N of the prompt. It is printed at cell 125, 3, the icon's own
    // column, so Y covers pixels 0..7 and N 16..23 on the fourth cell row. Clicks elsewhere leave
    // the question open.
    if (gui_mouse_in(0, 24, 7, 31))
      quit_state = 2;
    else if (gui_mouse_in(16, 24, 23, 31))
      quit_cancel();
  }
}

void quit_update(widget_picture* s) {
  const uint8_t q = quit_state;
  if (q == 1) {
    if (quit_prompt_start < 0) quit_prompt_start = engine_now;
    const int32_t t = engine_now - quit_prompt_start;
    const int32_t p = (t % 2800) / 2;
    // The green falls from 160 to 0 and rises again over 2800 ms. At t = 700, p is 350 and the
    // scale is 160 - 80 = 80.
    quit_icon_tint(p < 700 ? 160 - 160 * p / 700 : 160 * p / 700 - 160);
    cells_print(125, 3, quit_prompt_text(t));
    quit_fade_left = 0;
    s->redraw = gui_state.redraw_frames;
    return;
  }
  // Runs once after a cancel: it blanks the prompt and starts the fade from the green last shown.
  // The code then falls through, so the first fade step comes in the same pass.
  if (quit_prompt_start >= 0 && q == 0) {
    cells_print(125, 3, "   ");
    quit_prompt_start = -1;
    quit_fade_from = quit_green;
    quit_fade_left = 7;
  }
  if (quit_fade_left > 0) {
    quit_fade_left--;
    // The distance to full green shrinks by a seventh per pass. From 20 the first pass gives 160 -
    // 140 * 6 / 7 = 40, and the seventh gives exactly 160.
    quit_icon_tint(160 - (160 - quit_fade_from) * quit_fade_left / 7);
    s->redraw = gui_state.redraw_frames;
  }
}

// ---------------------------------------------------------------- layout

widget_custom readout_item{0, readout_keep, nullptr, nullptr, 0};
widget_text_cb fps_item{{}, upbar_fps_text, 0, nullptr, nullptr, 0};
widget_picture graph_item{&upbar_graph, nullptr, nullptr, graph_update, 0};
widget_picture fps25_item{&upbar_fps25_icon, nullptr, fps25_mouse, fps25_update, 0};
widget_picture monoscope_item{&monoscope_icon, nullptr, monoscope_mouse, nullptr, 0};
widget_text_cb clock_item{{}, upbar_clock_text, 0, nullptr, nullptr, 0};
widget_picture rec_item{&upbar_rec_icon, nullptr, rec_mouse, rec_update, 0};
widget_text_cb counter_item{{}, upbar_counter_text, 0, nullptr, nullptr, 0};
widget_picture snap_item{&upbar_snap_icon, nullptr, snap_mouse, snap_update, 0};
widget_text_cb snap_fail_item{{}, upbar_snap_text, 0, nullptr, nullptr, 0};
widget_picture preset_item{&upbar_preset_icon, nullptr, preset_mouse, preset_update, 0};
widget_picture setup_item{&setup_icon, nullptr, setup_mouse, nullptr, 0};
widget_picture structure_item{&structure_icon, nullptr, structure_mouse, nullptr, 0};
widget_picture logo_item{&logo_icon, nullptr, upbar_about_click, nullptr, 0};
widget_picture quit_item{&upbar_quit_icon, nullptr, quit_mouse, quit_update, 0};

// Frees the old picture first, as make_icon does, so upbar_open can run again without leaking.
void read_icon(const char* name, picture* pic) {
  picture_free(pic);
  data_read_picture(name, pic, -1, -1);
}

void make_icon(picture* pic, int32_t w, int32_t h) {
  picture_free(pic);
  picture_alloc32(pic, w, h);
}

}  // namespace

// The clock text reads the time through this pointer, so another source of seconds since midnight
// can be put in its place.
int32_t (*upbar_time_of_day)() = local_time_of_day;

// Blends between the entries for n and n + 1, which is why anything from 32 up returns white
// early. At 25.5, f is 64 and red goes from 23 to 12, giving 0x0CFF00. A negative rate takes entry
// 1 unblended.
uint32_t upbar_rate_colour(float rate) {
  int32_t n = static_cast<int32_t>(rate);
  if (rate < 0) n = 1;
  if (n > 31) return 0xFFFFFF;
  const float fraction = rate - static_cast<float>(static_cast<int32_t>(rate));
  const int32_t f = rate < 0 ? 0 : static_cast<int32_t>(fraction * 128);
  return blend(RATE_COLOURS[n], RATE_COLOURS[n + 1], f);
}

const char* upbar_fps_text(int32_t, uint8_t*) {
  number_text_padded(fps_text, sizeof fps_text, "#05#%s#0d#%s#00#~169~~170~#02#FPS", fps_current);
  return fps_text;
}

// Returns a shared buffer that the next call overwrites. A time of 45296 seconds reads 12:34:56.
const char* upbar_clock_text(int32_t, uint8_t*) {
  const int32_t t = upbar_time_of_day();
  snprintf(clock_text, sizeof clock_text, "%02d:%02d:%02d", t / 3600 % 100, t / 60 % 60, t % 60);
  return clock_text;
}

const char* upbar_snap_text(int32_t, uint8_t*) {
  // Under the camera, as under the record icon: the last screen snapshot
  // could not be written, until one is.
  return screen_snapshot_failed ? "FAIL" : "    ";
}

const char* upbar_counter_text(int32_t, uint8_t*) {
  // A recording that stopped on a failed write says so until the next one.
  if (record_mode == 0) return record_failed ? "FAIL" : "    ";
  snprintf(counter_text, sizeof counter_text, "%04d", record_frame_count);
  return counter_text;
}

void upbar_snapshot_lamp(int32_t which) {
  // Step 0 starts the animation, or restarts one that is running. Other lamp numbers are ignored.
  if (which == 0 || which == 1) snap_step[which] = 0;
}

void upbar_about_click(widget_picture*) {
  if (!pressed_in(0, 0, 16, 16)) return;
  about_screen_toggle();
}

// Plays a lettering animation for two rounds of 2800 ms, then mostly shows a steady Y/N that
// blinks off at the end of each round. p runs 0..1399, so p / 100 stays within the 14 entries,
// each lasting 200 ms; t = 5000 gives p = 1100 and entry 11, a blank. Every text is three
// characters wide and fully covers the one before.
const char* quit_prompt_text(int32_t t) {
  static const char* const FIRST[14] = {"  Y", " Y/", "Y/N", "/N ", "N  ", "   ", "Y  ",
                                        " / ", "  N", "   ", "Y/N", "   ", "Y/N", "   "};
  const int32_t p = (t % 2800) / 2;
  if (t < 5600) return FIRST[p / 100];
  if (p < 100) return "Y  ";
  if (p < 200) return "Y/ ";
  if (p <= 1299) return "Y/N";
  return "   ";
}

void upbar_open() {
  make_icon(&upbar_graph, 80, 31);
  // Fills every byte with 64, the same 0x404040 grey that graph_update paints above the bar.
  if (upbar_graph.pixels) memset(upbar_graph.pixels, 64, 80 * 31 * 4);
  make_icon(&upbar_fps25_icon, 16, 16);
  make_icon(&upbar_rec_icon, 16, 16);
  make_icon(&upbar_snap_icon, 17, 16);
  make_icon(&upbar_preset_icon, 17, 16);
  make_icon(&upbar_quit_icon, 24, 17);
  read_icon("vexaline\\gui\\ico_fps25_off.tga", &fps25_off);
  read_icon("vexaline\\gui\\ico_fps25_on.tga", &fps25_on);
  read_icon("vexaline\\gui\\ico_rec_on.tga", &rec_on);
  read_icon("vexaline\\gui\\ico_rec_off.tga", &rec_off);
  read_icon("vexaline\\gui\\ico_snap.tga", &snap_file);
  read_icon("vexaline\\gui\\ico_preset.tga", &preset_file);
  read_icon("vexaline\\gui\\ico_off.tga", &upbar_quit_file);
  read_icon("vexaline\\gui\\ico_lock.tga", &lock_file);
  read_icon("vexaline\\gui\\ico_monoscope.tga", &monoscope_icon);
  read_icon("vexaline\\gui\\ico_setup.tga", &setup_icon);
  read_icon("vexaline\\gui\\ico_structure.tga", &structure_icon);
  read_icon("vexaline\\gui\\ico_velmor.tga", &logo_icon);
  // The icons start as their idle looks; the updates follow the flags.
  fps25_shown = engine_settings.fps25;
  icon_copy(upbar_fps25_icon, fps25_shown ? fps25_on : fps25_off);
  rec_shown = record_mode;
  icon_copy(upbar_rec_icon, rec_shown == 0 ? rec_on : rec_off);
  icon_copy(upbar_snap_icon, snap_file);
  icon_copy(upbar_preset_icon, preset_file);
  icon_copy(upbar_quit_icon, upbar_quit_file);
  snap_step[0] = snap_step[1] = -1;
  // Taking over the present count keeps an earlier failure from cutting off the first animation.
  snap_failures_shown = screen_snapshot_failures;
  quit_prompt_start = -1;
  quit_green = 160;
  quit_fade_left = 0;

  // The bar starts at cell 81 and the quit icon at column 44 in it, which makes the 125 used for
  // the quit prompt. Moving either means changing that number in quit_update.
  window_init(&upbar_window, "UPBAR", 81, 0, 47, 5);
  window_register(&upbar_window);
  // readout_item stands before fps_item on the same cell, so the cells are marked as changed
  // before the text is handled.
  const layout_row rows[] = {
      {0, 4, &readout_item, item_custom},    {0, 4, &fps_item, item_text_cb},
      {0, 0, &graph_item, item_picture},     {11, 0, &fps25_item, item_picture},
      {14, 0, &monoscope_item, item_picture}, {12, 4, &clock_item, item_text_cb},
      {21, 0, &rec_item, item_picture},      {20, 2, &counter_item, item_text_cb},
      {25, 0, &snap_item, item_picture},     {25, 2, &snap_fail_item, item_text_cb},
      {29, 0, &preset_item, item_picture},
      {34, 0, &setup_item, item_picture},    {37, 0, &structure_item, item_picture},
      {41, 0, &logo_item, item_picture},     {44, 0, &quit_item, item_picture},
      {0, 0, nullptr, -1},
  };
  window_add_layout(&upbar_window, rows);
  window_draw(&upbar_window);
}
