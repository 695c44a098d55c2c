// The mixer windows.
#include "gui/panels/mixer_windows.h"

#include <cstdio>
#include <cstring>

#include "core/records.h"
#include "control/touchpad.h"
#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "faders/fader_maps.h"
#include "faders/mix_modes.h"
#include "gui/gui_draw.h"
#include "gui/panel_parts.h"
#include "gui/gui_state.h"
#include "mixer/colour_correct.h"
#include "mixer/key_commands.h"
#include "mixer/master_blur.h"
#include "core/mixer_state.h"

// Builds the mixer panel: two fader windows and a master window shown as subwindows of MIXER ALL,
// plus a third fader window that is built but has no row there. Sliders and numbers hold pointers
// into the mixer state, while choices go through small getters and setters that turn an entry
// number into a stored value and back. mixer_windows_open frees the old items and pictures,
// refills the static records, lays the windows out, creates the items and then draws. Thumbnails
// are copied only when a cached map number differs, so code that changes a map's picture has to
// invalidate that cache. The table here links each mode name to its readout label and its button
// number, -1 for a mode without a button, and ends at the null name.
const mix_mode_label mix_mode_labels[27] = {
    {"cross", "CROSS     ", 0},       {"strobo", "STROBO    ", 14},      {"stripe", "STRIPE    ", -1},
    {"fatstripe", "FSTRIPE   ", -1},  {"shift1", "SHIFT~1~    ", -1},   {"shift2", "SHIFT~2~    ", -1},
    {"map", "MAP       ", 8},         {"lumakey", "LUMAKEY   ", 1},       {"lumashade", "LUMASHADE ", 2},
    {"1hstripe", "~1~HSTRIPE  ", -1}, {"1vstripe", "~1~VSTRIPE  ", -1},  {"mapalfa", "MAPALFA   ", 9},
    {"mapalfarot", "MAPALFAROT", 10}, {"movebox", "MOVEBOX   ", 11},     {"hstripes", "HSTRIPES  ", -1},
    {"vstripes", "VSTRIPES  ", -1},   {"flash", "FLASH     ", 15},       {"lumacut", "LUMACUT   ", 12},
    {"lumacutinv", "LUMACUTINV", 13}, {"add", "ADD       ", 4},         {"addsatur", "ADDSATUR  ", 5},
    {"dif", "DIF       ", 6},         {"offset", "OFFSET    ", 7},       {"colorkey", "COLORKEY  ", -1},
    {"colorize", "COLORIZE  ", 3},    {"alfa", "ALFA      ", -1},      {nullptr, nullptr, -1},
};

gui_window mixer_all_window;
gui_window mixer_fader_windows[3];
gui_window mixer_master_window;
picture fader_thumbs[3] = {};
// Not storage of its own: it is another name for gui_cached_values, so writing either one changes
// the map number each thumbnail is believed to show.
int32_t (&fader_thumb_shown)[3] = gui_cached_values;
// State of the MIX choices, kept outside the mixer state and set back to 0 whenever the windows
// are opened.
int32_t mixer_mix_flags[3] = {};
picture wmix_ccol{}, wmix_keycl{};
widget_number fmap_numbers[3];
widget_number td_map_number;

namespace {

// The widget records below keep addresses of fields reached through this name, so a slider and a
// number for the same setting share one value.
mixer_state_record& m = mixer_state;

constexpr uint8_t WHITE[3] = {255, 255, 255};
constexpr uint8_t BLACK[3] = {0, 0, 0};

// Entry 0 is off and entry 1 is on, matching the 0 or 1 the getters return. The argument has to be
// a string literal, since it is joined to the literal that follows it.
#define OFF_ON(text) {{text "~166~#05#~160~~161~", nullptr}, {text "~166~#01#~162~~163~", nullptr}}

// ------------------------------------------------------------------ per-fader bindings

int32_t* cross_fade_of(int f) { return f == 0 ? &m.cross_fade : f == 1 ? &m.cross_fade2 : &m.cross_fade3; }
// Here, and in the two functions beside it, any number other than 0 or 1 means the third fader.
int32_t* map_of(int f) { return f == 0 ? &m.fader_map : f == 1 ? &m.fader2_map : &m.fader3_map; }
int32_t* key_level_of(int f) {
  return f == 0 ? &m.fader_key_level : f == 1 ? &m.fader2_key_level : &m.fader3_key_level;
}
// Picks the address of one outline channel: c is 0 for red, 1 for green and otherwise blue. Unlike
// the functions above, f indexes an array and has to be 0..2.
int32_t* outline_rgb(int f, int c) {
  int32_t* base[3] = {&m.fader_outline_r, &m.fader2_outline_r, &m.fader3_outline_r};
  int32_t* g[3] = {&m.fader_outline_g, &m.fader2_outline_g, &m.fader3_outline_g};
  int32_t* b[3] = {&m.fader_outline_b, &m.fader2_outline_b, &m.fader3_outline_b};
  return c == 0 ? base[f] : c == 1 ? g[f] : b[f];
}

// The widgets call plain functions without a fader argument, so the fader number is a template
// parameter and each fader gets its own set of functions. Getters return the entry to mark;
// setters receive the entry chosen.
template <int F>
int32_t gen_get() { return m.fader_gen[F].enable != 0; }
template <int F>
void gen_set(int32_t v) { m.fader_gen[F].enable = v == 1 ? 1 : 0; }
template <int F>
int32_t seq_get() { return m.fader_opt[F].seq_play != 0; }
template <int F>
void seq_set(int32_t v) { m.fader_opt[F].seq_play = v; }
template <int F>
int32_t outline_get() { return m.fader_opt[F].outline != 0; }
template <int F>
void outline_set(int32_t v) { m.fader_opt[F].outline = v ? 1 : 0; }
template <int F>
int32_t fade_get() { return m.fader_opt[F].outline_fade != 0; }
template <int F>
void fade_set(int32_t v) { m.fader_opt[F].outline_fade = v ? 1 : 0; }
// The direction is stored as 1 or -1 but shown as entry 0 or 1. A stored 0 reads as entry 0 here.
template <int F>
int32_t fade_dir_get() { return m.fader_opt[F].outline_fade_dir < 0 ? 1 : 0; }
template <int F>
void fade_dir_set(int32_t v) { m.fader_opt[F].outline_fade_dir = v == 0 ? 1 : -1; }
template <int F>
int32_t mix_flag_get() { return mixer_mix_flags[F]; }
template <int F>
void mix_flag_set(int32_t v) { mixer_mix_flags[F] = v ? 1 : 0; }
template <int F>
int32_t rotate_get() { return m.fader_opt[F].rotate != 0; }
template <int F>
void rotate_set(int32_t v) { m.fader_opt[F].rotate = v ? 1 : 0; }
// Same mapping as for the outline fade, except that a stored 0 reads as entry 1. The setter writes
// only 1 or -1.
template <int F>
int32_t rotate_dir_get() { return m.fader_opt[F].rotate_dir <= 0 ? 1 : 0; }
template <int F>
void rotate_dir_set(int32_t v) { m.fader_opt[F].rotate_dir = v == 1 ? -1 : 1; }
template <int F>
int32_t mode_get() { return mix_choice_get(F); }
template <int F>
void mode_set(int32_t v) { mix_choice_set(F, v); }
template <int F>
const char* mode_text(int32_t, uint8_t*) { return mix_mode_readout(F); }
template <int F>
void thumb_mouse(widget_picture*) {
  // The wheel changes the map only while the pointer is within the 32 x 24 pixels of the
  // thumbnail.
  if (gui_state.wheel && gui_mouse_in(0, 0, 31, 23)) fader_thumb_wheel(F, gui_state.wheel);
}
// Compares the fader's map number with the cached one and does nothing while they agree. On a
// change it copies the map's thumbnail, or clears the picture, then stores the number and asks for
// a redraw. The copy takes 32 * 24 bytes, so both pictures have to be 8-bit and of that size.
template <int F>
void thumb_update(widget_picture* s) {
  const int32_t map = *map_of(F);
  if (map == fader_thumb_shown[F]) return;
  // Only a loaded map has a thumbnail; any other number shows an empty one.
  if (fader_thumbs[F].pixels) {
    if (map >= 0 && map < fader_map_count && fader_maps[map].thumbnail.pixels)
      memcpy(fader_thumbs[F].pixels, fader_maps[map].thumbnail.pixels, 32 * 24);
    else
      memset(fader_thumbs[F].pixels, 0, 32 * 24);
  }
  // Stored even when there was no picture to fill, so the same number is not handled again on the
  // next update.
  fader_thumb_shown[F] = map;
  s->redraw = gui_state.redraw_frames;
}
int32_t ms3_get() { return m.fader_map_3rd != 0; }
void ms3_set(int32_t v) { m.fader_map_3rd = v ? 1 : 0; }
// The map number stays the same when it is inverted, so without dropping the cached numbers
// thumb_update would see no change and keep the old picture.
void invert_click() {
  m.fader_opt[0].invert = 1;
  fader_thumbs_invalidate();
}

void panel_background(int32_t x, int32_t y, widget_custom*);

// The records of one fader window.
struct fader_panel {
  // The rows point at the members of the same record, so a filled record must stay where it is;
  // copying one would leave the copy's rows pointing at the original. Fader 1 needs the most rows,
  // 35 and the end mark, out of 40.
  widget_slider level;
  widget_number level_number;
  widget_text_cb mode_readout;
  widget_text sep, name;
  widget_choice_cb gen, seq;
  widget_colour_choice mode;
  widget_choice_cb outline;
  widget_text outline_mark;
  widget_colour_picker outline_colour;
  widget_choice_cb fade, fade_dir, mix;
  widget_slider key_level;
  widget_link map_link;
  widget_number rotate_add;
  widget_choice_cb rotate, rotate_dir;
  widget_picture thumb;
  widget_slider gen_sliders[4];
  widget_text gen_title;
  widget_number gen_numbers[4];
  widget_jog jog;
  layout_row rows[40];
};
fader_panel faders[3];

widget_custom background_item{0, panel_background, nullptr, nullptr, 0};
widget_text_menu fader1_glyphs{4,
                               nullptr,
                               {{0, 0, "~142~", nullptr}, {1, 0, "~143~", nullptr}, {2, 0, "~144~", nullptr},
                                {3, 0, "~145~", nullptr}}};
widget_choice_cb ms3_item{2, -1, ms3_get, ms3_set, OFF_ON("#03#ms3")};
widget_link invert_item{"~141~", invert_click, nullptr};

// The position in this array is the button number used in mix_mode_labels: "crs" is 0 like cross,
// "add" is 4 like add, "fls" is 15 like flash. Reordering one without the other would make a
// button choose a different mode.
const placed_text MODE_ENTRIES[16] = {
    {0, 0, "crs", nullptr},  {0, 1, "lum", nullptr},  {0, 2, "lsh", nullptr},  {0, 3, "col", nullptr},
    {5, 0, "add", nullptr},  {5, 1, "ads", nullptr},  {5, 2, "dif", nullptr},  {5, 3, "off", nullptr},
    {10, 0, "map", nullptr}, {10, 1, "mpa", nullptr}, {10, 2, "mar", nullptr}, {10, 3, "box", nullptr},
    {15, 0, "lmc", nullptr}, {15, 1, "lci", nullptr}, {15, 2, "str", nullptr}, {15, 3, "fls", nullptr},
};

// Fills the record of one fader and then lists its items as layout rows. Each widget is assigned
// anew, so a second call starts from clean values, but items created for the earlier ones have to
// be freed first, as mixer_windows_open does.
template <int F>
void fader_panel_build() {
  fader_panel& p = faders[F];
  generator& g = m.fader_gen[F];
  static const char* const NUMBER_LABELS[3] = {"~169~~167~~167~~170~#06#CROSSFADE#10#~1~",
                                               "~169~~167~~167~~170~#06#CROSSFADE#20#~2~",
                                               "~169~~167~~167~~170~#00#MASTER#06#FADE"};
  static const char* const NUMBER_HELP[3] = {
      "[s1s2mix] = (source1) <crossfade1> (source2) // transmission with fader1 between source1 and source2",
      "{finalmix} = [s1s2mix] <crossfade2> (source3) // transmission with fader2 between [s1s2mix] and source3 ",
      nullptr};
  static const char* const NAMES[3] = {"~150~~167~~167~~167~~167~~167~~140~fader1",
                                       "~150~~167~~167~~167~~167~~167~~140~fader2",
                                       "~150~~167~~167~~167~~167~~167~~140~fader3"};
  static const char* const GEN_TITLES[3] = {"#04#CF~1~GEN~241~", "#04#CF~2~GEN~241~", "#04#CF~3~GEN~241~"};
  p.level = widget_slider{};
  p.level.flags = 0;
  p.level.label = "";
  p.level.w = 5;
  p.level.h = 8;
  p.level.min = 0;
  p.level.max = 255;
  p.level.value = cross_fade_of(F);
  // -1 lies outside the range 0..255, so it cannot be mistaken for a value already shown.
  p.level.last = -1;
  p.level_number = {NUMBER_LABELS[F], 0, 255, cross_fade_of(F), -1, NUMBER_HELP[F], 0};
  p.mode_readout = widget_text_cb{{}, mode_text<F>, 0, nullptr, nullptr, 0};
  p.sep = {"~155~"};
  p.name = {NAMES[F]};
  p.gen = {2, -1, gen_get<F>, gen_set<F>, OFF_ON("#03#gen")};
  p.seq = {2, -1, seq_get<F>, seq_set<F>, OFF_ON("#03#seq")};
  p.mode = widget_colour_choice{};
  p.mode.no_mark = 1;
  p.mode.count = 16;
  p.mode.last = -1;
  p.mode.get = mode_get<F>;
  p.mode.choose = mode_set<F>;
  p.mode.chosen_colour = 0x01;
  p.mode.normal_colour = 0x00;
  for (int i = 0; i < 16; i++) p.mode.entries[i] = MODE_ENTRIES[i];
  p.outline = {2, -1, outline_get<F>, outline_set<F>, OFF_ON("#04#OLN")};
  p.outline_mark = {"#04#~169~"};
  p.outline_colour = widget_colour_picker{outline_rgb(F, 0), outline_rgb(F, 1), outline_rgb(F, 2), -1, nullptr, 0, {},
                                          0, 0};
  p.fade = {2, -1, fade_get<F>, fade_set<F>, OFF_ON("#03#fad")};
  p.fade_dir = {2, -1, fade_dir_get<F>, fade_dir_set<F>, {{"#03#dir~166~#00#~24~", nullptr}, {"#03#dir~166~#00#~25~", nullptr}}};
  p.mix = {2, -1, mix_flag_get<F>, mix_flag_set<F>,
           {{"#04#MIX~166~#00#~136~~137~", nullptr}, {"#04#MIX~166~#00#~138~~139~", nullptr}}};
  p.key_level = widget_slider{};
  p.key_level.flags = 1;
  p.key_level.label = "#04#KL";
  p.key_level.w = 2;
  p.key_level.h = 1;
  p.key_level.max = 127;
  p.key_level.value = key_level_of(F);
  p.key_level.last = -1;
  // The highest number is the last loaded map: 10 maps give 0..9, and none gives 0..0 rather than
  // a maximum of -1. The count is read once, here, so maps loaded later do not widen the range
  // until the windows are opened again.
  fmap_numbers[F] = {"#04#~169~FMAP~167~", 0, fader_map_count - 1 > 0 ? fader_map_count - 1 : 0, map_of(F), -1,
                     nullptr, 0};
  p.map_link = {"~164~", nullptr, nullptr};
  p.rotate_add = {"#02#~169~lrot~166~", 0, 255, &m.fader_opt[F].rotate_add, -1, nullptr, 0};
  p.rotate = {2, -1, rotate_get<F>, rotate_set<F>, {{"#05#~160~~161~", nullptr}, {"#01#~162~~163~", nullptr}}};
  p.rotate_dir = {2, -1, rotate_dir_get<F>, rotate_dir_set<F>,
                  {{"#03#dir~166~#00#~24~", nullptr}, {"#03#dir~166~#00#~25~", nullptr}}};
  // The two hooks do the work: one steps the map with the wheel, the other refreshes the picture
  // when the map number changes, whoever changed it.
  p.thumb = {&fader_thumbs[F], nullptr, thumb_mouse<F>, thumb_update<F>, 0};
  // Each generator value is bound twice below, to a slider and to a number with the same 0..127
  // range.
  int32_t* gv[4] = {&g.rnd, &g.sin, &g.frq, &g.dly};
  static const char* const GEN_LABELS[4] = {"#02#r", "#02#s", "#02#f", "#02#h"};
  static const char* const GEN_SUFFIX[4] = {"#02#~169~rnd", "#02#~169~sin", "#02#~169~frq", "#02#~169~hld"};
  for (int i = 0; i < 4; i++) {
    p.gen_sliders[i] = widget_slider{};
    p.gen_sliders[i].label = GEN_LABELS[i];
    p.gen_sliders[i].w = 1;
    p.gen_sliders[i].h = 4;
    p.gen_sliders[i].max = 127;
    p.gen_sliders[i].value = gv[i];
    p.gen_sliders[i].last = -1;
    p.gen_numbers[i] = {GEN_SUFFIX[i], 0, 127, gv[i], -1, nullptr, 0};
  }
  p.gen_title = {GEN_TITLES[F]};
  p.jog = widget_jog{2, 5, &g.base, &g.out_x, 10, nullptr, {}};

  int n = 0;
  // Appends without checking the size of rows, so a new item has to fit into the 40 with the end
  // mark.
  auto add = [&](int32_t x, int32_t y, void* data, int32_t type) { p.rows[n++] = {x, y, data, type}; };
  // The background goes first because it fills the whole area with black; added later it would
  // paint over the items listed before it. Fader 1 alone carries it, as it covers the other fader
  // and the master as well.
  if (F == 0) add(0, 0, &background_item, item_custom);
  add(1, 1, &p.level, item_slider);
  add(2, 9, &p.level_number, item_number);
  add(6, 1, &p.mode_readout, item_text_cb);
  add(6, 2, &p.sep, item_text);
  add(6, 3, &p.name, item_text);
  add(7, 4, &p.gen, item_choice_cb);
  add(7, 6, &p.seq, item_choice_cb);
  add(1, 11, &p.mode, item_colour_choice);
  add(7, 19, &p.outline, item_choice_cb);
  add(6, 19, &p.outline_mark, item_text);
  add(1, 19, &p.outline_colour, item_colour_picker);
  add(7, 21, &p.fade, item_choice_cb);
  add(7, 22, &p.fade_dir, item_choice_cb);
  if (F == 0) {
    add(1, 25, &p.mix, item_choice_cb);
    add(11, 25, &p.key_level, item_slider);
    add(15, 25, &fader1_glyphs, item_text_menu);
  }
  add(1, 16, &fmap_numbers[F], item_number);
  add(10, 16, &p.map_link, item_link);
  if (F == 0) add(13, 16, &ms3_item, item_choice_cb);
  add(1, 17, &p.rotate_add, item_number);
  add(10, 17, &p.rotate, item_choice_cb);
  add(13, 17, &p.rotate_dir, item_choice_cb);
  add(15, 19, &p.thumb, item_picture);
  if (F == 0) {
    add(18, 18, &invert_item, item_link);
  } else {
    // The same two items at the same place as for fader 1, only later in the list.
    add(1, 25, &p.mix, item_choice_cb);
    add(11, 25, &p.key_level, item_slider);
  }
  for (int i = 0; i < 4; i++) add(1 + 2 * i, 27, &p.gen_sliders[i], item_slider);
  add(9, 27, &p.gen_title, item_text);
  for (int i = 0; i < 4; i++) add(9, 28 + i, &p.gen_numbers[i], item_number);
  add(17, 27, &p.jog, item_jog);
  // Type -1 marks the end of the rows.
  p.rows[n] = {0, 0, nullptr, -1};
}

// ------------------------------------------------------------------ master window

template <int32_t mixer_state_record::*Flag>
int32_t flag_get() { return m.*Flag != 0; }
// The field is a template parameter, so one pair of functions serves each on/off setting of the
// mixer state. Only entry 1 switches it on.
template <int32_t mixer_state_record::*Flag>
void flag_set(int32_t v) { m.*Flag = v == 1 ? 1 : 0; }

int32_t blur_seq_get() { return m.blur_seq_play != 0; }
void blur_seq_set_choice(int32_t v) { m.blur_seq_play = v ? 1 : 0; }
// The state keeps the type as 1..3 with 0 for off, while the buttons count from 0: type 2 marks
// entry 1. When it is off, -1 marks no button.
int32_t td_type_get() {
  const int32_t t = m.time_distort_type;
  return t >= 1 && t <= 3 ? t - 1 : -1;
}
void td_type_set(int32_t e) {
  if (e >= 0 && e <= 2) m.time_distort_type = e + 1;
}
int32_t td_on_get() { return m.time_distort_type != 0; }
// The switch shares its field with the type. Switching on therefore selects type 1, and switching
// off does not keep the type that was chosen.
void td_on_set(int32_t v) { m.time_distort_type = v == 1 ? 1 : 0; }

// Width and height are narrowed to 8 bits, and the minimum is fixed at 0.
widget_slider vslider(int32_t* value, int w, int h, int max, const char* label = "") {
  return panel_slider(label, static_cast<uint8_t>(w), static_cast<uint8_t>(h), 0, max, value);
}

// The name is used both as the field to read and as the one to write, so it has to be an int32_t
// member of the mixer state.
#define GEN_CHOICE(field) \
  widget_choice_cb { 2, -1, flag_get<&mixer_state_record::field>, flag_set<&mixer_state_record::field>, OFF_ON("#03#gen") }

widget_slider contrast_slider = vslider(&m.contrast, 5, 4, 127);
widget_number contrast_number{"~169~~167~~167~~167~~167~~170~#08#CONTRAST", 0, 127, &m.contrast, -1, nullptr, 0};
widget_choice_cb contrast_gen = GEN_CHOICE(contrast_gen);
widget_slider brightness_slider = vslider(&m.brightness, 5, 4, 127);
widget_number brightness_number{"~169~~167~~167~~170~#08#BRIGHTNESS", 0, 127, &m.brightness, -1, nullptr, 0};
widget_choice_cb brightness_gen = GEN_CHOICE(brightness_gen);
widget_number colorize_number{"~169~~167~~167~~167~~167~~170~#08#COLORIZE", 0, 127, &m.colorize, -1, nullptr, 0};
widget_choice_cb colorize_gen = GEN_CHOICE(colorize_gen);
widget_choice_cb gray_choice{2, -1, flag_get<&mixer_state_record::gray>, flag_set<&mixer_state_record::gray>,
                             OFF_ON("#03#gray")};
widget_number colour_number{"~169~~167~~167~~170~#08#CLRZ COLOR", 0, 255, &m.colorize_color, -1, nullptr, 0};
widget_choice_cb colour_gen = GEN_CHOICE(colorize_color_gen);
widget_slider blur_slider = vslider(&m.blur, 5, 4, 127);
widget_number blur_number{"~169~~167~~167~~167~~167~~167~~167~~167~~167~~170~#08#BLUR", 0, 127, &m.blur, -1,
                          nullptr, 0};
// An entry's number is used directly as an index into blur_modes_table, so the six buttons have to
// stay in the order of that table.
widget_colour_choice blur_choice{0,
                                 6,
                                 -1,
                                 blur_choice_get,
                                 blur_choice_set,
                                 0x01,
                                 0x00,
                                 {{0, 0, "mt", "motion blur"},
                                  {4, 0, "ls", "luma satur motion blur"},
                                  {8, 0, "lm", "luma motion blur"},
                                  {0, 1, "hr", "horizontal blur"},
                                  {4, 1, "vr", "vertical blur"},
                                  {8, 1, "gs", "gausian blur"}}};
widget_choice_cb blur_seq_choice{2,
                                 -1,
                                 blur_seq_get,
                                 blur_seq_set_choice,
                                 {{"#03#seq~166~#05#~160~~161~", "blur sequencing is turned off"},
                                  {"#03#seq~166~#01#~162~~163~", "blur sequencing is turned on"}}};
widget_choice_cb blur_gen = GEN_CHOICE(blur_gen);
widget_slider td_slider = vslider(&m.time_distort, 5, 4, 127);
widget_number td_number{"~169~~170~#08#TIME DISTORT", 0, 127, &m.time_distort, -1, nullptr, 0};
// Entry n stores type n + 1, so the order of the three entries fixes which type each one chooses.
widget_colour_choice td_type_choice{0,
                                    3,
                                    -1,
                                    td_type_get,
                                    td_type_set,
                                    0x01,
                                    0x00,
                                    {{0, 0, "aa", "antialiased TD with selected map"},
                                     {4, 0, "fs", "fast non-antialised TD with selected map"},
                                     {8, 0, "fm", "antialised TD using first image of frame buffer as map"}}};
widget_link td_map_link{"~164~", nullptr, nullptr};
widget_choice_cb td_on_choice{2,
                              -1,
                              td_on_get,
                              td_on_set,
                              {{"#08#~159~~166~#05#~160~~161~", "time distort is turned off"},
                               {"~159~~166~#01#~162~~163~", "TD is ON"}}};
widget_choice_cb td_gen = GEN_CHOICE(time_distort_gen);

struct gen_block {
  widget_slider sliders[4];
  widget_text title;
  widget_number numbers[4];
  widget_jog jog;
};
gen_block mouse_block, master_block;

// Binds one generator to a slider and a number per value, and to a jog on base and out_x. It is
// the same arrangement the fader panels build for themselves.
void gen_block_build(gen_block& b, generator& g, const char* title) {
  int32_t* gv[4] = {&g.rnd, &g.sin, &g.frq, &g.dly};
  static const char* const LABELS[4] = {"#02#r", "#02#s", "#02#f", "#02#h"};
  static const char* const SUFFIX[4] = {"#02#~169~rnd", "#02#~169~sin", "#02#~169~frq", "#02#~169~hld"};
  for (int i = 0; i < 4; i++) {
    b.sliders[i] = vslider(gv[i], 1, 4, 127, LABELS[i]);
    b.numbers[i] = {SUFFIX[i], 0, 127, gv[i], -1, nullptr, 0};
  }
  b.title = {title};
  b.jog = widget_jog{2, 5, &g.base, &g.out_x, 10, nullptr, {}};
}

widget_slider key_down_slider = vslider(&m.key_down, 2, 4, 255, "#02#dw");
widget_slider key_up_slider = vslider(&m.key_up, 2, 4, 255, "#02#up");
widget_text key_title{"KEY"};
widget_number key_down_number{"#02#~169~down", 0, 255, &m.key_down, -1, nullptr, 0};
widget_number key_up_number{"#02#~169~up", 0, 255, &m.key_up, -1, nullptr, 0};
widget_number key_color_number{"#02#~169~color", 0, 255, &m.key_color, -1, nullptr, 0};
widget_choice_cb key_clear_choice{2, -1, flag_get<&mixer_state_record::key_level_clear>,
                                  flag_set<&mixer_state_record::key_level_clear>, OFF_ON("#03#clear")};

// 53 items and the end mark are added, so 54 of the 64 places are used; the adding code does not
// check the size.
layout_row master_rows[64];

// Completes the records that cannot be set up where they are defined, then lists the rows. The
// three colour bars need their flags and draw hook set after vslider has filled them, and the map
// number needs the count of loaded maps.
void master_build() {
  colorize_bar_item = vslider(&m.colorize, 5, 4, 127);
  colorize_bar_item.flags = 2;
  colorize_bar_item.draw_hook = colorize_bar_draw;
  colour_bar_item = vslider(&m.colorize_color, 5, 4, 255);
  colour_bar_item.flags = 2;
  colour_bar_item.draw_hook = colour_bar_draw;
  key_colour_bar_item = vslider(&m.key_color, 2, 4, 255, "#02#cl");
  key_colour_bar_item.flags = 2;
  key_colour_bar_item.draw_hook = key_colour_bar_draw;
  td_map_number = {"#02#~169~map~167~", 0, fader_map_count - 1 > 0 ? fader_map_count - 1 : 0, &m.time_distort_map,
                   -1, nullptr, 0};
  // The generator blocks are filled before the rows below take the addresses of their parts.
  gen_block_build(mouse_block, m.mouse_generator, "#04#MOUSE~241~");
  gen_block_build(master_block, m.master_gen, "#04#GEN~241~");
  int n = 0;
  auto add = [&](int32_t x, int32_t y, void* data, int32_t type) { master_rows[n++] = {x, y, data, type}; };
  add(1, 1, &contrast_slider, item_slider);
  add(2, 5, &contrast_number, item_number);
  add(7, 1, &contrast_gen, item_choice_cb);
  add(21, 1, &brightness_slider, item_slider);
  add(22, 5, &brightness_number, item_number);
  add(27, 1, &brightness_gen, item_choice_cb);
  add(1, 7, &colorize_bar_item, item_slider);
  add(2, 11, &colorize_number, item_number);
  add(7, 7, &colorize_gen, item_choice_cb);
  add(7, 9, &gray_choice, item_choice_cb);
  add(21, 7, &colour_bar_item, item_slider);
  add(22, 11, &colour_number, item_number);
  add(27, 7, &colour_gen, item_choice_cb);
  add(1, 13, &blur_slider, item_slider);
  add(2, 17, &blur_number, item_number);
  add(7, 13, &blur_choice, item_colour_choice);
  add(7, 15, &blur_seq_choice, item_choice_cb);
  add(7, 16, &blur_gen, item_choice_cb);
  add(21, 13, &td_slider, item_slider);
  add(22, 17, &td_number, item_number);
  add(27, 13, &td_type_choice, item_colour_choice);
  add(27, 14, &td_map_number, item_number);
  add(35, 14, &td_map_link, item_link);
  add(27, 15, &td_on_choice, item_choice_cb);
  add(32, 15, &td_gen, item_choice_cb);
  for (int i = 0; i < 4; i++) add(1 + 2 * i, 27, &mouse_block.sliders[i], item_slider);
  add(9, 27, &mouse_block.title, item_text);
  for (int i = 0; i < 4; i++) add(9, 28 + i, &mouse_block.numbers[i], item_number);
  add(17, 27, &mouse_block.jog, item_jog);
  for (int i = 0; i < 4; i++) add(1 + 2 * i, 19, &master_block.sliders[i], item_slider);
  add(9, 19, &master_block.title, item_text);
  for (int i = 0; i < 4; i++) add(9, 20 + i, &master_block.numbers[i], item_number);
  add(17, 19, &master_block.jog, item_jog);
  add(21, 19, &key_down_slider, item_slider);
  add(24, 19, &key_up_slider, item_slider);
  add(27, 19, &key_colour_bar_item, item_slider);
  add(30, 19, &key_title, item_text);
  add(30, 20, &key_down_number, item_number);
  add(30, 21, &key_up_number, item_number);
  add(30, 22, &key_color_number, item_number);
  add(30, 23, &key_clear_choice, item_choice_cb);
  master_rows[n] = {0, 0, nullptr, -1};
}

// ------------------------------------------------------------------ MIXER ALL

char pad_focus_label[16] = "PADfocus:";
widget_subwindow sub_fader1{&mixer_fader_windows[0]};
widget_subwindow sub_fader2{&mixer_fader_windows[1]};
widget_subwindow sub_empty{nullptr};
widget_subwindow sub_master{&mixer_master_window};
widget_text pad_focus_text{pad_focus_label};
widget_text_cb pad_focus_item{{}, [](int32_t, uint8_t*) { return touchpad_focus_text(); }, 0, nullptr, nullptr, 0};
widget_text key_focus_text{"KEYfocus:"};
widget_text_cb key_focus_item{{}, [](int32_t, uint8_t*) { return keyboard_focus_text(); }, 0, nullptr, nullptr, 0};

// Columns are 8 pixels wide, so fader 2 at column 20 starts at pixel 160 and the master at column
// 40 starts at pixel 320, just where panel_background draws its dividing lines. The position of a
// subwindow and those pixel offsets have to change together.
const layout_row ALL_ROWS[] = {
    {0, 0, &sub_fader1, item_subwindow},      {20, 0, &sub_fader2, item_subwindow},
    {40, 0, &sub_empty, item_subwindow},      {40, 0, &sub_master, item_subwindow},
    {96, 33, &pad_focus_text, item_text},     {105, 33, &pad_focus_item, item_text_cb},
    {115, 33, &key_focus_text, item_text},    {124, 33, &key_focus_item, item_text_cb},
    {0, 0, nullptr, -1},
};

void dotted(int x0, int y0, int x1, int y1, int step) { gui_line_dotted(x0, y0, x1, y1, step, WHITE); }

// Paints the background for both faders and the master in one go, 640 x 264 pixels from the corner
// of fader 1. The black box comes first, then the patterns, then the lines, so each layer stays
// visible over the one before it.
void panel_background(int32_t X, int32_t Y, widget_custom*) {
  gui_box(X, Y, 640, 264, BLACK);
  gui_pattern_frame(X + 1, Y + 1, 158, 262, 0);
  gui_pattern_frame(X + 160, Y + 1, 159, 262, 1);
  gui_pattern_frame(X + 320, Y + 1, 319, 210, 2);
  gui_rect(X, Y, 160, 264, WHITE);
  dotted(X, Y + 83, X + 319, Y + 83, 2);
  for (int dx : {40, 200, 80, 240, 120, 280}) dotted(X + dx, Y + 83, X + dx, Y + 123, 4);
  dotted(X, Y + 123, X + 319, Y + 123, 2);
  // The same inner lines for each of the two faders, 160 pixels apart.
  for (int C : {X, X + 160}) {
    dotted(C, Y + 147, C + 112, Y + 147, 2);
    dotted(C + 112, Y + 147, C + 112, Y + 211, 2);
    dotted(C + 112, Y + 183, C + 159, Y + 183, 2);
    dotted(C, Y + 195, C + 112, Y + 195, 2);
    dotted(C + 64, Y + 195, C + 64, Y + 211, 2);
  }
  dotted(X, Y + 211, X + 319, Y + 211, 2);
  // Starts one pixel to the left and is one wider, so neighbouring frames share a column: this one
  // covers 159..319 and the next 319..639. That gives a single line between the panels instead of
  // a double one.
  gui_rect(X + 159, Y, 161, 264, WHITE);
  gui_rect(X + 319, Y, 321, 264, WHITE);
  const int M = X + 320;
  for (int dy : {51, 99, 147}) dotted(M - 1, Y + dy, M + 319, Y + dy, 2);
  dotted(M + 159, Y, M + 159, Y + 51, 4);
  dotted(M + 159, Y + 51, M + 159, Y + 99, 4);
  dotted(M + 159, Y + 99, M + 159, Y + 211, 2);
  gui_line(M + 159, Y + 211, M + 159, Y + 263, WHITE);
  gui_line(M - 1, Y + 211, M + 319, Y + 211, WHITE);
  dotted(M - 1, Y + 195, M + 159, Y + 195, 2);
  // Blackens the outer edge of the lower right corner, over which the info view stands: column 61
  // is pixel 488, 168 to the right of M, and row 89 against this window's row 62 is 216 pixels
  // down. It has to come after the white frame, which it overwrites.
  gui_line(M + 319, Y + 212, M + 319, Y + 263, BLACK);
  gui_line(M + 160, Y + 263, M + 319, Y + 263, BLACK);
}

// Row r of a colour picture (40 or 16 wide) into the bar, or the hue-table
// row when the picture is not a 32-bit one of at least w x 32 pixels.
uint32_t gradient_pixel(const picture& pic, int32_t w, int32_t x, int32_t r) {
  if (pic.pixels && pic.type == 2 && pic.width >= w && pic.height >= 32)
    return reinterpret_cast<const uint32_t*>(pic.pixels)[r * pic.width + x] & 0x00FFFFFF;
  // Row 0 is the top of the bar and takes the highest hue: r = 0 reads entry 248 and r = 31 reads
  // entry 0. Only rows 0..31 stay within the table.
  const uint8_t* h = hue_palette[(31 - r) * 8];
  return static_cast<uint32_t>(h[0]) << 16 | static_cast<uint32_t>(h[1]) << 8 | h[2];
}

// Draws the whole gradient dimmed and then one row at full brightness to show the value. Nothing
// is drawn unless the slider's bar is a 32-bit picture of at least w x 32.
void gradient_bar(widget_slider* s, const picture& pic, int32_t w, int32_t value) {
  if (!s->bar.pixels || s->bar.type != 2 || s->bar.width < w || s->bar.height < 32) return;
  uint32_t* px = reinterpret_cast<uint32_t*>(s->bar.pixels);
  const int32_t W = s->bar.width;
  for (int32_t r = 0; r < 32; r++)
    for (int32_t x = 0; x < w; x++) {
      const uint32_t p = gradient_pixel(pic, w, x, r);
      // Divides each channel by 4. The mask removes the bits that the shift carries in from the
      // channel above: 0x00FF8040 becomes 0x003FE010 and then 0x003F2010.
      px[r * W + x] = (p >> 2) & 0x3F3F3F3Fu;
    }
  // Eight values share a row, counted from the bottom: 0 lights row 31, 128 row 15 and 255 row 0.
  // This agrees with the hue order of gradient_pixel, where row 15 is hue 128.
  const int32_t lit = 31 - (value < 0 ? 0 : value > 255 ? 255 : value) / 8;
  for (int32_t x = 0; x < w; x++) px[lit * W + x] = gradient_pixel(pic, w, x, lit);
}

}  // namespace

widget_slider colorize_bar_item, colour_bar_item, key_colour_bar_item;

// Draws the colorize amount as a filled bar in the tint it produces. The amount is first limited
// to 0..127, so neither the height nor the colour can leave its range.
void colorize_bar_draw(widget_slider* s) {
  if (!s->bar.pixels || s->bar.type != 2) return;
  uint32_t* px = reinterpret_cast<uint32_t*>(s->bar.pixels);
  const int32_t W = s->bar.width, H = s->bar.height;
  const int32_t c = m.colorize < 0 ? 0 : m.colorize > 127 ? 127 : m.colorize;
  // The filled height out of 32 rows: an amount of 64 gives 16 and 127 gives all 32.
  const int32_t f = c * 32 / 127;
  const uint8_t* h = hue_palette[m.colorize_color & 255];
  uint32_t colour = 0;
  // Blends from white at 0 to the pure hue at 127. A channel of 55 at amount 64 gives 255 - 200 *
  // 64 / 127 = 155.
  for (int i = 0; i < 3; i++) colour = colour << 8 | static_cast<uint32_t>(255 - (255 - h[i]) * c / 127);
  for (int32_t y = 0; y < H && y < 32; y++)
    for (int32_t x = 0; x < W; x++) px[y * W + x] = y >= 32 - f ? colour : 0x30303030u;
}

void colour_bar_draw(widget_slider* s) {
  gradient_bar(s, wmix_ccol, 40, m.colorize_color);
  // The colorize bar is painted in the chosen hue, so it goes stale when this bar is drawn;
  // resetting last as well keeps it from looking up to date.
  colorize_bar_item.redraw = gui_state.redraw_frames;
  colorize_bar_item.last = -1;
}

void key_colour_bar_draw(widget_slider* s) { gradient_bar(s, wmix_keycl, 16, m.key_color); }

// Finds the button for the fader's current mode by its name. -1, which marks no button, comes back
// for a bad fader number, an unknown name and a mode that has no button.
int32_t mix_choice_get(int32_t f) {
  if (f < 0 || f > 2) return -1;
  for (const mix_mode_label* r = mix_mode_labels; r->name; r++)
    if (strcmp(r->name, m.fader_mode[f].mode_name) == 0) return r->code;
  return -1;
}

// Goes from the button number to the mode name, then to the entry of mix_modes_table whose own
// name string is applied. If either lookup fails, the fader keeps its mode and nothing is
// recorded.
void mix_choice_set(int32_t f, int32_t entry) {
  if (f < 0 || f > 2) return;
  const mix_mode_label* row = nullptr;
  for (const mix_mode_label* r = mix_mode_labels; r->name; r++)
    if (r->code == entry) {
      row = r;
      break;
    }
  if (!row) return;
  const int idx = mix_mode_index(row->name);
  if (idx < 0) return;
  const char* name = mix_modes_table[idx].name;
  if (f == 0) fader_mode_apply(name);
  if (f == 1) fader2_mode_apply(name);
  if (f == 2) fader3_mode_apply(name);
  // Recorded after the mode has been applied, and only once both lookups have succeeded.
  fader_mode_record(f);
}

const char* mix_mode_readout(int32_t f) {
  // One buffer per fader, so the three readouts do not overwrite each other. The text returned is
  // valid until the next call for the same fader, and the caller must not free it.
  static char text[3][64];
  if (f < 0 || f > 2) return "???";
  for (const mix_mode_label* r = mix_mode_labels; r->name; r++)
    if (strcmp(r->name, m.fader_mode[f].mode_name) == 0) {
      snprintf(text[f], sizeof text[f], "~154~#01#%s", r->label);
      return text[f];
    }
  return f == 0 ? "~154~#01#???" : "???";
}

int32_t blur_choice_get() { return blur_mode_current_index(); }

void blur_choice_set(int32_t entry) {
  // The entry is used as an index just below, so anything outside the table is dropped.
  if (entry < 0 || entry >= BLUR_MODE_COUNT) return;
  blur_mode_select(blur_modes_table[entry].name, 1);
}

// Steps the fader's map and wraps at both ends. With 10 maps, one step back from 0 gives -1, which
// becomes 9, and one step on from 9 gives 0. The sum is made in 64 bits so that it cannot
// overflow, and an empty map list returns before the division.
void fader_thumb_wheel(int32_t f, int32_t steps) {
  if (f < 0 || f > 2 || fader_map_count <= 0) return;
  // With the third-map option on, fader 1 keeps its map while the crossfade is between its ends;
  // it can be changed only at 0 or 255.
  if (f == 0 && m.fader_map_3rd && m.cross_fade >= 1 && m.cross_fade <= 254) return;
  int32_t* map = map_of(f);
  const int64_t v = (static_cast<int64_t>(*map) + steps) % fader_map_count;
  *map = static_cast<int32_t>(v < 0 ? v + fader_map_count : v);
}

void fader_thumbs_invalidate() {
  // The next thumb_update of each fader then copies its thumbnail again, even if the map number
  // has not changed.
  for (int32_t& s : fader_thumb_shown) s = -1;
}

const char* keyboard_focus_text() {
  // The order is the priority: Caps Lock hides the GUI grab, and both hide the control target.
  // Targets outside 0..8 read as "none".
  if (engine_settings.caps_lock_on) return "#C4#TRIG";
  if (gui_keyboard_grab) return "#B7#IGUI";
  static const char* const TARGETS[9] = {"#80#src1", "#90#src2", "#A0#src3", "#F7#mstr", "none",
                                         "#10#mix1", "#20#mix2", "#E7#mix3", "#17#tool"};
  return control_target >= 0 && control_target < 9 ? TARGETS[control_target] : "none";
}

const char* touchpad_focus_text() {
  const touchpad_record& t = touchpad_state;
  if (!t.present) return "";
  // Only modes 10 to 13 look at this; it decides which of their two texts is shown.
  const bool pfx = t.direct_row == -1;
  switch (t.mode) {
    case 0: return "       ";
    case 1: return "#10#mx1#00#-#20#mx2";
    case 2: return "#27#con-brt";
    case 3: return "#37#col-clr";
    case 4: return "#47#blr-tds";
    case 5: return "#57#mouse#00#  ";
    case 6: return "#67#keycols";
    case 7: return "#77#hvshift";
    case 8: return "#87#row#00#    ";
    case 9: return "#E7#mix#01# #00#MST";
    case 10: return pfx ? "#80#src1#01#pfx" : "#80#src1#00#    ";
    case 11: return pfx ? "#90#src2#01#pfx" : "#90#src2#00#    ";
    case 12: return pfx ? "#A0#src3#01#pfx" : "#A0#src3#00#    ";
    case 13: return pfx ? "#F7#mst#01# pfx" : "#F7#mst#00# #F7#src";
    default: return "undefed";
  }
}

void mixer_windows_open() {
  // Opened again, the panels' records are rebuilt below: what their items
  // made goes first.
  for (gui_window& w : mixer_fader_windows) window_free_items(&w);
  // The subwindows' items are freed before those of the window that contains them, and all of them
  // before the records they belong to are overwritten.
  window_free_items(&mixer_master_window);
  window_free_items(&mixer_all_window);
  for (int f = 0; f < 3; f++) {
    picture_free(&fader_thumbs[f]);
    picture_alloc8(&fader_thumbs[f], 32, 24);
    // The new thumbnail picture holds no map yet, so the cached number has to go or thumb_update
    // might skip the copy.
    fader_thumb_shown[f] = -1;
    mixer_mix_flags[f] = 0;
  }
  picture_free(&wmix_ccol);
  picture_free(&wmix_keycl);
  // Neither result is checked: when a picture is missing or unsuitable, gradient_pixel takes its
  // colours from the hue table instead.
  data_read_picture("vexaline\\gui\\wmix_ccol.tga", &wmix_ccol, -1, -1);
  data_read_picture("vexaline\\gui\\wmix_keycl.tga", &wmix_keycl, -1, -1);
  fader_panel_build<0>();
  fader_panel_build<1>();
  fader_panel_build<2>();
  master_build();
  static const char* const TITLES[3] = {"MIXER FADER1", "MIXER FADER2", "MIXER FADER3"};
  // The layouts keep pointers to the rows, so this comes after the panels have been built. These
  // windows get no place or size of their own; the rows of MIXER ALL place those it shows.
  for (int f = 0; f < 3; f++) {
    window_init(&mixer_fader_windows[f], TITLES[f], 0, 0, 0, 0);
    window_add_layout(&mixer_fader_windows[f], faders[f].rows);
  }
  window_init(&mixer_master_window, "MIXER MASTER", 0, 0, 0, 0);
  window_add_layout(&mixer_master_window, master_rows);
  window_init(&mixer_all_window, "MIXER ALL", 0, 62, 80, 34);
  // Only the outer window is registered; the fader and master windows are reached through its
  // subwindow items.
  window_register(&mixer_all_window);
  // An earlier opening without a touchpad has blanked this label at the end of the function, so
  // the text is put back first.
  snprintf(pad_focus_label, sizeof pad_focus_label, "%s", "PADfocus:");
  window_add_layout(&mixer_all_window, ALL_ROWS);
  sub_fader1.window = &mixer_fader_windows[0];
  sub_fader2.window = &mixer_fader_windows[1];
  sub_empty.window = nullptr;
  sub_master.window = &mixer_master_window;
  // The inner windows get their items before the outer one, so they are complete when MIXER ALL is
  // created and drawn.
  for (gui_window& w : mixer_fader_windows) window_create_items(&w);
  window_create_items(&mixer_master_window);
  window_create_items(&mixer_all_window);
  window_draw(&mixer_all_window);
  // Without a touchpad the label becomes an empty string. Its item stays in the layout and points
  // at the same buffer, so no row has to be removed.
  if (!touchpad_state.present) pad_focus_label[0] = 0;
}
