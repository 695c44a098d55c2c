// The colour picker and the items cut from artwork pictures: tabs and buttons.
#include <cstdlib>
#include <cstring>

#include "gui/gui_draw.h"
#include "gui/gui_items.h"
#include "mixer/colour_correct.h"
#include "gui/items_common.h"

// Paints and operates a colour picker and two kinds of controls whose looks are cut from a picture
// sheet. items_picture_setup fills this shared 40 by 40 sheet with a grey ramp and a hue bar; it
// has to run before a picker is drawn, because each picker copies the sheet into its own face and
// tints the square from it. The picker reads and writes the owner's colour through pointers and
// keeps the hue itself. In all three handlers the mouse branch changes state, and the update
// branch repaints while a redraw count is above zero.
picture colour_picker_sheet = {};

void items_picture_setup() {
  // Square: base (blue byte at x, y) rises downward and falls rightward, so
  // the weight read at (31 - x, y) rises rightward: the top row is black, the
  // bottom row runs from white to the pure hue. Rows 32..39: the hue bar.
  if (!colour_picker_sheet.pixels && !picture_alloc32(&colour_picker_sheet, 40, 40)) return;
  if (!colour_picker_sheet.pixels) return;
  uint32_t* px = reinterpret_cast<uint32_t*>(colour_picker_sheet.pixels);
  // Rows are 40 pixels apart though the square is 32 wide; the strip at x = 32 to 39 beside it
  // stays zero here, and the picker later fills it with the current colour.
  memset(px, 0, 40 * 40 * 4);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      // The ramp is 255 at (0, 31) and falls to 0 along the top row and the right column. At (0,
      // 16) it is 16 * 255 / 31 = 131.
      const uint32_t v = static_cast<uint32_t>(y * 255 / 31 * (31 - x) / 31);
      px[y * 40 + x] = (v << 16) | (v << 8) | v;
    }
  for (int x = 0; x < 40; x++) {
    // The 40 columns are spread over palette entries 0 to 255; column 20 takes entry 130.
    const uint8_t* h = hue_palette[x * 255 / 39];
    const uint32_t c = (uint32_t(h[0]) << 16) | (uint32_t(h[1]) << 8) | h[2];
    for (int y = 32; y < 40; y++) px[y * 40 + x] = c;
  }
}

namespace {

// ------------------------------------------------------------ colour picker

void shade_square(widget_colour_picker* s) {
  // Mixes white and the hue using the one ramp twice, read directly for white and mirrored for the
  // hue. In the middle of the bottom row, x = 15, base is 131 and weight 123, so a hue channel of
  // 255 gives 131 + 122 = 253 and a channel of 0 gives 131.
  if (!s->face.pixels || !colour_picker_sheet.pixels) return;
  const uint8_t* h = hue_palette[s->hue & 255];
  const uint32_t* sheet = reinterpret_cast<const uint32_t*>(colour_picker_sheet.pixels);
  uint32_t* face = reinterpret_cast<uint32_t*>(s->face.pixels);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++) {
      const uint32_t base = sheet[y * 40 + x] & 255, weight = sheet[y * 40 + 31 - x] & 255;
      uint32_t c[3];
      for (int k = 0; k < 3; k++) {
        c[k] = base + h[k] * weight / 256;
        if (c[k] > 255) c[k] = 255;
      }
      face[y * 40 + x] = (c[0] << 16) | (c[1] << 8) | c[2];
    }
}

// Returns the palette entry with the smallest sum of channel differences. The strict comparison
// lets the lowest index win a tie.
int32_t nearest_hue(int32_t r, int32_t g, int32_t b) {
  int32_t best = 0, best_d = 0x7FFFFFFF;
  for (int i = 0; i < 256; i++) {
    const int32_t d = std::abs(hue_palette[i][0] - r) + std::abs(hue_palette[i][1] - g) + std::abs(hue_palette[i][2] - b);
    if (d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

void hue_step(widget_colour_picker* s, int32_t n) {
  // A wheel notch moves the hue by 4, by 16 with Ctrl and by 1 with Alt; Alt wins when both are
  // held.
  int32_t h = s->hue + (left_alt_held() ? n : (left_ctrl_held() ? 16 * n : 4 * n));
  // The hue runs round a circle of 255 steps on which 0 and 255 are the same point, so 256 becomes
  // 1 and -4 becomes 251.
  if (h > 255) h = (h - 1) % 255 + 1;
  else if (h < 0) h = ((h % 255) + 255) % 255;
  s->hue = h;
  s->redraw = redraw_count();
}

}  // namespace

void item_colour_picker_handler(uint8_t mode, void* data) {
  widget_colour_picker* s = static_cast<widget_colour_picker*>(data);
  if (!s->r || !s->g || !s->b) return;
  uint32_t* face = reinterpret_cast<uint32_t*>(s->face.pixels);
  switch (mode) {
    case ITEM_CREATE:
      if (!s->face.pixels) picture_alloc32(&s->face, 40, 40);
      break;
    case ITEM_FREE: picture_free(&s->face); break;
    case ITEM_DRAW:
      // A packed colour is never negative, so -1 makes the next update see a change and paint
      // everything.
      s->last = -1;
      s->hue = nearest_hue(*s->r, *s->g, *s->b);
      // The copy brings in the hue bar and must come before the shading, which then overwrites the
      // grey square.
      if (face && colour_picker_sheet.pixels) memcpy(face, colour_picker_sheet.pixels, 40 * 40 * 4);
      shade_square(s);
      s->redraw = redraw_count();
      s->drag = 0;
      break;
    case ITEM_UPDATE: {
      const int32_t c = ((*s->r & 255) << 16) | ((*s->g & 255) << 8) | (*s->b & 255);
      if (c != s->last) s->redraw = redraw_count();
      if (s->redraw > 0) {
        // An unchanged colour with redraws pending means that the hue may have moved, so the
        // square is shaded again.
        if (c == s->last) {
          shade_square(s);
        } else {
          if (face)
            for (int y = 0; y < 32; y++)
              for (int x = 32; x < 40; x++) face[y * 40 + x] = static_cast<uint32_t>(c);
          if (s->last == -1) shade_square(s);
          s->last = c;
        }
        if (face) gui_blit_cells(0, 0, &s->face);
        s->redraw--;
      }
      break;
    }
    case ITEM_MOUSE: {
      // Releasing the button ends the drag and frees the capture before new input is looked at.
      if (gui_state.capture && !gui_state.button_left) {
        s->drag = 0;
        gui_state.capture = 0;
        break;
      }
      const int32_t n = gui_state.wheel;
      // The drag value is 1 for the square and 2 for the hue bar; a drag begun in one does not
      // start acting in the other when the pointer crosses over.
      if (gui_mouse_in(0, 0, 31, 31) && (s->drag == 0 || s->drag == 1)) {
        if (gui_state.button_left) {
          if (face) {
            // The colour is read from the shown pixel itself. The area test above keeps both
            // coordinates within 0 to 31, so the index stays inside the face.
            const uint32_t p = face[gui_state.pointer_y * 40 + gui_state.pointer_x];
            *s->r = (p >> 16) & 255;
            *s->g = (p >> 8) & 255;
            *s->b = p & 255;
          }
          gui_state.capture = 1;
          s->drag = 1;
        } else if (n != 0) {
          hue_step(s, n);
        }
        break;
      }
      if (gui_mouse_in(0, 32, 39, 39)) {
        if (gui_state.button_left && (s->drag == 0 || s->drag == 2)) {
          // This is the mapping used to paint the bar, so the hue chosen is the one under the
          // pointer. The owner's colour changes later, when a shade is picked in the square.
          s->hue = gui_state.pointer_x * 255 / 39;
          s->redraw = redraw_count();
          gui_state.capture = 1;
          s->drag = 2;
        } else if (n != 0) {
          hue_step(s, n);
        }
      }
      break;
    }
    default: break;
  }
}

// ------------------------------------------------------------ tabs and buttons

void item_picture_tabs_handler(uint8_t mode, void* data) {
  widget_picture_tabs* s = static_cast<widget_picture_tabs*>(data);
  // At most 16 tabs are drawn or tested, whatever count says.
  const int32_t count = s->count > 16 ? 16 : s->count;
  switch (mode) {
    case ITEM_DRAW: s->redraw = redraw_count(); break;
    case ITEM_UPDATE:
      if (s->redraw > 0) {
        const int X = 8 * gui_state.origin_x, Y = 8 * gui_state.origin_y;
        for (int32_t i = 0; i < count; i++) {
          const picture_tab& t = s->tabs[i];
          // Tab corners are inclusive, hence the + 1 in the sizes. A tab has the same offset on
          // the screen as in the sheet; its unselected look lies off_row pixels lower there.
          gui_blit(X + s->x + t.x0, Y + s->y + t.y0, t.x1 - t.x0 + 1, t.y1 - t.y0 + 1, s->sheet, t.x0,
                   i == s->selected ? t.y0 : t.y0 + s->off_row);
        }
        s->redraw--;
      }
      break;
    case ITEM_MOUSE:
      if (!gui_state.click_left) break;
      for (int32_t i = 0; i < count; i++) {
        const picture_tab& t = s->tabs[i];
        // The tab that is already selected is passed over, so clicking it does not call changed
        // again.
        if (gui_mouse_in(s->x + t.x0, s->y + t.y0, s->x + t.x1, s->y + t.y1) && i != s->selected) {
          s->selected = i;
          if (s->changed) s->changed(i);
          s->redraw = redraw_count();
        }
      }
      break;
    default: break;
  }
}

void item_picture_buttons_handler(uint8_t mode, void* data) {
  widget_picture_buttons* s = static_cast<widget_picture_buttons*>(data);
  const int32_t count = s->count > 32 ? 32 : s->count;
  // A selected pointer takes precedence; the is_selected callback is asked when there is none.
  auto selected = [&](int32_t i) -> int32_t {
    if (s->selected) return i == *s->selected ? 1 : 0;
    return s->is_selected && s->is_selected(i) ? 1 : 0;
  };
  switch (mode) {
    case ITEM_DRAW:
      // No look has the number -1, so the next update finds a difference for each button and
      // repaints it.
      for (int32_t i = 0; i < count; i++) s->buttons[i].state = -1;
      s->hot = -1;
      break;
    case ITEM_UPDATE: {
      for (int32_t i = 0; i < count; i++) {
        const int32_t sel = selected(i);
        // The looks are 0 plain, 1 selected, 2 hovered, and 3 hovered and selected. Comparing with
        // the stored look limits repaints to buttons that changed.
        const int32_t state = i == s->hot ? sel + 2 : sel;
        if (state != s->buttons[i].state) {
          s->buttons[i].state = state;
          s->buttons[i].redraw = redraw_count();
        }
      }
      const int X = 8 * gui_state.origin_x, Y = 8 * gui_state.origin_y;
      for (int32_t i = 0; i < count; i++) {
        picture_button& b = s->buttons[i];
        if (b.redraw <= 0) continue;
        const int32_t sel = selected(i);
        const int32_t look = i == s->hot ? sel + 2 : sel;
        // A dst_x of -1 places the button at its sheet position, in both x and y.
        const int dx = b.dst_x == -1 ? b.src_x : b.dst_x, dy = b.dst_x == -1 ? b.src_y : b.dst_y;
        // The looks are stacked in the sheet row_step pixels apart: with a step of 20, look 3 is
        // read 60 pixels below src_y.
        gui_blit(X + s->x + dx, Y + s->y + dy, b.w, b.h, s->sheet, b.src_x, b.src_y + look * s->row_step);
        b.redraw--;
      }
      break;
    }
    case ITEM_MOUSE:
      // Hover is found afresh each time. No repaint is requested here, as the update branch
      // notices the changed look by itself.
      s->hot = -1;
      for (int32_t i = 0; i < count; i++) {
        const picture_button& b = s->buttons[i];
        const int left = b.dst_x == -1 ? b.src_x : b.dst_x, top = b.dst_x == -1 ? b.src_y : b.dst_y;
        if (gui_mouse_in(s->x + left, s->y + top, s->x + left + b.w - 1, s->y + top + b.h - 1)) {
          s->hot = i;
          break;
        }
      }
      if (s->hot != -1 && gui_state.click_left) {
        // The choice is stored through the pointer if there is one; the select callback runs just
        // when there is none.
        if (s->selected) *s->selected = s->hot;
        else if (s->select) s->select(s->hot);
      }
      break;
    default: break;
  }
}
