// Knobs, the jog, the two-dimensional pads and the modulation selectors.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "gui/gui_items.h"
#include "control/touchpad.h"
#include "posteffects/posteffects.h"
#include "gui/items_common.h"

// Turns mouse movement into values and paints them as small pictures or text. The knob and pad
// handlers allocate a picture at create, set a repaint counter in draw mode, and paint and blit in
// update mode while that counter is above 0; the jog repaints on each update. items_knob_setup has
// to run before knobs are painted or clicked, since both go through knob_mask. Dragging items hold
// gui_state.capture while the button is down, which keeps events coming outside their area. The
// selectors print text and write a code, or 0 when off, to a selector byte.
uint8_t knob_mask[24][24];

void items_knob_setup() {
  // Travel 0..223 clockwise from 7 o'clock to 5 o'clock (a 300-degree arc);
  // the 60-degree gap at the bottom is the end zone.
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++) {
      // The centre lies between pixels, so dx and dy are never 0 and the angle is always defined.
      const double dx = x - 11.5, dy = y - 11.5;
      // Angle clockwise from straight down, 0..360.
      double a = std::atan2(-dx, dy) * 180.0 / M_PI;
      // atan2 gives negative angles for the right half of the face; adding 360 makes the angle run
      // on clockwise.
      if (a < 0) a += 360.0;
      const double travel = a - 30.0;  // 0 at 7 o'clock
      if (travel < 0 || travel > 300.0) {
        knob_mask[y][x] = 255;
      } else {
        // 300 degrees are scaled to 223 steps. A pixel at angle 90 has travel 60 and gets 60 * 223
        // / 300 = 44.
        int v = static_cast<int>(travel * 223.0 / 300.0);
        knob_mask[y][x] = static_cast<uint8_t>(v > 223 ? 223 : v);
      }
    }
}

namespace {

// ------------------------------------------------------------ knobs

void knob_face(picture* face, int32_t value, int32_t min, int32_t max) {
  if (!face->pixels) return;
  const int64_t span = static_cast<int64_t>(max) - min;
  // The value is put on the same 0..223 scale as the mask and is expected within min..max: 64 in
  // 0..128 gives 111. An empty range gives 0 instead of dividing by zero.
  const uint8_t a = static_cast<uint8_t>(span ? (static_cast<int64_t>(value) - min) * 223 / span : 0);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 24; x++) {
      const int d2 = (x - 11) * (x - 11) + (y - 11) * (y - 11);
      uint8_t p;
      // The end zone and pixels 12 or more from the centre stay 0. Within the arc, pixels below
      // the value's travel are lit with 255 and the rest get 64, so a knob at its minimum has no
      // lit pixel.
      if (knob_mask[y][x] > 223 || d2 >= 144) p = 0;
      else if (knob_mask[y][x] < a) p = 255;
      else p = 64;
      face->pixels[y * 24 + x] = p;
    }
}

// Mouse pass of either knob; get reads the value, put writes it.
template <typename Get, typename Put>
void knob_mouse(int32_t min, int32_t max, Get get, Put put) {
  const int32_t v = get();
  if (gui_mouse_in(0, 0, 23, 23)) {
    if (gui_state.button_left) {
      // The area test above keeps the pointer within 0..23, which makes it a valid index into the
      // mask.
      const uint8_t c = knob_mask[gui_state.pointer_y][gui_state.pointer_x];
      if (c > 223) {
        // In the end zone the value snaps to a limit only when it is already less than 16 away
        // from it. From the middle of a wide range nothing happens.
        if (v < min + 16) put(min);
        if (v > max - 16) put(max);
      } else {
        const int64_t span = static_cast<int64_t>(max) - min;
        const int32_t t = static_cast<int32_t>(min + c * span / 223);
        // While dragging, a target a quarter of the range or more away is ignored, so crossing the
        // bottom gap does not throw the value from one end to the other. In 0..127 the limit is
        // 31: a drag from 120 to a target of 10 is refused, but a fresh click there is taken.
        if (std::llabs(static_cast<int64_t>(v) - t) < span / 4 || gui_state.click_left) put(t);
      }
      gui_state.capture = 1;
    } else {
      gui_state.capture = 0;
    }
    const int32_t n = gui_state.wheel;
    if (n != 0) {
      int32_t step;
      // Alt or a range of at most 64 gives single steps, Ctrl gives 16 per wheel unit, and
      // otherwise it is 4. The result is clamped, so 126 plus 4 in 0..127 ends at 127.
      if (left_alt_held() || static_cast<int64_t>(max) - min <= 64) step = n;
      else step = left_ctrl_held() ? 16 * n : 4 * n;
      put(clamp_range(get() + step, min, max));
    }
  } else if (gui_state.capture && !gui_state.button_left) {
    gui_state.capture = 0;
  }
}

}  // namespace

void item_knob_handler(uint8_t mode, void* data) {
  widget_knob* s = static_cast<widget_knob*>(data);
  switch (mode) {
    case ITEM_CREATE:
      // An existing face is kept, so a repeated create does not allocate over it.
      if (!s->face.pixels) picture_alloc8(&s->face, 24, 24);
      break;
    case ITEM_FREE: picture_free(&s->face); break;
    case ITEM_DRAW:
      knob_face(&s->face, *s->value, s->min, s->max);
      s->last = *s->value;
      s->redraw = redraw_count();
      break;
    case ITEM_UPDATE:
      // Each change refills the counter, so the face is painted for redraw_count() updates after
      // the last change and then left alone.
      if (*s->value != s->last) s->redraw = redraw_count();
      if (s->redraw > 0) {
        knob_face(&s->face, *s->value, s->min, s->max);
        // If the face could not be allocated nothing is blitted, but the counter still runs down.
        if (s->face.pixels) gui_blit_cells(0, 0, &s->face);
        s->last = *s->value;
        s->redraw--;
      }
      break;
    case ITEM_MOUSE:
      knob_mouse(s->min, s->max, [&] { return *s->value; }, [&](int32_t v) { *s->value = v; });
      break;
    default: break;
  }
}

void item_knob_cb_handler(uint8_t mode, void* data) {
  widget_knob_cb* s = static_cast<widget_knob_cb*>(data);
  if (!s->get) return;
  switch (mode) {
    case ITEM_CREATE:
      // As with the plain knob, the face is allocated once and stays until ITEM_FREE.
      if (!s->face.pixels) picture_alloc8(&s->face, 24, 24);
      break;
    case ITEM_FREE: picture_free(&s->face); break;
    case ITEM_DRAW: {
      const int32_t v = s->get();
      knob_face(&s->face, v, s->min, s->max);
      s->last = v;
      s->redraw = redraw_count();
      break;
    }
    case ITEM_UPDATE: {
      // One read serves the comparison, the painting and the remembered value, so they agree even
      // if the getter's source changes meanwhile.
      const int32_t v = s->get();
      if (v != s->last) s->redraw = redraw_count();
      if (s->redraw > 0) {
        knob_face(&s->face, v, s->min, s->max);
        if (s->face.pixels) gui_blit_cells(0, 0, &s->face);
        s->last = v;
        s->redraw--;
      }
      break;
    }
    case ITEM_MOUSE: {
      // The value is read once at the start of the pass; every test uses it.
      const int32_t v = s->get();
      knob_mouse(s->min, s->max, [&] { return v; }, [&](int32_t nv) {
        if (s->set) s->set(nv);
      });
      break;
    }
    default: break;
  }
}

// ------------------------------------------------------------ jog

void item_jog_handler(uint8_t mode, void* data) {
  widget_jog* s = static_cast<widget_jog*>(data);
  // The record's size is in cells and the trace in pixels; half is the row that stands for zero.
  const int W = 8 * s->w, H = 8 * s->h, half = H / 2;
  switch (mode) {
    case ITEM_CREATE:
      if (!s->trace.pixels && W > 0 && H > 0) picture_alloc8(&s->trace, W, H);
      break;
    case ITEM_FREE: picture_free(&s->trace); break;
    case ITEM_DRAW:
      if (!s->trace.pixels) break;
      // The trace starts as background with one bright line along the zero row.
      memset(s->trace.pixels, 64, static_cast<size_t>(W) * H);
      memset(s->trace.pixels + static_cast<size_t>(half) * W, 255, W);
      break;
    case ITEM_UPDATE: {
      if (!s->trace.pixels || W < 1) break;
      // Each row moves left by one pixel, which frees the last column for the new value. The
      // ranges overlap, hence memmove.
      for (int y = 0; y < H; y++) memmove(s->trace.pixels + y * W, s->trace.pixels + y * W + 1, W - 1);
      const int32_t v = s->shown ? *s->shown : 0;
      // A scale of 0 or less would break the division and is taken as 1.
      const int32_t scale = s->scale > 0 ? s->scale : 1;
      int top, bottom;
      if (v >= 0) {
        // Positive values grow upwards from the zero row. With half 32 and scale 10, a value of 50
        // fills rows 27 to 32, while -50 fills 32 to 37.
        top = half - v / scale;
        if (top < 0) top = 0;
        bottom = half;
      } else {
        top = half;
        // Negating in 64 bits keeps the lowest 32-bit value from overflowing; the bar is then cut
        // at the last row.
        const int64_t b = half + (-static_cast<int64_t>(v)) / scale;
        bottom = static_cast<int>(b > H - 1 ? H - 1 : b);
      }
      for (int y = 0; y < H; y++) s->trace.pixels[y * W + W - 1] = (y >= top && y <= bottom) ? 255 : 64;
      gui_blit_cells(0, 0, &s->trace);
      break;
    }
    case ITEM_MOUSE:
      if (gui_mouse_in(0, 0, W - 1, H - 1)) {
        if (gui_state.button_left) {
          gui_state.capture = 1;
          // Above the zero row the output is positive: with half 32 and scale 10, pointer row 22
          // gives 100.
          if (s->output) *s->output = (half - gui_state.pointer_y) * s->scale;
        } else {
          gui_state.capture = 0;
          // The jog springs back: a pass over it without the left button writes 0, as does a
          // release outside it.
          if (s->output) *s->output = 0;
        }
      } else if (gui_state.capture && !gui_state.button_left) {
        gui_state.capture = 0;
        if (s->output) *s->output = 0;
      }
      break;
    default: break;
  }
}

// ------------------------------------------------------------ pads

namespace {

// The size in pixels and the value limits of a pad, which let both pad handlers share the painting
// and mouse code.
struct pad_geometry {
  int32_t w, h, x_min, x_max, y_min, y_max;
};

template <typename Hook>
void pad_face(picture* face, const pad_geometry& g, int32_t x, int32_t y, Hook hook) {
  if (!face->pixels) return;
  memset(face->pixels, 64, static_cast<size_t>(g.w) * g.h);
  // The hook runs after the background is filled and before the marker, so what it draws into the
  // face stays beneath the dots.
  hook();
  // Values are scaled so that the limits fall on the first and last pixel: in 0..127 on a pad 64
  // wide, 127 lands on pixel 63. Equal limits give 0 instead of a division by zero.
  const float fx = g.x_max != g.x_min ? static_cast<float>(x - g.x_min) * (g.w - 1) / (g.x_max - g.x_min) : 0.0f;
  const float fy = g.y_max != g.y_min ? static_cast<float>(y - g.y_min) * (g.h - 1) / (g.y_max - g.y_min) : 0.0f;
  // Rounding by floor treats negative positions evenly, so -0.6 becomes -1 and is rejected below,
  // where a plain cast would give 0.
  const int px = static_cast<int>(std::floor(fx + 0.5f)), py = static_cast<int>(std::floor(fy + 0.5f));
  if (px < 0 || px >= g.w || py < 0 || py >= g.h) return;
  const int dots[5][2] = {{0, 0}, {2, 0}, {-2, 0}, {0, -2}, {0, 2}};
  for (const auto& d : dots) {
    const int ax = px + d[0], ay = py + d[1];
    // Each dot is clipped by itself, so a marker at the edge loses only its outer dots.
    if (ax >= 0 && ax < g.w && ay >= 0 && ay < g.h) face->pixels[ay * g.w + ax] = 255;
  }
}

// Returns true when the pair changed.
bool pad_mouse(const pad_geometry& g, int32_t x_home, int32_t y_home, int32_t* x, int32_t* y) {
  bool changed = false;
  if (gui_mouse_in(0, 0, g.w - 1, g.h - 1)) {
    if (gui_state.button_left) {
      gui_state.capture = 1;
      *x = g.w > 1 ? static_cast<int32_t>((static_cast<int64_t>(g.x_max) - g.x_min) * gui_state.pointer_x / (g.w - 1) + g.x_min)
                   : g.x_min;
      *y = g.h > 1 ? static_cast<int32_t>((static_cast<int64_t>(g.y_max) - g.y_min) * gui_state.pointer_y / (g.h - 1) + g.y_min)
                   : g.y_min;
      // Set on each pass with the button held, even if the computed pair equals the old one.
      changed = true;
    } else {
      gui_state.capture = 0;
    }
    // This comes after the left button, so the home position wins when both are held.
    if (gui_state.button_right) {
      *x = x_home;
      *y = y_home;
      changed = true;
    }
  } else if (gui_state.capture && !gui_state.button_left) {
    gui_state.capture = 0;
  }
  return changed;
}

}  // namespace

void item_xy_pad_handler(uint8_t mode, void* data) {
  widget_xy_pad* s = static_cast<widget_xy_pad*>(data);
  const pad_geometry g{s->w, s->h, s->x_min, s->x_max, s->y_min, s->y_max};
  switch (mode) {
    case ITEM_CREATE:
      if (!s->face.pixels && s->w > 0 && s->h > 0) picture_alloc8(&s->face, s->w, s->h);
      break;
    case ITEM_FREE: picture_free(&s->face); break;
    case ITEM_DRAW:
      // Draw mode only records the pair and sets the counter; the face is painted by the next
      // update.
      s->last_x = *s->x;
      s->last_y = *s->y;
      s->redraw = redraw_count();
      break;
    case ITEM_UPDATE:
      if (*s->x != s->last_x || *s->y != s->last_y) s->redraw = redraw_count();
      if (s->redraw > 0) {
        pad_face(&s->face, g, *s->x, *s->y, [&] {
          if (s->draw_hook) s->draw_hook(s);
        });
        if (s->face.pixels) gui_blit_cells(0, 0, &s->face);
        s->last_x = *s->x;
        s->last_y = *s->y;
        s->redraw--;
      }
      break;
    case ITEM_MOUSE: pad_mouse(g, s->x_home, s->y_home, s->x, s->y); break;
    default: break;
  }
}

void item_xy_pad_cb_handler(uint8_t mode, void* data) {
  widget_xy_pad_cb* s = static_cast<widget_xy_pad_cb*>(data);
  const pad_geometry g{s->w, s->h, s->x_min, s->x_max, s->y_min, s->y_max};
  switch (mode) {
    case ITEM_CREATE:
      if (!s->face.pixels && s->w > 0 && s->h > 0) picture_alloc8(&s->face, s->w, s->h);
      break;
    case ITEM_FREE: picture_free(&s->face); break;
    case ITEM_DRAW:
      if (s->get) s->get(s);
      s->last_x = s->x;
      s->last_y = s->y;
      s->redraw = redraw_count();
      break;
    case ITEM_UPDATE:
      // The getter receives the record and is asked on each update, before the pair in the record
      // is compared with the last one painted.
      if (s->get) s->get(s);
      if (s->x != s->last_x || s->y != s->last_y) s->redraw = redraw_count();
      if (s->redraw > 0) {
        pad_face(&s->face, g, s->x, s->y, [&] {
          if (s->draw_hook) s->draw_hook(s);
        });
        if (s->face.pixels) gui_blit_cells(0, 0, &s->face);
        s->last_x = s->x;
        s->last_y = s->y;
        s->redraw--;
      }
      break;
    case ITEM_MOUSE:
      // The mouse code writes the pair into the record first; the setter then gets the record, and
      // only when a button wrote something.
      if (pad_mouse(g, s->x_home, s->y_home, &s->x, &s->y) && s->set) s->set(s);
      break;
    default: break;
  }
}

// ------------------------------------------------------------ modulation selectors

namespace {

struct gen_choice {
  const char* label;
  int32_t code;
};
// The order matters: gen_acceptable decides by position, with 0 to 5, 6 to 7, 8 to 10 and 11 as
// separate groups.
const gen_choice gen_choices[12] = {
    {"gn1", 1}, {"gn2", 2}, {"gn3", 3}, {"gn4", 4}, {"gn5", 5},   {"gn6", 6},
    {"tpx", 76}, {"tpy", 77}, {"g12", 12}, {"g34", 34}, {"g56", 56}, {"txy", 75},
};

const char* switch_text(int32_t on) { return on == 1 ? "#01#~162~~163~" : "#05#~160~~161~"; }

bool gen_acceptable(const widget_gen_select* s, int i) {
  const int32_t a = s->code_a, b = s->code_b;
  const bool singles = a < 10 && b < 10;
  const bool pad = touchpad_state.present != 0;
  // For the first six entries the code is the position plus 1. With codes 3 and 4 only gn3 and gn4
  // are accepted, unless posteffects_gens_all opens all six for single codes.
  if (i <= 5) return (posteffects_gens_all && singles) || i + 1 == a || i + 1 == b;
  if (i <= 7) return pad && singles;
  if (i <= 10) return a == 12 || a == 34 || a == 56;
  return pad && (a == 12 || a == 34 || b == 12 || b == 34);
}

// An index outside the table falls back to entry 0, so lookups stay within the 12 entries.
int32_t wrap_index(int32_t i) { return i < 0 || i > 11 ? 0 : i; }

}  // namespace

void item_gen_select_handler(uint8_t mode, void* data) {
  widget_gen_select* s = static_cast<widget_gen_select*>(data);
  if (!s->selector) return;
  switch (mode) {
    case ITEM_DRAW: {
      int32_t code = *s->selector;
      if (code != 0) {
        s->on = 1;
      } else {
        s->on = 0;
        // A selector of 0 means off and names no entry, so the label comes from the record's first
        // code. A code missing from the table leaves the index as it was.
        code = s->code_a & 0xFF;
      }
      for (int i = 0; i < 12; i++)
        if (gen_choices[i].code == code) {
          s->index = i;
          break;
        }
      // -1 matches neither a selector byte nor a table index, so the next update prints.
      s->last_code = s->last_index = -1;
      break;
    }
    case ITEM_UPDATE:
      // The switch state needs no comparison of its own: toggling it changes the selector between
      // 0 and a code.
      if (*s->selector != s->last_code || s->index != s->last_index) {
        gui_printf(0, 0, "#03#%s~166~%s", gen_choices[wrap_index(s->index)].label, switch_text(s->on));
        s->last_code = *s->selector;
        s->last_index = s->index;
      }
      break;
    case ITEM_MOUSE: {
      if (!gui_state.click_left) break;
      bool changed = false;
      if (gui_mouse_in(0, 0, 23, 7)) {
        // The search starts after the current entry and wraps, so 11 is followed by 0. The twelfth
        // step returns to the start, and if nothing is acceptable the index stays.
        for (int k = 1; k <= 12; k++) {
          const int i = (wrap_index(s->index) + k) % 12;
          if (gen_acceptable(s, i)) {
            s->index = i;
            break;
          }
        }
        changed = true;
      } else if (gui_mouse_in(32, 0, 47, 7)) {
        s->on = 1 - s->on;
        changed = true;
      }
      // Changing the entry while switched off still writes 0; the new choice takes effect once the
      // switch is turned on.
      if (changed) *s->selector = static_cast<uint8_t>(s->on == 1 ? gen_choices[wrap_index(s->index)].code : 0);
      break;
    }
    default: break;
  }
}

void item_touchpad_axis_handler(uint8_t mode, void* data) {
  widget_touchpad_axis* s = static_cast<widget_touchpad_axis*>(data);
  if (!s->selector) return;
  // Positions 0 and 1 use the record's own codes, and positions 2 and 3 the touchpad codes 76 and
  // 77.
  auto code_of = [&](int32_t i) { return i == 0 ? s->code0 : i == 1 ? s->code1 : i == 2 ? 76 : 77; };
  switch (mode) {
    case ITEM_DRAW: {
      const int32_t v = *s->selector;
      if (v != 0) {
        // The record's codes are tested first, so they win if one equals a touchpad code. An
        // unknown code keeps the index but counts as on.
        if (v == s->code0) s->index = 0;
        else if (v == s->code1) s->index = 1;
        else if (v == 76) s->index = 2;
        else if (v == 77) s->index = 3;
        s->on = 1;
      } else {
        s->index = 0;
        s->on = 0;
      }
      s->last_code = s->last_index = -1;
      break;
    }
    case ITEM_UPDATE:
      if (*s->selector != s->last_code || s->index != s->last_index) {
        const char* label = s->index == 0 ? s->label0 : s->index == 1 ? s->label1 : s->index == 2 ? "#03#tpx" : "#03#tpy";
        gui_printf(0, 0, "#03#%s~166~%s", label ? label : "", switch_text(s->on));
        s->last_code = *s->selector;
        s->last_index = s->index;
      }
      break;
    case ITEM_MOUSE: {
      if (!gui_state.click_left) break;
      const int L = markup_visible_length((s->index == 0 || s->index == 2) ? s->label0 : s->label1);
      bool changed = false;
      if (gui_mouse_in(0, 0, 8 * L - 1, 7)) {
        // Without a touchpad only the first two positions are cycled; an index left at 3 goes to 4
        // % 2 = 0.
        s->index = (s->index + 1) % (touchpad_state.present ? 4 : 2);
        changed = true;
      } else if (gui_mouse_in(8 * L + 8, 0, 8 * L + 23, 7)) {
        s->on = 1 - s->on;
        changed = true;
      }
      if (changed) *s->selector = static_cast<uint8_t>(s->on == 1 ? code_of(s->index) : 0);
      break;
    }
    default: break;
  }
}
