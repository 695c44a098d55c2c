// Time items: the wheel-edited time code and the time ruler with its ticks,
// labels and draggable thumbnails.
#include <cstdio>
#include <cstring>

#include "gui/gui_draw.h"
#include "draw/gui_fonts.h"
#include "gui/gui_items.h"
#include "gui/items_common.h"

namespace {

const uint8_t white[3] = {255, 255, 255};
const uint8_t black[3] = {0, 0, 0};
const uint8_t amber[3] = {255, 192, 0};
const uint8_t dim[3] = {32, 32, 32};

// Each part is the remainder left by the larger units: 3723004 ms gives 1 h, 2 min, 3 s and 4 ms.
void split(int32_t t, int32_t* h, int32_t* m, int32_t* s, int32_t* ms) {
  *h = t / 3600000;
  *m = (t % 3600000) / 60000;
  *s = (t % 60000) / 1000;
  *ms = t % 1000;
}

}  // namespace

void item_timecode_handler(uint8_t mode, void* data) {
  // The owner's value is the master copy. An update splits it into the parts kept in the widget,
  // the wheel changes those parts, and the mouse branch joins them again; the next update sees the
  // new value and prints it.
  widget_timecode* s = static_cast<widget_timecode*>(data);
  if (!s->value) return;
  switch (mode) {
    case ITEM_DRAW: s->last = -1; break;
    case ITEM_UPDATE: {
      if (*s->value == s->last) break;
      // The limit is applied before splitting and written back to the owner, so the printed parts
      // and the value agree. A max of -1 means no limit.
      if (s->max != -1 && *s->value > s->max) *s->value = s->max;
      s->last = *s->value;
      split(*s->value, &s->hours, &s->minutes, &s->seconds, &s->millis);
      const char* suffix = s->suffix ? s->suffix : "";
      if (s->short_form == 1)
        gui_printf(0, 0, "^+#0a#%02d#00#.#0a#%03d#00#%s", s->seconds, s->millis, suffix);
      else
        gui_printf(0, 0, "^+#0a#%02d#00#:#0a#%02d#00#:#0a#%02d#00#.#0a#%03d#00#%s", s->hours, s->minutes, s->seconds,
                   s->millis, suffix);
      // The callback follows each reprint, including the first one after a draw, and not just
      // edits with the wheel.
      if (s->changed) s->changed();
      break;
    }
    case ITEM_MOUSE: {
      const int32_t n = gui_state.wheel;
      // The twelve characters of the long form, hh:mm:ss.mmm, cover pixels 0 to 95.
      if (n == 0 || !gui_mouse_in(0, 0, 95, 7)) break;
      const int32_t dir = n > 0 ? 1 : -1;
      // The larger steps apply to milliseconds alone; Ctrl wins over Alt.
      const int32_t ms_step = left_ctrl_held() ? 100 : (left_alt_held() ? 10 : 1);
      const int32_t px = gui_state.pointer_x;
      if (s->short_form == 1) {
        // The ranges match the printed digits, two or three characters of 8 pixels. The wheel does
        // nothing over a separator, such as pixels 16 to 23.
        if (px <= 15) s->seconds += dir;
        else if (px >= 24 && px <= 47) s->millis += dir * ms_step;
      } else {
        if (px <= 15) s->hours += dir;
        else if (px >= 24 && px <= 39) s->minutes += dir;
        else if (px >= 48 && px <= 63) s->seconds += dir;
        else if (px >= 72) s->millis += dir * ms_step;
      }
      // Carries run from milliseconds up to hours, so one borrow can pass through all the parts:
      // 01:00:00.000 less 1 ms becomes 00:59:59.999. With nothing larger to borrow from, the part
      // stops at 0.
      if (s->millis < 0) {
        if (s->seconds > 0 || s->minutes > 0 || s->hours > 0) {
          // A borrow lands on 999 instead of keeping the remainder: 2.050 less 100 ms becomes
          // 1.999. An overflow likewise lands on 0.
          s->millis = 999;
          s->seconds--;
        } else {
          s->millis = 0;
        }
      } else if (s->millis > 999) {
        s->millis = 0;
        s->seconds++;
      }
      if (s->seconds < 0) {
        if (s->minutes > 0 || s->hours > 0) {
          s->seconds = 59;
          s->minutes--;
        } else {
          s->seconds = 0;
        }
      } else if (s->seconds > 59) {
        s->seconds = 0;
        s->minutes++;
      }
      if (s->minutes < 0) {
        if (s->hours > 0) {
          s->minutes = 59;
          s->hours--;
        } else {
          s->minutes = 0;
        }
      } else if (s->minutes > 59) {
        s->minutes = 0;
        s->hours++;
      }
      // The clamp also keeps the sum below 360000000, which fits in 32 bits.
      s->hours = clamp_range(s->hours, 0, 99);
      *s->value = s->hours * 3600000 + s->minutes * 60000 + s->seconds * 1000 + s->millis;
      break;
    }
    default: break;
  }
}

// ------------------------------------------------------------ time ruler

namespace {

// The scale behind the ruler's conversions: a zoom of 100 gives 1638 pixels per minute. The
// minimum of 1 protects the divisions by it.
int64_t pixels_per_minute(const widget_time_ruler* r) {
  const int64_t z = (r->zoom ? static_cast<int64_t>(*r->zoom) : 0) * 16384 / 1000;
  return z < 1 ? 1 : z;
}

// The width is in cells, so 480000 is 8 pixels times 60000 ms. With 80 cells and 1638 pixels per
// minute, the ruler spans 23443 ms.
int64_t span_of(const widget_time_ruler* r) { return static_cast<int64_t>(r->w) * 480000 / pixels_per_minute(r); }

// Scroll counts in 2048ths of the length: 1024 with a length of 600000 ms starts the ruler at
// 300000 ms.
int64_t start_of(const widget_time_ruler* r) {
  if (!r->scroll || !r->length) return 0;
  return static_cast<int64_t>(*r->scroll) * *r->length / 2048;
}

// The result is relative to the ruler's left edge, and is negative for times before the start.
int64_t x_of(const widget_time_ruler* r, int64_t t) {
  const int64_t span = span_of(r);
  return span ? (t - start_of(r)) * (8 * r->w) / span : 0;
}

void ruler_label(widget_time_ruler* r, int64_t t, int x, int X, int B, bool minute) {
  if (!r->label.pixels) return;
  // The one label picture is reused for each text, so the previous digits must be wiped first.
  memset(r->label.pixels, 0, static_cast<size_t>(r->label.width) * r->label.height);
  int32_t h, m, s, ms;
  split(static_cast<int32_t>(t), &h, &m, &s, &ms);
  font_printf(&r->label, 255, 3, 1, 0, "%02d:%02d:%02d.%03d", h, m, s, ms);
  // A label that would cross the right edge is left out; its tick is still drawn by the caller.
  if (x + 55 >= 8 * r->w) return;
  if (minute) gui_blit_tint(X + x, B - 6, -1, -1, &r->label, 0, 0, amber);
  else gui_blit_grey(X + x, B - 6, -1, -1, &r->label, 0, 0);
}

void ruler_draw(widget_time_ruler* r) {
  const int W = 8 * r->w, H = 8 * r->h;
  const int X = 8 * gui_state.origin_x, Y = 8 * gui_state.origin_y, B = Y + H;
  const int64_t Z = pixels_per_minute(r);
  const int64_t start = start_of(r), span = span_of(r);
  const int zoom = r->zoom ? *r->zoom : 0;
  gui_box(X - 5, Y, W + 10, H, black);
  gui_line_dotted(X, Y, X + W - 1, Y, 2, dim);
  gui_line(X, B - 8, X + W - 1, B - 8, white);
  // Drawing begins at the whole minute at or before the start, usually left of the ruler. With
  // start = 90000 and Z = 600, Tm is 60000 and Xm is -300, so the minute at 120000 falls on 300.
  int64_t Tm = (start / 60000) * 60000;
  int64_t Xm = (60000 - start % 60000) * Z / 60000 - Z;
  // One turn handles one minute and moves Xm by Z, which is at least 1; guard limits the number of
  // turns.
  for (int guard = 0; Xm < W + Z && guard < 100000; guard++) {
    for (int s = 1; s <= 59; s++) {
      const int64_t x = Z * s / 60 + Xm;
      const int64_t t = Tm + s * 1000;
      if (x < 0 || x > W - 1) continue;
      const int xi = static_cast<int>(x);
      // Half minutes are tested first, since 30 is also a multiple of 10. Finer ticks get their
      // labels only at higher zoom, where there is more room between them.
      if (s % 30 == 0) {
        ruler_label(r, t, xi, X, B, false);
        gui_line(X + xi, B - 1, X + xi, B - 16, white);
      } else if (s % 10 == 0) {
        if (zoom > 20) ruler_label(r, t, xi, X, B, false);
        gui_line(X + xi, B - 4, X + xi, B - 12, white);
      } else {
        if (zoom > 200) ruler_label(r, t, xi, X, B, false);
        gui_line(X + xi, B - 8, X + xi, B - 12, white);
      }
    }
    if (Xm >= 0 && Xm < W) {
      const int xi = static_cast<int>(Xm);
      ruler_label(r, Tm, xi, X, B, true);
      gui_line(X + xi, B - 1, X + xi, B - 16, amber);
    }
    Xm += Z;
    Tm += 60000;
  }
  const int n = r->count ? r->count() : 0;
  for (int i = 0; i < n && r->get; i++) {
    time_ruler_entry e{-1, 0, nullptr};
    r->get(i, &e);
    // The entry starts with a null thumbnail, so one that get does not fill in is skipped here.
    if (!(start <= e.time && e.time < start + span) || !e.thumbnail) continue;
    const int x = static_cast<int>(X + x_of(r, e.time)), y = Y + 16;
    gui_blit(x, y, -1, -1, e.thumbnail, 0, 0);
    if (r->draw_hook) r->draw_hook(&e, x, y);
    if (e.id == r->hot) {
      gui_rect(x, y, 40, 40, white);
      gui_rect(x + 1, y + 1, 38, 38, black);
    }
  }
}

void ruler_mouse(widget_time_ruler* r) {
  const int W = 8 * r->w;
  // Without a capture the pointer looks for a thumbnail and may grab it; with one, the grabbed
  // entry is moved until the button is released.
  if (!gui_state.capture) {
    const int n = r->count ? r->count() : 0;
    const int32_t old = r->hot;
    if (n > 0 && r->get) {
      r->hot = -1;
      const int64_t start = start_of(r), span = span_of(r);
      for (int i = 0; i < n; i++) {
        time_ruler_entry e{-1, 0, nullptr};
        r->get(i, &e);
        // The same condition as in ruler_draw, so a thumbnail that is not painted cannot be hit.
        if (!(start <= e.time && e.time < start + span) || !e.thumbnail) continue;
        const int xr = static_cast<int>(x_of(r, e.time));
        if (!gui_mouse_in(xr, 16, xr + e.thumbnail->width - 1, 16 + e.thumbnail->height)) continue;
        r->hot = e.id;
        // Place and time of the hovered entry become the base of a drag. They stay fixed while it
        // lasts, because this search does not run under a capture.
        r->hot_x = xr;
        r->hot_time = e.time;
        if (gui_state.click_left && r->pick) {
          r->pick(&e);
          r->redraw = redraw_count();
        }
        break;
      }
    }
    // Hovering asks for a repaint only when the highlighted entry changes.
    if (r->hot != old) r->redraw = redraw_count();
    if (r->hot != -1 && gui_state.click_left) {
      gui_state.capture = 1;
      r->grab_x = gui_state.pointer_x;
    }
    return;
  }
  if (!gui_state.button_left) {
    gui_state.capture = 0;
    return;
  }
  // The movement since the grab, kept so that the icon stays on the ruler
  // wherever the pointer is.
  int32_t d = gui_state.pointer_x - r->grab_x;
  // The icon's left edge is held between 0 and W - 8: with W = 640 and hot_x = 600, a movement of
  // 100 is cut to 32.
  if (d > W - r->hot_x - 8) d = W - r->hot_x - 8;
  if (d < -r->hot_x) d = -r->hot_x;
  // The new time is counted from the grab, not from the last event, so rounding does not add up.
  // At 600 pixels per minute, 30 pixels are 3000 ms.
  if (r->move) r->move(r->hot, static_cast<int32_t>(static_cast<int64_t>(d) * 60000 / pixels_per_minute(r) + r->hot_time));
  r->redraw = redraw_count();
}

}  // namespace

int32_t time_ruler_span_ms(const widget_time_ruler* r) { return static_cast<int32_t>(span_of(r)); }
int32_t time_ruler_start_ms(const widget_time_ruler* r) { return static_cast<int32_t>(start_of(r)); }

void item_time_ruler_handler(uint8_t mode, void* data) {
  widget_time_ruler* r = static_cast<widget_time_ruler*>(data);
  switch (mode) {
    case ITEM_CREATE:
      // The label picture is made once and kept until ITEM_FREE; without it ruler_label returns
      // early and the ticks stay unlabelled.
      if (!r->label.pixels) picture_alloc8(&r->label, 55, 8);
      r->hot = -1;
      break;
    case ITEM_FREE: picture_free(&r->label); break;
    case ITEM_DRAW: r->redraw = redraw_count(); break;
    case ITEM_UPDATE: {
      const int32_t z = r->zoom ? *r->zoom : 0, s = r->scroll ? *r->scroll : 0;
      // Zoom and scroll belong to the owner and can change without an event to this item, so each
      // update compares them with the values last seen.
      if (z != r->last_zoom || s != r->last_scroll) {
        r->redraw = redraw_count();
        r->last_zoom = z;
        r->last_scroll = s;
      }
      if (r->redraw > 0) {
        ruler_draw(r);
        r->redraw--;
      }
      break;
    }
    case ITEM_MOUSE: ruler_mouse(r); break;
    default: break;
  }
}
