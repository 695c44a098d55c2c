// The effect set panels: SET 1, SET 2 and SET 3, every item bound to a field
// of the edit block, and their custom pictures and callbacks.
#include "gui/panels/pfx_sets.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "control/combos.h"
#include "core/frames.h"
#include "faders/fader_maps.h"
#include "gui/gui_draw.h"
#include "gui/panel_parts.h"
#include "gui/gui_state.h"
#include "gui/panels/mixer_windows.h"
#include "gui/panels/pfx_windows.h"
#include "picture/image_cache.h"
#include "posteffects/pfx_resources.h"
#include "posteffects/posteffects.h"

// These handles are null until set1, set2 and set3 fill them, so code that uses one must test it
// first, as lens_twirl_bind does. A new build overwrites them with the new items.
widget_number_fmt* pfx_zoom2x_x_item = nullptr;
widget_number_fmt* pfx_zoom2x_y_item = nullptr;
widget_number_fmt* pfx_pos_x_item = nullptr;
widget_number_fmt* pfx_pos_y_item = nullptr;
widget_xy_pad* pfx_pos_pad = nullptr;
widget_number* pfx_offset_map_item = nullptr;
widget_number* pfx_grad_map_item = nullptr;
widget_spinner_fn* pfx_font_item = nullptr;
widget_number* pfx_overlay_pic_item = nullptr;
widget_slider* pfx_lens_slider = nullptr;
widget_number* pfx_lens_number = nullptr;

namespace {

// The items keep the addresses of fields in this block, not copies of the values. New settings
// must therefore be written into the same block; replacing it with another object would leave the
// controls on the old one.
pfx_params& e = pfx_edit_block;

// Texts made from parts live as long as the program.
const char* text(const std::string& s) {
  // A deque never moves its elements on push_back, so the pointers handed out earlier stay valid.
  // A vector would move its strings when it grows, and the text of short ones lies inside the
  // string object itself.
  static std::deque<std::string> store;
  store.push_back(s);
  return store.back().c_str();
}

const char* const OFF = "~166~#05#~160~~161~";
const char* const ON = "~166~#01#~162~~163~";

widget_toggle toggle_of(uint8_t* f, const std::string& off, const std::string& on) {
  return widget_toggle{f, -1, {text(off), nullptr}, {text(on), nullptr}};
}

// Each method builds one or more widgets around a field's address, has pfx_item store them and
// adds the resulting pointers to the layout at (x, y). gen_a and gen_b are the two generators of
// the panel being built; gen uses them unless the call names others.
struct builder {
  pfx_layout& l;
  int32_t gen_a, gen_b;

  void name_toggle(int x, int y, const std::string& n, uint8_t* f) {
    l.add(x, y, pfx_item(toggle_of(f, "#0e#" + n + OFF, "#0e#" + n + ON)), item_toggle);
  }
  // The on/off switch of a name over callbacks, for a switch that sets more
  // than its own flag.
  void name_switch(int x, int y, const std::string& n, int32_t (*get)(), void (*set)(int32_t)) {
    // The getter must return 0 or 1, the index of the off and on texts, which is why the callers
    // compare their flag with 0 instead of returning the raw byte.
    l.add(x, y,
          pfx_item(
              widget_choice_cb{2, -1, get, set, {{text("#0e#" + n + OFF), nullptr}, {text("#0e#" + n + ON), nullptr}}}),
          item_choice_cb);
  }
  void switch_(int x, int y, uint8_t* f) {
    l.add(x, y, pfx_item(toggle_of(f, std::string("#0e#~159~") + OFF, std::string("#0e#~159~") + ON)), item_toggle);
  }
  void small(int x, int y, const std::string& w, uint8_t* f) {
    // The word itself picks the colour code, so renaming "wrap" or "inv" at a call would also
    // change its colour.
    const std::string ink = (w == "wrap" || w == "inv") ? "#02#" : "#03#";
    l.add(x, y, pfx_item(toggle_of(f, ink + w + OFF, ink + w + ON)), item_toggle);
  }
  void dir(int x, int y, uint8_t* f) {
    l.add(x, y, pfx_item(toggle_of(f, "#03#dir~166~#00#~24~", "#03#dir~166~#00#~25~")), item_toggle);
  }
  void mix(int x, int y, uint8_t* f) {
    l.add(x, y, pfx_item(toggle_of(f, "#03#mix~166~#00#~136~~137~", "#03#mix~166~#00#~138~~139~")), item_toggle);
  }
  // The slider edits *v in place. The pointer is returned so that the caller can redirect it
  // later, as LENS/TWIRL does with its two levels.
  widget_slider* level(int x, int y, int32_t* v, int32_t lo, int32_t hi, int w = 3, int h = 4,
                       const char* label = "") {
    widget_slider* p = pfx_item(panel_slider(label, static_cast<uint8_t>(w), static_cast<uint8_t>(h), lo, hi, v));
    l.add(x, y, p, item_slider);
    return p;
  }
  widget_number* number(int x, int y, int32_t* v, int32_t lo, int32_t hi, const std::string& suffix) {
    widget_number* p = pfx_item(widget_number{text(suffix), lo, hi, v, -1, nullptr, 0});
    l.add(x, y, p, item_number);
    return p;
  }
  widget_number_fmt* number_fmt(int x, int y, int32_t* v, int32_t lo, int32_t hi, const char* format) {
    widget_number_fmt* p = pfx_item(widget_number_fmt{format, lo, hi, 4, v, -1, nullptr, 0});
    l.add(x, y, p, item_number_fmt);
    return p;
  }
  // A negative a or b stands for the panel's own generator. In set1, built with 1 and 2, a plain
  // gen call offers those two. Zero is not negative and would be passed on as it is.
  void gen(int x, int y, uint8_t* sel, int32_t a = -1, int32_t b = -1) {
    l.add(x, y, pfx_item(widget_gen_select{a < 0 ? gen_a : a, b < 0 ? gen_b : b, sel, nullptr, 0, 0, -1, -1}),
          item_gen_select);
  }
  void pair_gen(int x, int y, uint8_t* sel, int32_t a, int32_t b) { gen(x, y, sel, a, b); }
  // Places a knob, its number 3 rows below, an optional switch 3 columns to the right and the
  // generator selector 8 to the right. Knob and number edit the same integer. number_hi lets the
  // number go further than the knob: VECTORIZE turns to 999 but its number accepts 1000. A null f
  // leaves the switch out.
  void knob_block(int x, int y, const std::string& n, int32_t* p, int32_t lo, int32_t hi, uint8_t* f, uint8_t* g,
                  int32_t number_hi = -1) {
    l.add(x, y, pfx_item(widget_knob{"", lo, hi, p, -1, nullptr, 0, {}}), item_knob);
    number(x, y + 3, p, lo, number_hi < 0 ? hi : number_hi, "~169~~170~#0e#" + n);
    if (f) switch_(x + 3, y, f);
    gen(x + 8, y, g);
  }
  // The field receives the position of the label in the list, counted from 0, so reordering labels
  // changes what stored settings mean. The number of labels is not checked against the size of the
  // entries array, so a longer list must fit it. The texts are kept by pointer and have to outlive
  // the panel; string literals do.
  void spinner(int x, int y, uint8_t* f, std::initializer_list<const char*> labels) {
    widget_spinner s{};
    s.index = f;
    s.last = -1;
    for (const char* t : labels) s.entries[s.count++] = {t, nullptr};
    l.add(x, y, pfx_item(s), item_spinner);
  }
  void fader_mode(int x, int y, uint8_t* f, bool alfa = false) {
    widget_spinner s{};
    s.index = f;
    s.last = -1;
    for (const char* t : {"CRS", "LUM", "LSH", "COL", "ADD", "ADS", "DIF", "OFF", "LMC", "LCI"})
      s.entries[s.count++] = {t, nullptr};
    // ALF goes last so that the indices 0 to 9 name the same modes in both forms of the list. Only
    // a field whose user accepts index 10 should ask for it; here that is the overlay.
    if (alfa) s.entries[s.count++] = {"ALF", nullptr};
    l.add(x, y, pfx_item(s), item_spinner);
  }
  void label(int x, int y, const std::string& t) { l.add(x, y, pfx_item(widget_text{text(t)}), item_text); }
  void colour_picker(int x, int y, int32_t* r, int32_t* g, int32_t* b) {
    l.add(x, y, pfx_item(widget_colour_picker{r, g, b, -1, nullptr, 0, {}, 0, 0}), item_colour_picker);
  }
  // The pad edits two integers at once, each within its own limits. bg may be null, as for
  // POSITION. The paint hooks draw nothing on a face below their minimum of 25 or 33 pixels a
  // side, and the pads here that have a hook are built at exactly those sizes.
  widget_xy_pad* pad(int x, int y, int w, int h, int32_t* px, int32_t* py, int32_t xlo, int32_t xhi, int32_t ylo,
                     int32_t yhi, void (*bg)(widget_xy_pad*)) {
    widget_xy_pad p{};
    p.w = w;
    p.h = h;
    p.x_min = xlo;
    p.x_max = xhi;
    p.y_min = ylo;
    p.y_max = yhi;
    p.x = px;
    p.y = py;
    // INT32_MIN lies outside the ranges used here, so the first comparison with a real position
    // finds a difference.
    p.last_x = p.last_y = INT32_MIN;
    p.draw_hook = bg;
    widget_xy_pad* q = pfx_item(p);
    l.add(x, y, q, item_xy_pad);
    return q;
  }
};

// ------------------------------------------------------------------ pad backgrounds

void plus_sign(picture& p) {
  for (int i = 10; i <= 14; i++) {
    p.pixels[12 * p.width + i] = 128;
    p.pixels[i * p.width + 12] = 128;
  }
}

}  // namespace

void emboss_pad_paint(widget_xy_pad* s) {
  picture& p = s->face;
  if (!p.pixels || p.width < 25 || p.height < 25 || p.type != 1) return;
  // Midpoint circle of radius 12 around (12, 12), in whole numbers. err starts at 1 - 12 = -11 and
  // goes to -8, -3 and 4 while x reaches 3; being no longer negative there, it makes y step from
  // 12 to 11 after (3, 12) is drawn.
  int32_t x = 0, y = 12, err = 1 - 12;
  auto put = [&](int32_t px, int32_t py) {
    if (px >= 0 && py >= 0 && px < p.width && py < p.height) p.pixels[py * p.width + px] = 128;
  };
  while (x <= y) {
    // The loop walks one eighth of the circle, up to x = y. Swapping the two coordinates and
    // mirroring both signs gives the other seven eighths.
    for (auto [a, b] : {std::pair{x, y}, std::pair{y, x}}) {
      put(12 + a, 12 + b);
      put(12 - a, 12 + b);
      put(12 + a, 12 - b);
      put(12 - a, 12 - b);
    }
    if (err < 0) {
      err += 2 * x + 3;
    } else {
      err += 2 * x + 3 + 2 - 2 * y;
      y--;
    }
    x++;
  }
  plus_sign(p);
}

void pad_plus_paint(widget_xy_pad* s) {
  if (s->face.pixels && s->face.type == 1 && s->face.width >= 25 && s->face.height >= 25) plus_sign(s->face);
}

// The cross needs a 33 by 33 area, so smaller faces are left without one. The shift, RGB SPLIT and
// overlay position pads use it.
void pad_cross_paint(widget_xy_pad* s) {
  if (s->face.pixels && s->face.type == 1 && s->face.width >= 33 && s->face.height >= 33) picture8_cross(&s->face, 33);
}

// ------------------------------------------------------------------ callbacks

const char* font_face_label(int32_t i) {
  static char label[96];
  // No font name is expected to equal this start value, so the first call builds the label even
  // when the name is empty; an empty start value would return the unfilled buffer.
  static char last_name[64] = "\x01";
  const char* name = i >= 0 && i < pfx_font_count && i < PFX_MOSAIC_FONT_MAX ? pfx_font_names[i] : "";
  if (strcmp(name, last_name) == 0) return label;
  snprintf(last_name, sizeof last_name, "%s", name);
  const int32_t L = static_cast<int32_t>(strlen(name));
  // A name of 5 characters gets (8 - 5) / 2 = 1 filler on the left and 2 on the right. Names of 8
  // or more get none. The glyph alternates by cell number, so the pattern on the right continues
  // as if the name had been filler too.
  const int32_t F = (8 - L) / 2 > 0 ? (8 - L) / 2 : 0;
  // Bounded writes: every piece is appended only while it fits.
  size_t n = 0;
  auto put = [&](const char* s) {
    const size_t k = strlen(s);
    if (n + k < sizeof label) {
      memcpy(label + n, s, k);
      n += k;
    }
    label[n] = 0;
  };
  label[0] = 0;
  put("#0a#");
  int32_t cell = 0;
  for (; cell < F; cell++) put(cell % 2 == 0 ? "~183~" : "~182~");
  put("#00#");
  put(name);
  put("#0a#");
  for (cell += L; cell < 8; cell++) put(cell % 2 == 0 ? "~183~" : "~182~");
  return label;
}

// Points the shared slider and number at the level of the current mode, so lens and twirl each
// keep their own value. It is also the get callback of the mode spinner, so reading the mode
// repeats the binding and a mode changed elsewhere is picked up. A mode other than 0 or 1 leaves
// the old binding.
int32_t lens_twirl_bind() {
  const uint8_t mode = e.lens_twirl_mode;
  int32_t* target = mode == 0 ? &pfx_lens_level : mode == 1 ? &pfx_twirl_level : nullptr;
  if (target) {
    if (pfx_lens_slider) pfx_lens_slider->value = target;
    if (pfx_lens_number) pfx_lens_number->value = target;
  }
  return mode;
}

// i is the index of the entry in the menu that set1 builds beside POSITION: first the reset of all
// four values, then one entry for each. The two lists must keep the same order.
void shift_clear_menu(int32_t i) {
  if (i == 0) e.pos_x = e.pos_y = e.shift_x = e.shift_y = 0;
  if (i == 1) e.pos_x = 0;
  if (i == 2) e.pos_y = 0;
  if (i == 3) e.shift_x = 0;
  if (i == 4) e.shift_y = 0;
}

// Only raises a flag in the edit block and marks the fader thumbnails as outdated; no picture is
// taken here.
void fader_snap_click() {
  e.fader_snap = 1;
  fader_thumbs_invalidate();
}

// Lowers the block size to the nearest one that divides the frame: both sides for type 0, the
// width for 1, the height for 2. At 640 by 480 a size of 100 becomes 80 for type 0 and 96 for type
// 2. The search stops at 16 even if that does not divide, and a size of 16 or less is kept, so the
// remainder is never taken by 0.
void block_swap_fit() {
  int32_t s = e.block_swap_size;
  const int32_t W = frame_width, H = frame_height;
  switch (e.block_swap_type) {
    case 0:
      while (s > 16 && (W % s != 0 || H % s != 0)) s--;
      break;
    case 1:
      while (s > 16 && W % s != 0) s--;
      break;
    case 2:
      while (s > 16 && H % s != 0) s--;
      break;
    default: break;
  }
  e.block_swap_size = s;
}

// Maps the level to a gamma with 128 as the neutral 1.0. Below it the gamma is L / 128, so 64
// gives 0.5 and 0 gives 0. Above it the offset is added twice, so 192 gives 2.0 and 255 about
// 2.98.
double gamma_of(int32_t L) {
  double g = static_cast<double>(static_cast<float>(L - 128) / 128.0f) + 1.0;
  if (L > 128) g += static_cast<double>(static_cast<float>(L - 128) / 128.0f);
  return g;
}

// Reads the level from the edit block and ignores its arguments. The text is a static buffer,
// overwritten by the next call.
const char* gamma_value_text(int32_t, uint8_t*) {
  static char t[64];
  snprintf(t, sizeof t, "#02#~231~=#00#%.03f", gamma_of(e.gamma_level));
  return t;
}

void gamma_curve_draw(picture& p, int32_t level) {
  if (!p.pixels || p.width < 24 || p.height < 24) return;
  const double g = gamma_of(level);
  // Level 0 makes g zero and the exponent infinite. pow then yields 0 for every column but the
  // last, where the base is 1 and the result stays 1, so the curve lies on the bottom row and
  // jumps to the top at the right edge.
  const double ex = 1.0 / g;
  memset(p.pixels, 64, static_cast<size_t>(p.width) * p.height);
  // The diagonal is the curve of gamma 1.0, drawn darker as a reference. Row 0 is the top, hence
  // 23 - i.
  for (int i = 0; i < 24; i++) p.pixels[(23 - i) * p.width + i] = 128;
  int32_t prev = -1;
  for (int x = 0; x < 24; x++) {
    int32_t y = static_cast<int32_t>(23.0 - 23.0 * std::pow(x / 23.0, ex));
    if (y < 0) y = 23;
    if (y > 23) y = 23;
    // Where the curve climbs more than one row between columns, the column is filled down to just
    // above the previous point so that the line stays unbroken. At level 255 column 0 lies on row
    // 23 and column 1 on row 14, so rows 14 to 22 are filled.
    if (prev < 0 || prev - y <= 1) {
      p.pixels[y * p.width + x] = 255;
    } else {
      for (int32_t r = y; r <= prev - 1; r++) p.pixels[r * p.width + x] = 255;
    }
    prev = y;
  }
}

namespace {

// The level that the curve picture was last drawn for. set2 sets it back to -1, which the slider
// cannot reach, so a fresh panel draws its curve at the first update.
int32_t gamma_shown = -1;
void gamma_curve_update(widget_picture* s) {
  if (e.gamma_level == gamma_shown) return;
  gamma_shown = e.gamma_level;
  gamma_curve_draw(*s->pic, e.gamma_level);
  s->redraw = gui_state.redraw_frames;
}

// ZOOM2X position view.
int32_t zoom_cx = -1, zoom_cy = -1;
// Works for as long as the button is held, so the position can be dragged. Pointer columns 0 to 31
// spread over 0 to frame_width - 1: at width 640, column 16 gives 639 * 16 / 31 = 329. While
// zoom2x_mouse is on, this view leaves the position alone.
void zoom2x_view_mouse(widget_picture*) {
  if (!gui_mouse_in(0, 0, 31, 23) || !gui_state.button_left || e.zoom2x_mouse) return;
  e.zoom2x_pos_x = (frame_width - 1) * gui_state.pointer_x / 31;
  e.zoom2x_pos_y = (frame_height - 1) * gui_state.pointer_y / 23;
}
void zoom2x_view_update(widget_picture* s) {
  picture& p = *s->pic;
  // Both sides must be at least 2, because the scaling below divides by the side minus 1.
  if (!p.pixels || frame_width < 2 || frame_height < 2) return;
  // The position is clamped to the frame before it is drawn.
  const int32_t X = e.zoom2x_pos_x < 0 ? 0 : (e.zoom2x_pos_x > frame_width - 1 ? frame_width - 1 : e.zoom2x_pos_x);
  const int32_t Y = e.zoom2x_pos_y < 0 ? 0 : (e.zoom2x_pos_y > frame_height - 1 ? frame_height - 1 : e.zoom2x_pos_y);
  // The box is half the view, 16 by 12, so its corner runs over 0 to 16 and 0 to 12 and the box
  // stays inside 32 by 24. For the position (320, 240) in a 640 by 480 frame the corner is (8, 6)
  // and the box covers columns 8 to 23 and rows 6 to 17.
  const int32_t cx = X * 16 / (frame_width - 1), cy = Y * 12 / (frame_height - 1);
  if (cx == zoom_cx && cy == zoom_cy) return;
  zoom_cx = cx;
  zoom_cy = cy;
  // The fill and the pixel writes below assume a picture of exactly 32 by 24 bytes, so
  // pfx_zoom_view has to be allocated at that size.
  memset(p.pixels, 64, 32 * 24);
  auto put = [&](int32_t x, int32_t y, uint8_t v) {
    if (x >= 0 && y >= 0 && x < 32 && y < 24) p.pixels[y * 32 + x] = v;
  };
  for (int32_t i = 0; i < 16; i++) {
    put(cx + i, cy, 128);
    put(cx + i, cy + 11, 128);
  }
  for (int32_t i = 0; i < 12; i++) {
    put(cx, cy + i, 128);
    put(cx + 15, cy + i, 128);
  }
  // The position itself is scaled to the whole view, separately from the box: (320, 240) at 640 by
  // 480 lands on (15, 11). It is marked by one bright pixel with four more at a distance of two.
  const int32_t px = X * 31 / (frame_width - 1), py = Y * 23 / (frame_height - 1);
  put(px, py, 255);
  if (px < 30) put(px + 2, py, 255);
  if (px >= 2) put(px - 2, py, 255);
  if (py >= 2) put(px, py - 2, 255);
  if (py < 22) put(px, py + 2, 255);
  s->redraw = gui_state.redraw_frames;
}

// A thumbnail picture stepped by the wheel over a list of `count` items.
struct thumb_choice {
  int32_t* value;
  int32_t (*count)();
  const picture* (*thumb)(int32_t);
  // The index that pic was last filled for. thumb_update compares it with *value, so a choice made
  // by wheel, number or any other writer is noticed in the same way.
  int32_t shown;
  picture pic;
};

void thumb_wheel(thumb_choice& t) {
  const int32_t n = t.count();
  // With nothing loaded the wheel changes nothing (no modulo by 0).
  if (!gui_state.wheel || n <= 0 || !gui_mouse_in(0, 0, 31, 23)) return;
  // The sum is taken in 64 bits so that it cannot overflow. A remainder in C++ keeps the sign of
  // the dividend, so a negative one needs n added: in a list of 5, one step back from 0 gives -1
  // and then 4, and one step on from 4 gives 0.
  const int64_t v = (static_cast<int64_t>(*t.value) + gui_state.wheel) % n;
  *t.value = static_cast<int32_t>(v < 0 ? v + n : v);
}

void thumb_update(thumb_choice& t, widget_picture* s) {
  if (*t.value == t.shown) return;
  t.shown = *t.value;
  if (t.pic.pixels) {
    // The index is checked against the current count before thumb is called; the thumb functions
    // rely on this and do not test for negative values. The source must also be an 8-bit picture
    // of 32 by 24, because the copy has a fixed length.
    const picture* src = t.shown >= 0 && t.shown < t.count() ? t.thumb(t.shown) : nullptr;
    if (src && src->pixels && src->type == 1 && src->width == 32 && src->height == 24)
      memcpy(t.pic.pixels, src->pixels, 32 * 24);
    else
      memset(t.pic.pixels, 0, 32 * 24);  // an index outside the list shows an empty thumbnail
  }
  s->redraw = gui_state.redraw_frames;
}

int32_t offset_count() { return pfx_offset_map_count; }
// The second limit is the size of the preview array, tested apart from the count, so a count above
// it gives an empty thumbnail instead of a read past the end.
const picture* offset_thumb(int32_t i) { return i < PFX_OFFSET_PAIR_MAX ? &pfx_offset_previews[i] : nullptr; }
int32_t fader_count() { return fader_map_count; }
const picture* fader_thumb(int32_t i) { return &fader_maps[i].thumbnail; }
int32_t overlay_count() { return picture_choice_count; }
const picture* overlay_thumb(int32_t i) {
  return i < PICTURE_CHOICE_MAX ? img_cache_thumb(picture_choice_list[i]) : nullptr;
}

// One object for each thumbnail control. The two gradient choices step through the same fader list
// but have their own value and picture, so they can show different maps.
thumb_choice offset_choice{&e.offset_map, offset_count, offset_thumb, -1, {}};
thumb_choice grad_choice{&e.grad_map_pic, fader_count, fader_thumb, -1, {}};
thumb_choice grad2_choice{&e.grad2_pic, fader_count, fader_thumb, -1, {}};
thumb_choice overlay_choice{&e.overlay_pic, overlay_count, overlay_thumb, -1, {}};

// The widget's callbacks are plain function pointers without room for user data, so the choice is
// fixed as a template argument and each one gets its own pair of functions.
template <thumb_choice* T>
void thumb_mouse_cb(widget_picture*) { thumb_wheel(*T); }
template <thumb_choice* T>
void thumb_update_cb(widget_picture* s) { thumb_update(*T, s); }

template <thumb_choice* T>
void thumb_item(builder& b, int x, int y) {
  // The panels can be built again while the choice objects stay, so the previous picture is
  // released before a new one is allocated.
  picture_free(&T->pic);
  picture_alloc8(&T->pic, 32, 24);
  // -2 differs from a valid index and also from -1, so the first update fills the new picture
  // whatever the value is.
  T->shown = -2;
  b.l.add(x, y, pfx_item(widget_picture{&T->pic, nullptr, thumb_mouse_cb<T>, thumb_update_cb<T>, 0}), item_picture);
}

// The field counts from 1 and the choice from 0: size 1 is the first entry and size 6 the last.
// The slider beside it edits the field directly, within the same 1 to 6.
int32_t blur_size_get() { return e.blur_size - 1; }
void blur_size_set(int32_t i) { e.blur_size = i + 1; }
// A type above 2 has no entry, so -1 is returned and none of the three appears chosen.
// difference_get does the same.
int32_t emboss_get() { return e.emboss_type <= 2 ? e.emboss_type : -1; }
void emboss_set(int32_t i) { e.emboss_type = static_cast<uint8_t>(i); }
int32_t difference_get() { return e.difference_type <= 2 ? e.difference_type : -1; }
void difference_set(int32_t i) { e.difference_type = static_cast<uint8_t>(i); }
int32_t mosaic816_get() { return e.mosaic816_type; }
void mosaic816_set(int32_t i) { e.mosaic816_type = static_cast<uint8_t>(i); }
// One knob and one number serve three angles; plane3d_angle_control says which. Changing the axis
// only changes the angle that is shown, and the other two keep their values. With an unknown axis
// the reading is 0 and plane_set writes nothing.
int32_t plane_get() {
  switch (e.plane3d_angle_control) {
    case 0: return e.plane3d_angle_x;
    case 1: return e.plane3d_angle_y;
    case 2: return e.plane3d_angle_z;
    default: return 0;
  }
}
void plane_set(int32_t v) {
  switch (e.plane3d_angle_control) {
    case 0: e.plane3d_angle_x = v; break;
    case 1: e.plane3d_angle_y = v; break;
    case 2: e.plane3d_angle_z = v; break;
    default: break;
  }
}

// Builds a choice with texts at given offsets. An entry's place in the list is the index passed to
// set and expected from get, so the list order has to match the numbers stored in the field.
widget_colour_choice colour_choice(int32_t (*get)(), void (*set)(int32_t), std::initializer_list<placed_text> entries) {
  widget_colour_choice c{};
  c.no_mark = 1;
  c.last = -1;
  c.get = get;
  c.choose = set;
  c.chosen_colour = 0x01;
  c.normal_colour = 0x00;
  for (const placed_text& t : entries) c.entries[c.count++] = t;
  return c;
}

// The bytes of the fields that no effect reads and no line saves.
uint8_t& corrections_on = e.panel_bytes_a[0];
int32_t* const corrections_levels = e.panel_ints_a;
uint8_t* const corrections_gens = e.panel_bytes_b;
int32_t* const key_levels = e.panel_ints_b;
// panel_bytes_c is shared: bytes 0 to 3 are the KEY selectors, byte 4 the PUSH RGB switch and
// bytes 5 to 7 its three channels. A fifth key selector would overwrite push_on.
uint8_t* const key_gens = e.panel_bytes_c;
uint8_t& push_on = e.panel_bytes_c[4];
uint8_t* const push_channels = e.panel_bytes_c + 5;
uint8_t* const push_choices = e.panel_levels_c;

// The form is added first, at the panel's origin, and the controls after it. Positions are counted
// in panel cells. A control that edits the same field as another, such as a slider and its number,
// needs no link between them, since both hold the field's address.
void set1(pfx_layout& l) {
  builder b{l, 1, 2};
  l.add(0, 0,
        pfx_item(widget_custom{0, [](int32_t x, int32_t y, widget_custom*) { pfx_panel_paint_form(PFX_SET1, x, y); },
                               pfx_panel_cells_clear, nullptr, 0}),
        item_custom);
  // LEVELS
  b.level(1, 1, &e.red_level, 0, 255, 3, 4, " #47#r");
  b.level(5, 1, &e.green_level, 0, 255, 3, 4, " #57#g");
  b.level(9, 1, &e.blue_level, 0, 255, 3, 4, " #60#b");
  b.label(13, 1, "#0e#LEVELS");
  b.number(13, 2, &e.red_level, 0, 255, "#02#~169~#47#r#02#ed");
  b.number(13, 3, &e.green_level, 0, 255, "#02#~169~#57#g#02#reen");
  b.number(13, 4, &e.blue_level, 0, 255, "#02#~169~#60#b#02#lue");
  b.gen(23, 2, &e.red_level_gen);
  b.gen(23, 3, &e.green_level_gen);
  b.gen(23, 4, &e.blue_level_gen);
  // GRAY, NEGA, STROBO
  b.name_toggle(33, 1, "GRAY", &e.gray);
  b.name_toggle(33, 3, "NEGA", &e.nega);
  // The switch writes two fields, so it cannot be a plain toggle: turning STROBO on also sets
  // strobo_rising, and turning it off clears it. ZOOM2X does the same with zoom2x_copy.
  b.name_switch(
      33, 5, "STROBO", [] { return static_cast<int32_t>(pfx_edit_block.strobo != 0); },
      [](int32_t v) {
        pfx_edit_block.strobo = static_cast<uint8_t>(v);
        pfx_edit_block.strobo_rising = static_cast<uint8_t>(v);
      });
  b.small(41, 1, "xf", &e.strobo_xfd);
  b.label(41, 3, "#02#dly~199~~184~");
  b.label(45, 4, "#02#~198~");
  b.number(43, 5, &e.strobo_delay, 0, 255, "");
  // FLIP, MIRROR, MIRROR SMOOTH
  b.label(1, 7, "#0e#FLIP");
  b.small(1, 9, "hor", &e.flip_hor);
  b.small(8, 9, "ver", &e.flip_ver);
  b.label(17, 7, "#0e#MIRROR");
  b.small(17, 9, "hor", &e.mirror_hor);
  b.small(24, 9, "ver", &e.mirror_ver);
  b.label(33, 7, "#0e#MIRROR SMOOTH");
  b.small(33, 9, "hor", &e.mirror_hor_cross);
  b.small(40, 9, "ver", &e.mirror_ver_cross);
  // ZOOM2X
  b.name_switch(
      1, 11, "ZOOM~2~X", [] { return static_cast<int32_t>(pfx_edit_block.zoom2x != 0); },
      [](int32_t v) {
        pfx_edit_block.zoom2x = static_cast<uint8_t>(v);
        pfx_edit_block.zoom2x_copy = static_cast<uint8_t>(v);
      });
  // The corner of the box is never negative, so these values make the new view draw at its first
  // update even if the position has not changed since the last build.
  zoom_cx = zoom_cy = -1;
  l.add(1, 13, pfx_item(widget_picture{&pfx_zoom_view, nullptr, zoom2x_view_mouse, zoom2x_view_update, 0}),
        item_picture);
  pfx_zoom2x_x_item = b.number_fmt(6, 13, &e.zoom2x_pos_x, 0, 319, "%04d#02#~169~x");
  pfx_zoom2x_y_item = b.number_fmt(6, 14, &e.zoom2x_pos_y, 0, 239, "%04d#02#~169~y");
  b.small(6, 15, "mse", &e.zoom2x_mouse);
  // ZOOM
  b.level(17, 11, &e.zoom_size, 0, 640);
  b.number(17, 15, &e.zoom_size, 0, 640, "#0e#~169~~170~ZOOM");
  b.switch_(21, 11, &e.zoom);
  b.small(26, 11, "aa", &e.zoom_aa);
  b.gen(21, 13, &e.zoom_size_gen);
  // BLUR
  b.name_toggle(33, 11, "BLUR", &e.blur);
  b.level(33, 13, &e.blur_size, 1, 6, 3, 3);
  l.add(38, 13,
        pfx_item(colour_choice(blur_size_get, blur_size_set,
                               {{0, 0, "1", nullptr}, {3, 0, " 10", nullptr}, {0, 1, "2", nullptr},
                                {3, 1, " 12", nullptr}, {0, 2, "4", nullptr}, {3, 2, "124", nullptr}})),
        item_colour_choice);
  // EMBOSS
  b.name_toggle(33, 17, "EMBOSS", &e.emboss);
  l.add(33, 19,
        pfx_item(colour_choice(emboss_get, emboss_set,
                               {{0, 0, "embonly", nullptr}, {0, 1, "srclite", nullptr}, {0, 2, "srcshad", nullptr}})),
        item_colour_choice);
  b.level(33, 23, &e.emboss_level, 0, 127);
  b.number(33, 27, &e.emboss_level, 0, 127, "#02#~169~light");
  b.pad(37, 23, 25, 25, &e.emboss_x, &e.emboss_y, -32, 32, -32, 32, emboss_pad_paint);
  b.label(41, 24, "#02#pos");
  b.number(41, 24, &e.emboss_x, -32, 32, "#02#~169~x");
  b.number(41, 25, &e.emboss_y, -32, 32, "#02#~169~y");
  // DIFFERENCE
  b.name_toggle(33, 29, "DIFFERENCE", &e.difference);
  l.add(33, 31,
        pfx_item(colour_choice(difference_get, difference_set,
                               {{0, 0, "difonly", nullptr}, {0, 1, "srclite", nullptr}, {0, 2, "srcshad", nullptr}})),
        item_colour_choice);
  // POSITION and shift
  b.label(17, 17, "#0e#POSITION");
  l.add(25, 17,
        pfx_item(widget_text_menu{5,
                                  shift_clear_menu,
                                  {{0, 0, "#09#~165~~135~rst~134~", nullptr},
                                   {3, 2, "#09#~135~r~134~", nullptr},
                                   {3, 3, "#09#~135~r~134~", nullptr},
                                   {2, 8, "#09#~165~~135~r~134~", nullptr},
                                   {2, 9, "#09#~165~~135~r~134~", nullptr}}}),
        item_text_menu);
  pfx_pos_pad = b.pad(17, 19, 33, 25, &e.pos_x, &e.pos_y, 0, 639, 0, 479, nullptr);
  pfx_pos_x_item = b.number_fmt(22, 19, &e.pos_x, 0, 639, "%04d#02#~169~x");
  pfx_pos_y_item = b.number_fmt(22, 20, &e.pos_y, 0, 479, "%04d#02#~169~y");
  b.pair_gen(22, 21, &e.pos_gen, 56, 12);
  b.pad(17, 24, 33, 33, &e.shift_x, &e.shift_y, -64, 64, -64, 64, pad_cross_paint);
  b.label(22, 23, "#0e#shift");
  b.number(22, 25, &e.shift_x, -64, 64, "#02#~169~x");
  b.number(22, 26, &e.shift_y, -64, 64, "#02#~169~y");
  b.number(22, 27, &e.shift_delay, 0, 255, "#02#~169~dly");
  // MOSAIC, MOSAIC 8/16
  b.knob_block(17, 29, "MOSAIC", &e.mosaic_size, 0, 255, &e.mosaic, &e.mosaic_size_gen);
  b.spinner(21, 30, &e.mosaic_type, {"#00#SQR", "#00#HOR", "#00#VER"});
  b.name_toggle(17, 34, "MOSAIC ~8~/~1~~6~", &e.mosaic816);
  l.add(17, 36,
        pfx_item(colour_choice(mosaic816_get, mosaic816_set,
                               {{0, 0, " 8", nullptr}, {4, 0, "8in", nullptr}, {9, 0, "8sm", nullptr},
                                {0, 1, "16", nullptr}, {4, 1, "16i", nullptr}, {9, 1, "16s", nullptr}})),
        item_colour_choice);
  // THRESHOLD
  b.knob_block(1, 24, "TRASHHOLD", &e.trashhold_level, 0, 255, &e.trashhold, &e.trashhold_level_gen);
  b.mix(9, 25, &e.trashhold_mix);
  b.label(1, 17, "#0e#FRNT~167~~156~");
  b.colour_picker(2, 18, &e.high_color_r, &e.high_color_g, &e.high_color_b);
  b.label(9, 17, "#0e#BCGR~167~~156~");
  b.colour_picker(10, 18, &e.low_color_r, &e.low_color_g, &e.low_color_b);
  // DITHER, POSTERIZE
  b.knob_block(1, 29, "DITHER", &e.dither_level, 0, 127, &e.dither, &e.dither_level_gen);
  b.spinner(4, 30, &e.dither_type,
            {"#0a#~183~#00#~4~X~4~V~1~#0a#~182~", "#0a#~183~#00#~4~X~4~V~2~#0a#~182~",
             "#0a#~183~~182~#00#~8~X~8~#0a#~183~~182~", "#0a#~183~#00#~1~~6~X~1~~6~#0a#~182~", "~1~~6~X~1~~6~RN"});
  b.knob_block(1, 34, "POSTERIZE", &e.posterize_level, 0, 255, &e.posterize, &e.posterize_level_gen);
  // OFFSET
  b.name_toggle(1, 39, "OFFSET", &e.offset);
  b.level(1, 41, &e.offset_level, 0, 255);
  b.number(1, 45, &e.offset_level, 0, 255, "#02#~169~lvl");
  b.gen(9, 45, &e.offset_level_gen);
  thumb_item<&offset_choice>(b, 5, 41);
  b.label(11, 39, "#02#map~146~");
  b.label(14, 40, "#02#~157~");
  // The number starts with the range 0 to 0, because the length of the list is not read here. The
  // thumbnail's wheel does not depend on this range: it asks offset_count at each step.
  pfx_offset_map_item = b.number(10, 41, &e.offset_map, 0, 0, "#02#~169~~158~");
  b.small(10, 43, "aa", &e.offset_antialias);
  // FEEDBACK
  b.name_toggle(33, 39, "FEEDBACK", &e.feedback);
  b.level(33, 41, &e.feedback_level, 0, 255);
  b.number(33, 45, &e.feedback_level, 0, 255, "#02#~169~level");
  b.fader_mode(37, 41, &e.feedback_fader);
  b.dir(37, 42, &e.feedback_level_dir);
  b.gen(37, 43, &e.feedback_level_gen);
  // RASTER
  b.name_toggle(33, 35, "RASTER", &e.raster);
  b.spinner(33, 37, &e.raster_type,
            {"#00#~2~X~2~V~1~", "#00#~2~X~2~V~2~", "#00#~2~X~2~V~3~", "#00#~4~X~4~V~1~", "#00#~4~X~4~V~2~",
             "#00#~4~X~4~V~3~", "#00#~4~X~4~V~4~", "#00#~8~X~8~V~1~"});
  // FONT
  b.name_toggle(17, 39, "FONT", &e.font);
  b.mix(25, 39, &e.font_mix);
  // The spinner takes its text from font_face_label and not from a fixed list, since the font
  // names are known only after loading.
  pfx_font_item = pfx_item(widget_spinner_fn{1, &e.font_face, -1, font_face_label});
  l.add(17, 41, pfx_font_item, item_spinner_fn);
  // FADER SNAP, SCREENSHOT
  l.add(18, 43, pfx_item(widget_link{"#09#~133~SNAP~2~FMAP~134~", fader_snap_click, nullptr}), item_link);
  // The two states act on different fields. Turning it on only requests a screenshot through
  // screenshot_take, while the switch shows screenshot_held, so it appears on once that field is
  // set. Turning it off clears the held state and leaves a pending request alone.
  b.name_switch(
      17, 45, "SCREENSHOT", [] { return static_cast<int32_t>(pfx_edit_block.screenshot_held != 0); },
      [](int32_t v) {
        if (v == 1) pfx_edit_block.screenshot_take = 1;
        if (v == 0) pfx_edit_block.screenshot_held = 0;
      });
  // The strips belong to the same two generators that the builder got at the top, so the selectors
  // on this panel point at generators that are visible on it. The other two sets follow the same
  // pattern with 3, 4 and 5, 6.
  pfx_generator_strip(l, 1, 1);
  pfx_generator_strip(l, 2, 21);
  pfx_corner_controls(l, true);
}

void set2(pfx_layout& l) {
  builder b{l, 3, 4};
  l.add(0, 0,
        pfx_item(widget_custom{0, [](int32_t x, int32_t y, widget_custom*) { pfx_panel_paint_form(PFX_SET2, x, y); },
                               pfx_panel_cells_clear, nullptr, 0}),
        item_custom);
  b.knob_block(1, 1, "HUE", &e.hue_level, 0, 383, &e.hue, &e.hue_level_gen);
  b.knob_block(1, 6, "SATURE", &e.saturation_level, 0, 127, &e.saturation, &e.saturation_level_gen);
  // GAPPER: a choice in place of the switch, the selector on the panel's byte.
  l.add(1, 11, pfx_item(widget_knob{"", 2, 64, &e.gapper_frames, -1, nullptr, 0, {}}), item_knob);
  b.number(1, 14, &e.gapper_frames, 2, 64, "~169~~170~#0e#GAPPER");
  b.name_switch(
      4, 11, "~159~", [] { return static_cast<int32_t>(pfx_edit_block.gapper != 0); },
      [](int32_t v) {
        pfx_edit_block.gapper = static_cast<uint8_t>(v ? 1 : 0);
        // Switching on restarts the effect from phase 0 with nothing marked ready. Switching off
        // leaves both fields as they are, since the next start clears them anyway.
        if (v) pfx_edit_block.gapper_phase = pfx_edit_block.gapper_ready = 0;
      });
  b.gen(9, 11, &e.gapper_panel);
  b.small(9, 12, "xfd", &e.gapper_xfd);
  b.knob_block(1, 16, "HISTO-DST", &e.histodistort_level, 0, 320, &e.histodistort, &e.histodistort_level_gen);
  // LENS/TWIRL
  pfx_lens_slider = b.level(1, 21, &pfx_lens_level, 0, 255);
  pfx_lens_number = b.number(1, 25, &pfx_lens_level, 0, 255, "#0e#~169~~170~LENS/TWRL");
  b.switch_(5, 21, &e.lens_twirl);
  l.add(5, 22,
        pfx_item(widget_spinner_cb{2,
                                   lens_twirl_bind,
                                   [](int32_t v) {
                                     pfx_edit_block.lens_twirl_mode = static_cast<uint8_t>(v);
                                     // The binding follows at once, so slider and number already
                                     // edit the new mode's level when this call returns.
                                     lens_twirl_bind();
                                   },
                                   -1,
                                   {{"lens#0a#~182~", nullptr}, {"twirl", nullptr}}}),
        item_spinner_cb);
  b.knob_block(17, 1, "VECTORIZE", &e.vectorize_level, 200, 999, &e.vectorize, &e.vectorize_level_gen, 1000);
  b.spinner(21, 2, &e.vectorize_type, {"wire~136~~137~", "flat~136~~137~"});
  b.knob_block(17, 6, "STRETCH", &e.stretch_level, 0, 255, &e.stretch, &e.stretch_level_gen);
  b.spinner(21, 7, &e.stretch_type, {"horizn", "vertic", "skwhor", "skwver"});
  b.knob_block(17, 11, "TILE", &e.tile_size, 0, 255, &e.tile, &e.tile_size_gen);
  b.knob_block(17, 16, "ANAGLYPH", &e.anaglyph_level, 0, 255, &e.anaglyph, &e.anaglyph_level_gen, 320);
  b.spinner(21, 17, &e.anaglyph_type, {"r-b", "r-g"});
  // COPPER
  b.level(17, 21, &e.copper_level, 0, 255);
  b.number(17, 25, &e.copper_level, 0, 255, "#0e#~169~~170~COPPER");
  b.switch_(21, 21, &e.copper);
  b.spinner(21, 22, &e.copper_type, {"lft", "rgt", "top", "btm", "all", "l+r", "t+b"});
  b.gen(21, 23, &e.copper_level_gen);
  b.small(26, 21, "sh", &e.copper_shade);
  b.knob_block(17, 27, "PIXEL INT", &e.pixelate_interpol_size, 0, 255, &e.pixelate_interpol,
               &e.pixelate_interpol_size_gen);
  // LUMA BLUR and LUMA PIX share this list, so a type number has the same label in both.
  static const std::initializer_list<const char*> LITE_DARK = {"lite~136~~137~", "dark~136~~137~", "lite~138~~190~",
                                                               "dark~138~~190~"};
  b.knob_block(1, 27, "LUMA BLUR", &e.luma_blur_size, 0, 255, &e.luma_blur, &e.luma_blur_size_gen);
  b.spinner(5, 28, &e.luma_blur_type, LITE_DARK);
  b.knob_block(17, 32, "LUMA PIX", &e.luma_pixel_size, 0, 255, &e.luma_pixel, &e.luma_pixel_size_gen);
  b.spinner(21, 33, &e.luma_pixel_type, LITE_DARK);
  b.knob_block(1, 32, "EMBOSS BL", &e.emboss_blur_size, 0, 255, &e.emboss_blur, &e.emboss_blur_size_gen);
  b.knob_block(1, 37, "GAUSS. BL", &e.gausian_size, 0, 255, &e.gausian, &e.gausian_size_gen);
  b.spinner(5, 38, &e.gausian_type, {"hor", "ver", "gau"});
  b.knob_block(17, 37, "CONTOUR", &e.countour_step, 16, 255, &e.countour, &e.countour_step_gen);
  b.spinner(21, 38, &e.countour_type,
            {"cntr~136~~137~", "lite~136~~137~", "shad~136~~137~", "cntr~138~~190~", "lite~138~~190~", "shad~138~~190~"});
  b.knob_block(1, 42, "VERTIC ~3~D", &e.vertical3d_size, 0, 255, &e.vertical3d, &e.vertical3d_size_gen);
  b.spinner(5, 43, &e.vertical3d_type,
            {"line~136~~137~", "line~138~~190~", "wire~136~~137~", "wire~138~~190~", "alfa~136~~137~"});
  b.knob_block(17, 42, "RADIAL ~3~D", &e.sphere3d_size, 0, 255, &e.sphere3d, &e.sphere3d_size_gen);
  l.add(22, 43,
        pfx_item(widget_choice_cb{2,
                                  -1,
                                  [] { return static_cast<int32_t>(pfx_edit_block.sphere3d_type); },
                                  [](int32_t v) { pfx_edit_block.sphere3d_type = static_cast<uint8_t>(v); },
                                  {{"#09#~175~lite~134~", nullptr}, {"#09#~175~dark~134~", nullptr}}}),
        item_choice_cb);
  // MERGE, MERGE SWAP, MODULO
  b.name_toggle(33, 1, "MERGE", &e.merge);
  b.level(33, 3, &e.merge_level, 0, 255);
  b.number(33, 7, &e.merge_level, 0, 255, "#02#~169~level");
  b.fader_mode(37, 3, &e.merge_fader);
  b.dir(37, 4, &e.merge_level_dir);
  b.gen(37, 5, &e.merge_level_gen);
  b.name_toggle(33, 9, "MERGE SWAP", &e.merge_swap);
  b.name_toggle(33, 11, "MODULO", &e.modulo);
  b.spinner(33, 13, &e.modulo_type, {"v1", "v2", "v3"});
  // GAMMA
  b.name_toggle(33, 15, "GAMMA", &e.gamma);
  b.level(33, 17, &e.gamma_level, 0, 255);
  b.number(33, 21, &e.gamma_level, 0, 255, "#02#~169~level");
  l.add(37, 19, pfx_item(widget_text_cb{{}, gamma_value_text, 0, nullptr, nullptr, 0}), item_text_cb);
  gamma_shown = -1;
  l.add(42, 15, pfx_item(widget_picture{&pfx_gamma_curve, nullptr, nullptr, gamma_curve_update, 0}), item_picture);
  // 3D PLANE
  b.name_toggle(33, 23, "~3~D PLANE", &e.plane3d);
  // The knob and the number below it go through the same two functions instead of a field address,
  // because the angle they edit changes with the axis spinner.
  l.add(33, 25, pfx_item(widget_knob_cb{"", 0, 511, plane_get, plane_set, -1, nullptr, 0, {}}), item_knob_cb);
  l.add(33, 28, pfx_item(widget_number_cb{"#02#~169~rotate", 0, 511, plane_get, plane_set, -1, nullptr}),
        item_number_cb);
  b.gen(38, 25, &e.plane3d_angle_gen);
  b.spinner(37, 26, &e.plane3d_angle_control, {"x-ax", "y-ax", "z-ax"});
  b.level(33, 30, &e.plane3d_scale, 0, 255);
  b.number(33, 34, &e.plane3d_scale, 0, 255, "#02#~169~scale");
  b.pad(37, 30, 25, 25, &e.plane3d_pos_x, &e.plane3d_pos_y, -64, 64, -64, 64, pad_plus_paint);
  b.label(41, 30, "#02#pos");
  b.number(41, 31, &e.plane3d_pos_x, -64, 64, "#02#~169~x");
  b.number(41, 32, &e.plane3d_pos_y, -64, 64, "#02#~169~y");
  // KALEIDO
  b.name_toggle(33, 36, "KALEIDO", &e.kaleido);
  b.spinner(33, 38, &e.kaleido_type, {"v1", "v2"});
  b.gen(33, 39, &e.kaleido_size_gen);
  b.level(33, 41, &e.kaleido_size, 32, 480);
  b.number(33, 45, &e.kaleido_size, 32, 480, "#02#~169~size");
  l.add(41, 38, pfx_item(widget_knob{"", -64, 64, &e.kaleido_rot, -1, nullptr, 0, {}}), item_knob);
  b.number(41, 41, &e.kaleido_rot, -64, 64, "#02#~169~r");
  b.pad(37, 41, 25, 25, &e.kaleido_pos_x, &e.kaleido_pos_y, -64, 64, -64, 64, pad_plus_paint);
  b.number(41, 42, &e.kaleido_pos_x, -64, 64, "#02#~169~x");
  b.number(41, 43, &e.kaleido_pos_y, -64, 64, "#02#~169~y");
  b.label(41, 44, "#02#pos");
  pfx_generator_strip(l, 3, 1);
  pfx_generator_strip(l, 4, 21);
  pfx_corner_controls(l, true);
}

void set3(pfx_layout& l) {
  builder b{l, 5, 6};
  l.add(0, 0,
        pfx_item(widget_custom{0, [](int32_t x, int32_t y, widget_custom*) { pfx_panel_paint_form(PFX_SET3, x, y); },
                               pfx_panel_cells_clear, nullptr, 0}),
        item_custom);
  b.knob_block(1, 1, "MEDIAN", &e.median_level, 0, 127, &e.median, &e.median_level_gen);
  b.spinner(5, 2, &e.median_type, {"#0a##00#HOR#0a#", "#0a##00#VER#0a#"});
  b.name_toggle(1, 6, "PIXEL SORT", &e.pixel_sort);
  b.spinner(1, 8, &e.pixel_sort_type, {"#00#ASC~1~", "#00#DES~1~", "#00#ASC~2~", "#00#DES~2~"});
  b.name_toggle(1, 11, "CRT RASTER", &e.crt);
  b.spinner(1, 13, &e.crt_type, {"#00#V~1~", "#00#V~2~", "#00#V~3~"});
  // RGB SPLIT
  b.knob_block(1, 15, "RGB SPLIT", &e.rgb_split_level, 0, 127, &e.rgb_split, &e.rgb_split_level_gen);
  b.spinner(5, 16, &e.rgb_split_level_type,
            {"#0a#~183~#00#INT#0a#~182~", "#0a#~183~#00#ROT#0a#~182~", "#0a##00#I+ROT#0a#"});
  // One entry for each colour channel, with everything the loop needs. Items are placed relative
  // to row: for green at 25 the pad and wrap are on row 25, the numbers on 26 and 27 and the
  // selector on 28.
  struct channel {
    int32_t row;
    int32_t *x, *y;
    uint8_t *wrap, *gen;
    const char* mark;
  } channels[3] = {{20, &e.rgb_split_rx, &e.rgb_split_ry, &e.rgb_split_r_wrap, &e.rgb_split_r_gen, "#47#r"},
                   {25, &e.rgb_split_gx, &e.rgb_split_gy, &e.rgb_split_g_wrap, &e.rgb_split_g_gen, "#57#g"},
                   {30, &e.rgb_split_bx, &e.rgb_split_by, &e.rgb_split_b_wrap, &e.rgb_split_b_gen, "#60#b"}};
  for (const channel& c : channels) {
    b.pad(1, c.row, 33, 33, c.x, c.y, -96, 96, -96, 96, pad_cross_paint);
    b.small(6, c.row, "wrap", c.wrap);
    b.number(6, c.row + 1, c.x, -96, 96, "#02#~169~x");
    b.number(6, c.row + 2, c.y, -96, 96, "#02#~169~y");
    b.pair_gen(6, c.row + 3, c.gen, 12, 34);
    b.label(14, c.row, c.mark);
  }
  l.add(12, 21,
        pfx_item(widget_text_menu{6,
                                  [](int32_t) {},
                                  {{0, 0, "#09#~135~r~134~", nullptr},
                                   {0, 1, "#09#~135~r~134~", nullptr},
                                   {0, 5, "#09#~135~r~134~", nullptr},
                                   {0, 6, "#09#~135~r~134~", nullptr},
                                   {0, 10, "#09#~135~r~134~", nullptr},
                                   {0, 11, "#09#~135~r~134~", nullptr}}}),
        item_text_menu);
  // GRADIENT SHADE
  b.label(17, 26, "#0e#GRADIENT SHADE");
  b.number(17, 28, &e.grad_interval, 1, 256, "#02#~169~interval");
  b.spinner(17, 29, &e.grad_interval_type, {"saw", "trg", "sin", "sqr", "rnd"});
  b.gen(25, 29, &e.grad_interval_gen);
  b.number(17, 30, &e.grad_interval_pos, 0, 255, "#02#~169~pos");
  // The pair is given in reverse, 6 before 5, unlike the other selectors of this panel that use
  // the builder's 5 and 6.
  b.gen(25, 30, &e.grad_interval_pos_gen, 6, 5);
  b.label(33, 26, "#0e#STR~167~~156~");
  b.colour_picker(33, 27, &e.grad_low_color_r, &e.grad_low_color_g, &e.grad_low_color_b);
  b.label(40, 26, "#0e#END~167~~156~");
  b.colour_picker(40, 27, &e.grad_high_color_r, &e.grad_high_color_g, &e.grad_high_color_b);
  // GRAD MAP
  b.name_toggle(17, 1, "GRAD MAP", &e.grad_map);
  thumb_item<&grad_choice>(b, 17, 3);
  pfx_grad_map_item = b.number(22, 3, &e.grad_map_pic, 0, 0, "#02#~169~map");
  b.small(22, 4, "inv", &e.grad_map_inv);
  b.level(17, 7, &e.grad_map_level, 0, 255);
  b.number(17, 11, &e.grad_map_level, 0, 255, "#02#~169~level");
  b.fader_mode(21, 7, &e.grad_map_fader);
  b.dir(21, 8, &e.grad_map_level_dir);
  b.gen(21, 9, &e.grad_map_level_gen);
  // VECTOR GRAD
  b.name_toggle(17, 13, "VECTOR GRAD", &e.grad2_on);
  thumb_item<&grad2_choice>(b, 17, 15);
  b.number(22, 15, &e.grad2_pic, 0, 0, "#02#~169~map");
  b.small(22, 16, "inv", &e.grad2_inv);
  b.level(17, 20, &e.grad2_level, 0, 255);
  b.number(17, 24, &e.grad2_level, 0, 255, "#02#~169~level");
  b.fader_mode(21, 20, &e.grad2_fader);
  b.dir(21, 21, &e.grad2_level_dir);
  b.gen(21, 22, &e.grad2_level_gen);
  b.name_toggle(17, 33, "SHARPEN", &e.sharpen);
  // CORRECTIONS
  static const char* const COR_LABELS[4] = {"#02#cor", "#02#brt", "#02#crz", "#02#col"};
  static const char* const COR_SUFFIX[4] = {"#02#~169~con", "#02#~169~brt", "#02#~169~crz", "#02#~169~col"};
  // The sliders stand side by side at columns 1, 5, 9 and 13. The first level ends at 128 and the
  // others at 255; its number in the loop below repeats that limit and must be changed with it.
  for (int i = 0; i < 4; i++) b.level(1 + 4 * i, 35, &corrections_levels[i], 0, i == 0 ? 128 : 255, 3, 4, COR_LABELS[i]);
  b.name_toggle(17, 35, "CORRECTIONS", &corrections_on);
  for (int i = 0; i < 4; i++) {
    b.number(17, 36 + i, &corrections_levels[i], 0, i == 0 ? 128 : 255, COR_SUFFIX[i]);
    b.gen(25, 36 + i, &corrections_gens[i]);
  }
  // KEY
  b.name_toggle(17, 41, "KEY", &e.hologram);
  static const char* const KEY_LABELS[4] = {"#02#low", "#02#hi", "#02#col", "#02#fad"};
  static const char* const KEY_SUFFIX[4] = {"#02#~169~low", "#02#~169~hi", "#02#~169~col", "#02#~169~fad"};
  for (int i = 0; i < 4; i++) b.level(1 + 4 * i, 41, &key_levels[i], 0, 255, 3, 4, KEY_LABELS[i]);
  for (int i = 0; i < 4; i++) {
    b.number(17, 42 + i, &key_levels[i], 0, 255, KEY_SUFFIX[i]);
    b.gen(25, 42 + i, &key_gens[i]);
  }
  // OVERLAY
  b.name_toggle(33, 1, "OVERLAY", &e.overlay);
  thumb_item<&overlay_choice>(b, 33, 3);
  pfx_overlay_pic_item = b.number(38, 3, &e.overlay_pic, 0, 0, "#02#~169~PIC");
  b.number(38, 4, &e.overlay_pic_len, 0, 999, "#02#~169~len");
  b.gen(38, 5, &e.overlay_pic_len_gen);
  b.level(33, 7, &e.overlay_level, 0, 255);
  b.number(33, 11, &e.overlay_level, 0, 255, "#02#~169~level");
  // The overlay's list has the extra ALF entry, index 10, which the other fader spinners do not
  // offer.
  b.fader_mode(37, 7, &e.overlay_fader, true);
  b.dir(37, 8, &e.overlay_level_dir);
  b.gen(37, 9, &e.overlay_level_gen);
  b.pad(33, 13, 33, 33, &e.overlay_pos_x, &e.overlay_pos_y, -960, 960, -960, 960, pad_cross_paint);
  b.label(38, 13, "#02#pos");
  b.number_fmt(38, 14, &e.overlay_pos_x, -960, 960, "%04d#02#~169~x");
  b.number_fmt(38, 15, &e.overlay_pos_y, -960, 960, "%04d#02#~169~y");
  b.pair_gen(38, 16, &e.overlay_pos_gen, 12, 34);
  // PUSH RGB
  b.name_toggle(33, 18, "PUSH RGB", &push_on);
  b.label(33, 20, "#0e#POP");
  static const char* const PUSH_INK[3] = {"#47#r", "#57#g", "#60#b"};
  // Each channel has its own row, 22 to 24, with a toggle in the channel's ink and a spinner that
  // stores one of seven targets, 0 to 6.
  for (int i = 0; i < 3; i++) {
    l.add(33, 22 + i,
          pfx_item(toggle_of(&push_channels[i], std::string(PUSH_INK[i]) + "#0e#" + OFF,
                             std::string(PUSH_INK[i]) + "#0e#" + ON)),
          item_toggle);
    b.spinner(38, 22 + i, &push_choices[i],
              {"~183~R~182~", "~183~G~182~", "~183~B~182~", "RG~182~", "GB~182~", "RB~182~", "RGB"});
  }
  // BLOCK SWAP
  b.name_toggle(33, 33, "BLOCK SWAP", &e.block_swap);
  b.level(33, 35, &e.block_swap_rand, 0, 255);
  // The slider ends at 255 but the number goes on to 512, so the upper half can be set only by
  // number or by another writer of the field.
  b.number(33, 39, &e.block_swap_rand, 0, 512, "#02#~169~shuffle");
  b.spinner(37, 35, &e.block_swap_rand_type, {"#0a##00#ALL#0a#", "#0a##00#HOR#0a#", "#0a##00#VER#0a#"});
  b.gen(37, 36, &e.block_swap_rand_gen);
  b.number(37, 37, &e.block_swap_rand_seed, 0, 256, "#02#~169~seed");
  l.add(33, 41, pfx_item(widget_knob{"", 16, 512, &e.block_swap_size, -1, nullptr, 0, {}}), item_knob);
  b.number(33, 44, &e.block_swap_size, 16, 512, "#02#~169~blck size");
  b.spinner(37, 41, &e.block_swap_type, {"#0a##00#SQR#0a#", "#0a##00#HOR#0a#", "#0a##00#VER#0a#"});
  b.gen(37, 42, &e.block_swap_size_gen);
  // A click fits the block size once, for the type chosen at that moment. The new size appears in
  // the knob and the number because they read the same field.
  l.add(44, 42, pfx_item(widget_link{"#09#a", block_swap_fit, nullptr}), item_link);
  pfx_generator_strip(l, 5, 1);
  pfx_generator_strip(l, 6, 21);
  pfx_corner_controls(l, true);
}

}  // namespace

// layouts must hold three entries, in the order SET 1, SET 2, SET 3. The thumbnails, the
// remembered gamma level and the item handles are shared by all builds, so a second call takes
// them over from the panels built before, whose thumbnail pictures are freed and replaced.
void pfx_sets_build(pfx_layout layouts[3]) {
  set1(layouts[0]);
  set2(layouts[1]);
  set3(layouts[2]);
}
