// Value items: bar sliders, three-digit numbers, formatted numbers, the float
// field and the toggle.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/clock_state.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "gui/gui_items.h"
#include "gui/items_common.h"

namespace {

// ------------------------------------------------------------ bar slider

int kind_of(uint8_t flags) { return flags & 3; }

// Sizes are in cells of 8 pixels. Kind 3 gets no picture, and a bar that already has pixels keeps
// them, so a repeated ITEM_CREATE does not allocate twice. Kind 2 gets 32-bit pixels for its draw
// hook; kinds 0 and 1 get the 8-bit picture that bar_paint fills.
void bar_create(uint8_t flags, uint8_t w, uint8_t h, picture* bar) {
  const int kind = kind_of(flags);
  if (kind == 3 || bar->pixels) return;
  if (kind == 2) picture_alloc32(bar, 8 * w, 8 * h);
  else picture_alloc8(bar, 8 * w, 8 * h);
}

// Kinds 0 and 2 carry the label under the bar. Kind 1 carries it to the left, shifted by the
// visible length so that markup codes do not push it too far.
void bar_label(uint8_t flags, const char* label, uint8_t h) {
  if (!label || !label[0]) return;
  const int kind = kind_of(flags);
  if (kind == 0 || kind == 2) gui_printf(0, h, "%s", label);
  else if (kind == 1) gui_printf(-markup_visible_length(label), 0, "%s", label);
}

// Fills an 8-bit bar for the value (kinds 0 and 1).
void bar_paint(int kind, picture* bar, int32_t value, int32_t min, int32_t max) {
  // A bar that was never allocated, or is not 8-bit, is left alone.
  if (!bar->pixels || bar->type != 1) return;
  const int W = bar->width, H = bar->height;
  // Widened before subtracting, since max - min can exceed 32 bits when the limits are far apart.
  const int64_t span = static_cast<int64_t>(max) - min;
  if (kind == 0) {
    // Filled rows, counted from the bottom: with H 64 and range 0..255, value 128 gives 128 * 64 /
    // 255 = 32. An empty range gives 0. The bound value may lie outside min..max, so f is clamped;
    // otherwise the memset sizes below could go negative.
    int64_t f = span ? (static_cast<int64_t>(value) - min) * H / span : 0;
    f = f < 0 ? 0 : (f > H ? H : f);
    // Row 0 is the top, so the unfilled part comes first. One memset spans many rows, which relies
    // on rows lying exactly W bytes apart.
    memset(bar->pixels, 0x40, static_cast<size_t>(H - f) * W);
    memset(bar->pixels + static_cast<size_t>(H - f) * W, 0xFF, static_cast<size_t>(f) * W);
  } else if (kind == 1) {
    // The same scaling across the width, filling from the left.
    int64_t f = span ? (static_cast<int64_t>(value) - min) * W / span : 0;
    f = f < 0 ? 0 : (f > W ? W : f);
    for (int y = 0; y < H; y++) {
      memset(bar->pixels + static_cast<size_t>(y) * W, 0xFF, f);
      memset(bar->pixels + static_cast<size_t>(y) * W + f, 0x40, W - f);
    }
  }
}

// Dividing by W - 1 lets pixel 0 give exactly min and the last pixel exactly max. With W 64 and
// range 0..255, pixel 32 gives 255 * 32 / 63 = 129. The early return avoids a division by zero.
int32_t horizontal_value(int32_t px, int W, int32_t min, int32_t max) {
  if (W <= 1) return min;
  return static_cast<int32_t>((static_cast<int64_t>(max) - min) * px / (W - 1) + min);
}

// Flipped against the pixel rows: the top row gives max and the bottom row min. With H 64 and
// range 0..255, row 32 gives 31 * 255 / 63 = 125.
int32_t vertical_value(int32_t py, int H, int32_t min, int32_t max) {
  if (H <= 1) return min;
  return static_cast<int32_t>(static_cast<int64_t>(H - 1 - py) * (static_cast<int64_t>(max) - min) / (H - 1) + min);
}

// Wheel step of a bar: n units with left Alt, else scaled by the range per
// pixel (times 4 with left Ctrl). A vertical bar shorter than its range uses
// single units.
int32_t bar_wheel(int kind, int32_t v, int32_t n, int32_t min, int32_t max, int W, int H) {
  if (left_alt_held()) return v + n;
  // Counts both ends, so 0..255 is 256 values; on a bar 128 pixels wide one wheel unit then moves
  // 2, or 8 with left Ctrl. The result may leave the range, so both callers clamp it.
  const int64_t range = static_cast<int64_t>(max) - min + 1;
  if (kind == 1) {
    const int64_t s = W > 0 ? range / W : 0;
    return static_cast<int32_t>(v + n * s * (left_ctrl_held() ? 4 : 1));
  }
  // Here range / H would round down to 0 and the wheel would do nothing.
  if (range < H) return v + n;
  const int64_t s = H > 0 ? range / H : 0;
  return static_cast<int32_t>(v + n * s * (left_ctrl_held() ? 4 : 1));
}

// Outcome of a slider's mouse pass, shared by both slider types.
struct slider_press {
  bool set;      // a new position
  int32_t value;
  bool glide;    // kinds 0 and 2 on the bar: glide there
  bool wheel;    // apply the wheel
};

// Decides what the mouse asks for without touching the slider's value, so the bound slider can
// glide while the callback slider calls its setter. The only state it writes is gui_state.capture,
// which marks a drag in progress.
slider_press slider_mouse_common(uint8_t flags, uint8_t w, uint8_t h, int32_t min, int32_t max) {
  slider_press r{false, 0, false, false};
  const int kind = kind_of(flags);
  const int W = 8 * w, H = 8 * h;
  // Letting go ends the drag and the whole pass, so a wheel turn in the same pass is not applied.
  if (gui_state.capture && !gui_state.button_left) {
    gui_state.capture = 0;
    return r;
  }
  const int32_t px = gui_state.pointer_x, py = gui_state.pointer_y;
  if (gui_mouse_in(0, 0, W - 1, H - 1)) {
    if (kind == 3) return r;
    // Capture is taken on the bar so that the drag can go on after the pointer leaves it.
    if (gui_state.button_left) {
      r.set = true;
      gui_state.capture = 1;
      if (kind == 1) {
        r.value = horizontal_value(px, W, min, max);
      } else {
        r.value = vertical_value(py, H, min, max);
        r.glide = true;
      }
    }
    r.wheel = gui_state.wheel != 0;
    return r;
  }
  // From here on the pointer is off the bar, and only a captured drag still counts. glide stays
  // false, so the value follows the pointer directly.
  if (!gui_state.capture || kind == 3) return r;
  r.set = true;
  // Past an end the value sticks to that end's limit. Leaving sideways keeps the normal mapping
  // along the bar's own axis.
  if (kind == 1) r.value = px < 0 ? min : (px >= W ? max : horizontal_value(px, W, min, max));
  else r.value = py < 0 ? max : (py >= H ? min : vertical_value(py, H, min, max));
  return r;
}

}  // namespace

// Moves a running glide on first and compares the value with the last drawn one afterwards, so
// each glide step is painted in the same update.
void item_slider_update(widget_slider* s) {
  const int kind = kind_of(s->flags);
  if (s->gliding) {
    // One step per two ticks of engine_now. A glide from 10 to 110 has 64 steps; after 64 ticks t
    // is 32 and the value is 10 + 32 * 100 / 64 = 60.
    const int32_t t = (engine_now - s->glide_start) / 2;
    // Zero steps, from a press on the current value, must end here because the other branch
    // divides by glide_steps. The last write is the exact target, free of rounding.
    if (t > s->glide_steps || s->glide_steps == 0) {
      *s->value = s->glide_target;
      s->gliding = 0;
    } else {
      *s->value = static_cast<int32_t>(s->glide_from + static_cast<int64_t>(t) * (s->glide_target - s->glide_from) /
                                                            s->glide_steps);
    }
  }
  // Catches changes made by other code as well as by the mouse. The bar is then repainted for as
  // many updates as redraw_count() returns.
  if (*s->value != s->last) s->redraw = redraw_count();
  if (s->redraw > 0) {
    if (kind != 3) {
      if (kind == 2) {
        // Kind 2 has no painter of its own; the hook fills the picture before the shared blit
        // below.
        if (s->draw_hook) s->draw_hook(s);
      } else {
        bar_paint(kind, &s->bar, *s->value, s->min, s->max);
      }
      if (s->bar.pixels) gui_blit_cells(0, 0, &s->bar);
    }
    s->last = *s->value;
    s->redraw--;
  }
}

void item_slider_mouse(widget_slider* s) {
  // Flag 0x80 makes the slider ignore the mouse; it still draws and follows its value.
  if (s->flags & 0x80) return;
  const slider_press p = slider_mouse_common(s->flags, s->w, s->h, s->min, s->max);
  if (p.set) {
    if (p.glide) {
      // Starting from the present value lets a press during a glide turn towards the new target
      // without a jump.
      s->glide_target = p.value;
      s->glide_from = *s->value;
      s->glide_start = engine_now;
      const int64_t d = std::llabs(static_cast<int64_t>(p.value) - *s->value);
      // One step per unit of distance, capped at 64 so that a long jump takes no more steps than a
      // medium one.
      s->glide_steps = static_cast<int32_t>(d > 64 ? 64 : d);
      s->gliding = 1;
    } else {
      *s->value = p.value;
      // A glide left running would overwrite the dragged value at the next update.
      s->gliding = 0;
    }
  }
  if (p.wheel) {
    const int32_t v = bar_wheel(kind_of(s->flags), *s->value, gui_state.wheel, s->min, s->max, 8 * s->w, 8 * s->h);
    *s->value = clamp_range(v, s->min, s->max);
    if (s->gliding) s->glide_target = clamp_range(s->glide_target, s->min, s->max);
  }
}

void item_slider_handler(uint8_t mode, void* data) {
  widget_slider* s = static_cast<widget_slider*>(data);
  switch (mode) {
    case ITEM_CREATE: bar_create(s->flags, s->w, s->h, &s->bar); break;
    case ITEM_FREE: picture_free(&s->bar); break;
    // The label is printed only here, as updates repaint just the bar. Setting redraw forces a
    // paint even though last already equals the value.
    case ITEM_DRAW:
      s->last = *s->value;
      s->gliding = 0;
      bar_label(s->flags, s->label, s->h);
      s->redraw = redraw_count();
      break;
    case ITEM_UPDATE: item_slider_update(s); break;
    case ITEM_MOUSE: item_slider_mouse(s); break;
    default: break;
  }
}

// Like item_slider_mouse, but p.glide is ignored: a press passes the position to the setter at
// once. Both callbacks are required, because the wheel step starts from the getter's value.
void item_slider_cb_mouse(widget_slider_cb* s) {
  if ((s->flags & 0x80) || !s->set || !s->get) return;
  const slider_press p = slider_mouse_common(s->flags, s->w, s->h, s->min, s->max);
  if (p.set) s->set(p.value);
  if (p.wheel) {
    // Read after the set above, so the wheel builds on whatever the setter made of the press.
    const int32_t v = bar_wheel(kind_of(s->flags), s->get(), gui_state.wheel, s->min, s->max, 8 * s->w, 8 * s->h);
    s->set(clamp_range(v, s->min, s->max));
  }
}

void item_slider_cb_handler(uint8_t mode, void* data) {
  widget_slider_cb* s = static_cast<widget_slider_cb*>(data);
  const int kind = kind_of(s->flags);
  switch (mode) {
    case ITEM_CREATE: bar_create(s->flags, s->w, s->h, &s->bar); break;
    case ITEM_FREE: picture_free(&s->bar); break;
    case ITEM_DRAW:
      s->last = s->get ? s->get() : 0;
      bar_label(s->flags, s->label, s->h);
      s->redraw = redraw_count();
      break;
    case ITEM_UPDATE: {
      // Read once, so the value compared, painted and remembered is the same even if the getter's
      // answer moves.
      const int32_t v = s->get ? s->get() : 0;
      if (v != s->last) s->redraw = redraw_count();
      if (s->redraw > 0) {
        if (kind == 2) {
          if (s->draw_hook) s->draw_hook(s);
        } else if (kind != 3) {
          bar_paint(kind, &s->bar, v, s->min, s->max);
        }
        if (kind != 3 && s->bar.pixels) gui_blit_cells(0, 0, &s->bar);
        s->last = v;
        s->redraw--;
      }
      break;
    }
    case ITEM_MOUSE: item_slider_cb_mouse(s); break;
    default: break;
  }
}

// ------------------------------------------------------------ numbers

namespace {

// Drag and wheel of the bound-integer numbers; area_w is the mouse area's
// right edge in pixels. Returns nothing; the value is written directly.
void number_mouse(int32_t* value, int32_t min, int32_t max, int32_t* drag_y, int area_w, bool both) {
  // Dragging up raises the value, since y grows downwards: with value 50, drag_y 100 and the
  // pointer at 97 the result is 53. drag_y then moves along, so each pass adds only the latest
  // movement.
  if (gui_state.capture) {
    if (!gui_state.button_left) {
      gui_state.capture = 0;
      *drag_y = -1;
    } else {
      *value = clamp_range(static_cast<int32_t>(static_cast<int64_t>(*value) + *drag_y - gui_state.pointer_y), min, max);
      *drag_y = gui_state.pointer_y;
    }
    // With both false, a pass that began captured stops here and ignores the wheel.
    if (!both) return;
  }
  if (gui_mouse_in(0, 0, area_w, 7)) {
    const int32_t n = gui_state.wheel;
    if (n != 0) {
      *value = clamp_range(*value + (left_ctrl_held() ? 4 * n : n), min, max);
    } else if (gui_state.button_left && !gui_state.capture) {
      // The press only notes where the drag starts; the value first moves in a later pass.
      gui_state.capture = 1;
      *drag_y = gui_state.pointer_y;
    }
  }
}

}  // namespace

void item_number_handler(uint8_t mode, void* data) {
  widget_number* s = static_cast<widget_number*>(data);
  switch (mode) {
    case ITEM_DRAW:
      gui_printf(0, 0, "%03d%s", *s->value, s->label ? s->label : "");
      s->last = *s->value;
      break;
    // Only the digits are reprinted, in place. Zero padding makes 99 after 100 print as "099",
    // covering the old text.
    case ITEM_UPDATE:
      if (*s->value != s->last) {
        gui_printf(0, 0, "%03d", *s->value);
        s->last = *s->value;
      }
      break;
    case ITEM_MOUSE: number_mouse(s->value, s->min, s->max, &s->drag_y, 24, false); break;
    default: break;
  }
}

void item_number_cb_handler(uint8_t mode, void* data) {
  widget_number_cb* s = static_cast<widget_number_cb*>(data);
  // Without a getter the item neither draws nor reacts.
  if (!s->get) return;
  switch (mode) {
    case ITEM_DRAW: {
      const int32_t v = s->get();
      gui_printf(0, 0, "%03d%s", v, s->label ? s->label : "");
      s->last = v;
      break;
    }
    case ITEM_UPDATE: {
      const int32_t v = s->get();
      if (v != s->last) {
        gui_printf(0, 0, "%03d", v);
        s->last = v;
      }
      break;
    }
    case ITEM_MOUSE:
      // This number has no drag, only the wheel. The new value shows up when the next update asks
      // the getter.
      if (gui_mouse_in(0, 0, 24, 7) && gui_state.wheel != 0 && s->set) {
        const int32_t n = gui_state.wheel;
        s->set(clamp_range(s->get() + (left_ctrl_held() ? 4 * n : n), s->min, s->max));
      }
      break;
    default: break;
  }
}

void item_number_fmt_handler(uint8_t mode, void* data) {
  widget_number_fmt* s = static_cast<widget_number_fmt*>(data);
  switch (mode) {
    case ITEM_DRAW:
    case ITEM_UPDATE:
      if (mode == ITEM_DRAW || *s->value != s->last) {
        // The value is passed twice so that a format may hold two int conversions; one with a
        // single conversion ignores the spare argument.
        char text[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        // The format is the placing panel's own constant text.
        snprintf(text, sizeof text, s->format ? s->format : "%d", *s->value, *s->value);
#pragma GCC diagnostic pop
        // Printed through "%s" so that a percent sign in the finished text is not taken as a
        // format.
        gui_printf(0, 0, "%s", text);
        s->last = *s->value;
      }
      break;
    case ITEM_MOUSE: number_mouse(s->value, s->min, s->max, &s->drag_y, 8 * s->width, true); break;
    default: break;
  }
}

// ------------------------------------------------------------ float

namespace {

void float_text(const widget_float* s, char* out, size_t cap) {
  const float v = *s->value;
  char fmt[16];
  // Builds the format for the whole part, "%+03d" for three digits; the sign counts towards the
  // width.
  snprintf(fmt, sizeof fmt, "%%+0%dd", s->digits);
  // Converting a NaN or infinity to int is undefined, so those count as 0 here.
  const int ip = static_cast<int>(std::trunc(std::isfinite(v) ? v : 0.0f));
  char whole[32];
  snprintf(whole, sizeof whole, fmt, ip);
  // Between -1 and 0 the whole part is 0 and prints with a plus, so -0.5 needs its minus put back.
  if (v < 0) whole[0] = '-';
  char frac[64];
  snprintf(frac, sizeof frac, "%.8f", std::fabs(static_cast<double>(v) - ip));
  // frac is "0.xxxxxxxx": keep the point and the first `decimals` digits.
  const char* point = strchr(frac, '.');
  char tail[16] = ".";
  if (point) {
    int k = 1;
    // Digits are cut, not rounded: 0.129 at two decimals shows ".12". The limit on k keeps room
    // for the terminator.
    for (int d = 0; d < s->decimals && point[d + 1] && k < 15; d++) tail[k++] = point[d + 1];
    tail[k] = 0;
  }
  snprintf(out, cap, "%s%s", whole, tail);
}

}  // namespace

void item_float_handler(uint8_t mode, void* data) {
  widget_float* s = static_cast<widget_float*>(data);
  switch (mode) {
    case ITEM_DRAW: {
      char a[32], b[32];
      // The wider limit sets the width, minus sign included: -100..100 gives lengths 4 and 3, so
      // digits is 4. Updates and the mouse areas rely on digits and decimals, so ITEM_DRAW has to
      // come before them.
      const int la = snprintf(a, sizeof a, "%d", static_cast<int>(std::trunc(s->min)));
      const int lb = snprintf(b, sizeof b, "%d", static_cast<int>(std::trunc(s->max)));
      s->digits = la > lb ? la : lb;
      int d = 0;
      float x = 0.1f;
      // The cap of eight matches the eight digits float_text prepares, and also ends the loop for
      // a negative step.
      while (x > s->step && d < 8) {
        x = x / 10.0f;
        d++;
      }
      s->decimals = d;
      char text[64];
      float_text(s, text, sizeof text);
      gui_printf(0, 0, "%s%s", text, s->label ? s->label : "");
      s->last = *s->value;
      break;
    }
    case ITEM_UPDATE:
      if (!(*s->value == s->last)) {
        char text[64];
        float_text(s, text, sizeof text);
        // The label is printed again because it sits right behind a number whose length can
        // change.
        gui_printf(0, 0, "%s%s", text, s->label ? s->label : "");
        s->last = *s->value;
      }
      break;
    case ITEM_MOUSE: {
      const int32_t n = gui_state.wheel;
      if (n == 0) break;
      auto clamp_f = [&](float v) {
        if (v > s->max) v = s->max;
        if (v < s->min) v = s->min;
        return v;
      };
      // Over the whole part the wheel moves by 1, or by 10 with left Ctrl, whatever the step is.
      if (gui_mouse_in(0, 0, 8 * s->digits, 7)) *s->value = clamp_f(*s->value + static_cast<float>(left_ctrl_held() ? 10 * n : n));
      // Over the fraction it moves by the step. With digits 4 and decimals 2 the area runs from 32
      // to 56: the point's cell plus two digits.
      if (gui_mouse_in(8 * s->digits, 0, 8 * (s->digits + s->decimals) + 8, 7))
        *s->value = clamp_f(*s->value + static_cast<float>(n) * (left_ctrl_held() ? 10.0f * s->step : s->step));
      break;
    }
    default: break;
  }
}

// ------------------------------------------------------------ toggle

void item_toggle_handler(uint8_t mode, void* data) {
  widget_toggle* s = static_cast<widget_toggle*>(data);
  // Chosen before the mode is handled, so after a click the new label appears at the next update,
  // which sees flag differ from last.
  const char* shown = *s->flag ? s->on.label : s->off.label;
  switch (mode) {
    case ITEM_DRAW:
      s->last = *s->flag;
      gui_printf(0, 0, "%s", shown ? shown : "");
      break;
    case ITEM_UPDATE:
      if (*s->flag != s->last) {
        s->last = *s->flag;
        gui_printf(0, 0, "%s", shown ? shown : "");
      }
      break;
    case ITEM_MOUSE:
      if (gui_state.click_left && gui_mouse_in(0, 0, 8 * markup_visible_length(shown) - 1, 7))
        *s->flag = *s->flag ? 0 : 1;  // a bound 2 must switch off too
      break;
    default: break;
  }
}
