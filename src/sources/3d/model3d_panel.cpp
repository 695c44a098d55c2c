// The model viewer's panel "BLACK": the shared header, a row of vertical
// sliders for each object's motion, the drawing switches of each object, the
// merge and background controls and three links, all bound to the static block.
#include <cstddef>
#include <cstring>

#include "core/source_host.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "sources/3d/model3d.h"
#include "gui/source_panel.h"
#include "gui/shared_colours.h"

gui_window model3d_panel;

namespace {

#define OFF "~166~#05#~160~~161~"
#define ON "~166~#01#~162~~163~"
// Expands to two initialisers, the off label and then the on label. The text is joined by literal
// concatenation, so t must be a string literal and not a variable.
#define TOGGLE_LABELS(t) {t OFF, "^HELP^"}, {t ON, "^HELP^"}

const char* const HELP = "^HELP^";

// One vertical motion slider: column, label, width, range, field in the motion run.
struct motion_slider {
  // Column of the slider in the window; the row comes from build(), which lets both objects share
  // one table.
  int32_t x;
  const char* label;
  uint8_t w;
  int32_t min, max;
  int field;  // index into model3d_motion; -1: the object's alpha
};

// Fields 0 to 25 each appear once, and -1 adds the alpha, which makes 27. The same 27 sizes the
// motion array and bounds the loop in build(), so a new slider means changing all three.
const motion_slider motion_sliders[27] = {
    {1, "posx", 2, -10000, 10000, 5},  {3, "", 1, 1, 20000, 6},       {4, "", 1, 0, 500, 7},
    {6, "posy", 2, -10000, 10000, 8},  {8, "", 1, 1, 20000, 9},       {9, "", 1, 0, 500, 10},
    {11, "posz", 2, -10000, 10000, 11}, {13, "", 1, 1, 20000, 12},    {14, "", 1, 0, 500, 13},
    {16, "rotxa", 2, 0, 1024, 14},     {18, "", 1, 1, 20000, 15},     {19, "", 1, 0, 500, 16},
    {20, "", 1, -40000, 40000, 17},    {22, "rotya", 2, 0, 1024, 18}, {24, "", 1, 1, 20000, 19},
    {25, "", 1, 0, 500, 20},           {26, "", 1, -40000, 40000, 21}, {28, "rotza", 2, 0, 1024, 22},
    {30, "", 1, 1, 20000, 23},         {31, "", 1, 0, 500, 24},       {32, "", 1, -40000, 40000, 25},
    {34, "hs", 2, 0, 2000, 3},         {37, "he", 2, 0, 2000, 4},     {40, "sc", 2, 1, 4096, 0},
    {42, "t", 1, 1, 20000, 1},         {43, "a", 1, 1, 4096, 2},      {45, "a", 1, 0, 255, -1},
};

// The window is given the addresses of these items, so they have static storage and outlive
// build().
widget_custom header;
widget_slider motion[2][27];
widget_number numbers[4];  // model, model_txt, model2, model2_txt
widget_slider bars[2][4];  // per object: flat level, line, dots alfa; object 1 also the merge's
widget_slider merge_bars[4];
widget_slider levels_bar;
widget_toggle toggles[16];
widget_link links[3];
// Set after the first build, so that later calls reuse the window and don't add its items a second
// time.
bool built = false;

// Maxima the number items hold before the first panel.
struct number_ranges {
  // Equals a count of 0 less 1: with no models there is no valid index. build() runs with these
  // starting values, and model3d_panel_build replaces them right after.
  int32_t model_max = -1;
  int32_t texture_max = 99;
} ranges;

int32_t* motion_field(int o, int field) {
  // The alpha isn't reached through the run that starts at scale, so the table marks it with a
  // negative index and it is picked by name.
  if (field < 0) return o == 0 ? &model3d_static.model_alfa : &model3d_static.model2_alfa;
  int32_t* base = o == 0 ? &model3d_static.scale : &model3d_static.scale2;
  // Relies on the motion fields being consecutive int32_t members in the block, starting at scale
  // or scale2. Field 5 is the fifth integer after it, which the table labels posx. Reordering
  // those members would silently bind sliders to other values.
  return base + field;
}

widget_slider vertical(const char* label, uint8_t w, int32_t min, int32_t max, int32_t* value) {
  return panel_slider(label, w, 8, min, max, value);
}

widget_slider horizontal(const char* label, uint8_t w, int32_t min, int32_t max, int32_t* value) {
  // Starts from the vertical slider and overrides flags and h, so whatever else panel_slider sets
  // stays the same for both directions.
  widget_slider s = vertical(label, w, min, max, value);
  s.flags = 1;
  s.h = 1;
  return s;
}

widget_number number(int32_t min, int32_t max, int32_t* value) { return panel_number("", min, max, value, HELP); }

// Writes into the number items themselves, so an existing window gets the new limits without being
// rebuilt. Items 0 and 2 hold models, 1 and 3 textures.
void apply_ranges() {
  numbers[0].max = numbers[2].max = ranges.model_max;
  numbers[1].max = numbers[3].max = ranges.texture_max;
}

// Fills each item before handing its address to the window. The bindings point into model3d_static
// and not into a slot's block, which is why one window can serve repeated calls.
void build() {
  model3d_params& p = model3d_static;
  gui_window* w = &model3d_panel;
  window_init(w, "BLACK", 0, 0, 0, 0);
  panel_header_add(w, &header);

  for (int o = 0; o < 2; o++) {
    // Object 2's sliders start 11 rows down. That leaves rows 9 and 10 for object 1's switches,
    // while object 2's own go on rows 20 to 22.
    const int row = o == 0 ? 0 : 11;
    for (int k = 0; k < 27; k++) {
      const motion_slider& m = motion_sliders[k];
      motion[o][k] = vertical(m.label, m.w, m.min, m.max, motion_field(o, m.field));
      window_add_item(w, m.x, row, &motion[o][k], item_slider);
    }
    if (o == 0) {
      numbers[0] = number(0, ranges.model_max, &p.model);
      // The minimum is below zero because a negative texture number is a value in its own right,
      // which the loader also accepts. It must agree with the -4 in model3d_panel_ranges.
      numbers[1] = number(-4, ranges.texture_max, &p.model_txt);
      toggles[0] = {&p.model_on, -1, TOGGLE_LABELS("o")};
      toggles[1] = {&p.model_tmap, -1, TOGGLE_LABELS("t")};
      toggles[2] = {&p.model_flat, -1, TOGGLE_LABELS("f")};
      toggles[3] = {&p.model_dots, -1, TOGGLE_LABELS("*")};
      toggles[4] = {&p.merge_on, -1, TOGGLE_LABELS("m")};
      toggles[5] = {&p.merge_dir, -1, TOGGLE_LABELS("d")};
      toggles[6] = {&p.merge_dots, -1, TOGGLE_LABELS("*")};
      bars[0][0] = horizontal("l", 4, 0, 255, &p.model_flat_level);
      bars[0][1] = horizontal("l", 3, 1, 128, &p.model_line);
      bars[0][2] = horizontal("a", 4, 0, 255, &p.model_dots_alfa);
      // The merge controls belong to both objects together but are made once, in object 1's pass,
      // and sit in its two rows.
      merge_bars[0] = horizontal("a", 4, 0, 255, &p.merge_alfa);
      merge_bars[1] = horizontal("s", 4, 0, 96, &p.merge_skip);
      merge_bars[2] = horizontal("a", 4, 0, 255, &p.merge_dots_alfa);
      merge_bars[3] = horizontal("l", 3, 1, 128, &p.merge_line);
      links[0] = {"#09#~175~r~134~", model3d_stop_turn1, HELP};
      window_add_item(w, 6, 9, &numbers[0], item_number);
      window_add_item(w, 1, 9, &toggles[0], item_toggle);
      window_add_item(w, 11, 9, &toggles[1], item_toggle);
      window_add_item(w, 16, 9, &numbers[1], item_number);
      window_add_item(w, 17, 10, &toggles[2], item_toggle);
      window_add_item(w, 22, 10, &bars[0][0], item_slider);
      window_add_item(w, 2, 10, &bars[0][1], item_slider);
      window_add_item(w, 6, 10, &toggles[3], item_toggle);
      window_add_item(w, 12, 10, &bars[0][2], item_slider);
      window_add_item(w, 21, 9, &toggles[4], item_toggle);
      window_add_item(w, 36, 9, &merge_bars[0], item_slider);
      window_add_item(w, 42, 9, &merge_bars[1], item_slider);
      window_add_item(w, 26, 9, &toggles[5], item_toggle);
      window_add_item(w, 30, 10, &toggles[6], item_toggle);
      window_add_item(w, 36, 10, &merge_bars[2], item_slider);
      window_add_item(w, 42, 10, &merge_bars[3], item_slider);
      window_add_item(w, 28, 10, &links[0], item_link);
    } else {
      numbers[2] = number(0, ranges.model_max, &p.model2);
      numbers[3] = number(-4, ranges.texture_max, &p.model2_txt);
      toggles[7] = {&p.model2_on, -1, TOGGLE_LABELS("o")};
      toggles[8] = {&p.model2_tmap, -1, TOGGLE_LABELS("t")};
      toggles[9] = {&p.model2_flat, -1, TOGGLE_LABELS("f")};
      toggles[10] = {&p.model2_dots, -1, TOGGLE_LABELS("*")};
      // keep_bg, clear_bg and the levels bar apply to the whole picture rather than object 2; they
      // are only placed in its rows.
      toggles[11] = {&p.keep_bg, -1, TOGGLE_LABELS("kb")};
      toggles[12] = {&p.clear_bg, -1, TOGGLE_LABELS("cb")};
      bars[1][0] = horizontal("l", 4, 0, 255, &p.model2_flat_level);
      bars[1][1] = horizontal("l", 3, 1, 128, &p.model2_line);
      bars[1][2] = horizontal("a", 4, 0, 255, &p.model2_dots_alfa);
      levels_bar = horizontal("l", 8, 0, 255, &p.levels);
      links[1] = {"col", model3d_colours_from_tool, ""};
      links[2] = {"#09#~175~r~134~", model3d_stop_turn2, HELP};
      window_add_item(w, 6, 20, &numbers[2], item_number);
      window_add_item(w, 1, 20, &toggles[7], item_toggle);
      window_add_item(w, 11, 20, &toggles[8], item_toggle);
      window_add_item(w, 16, 20, &numbers[3], item_number);
      window_add_item(w, 17, 21, &toggles[9], item_toggle);
      window_add_item(w, 22, 22, &bars[1][0], item_slider);
      window_add_item(w, 2, 21, &bars[1][1], item_slider);
      window_add_item(w, 6, 21, &toggles[10], item_toggle);
      window_add_item(w, 12, 21, &bars[1][2], item_slider);
      window_add_item(w, 21, 21, &toggles[11], item_toggle);
      window_add_item(w, 27, 21, &toggles[12], item_toggle);
      window_add_item(w, 34, 21, &levels_bar, item_slider);
      window_add_item(w, 43, 21, &links[1], item_link);
      window_add_item(w, 28, 20, &links[2], item_link);
    }
  }
}

}  // namespace

void model3d_panel_build(source_ctx* ctx) {
  // The records live for the run: the window is made once and handed out again.
  if (!built) {
    // build() comes before window_create_items, which works on the window that build() has filled.
    build();
    built = true;
    ctx->panel = &model3d_panel;
    window_create_items(&model3d_panel);
  }
  ctx->panel = &model3d_panel;
  // The limits are taken again on each call, so lists that have grown since the last one become
  // reachable: 12 models give a maximum of 11.
  ranges.model_max = model3d_models.count - 1;
  ranges.texture_max = model3d_texture_count - 1;
  apply_ranges();
}

// Reports the limits stored by the latest model3d_panel_build, not the current counts. Before the
// first build that is -1 for models and 99 for textures.
void model3d_panel_ranges(int32_t* model_max, int32_t* texture_min, int32_t* texture_max) {
  *model_max = ranges.model_max;
  *texture_min = -4;
  *texture_max = ranges.texture_max;
}

void model3d_colours_from_tool() {
  // Each pointer names a red byte, and green and blue are reached as the next two bytes. The block
  // must therefore keep r, g and b of a colour adjacent and in that order.
  uint8_t* cols[5] = {&model3d_static.col1_r, &model3d_static.col2_r, &model3d_static.col3_r,
                      &model3d_static.col4_r, &model3d_static.col5_r};
  // Tool colour i goes to colour i + 1 of the block, so the first five tool colours are used.
  for (int i = 0; i < 5; i++) {
    cols[i][0] = static_cast<uint8_t>(tool_colours[i].r);
    cols[i][1] = static_cast<uint8_t>(tool_colours[i].g);
    cols[i][2] = static_cast<uint8_t>(tool_colours[i].b);
  }
}

// Clears only what the rot_*add fields hold; the rot_x, rot_y and rot_z settings with their speeds
// and amplitudes stay.
void model3d_stop_turn1() {
  model3d_static.rot_xadd = 0;
  model3d_static.rot_yadd = 0;
  model3d_static.rot_zadd = 0;
}

// A twin of model3d_stop_turn1, since a link's function takes no argument that could name the
// object.
void model3d_stop_turn2() {
  model3d_static.rot_xadd2 = 0;
  model3d_static.rot_yadd2 = 0;
  model3d_static.rot_zadd2 = 0;
}
