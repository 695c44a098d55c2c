// The poem source's panel: 71 items over the edit block.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/source_host.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "gui/source_panel.h"
#include "sources/text/poemviz.h"
#include "gui/shared_colours.h"

namespace {

// Builds the poem source's control window over the static edit block. Tables describe the sliders
// and links, and small helpers turn each row into a widget that points straight at a field of that
// block, so an edit needs no copying back. The widgets, label buffers and window are static
// because the window and host keep using them after the build returns. The link and menu actions
// write the same block, so their results show in the same controls.
gui_window window;
widget_custom header_item;
widget_text_cb name_item;
widget_number number_item;
// Holds the 5-byte colour code, 20 name columns and the closing zero, 26 bytes in use.
char name_buffer[32];

// One slider of the panel: its cell, label, shape and the field it edits.
struct slider_row {
  int8_t x, y;
  const char* label;
  uint8_t flags;  // 0 vertical, 1 horizontal
  uint8_t w, h;
  int32_t min, max;
  // A pointer to member lets the table be constant and is turned into an address at build time.
  // Its type admits int32_t fields alone, so byte flags go through toggles.
  int32_t poemviz_params::*field;
};

using P = poemviz_params;
// Position and rotation come in groups: the fixed value, then the swing's period and its
// amplitude, and for rotation the spin as well. A period of 1 makes the swing zero. The spin is a
// turn's duration, so values near 0 turn fastest and 0 stops it. The centre and font waves may go
// down to 0, which the renderer takes as switched off.
const slider_row slider_rows[] = {
    {1, 0, "posx", 0, 2, 8, -10000, 10000, &P::pos_x},
    {3, 0, "", 0, 1, 8, 1, 20000, &P::pos_xs},
    {4, 0, "", 0, 1, 8, 0, 500, &P::pos_xa},
    {6, 0, "posy", 0, 2, 8, -10000, 10000, &P::pos_y},
    {8, 0, "", 0, 1, 8, 1, 20000, &P::pos_ys},
    {9, 0, "", 0, 1, 8, 0, 500, &P::pos_ya},
    {11, 0, "posz", 0, 2, 8, -20000, 20000, &P::pos_z},
    {13, 0, "", 0, 1, 8, 1, 20000, &P::pos_zs},
    {14, 0, "", 0, 1, 8, 0, 1000, &P::pos_za},
    {16, 0, "rotxa", 0, 2, 8, 0, 1024, &P::rot_x},
    {18, 0, "", 0, 1, 8, 1, 20000, &P::rot_xs},
    {19, 0, "", 0, 1, 8, 0, 500, &P::rot_xa},
    {20, 0, "", 0, 1, 8, -100000, 100000, &P::rot_xadd},
    {22, 0, "rotya", 0, 2, 8, 0, 1024, &P::rot_y},
    {24, 0, "", 0, 1, 8, 1, 20000, &P::rot_ys},
    {25, 0, "", 0, 1, 8, 0, 500, &P::rot_ya},
    {26, 0, "", 0, 1, 8, -100000, 100000, &P::rot_yadd},
    {28, 0, "rotza", 0, 2, 8, 0, 1024, &P::rot_z},
    {30, 0, "", 0, 1, 8, 1, 20000, &P::rot_zs},
    {31, 0, "", 0, 1, 8, 0, 500, &P::rot_za},
    {32, 0, "", 0, 1, 8, -100000, 100000, &P::rot_zadd},
    {34, 0, "hs", 0, 2, 8, 0, 5000, &P::hor_s},
    {37, 0, "he", 0, 2, 8, 0, 5000, &P::hor_e},
    {40, 0, "sc", 0, 2, 8, 1, 4096, &P::scale},
    {42, 0, "t", 0, 1, 8, 1, 40000, &P::scale_time},
    {43, 0, "*", 0, 1, 8, 0, 1000, &P::scale_fmul},
    {44, 0, "a", 0, 1, 8, 1, 1024, &P::scale_amp},
    {36, 10, "alf", 0, 3, 8, 0, 255, &P::alfa_max},
    {40, 10, "f", 0, 1, 8, 1, 20000, &P::alfa_freq},
    {41, 10, "*", 0, 1, 8, 1, 1000, &P::alfa_fmul},
    {42, 10, "a", 0, 1, 8, 0, 256, &P::alfa_amp},
    {44, 10, "c", 0, 1, 8, 0, 255, &P::circ_alfa},
    {45, 10, "l", 0, 1, 8, 0, 255, &P::line_alfa},
    {1, 10, "fnt", 0, 3, 8, 0, 511, &P::font_scale},
    {5, 10, "f", 0, 1, 8, 0, 40000, &P::font_scale_freq},
    {6, 10, "*", 0, 1, 8, 1, 1000, &P::font_scale_fmul},
    {7, 10, "a", 0, 1, 8, 0, 256, &P::font_scale_amp},
    {19, 10, "sx", 0, 2, 8, -512, 512, &P::shift_x},
    {22, 10, "sy", 0, 2, 8, -512, 512, &P::shift_y},
    {25, 10, "sz", 0, 2, 8, -512, 512, &P::shift_z},
    {10, 10, "f", 0, 1, 8, 0, 40000, &P::mid_x_freq},
    {11, 10, "*", 0, 1, 8, 1, 1000, &P::mid_x_fmul},
    {12, 10, "a", 0, 1, 8, 0, 512, &P::mid_x_amp},
    {14, 10, "f", 0, 1, 8, 0, 40000, &P::mid_y_freq},
    {15, 10, "*", 0, 1, 8, 1, 1000, &P::mid_y_fmul},
    {16, 10, "a", 0, 1, 8, 0, 512, &P::mid_y_amp},
};
constexpr int slider_count = int(sizeof slider_rows / sizeof slider_rows[0]);
widget_slider sliders[slider_count];

// Sliders of the lower rows, added among the toggles in the panel's order.
const slider_row lower_sliders[] = {
    {11, 20, "sc", 1, 6, 1, -256, 1024, &P::circ_scale},
    {11, 21, "sc", 1, 6, 1, -256, 128, &P::line_scale},
    {19, 21, "n", 1, 3, 1, 0, 255, &P::line_n},
    {31, 20, "p1", 1, 6, 1, 0, 255, &P::param1},
    {31, 21, "p2", 1, 6, 1, 0, 255, &P::param2},
};
// One widget for each row of lower_sliders; the two arrays are matched by index in the panel
// build.
widget_slider lower[5];

struct link_row {
  int8_t x, y;
  const char* text;
  void (*action)();
  const char* help;
};
const link_row link_rows[] = {
    {31, 9, "#09#~175~r~134~pos", poemviz_clear_motion, "^HELP^"},
    {39, 9, "#09#~175~r~134~rot", poemviz_clear_spin, "^HELP^"},
    {20, 19, "#09#~175~r~134~shf", poemviz_clear_shift, "^HELP^"},
};
widget_link links[3];
widget_link scales_link, colour_link;

struct toggle_row {
  int8_t x, y;
  const char* word;
  uint8_t poemviz_params::*field;
};
widget_toggle toggles[10];
// Two label texts for each toggle, off then on. The widgets point into this store, so it must
// outlive the build.
char toggle_labels[10][2][40];

widget_spinner grad_spinner;
widget_text_menu layout_menu;

// Clearing the widget first drops whatever an earlier build left in it, so fields not set below
// start at zero.
void add_slider(widget_slider& s, const slider_row& r) {
  s = {};
  s.flags = r.flags;
  s.label = r.label;
  s.w = r.w;
  s.h = r.h;
  s.min = r.min;
  s.max = r.max;
  // Binds the slider to the edit block itself, so moving it changes the value at once.
  s.value = &(poemviz_static.*r.field);
  s.last = -1;
  s.help = "";
  window_add_item(&window, r.x, r.y, &s, item_slider);
}

// The index picks both the widget and its pair of labels, so each toggle of the panel needs its
// own number from 0 to 9; a repeated one would overwrite the earlier toggle.
void add_toggle(int index, int x, int y, const char* word, uint8_t* flag) {
  widget_toggle& t = toggles[index];
  snprintf(toggle_labels[index][0], sizeof toggle_labels[index][0], "%s~166~#05#~160~~161~", word);
  snprintf(toggle_labels[index][1], sizeof toggle_labels[index][1], "%s~166~#01#~162~~163~", word);
  t = {};
  t.flag = flag;
  t.last = -1;
  t.off = {toggle_labels[index][0], "^HELP^"};
  t.on = {toggle_labels[index][1], "^HELP^"};
  window_add_item(&window, x, y, &t, item_toggle);
}

// The row's pointers are copied into the link, so the row may be a temporary, as it is for the
// scales and colour links.
void add_link(widget_link& l, const link_row& r) {
  l = {r.text, r.action, r.help};
  window_add_item(&window, r.x, r.y, &l, item_link);
}

const char* name_text_for_item(int32_t, uint8_t*) { return poemviz_name_text(); }

}  // namespace

// Returns a shared static buffer, which the next call overwrites. A banner outside the list, such
// as -1, gives the "no text" line.
const char* poemviz_name_text() {
  const poemviz_params& p = poemviz_static;
  if (p.banner < 0 || p.banner >= poem_count) {
    snprintf(name_buffer, sizeof name_buffer, "~181~%-19s", "no text");
    return name_buffer;
  }
  memcpy(name_buffer, "~181~", 5);
  memset(name_buffer + 5, ' ', 20);
  const char* name = poem_list[p.banner].name;
  // Longer names are cut at 20 bytes and shorter ones keep the blanks laid down before, so a name
  // of 7 leaves 13.
  memcpy(name_buffer + 5, name, std::min<size_t>(20, strlen(name)));
  name_buffer[25] = 0;
  return name_buffer;
}

// Returns the view to rest: besides position and its swing it resets fade, horizon, scale and the
// rotation angles. The continuous spin has its own link and is left running.
void poemviz_clear_motion() {
  poemviz_params& p = poemviz_static;
  p.x = p.y = -1;
  p.scale_now = 512.0f;
  p.offset_x = p.offset_z = 0.0f;
  p.alfa_max = 255;
  p.hor_s = 0;
  p.hor_e = 512;
  p.pos_x = p.pos_y = p.pos_z = 0;
  // A period of 1 always gives wave angle 0, so the swing is still whatever its amplitude.
  p.pos_xs = p.pos_ys = p.pos_zs = 1;
  p.pos_xa = p.pos_ya = p.pos_za = 0;
  // At scale 512 a word at depth 512 is projected one unit to one pixel.
  p.scale = 512;
  // Zero makes the renderer use the scale alone, without its wave.
  p.scale_time = 0;
  p.scale_amp = 0;
  p.rot_x = p.rot_y = p.rot_z = 0;
  p.rot_xs = p.rot_ys = p.rot_zs = 1;
  p.rot_xa = p.rot_ya = p.rot_za = 0;
}

// With all three at zero the angles fall back to their fixed and swinging parts.
void poemviz_clear_spin() { poemviz_static.rot_xadd = poemviz_static.rot_yadd = poemviz_static.rot_zadd = 0; }
void poemviz_clear_shift() { poemviz_static.shift_x = poemviz_static.shift_y = poemviz_static.shift_z = 0; }
// Zero is the neutral value of both: lines run from word to word, and circles have half the drawn
// word's width as radius.
void poemviz_clear_scales() { poemviz_static.line_scale = poemviz_static.circ_scale = 0; }

// Copies the four shared colours as they are now, so a later change to them needs another click.
// The first two are the gradient's ends, the third colours the lines and the fourth the circles.
void poemviz_take_colours() {
  uint8_t* cols[4] = {poemviz_static.col1, poemviz_static.col2, poemviz_static.col3, poemviz_static.col4};
  for (int k = 0; k < 4; ++k) {
    cols[k][0] = uint8_t(shared_colours[k].r);
    cols[k][1] = uint8_t(shared_colours[k].g);
    cols[k][2] = uint8_t(shared_colours[k].b);
  }
}

// Accepts the four entries of the layout menu and ignores any other index.
void poemviz_layout_menu(int32_t index) {
  if (index < 0 || index > 3) return;
  poem_layout(&poemviz_static, index);
}

void poemviz_panel(source_ctx* ctx) {
  poemviz_params& p = poemviz_static;
  // A panel built again lets the items of the last build go first.
  panel_window_begin(&window, "POEMVIZ", &header_item);
  name_item = {};
  name_item.produce = name_text_for_item;
  name_item.help = "";
  window_add_item(&window, 1, 9, &name_item, item_text_cb);
  // The range starts at -1, which selects no poem and leaves the frame cleared. The upper end is
  // taken from poem_count at build time, so a longer list shows here after the panel is built
  // again.
  number_item = {"~181~text", -1, poem_count - 1, &p.banner, -1, "^HELP^", 0};
  window_add_item(&window, 22, 9, &number_item, item_number);
  for (int i = 0; i < slider_count; ++i) add_slider(sliders[i], slider_rows[i]);
  for (int i = 0; i < 3; ++i) add_link(links[i], link_rows[i]);
  // The lower rows are written out one by one because sliders and links sit between the toggles.
  add_toggle(0, 1, 20, "circ", &p.circ);
  add_slider(lower[0], lower_sliders[0]);
  add_toggle(1, 18, 20, "f", &p.circ_full);
  add_toggle(2, 23, 20, "ga", &p.circ_alfa_glob);
  add_toggle(3, 1, 21, "line", &p.line);
  add_slider(lower[1], lower_sliders[1]);
  add_slider(lower[2], lower_sliders[2]);
  add_toggle(4, 23, 21, "ga", &p.line_alfa_glob);
  add_link(scales_link, {14, 19, "#09#~175~r~134~", poemviz_clear_scales, "^HELP^"});
  add_toggle(5, 29, 11, "glz", &p.global_z);
  add_toggle(6, 28, 13, "inva", &p.alfa_inv);
  add_toggle(7, 29, 14, "mid", &p.alfa_mid);
  add_toggle(8, 28, 16, "grad", &p.col_grad);
  grad_spinner = {};
  // The three entries match the renderer's gradient types: 0 follows the word's brightness, 1 its
  // X position and 2 its Y position.
  grad_spinner.count = 3;
  grad_spinner.index = &p.grad_type;
  grad_spinner.last = -1;
  grad_spinner.entries[0] = {"#00#zet", ""};
  grad_spinner.entries[1] = {"#00#hor", ""};
  grad_spinner.entries[2] = {"#00#ver", ""};
  window_add_item(&window, 28, 17, &grad_spinner, item_spinner);
  add_toggle(9, 28, 18, "swap", &p.grad_swap);
  add_slider(lower[3], lower_sliders[3]);
  add_slider(lower[4], lower_sliders[4]);
  layout_menu = panel_text_menu(poemviz_layout_menu,
                                {{1, 1, "#09#1", ""}, {2, 0, "#09#2", ""}, {3, 1, "#09#3", ""}, {0, 0, "#09#4", ""}});
  window_add_item(&window, 38, 20, &layout_menu, item_text_menu);
  add_link(colour_link, {43, 21, "col", poemviz_take_colours, ""});
  // Comes after the last item is added, so that the whole set is there when the window's items are
  // created.
  window_create_items(&window);
  ctx->panel = &window;
}
