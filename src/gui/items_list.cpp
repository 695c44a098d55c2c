// Items whose look their owners supply: the cell grid, the marker on a track
// and the drop-down menu bar.
#include <cstring>

#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "gui/gui_items.h"
#include "gui/items_common.h"

// ------------------------------------------------------------ cell grid

void item_cell_grid_handler(uint8_t mode, void* data) {
  // Hover is kept as a pair, hot for the cell to light and previous for the one to unlight. Mouse
  // passes choose the pair and set redraw; update passes paint it and count redraw down, so a
  // change is repainted for as many updates as redraw_count() returned.
  widget_cell_grid* s = static_cast<widget_cell_grid*>(data);
  // A grid without columns or rows gets n = 0, so the loops below don't run and rel_x and rel_y
  // never divide by zero.
  const int32_t n = s->cols > 0 && s->rows > 0 ? s->cols * s->rows : 0;
  auto rel_x = [&](int32_t i) { return s->x + (i % s->cols) * s->col_step; };
  auto rel_y = [&](int32_t i) { return s->y + (i / s->cols) * s->row_step; };
  const int X = 8 * gui_state.origin_x, Y = 8 * gui_state.origin_y;
  switch (mode) {
    case ITEM_DRAW:
      // The value -11 asks for a full repaint, while -1 means that no cell is meant.
      s->hot = s->previous = -11;
      s->redraw = redraw_count();
      break;
    case ITEM_UPDATE:
      if (s->redraw <= 0 || !s->draw) break;
      if (s->previous == -11) {
        for (int32_t i = 0; i < n; i++) {
          const int ax = X + rel_x(i), ay = Y + rel_y(i);
          const int32_t lit = s->hit ? s->hit(i, ax, ay) : 0;
          s->draw(i, s->enabled ? s->enabled(i) : 1, ax, ay, lit);
        }
        // The full repaint mode is left on its last pass; leaving earlier would give the remaining
        // passes just the hovered pair.
        if (s->redraw == 1) s->hot = s->previous = -1;
      } else {
        // The enabled argument can be a plain 1 here, because hot and previous come from the mouse
        // branch, which skips disabled cells.
        if (s->hot >= 0 && s->hot < n) s->draw(s->hot, 1, X + rel_x(s->hot), Y + rel_y(s->hot), 1);
        if (s->previous >= 0 && s->previous < n) {
          s->draw(s->previous, 1, X + rel_x(s->previous), Y + rel_y(s->previous), 0);
          // The old cell is forgotten on the last pass, after it has been unlit in each pass of
          // this repaint.
          if (s->redraw == 1) s->previous = -1;
        }
      }
      s->redraw--;
      break;
    case ITEM_MOUSE: {
      int32_t found = -1;
      for (int32_t i = 0; i < n; i++) {
        if (s->enabled && !s->enabled(i)) continue;
        // The value from hit is passed on to click, so an owner can tell parts of a cell apart.
        // The first cell that reports a hit ends the search.
        const int32_t h = s->hit ? s->hit(i, rel_x(i), rel_y(i)) : 0;
        if (!h) continue;
        found = i;
        if (s->click) {
          if (gui_state.click_left) s->click(i, h, 0);
          if (gui_state.click_right) s->click(i, h, 1);
        }
        break;
      }
      // Clicks were already delivered above, but the hover pair waits until the running repaint is
      // finished. Changing it midway would leave some passes with a cell still lit.
      if (s->redraw > 0) break;
      if (found != -1) {
        // Moving from cell 3 to cell 5 gives previous = 3 and hot = 5. Staying on the same cell
        // leaves previous alone and just repaints that cell.
        if (s->hot != found && s->hot != -1) s->previous = s->hot;
        s->hot = found;
        s->redraw = redraw_count();
      } else if (s->hot != -1) {
        s->previous = s->hot;
        s->hot = -1;
        s->redraw = redraw_count();
        gui_state.capture = 0;
      }
      break;
    }
    default: break;
  }
}

// ------------------------------------------------------------ marker on a track

void item_drag_list_handler(uint8_t mode, void* data) {
  widget_drag_list* s = static_cast<widget_drag_list*>(data);
  if (!s->get || !s->set) return;
  switch (mode) {
    case ITEM_DRAW: s->dragging = 0; break;
    case ITEM_UPDATE: {
      // The owner holds the position and get returns it in pixels, with -1 for no marker. While a
      // drag runs, s->position stays at its value from the grab, since the drag adds the pointer's
      // movement to it.
      const int32_t p = s->get(s->length);
      if (!s->dragging) s->position = p;
      if (p != -1 && s->draw) s->draw(p + 8 * gui_state.origin_x, 8 * gui_state.origin_y);
      break;
    }
    case ITEM_MOUSE: {
      // A drag ends when the button is up or when the owner stops reporting a position.
      if (gui_state.capture && (!gui_state.button_left || s->get(s->length) == -1)) {
        gui_state.capture = 0;
        s->dragging = 0;
        break;
      }
      const int32_t px = gui_state.pointer_x;
      if (gui_state.click_left && s->jump && s->jump()) {
        s->set(px, s->length);
        // The position is read back after the jump, so the grab test below sees where the owner
        // really put the marker and the same click can start a drag.
        s->position = s->get(s->length);
      }
      if (s->position == -1) break;
      if (!gui_state.capture) {
        // The owner's grab callback decides whether this click takes hold of the marker.
        if (gui_state.click_left && s->grab && s->grab(s->position, 0)) {
          gui_state.capture = 1;
          s->grab_x = px;
          s->dragging = 1;
        }
      } else {
        // A pointer beyond either end pins the marker to that end, so a fast movement still
        // reaches 0 or length - 1.
        if (px < 0) {
          s->set(0, s->length);
        } else if (px >= s->length) {
          s->set(s->length - 1, s->length);
        } else {
          // The distance between pointer and marker at the grab is kept: position 40 grabbed at 43
          // and dragged to 50 gives 47. A result outside the track is dropped and the marker stays
          // where it was.
          const int32_t p = s->position + px - s->grab_x;
          if (p >= 0 && p < s->length) s->set(p, s->length);
        }
      }
      break;
    }
    default: break;
  }
}

// ------------------------------------------------------------ menu bar

namespace {

// Sub-menus are found by matching ids, so a menu could lead back to itself; this bound ends such a
// recursion. Depths 0 to 8 are handled.
constexpr int MENU_DEPTH = 8;

bool is_separator(const menu_item& it) { return it.label && it.label[0] == '-'; }

// The item list ends at the first null label, and counting stops at 256 in case no such end is
// met.
int item_count(const menu_record* m) {
  int n = 0;
  while (m->items && m->items[n].label && n < 256) n++;
  return n;
}

int widest_item(const menu_record* m) {
  int d = 0;
  for (int i = 0; i < item_count(m); i++) {
    const int l = markup_visible_length(m->items[i].label);
    if (l > d) d = l;
  }
  return d;
}

// Counting stops at the first record with a sub_id, so top-level menus must come before the
// sub-menus in the null-terminated list.
int top_count(const menu_bar* bar) {
  int n = 0;
  while (bar->menus && bar->menus[n] && !bar->menus[n]->sub_id) n++;
  return n;
}

int widest_top(const menu_bar* bar) {
  int t = 0;
  for (int k = 0; k < top_count(bar); k++) {
    const int l = markup_visible_length(bar->menus[k]->label);
    if (l > t) t = l;
  }
  return t;
}

// A null id matches nothing, not even another null, so items without an id open no sub-menu.
bool same_id(const char* a, const char* b) { return a && b && strcmp(a, b) == 0; }

// Box of a menu record at cell (bx, by) relative to the item: drawn (pass 0)
// or cleared (passes 1 and 2), with its nested sub-menus.
void menu_box(menu_bar* bar, menu_record* m, int bx, int by, int pass, int depth) {
  if (depth > MENU_DEPTH) return;
  const int CX = gui_state.origin_x, CY = gui_state.origin_y;
  const int n = item_count(m), D = widest_item(m);
  if (pass == 0) {
    // The box has one spare row above and below the items and one spare column on each side: 3
    // items with a widest label of 10 need 12 by 5 cells.
    cells_fill(CX + bx, CY + by, D + 2, n + 2, 32, 0x10);
    if (m->highlight >= 0 && m->highlight < n) cells_fill(CX + bx, CY + by + m->highlight + 1, D + 2, 1, 32, 0xf7);
    for (int i = 0; i < n; i++) {
      if (is_separator(m->items[i])) {
        cells_fill(CX + bx, CY + by + i + 1, D + 2, 1, 196, 0x10);
        continue;
      }
      // Text positions are relative to the item, while the cell fills take screen cells and need
      // the origin added.
      gui_printf(bx + 1, by + i + 1, "%s%s", i == m->highlight ? "#f7#^A" : "#10#", m->items[i].label);
    }
    if (m->highlight >= 0 && m->highlight < n) {
      for (int k = 0; bar->menus[k]; k++)
        if (same_id(bar->menus[k]->sub_id, m->items[m->highlight].id)) {
          // The sub-menu touches the right edge of its parent's box. Under a horizontal bar it
          // starts at the highlighted row, in a vertical one it shares the parent's top.
          menu_box(bar, bar->menus[k], bx + D + 2, bar->vertical ? by : by + m->highlight + 1, 0, depth + 1);
          break;
        }
    }
    return;
  }
  // Clearing follows the sub-menus of all items, not just the highlighted one, because the
  // highlight may have moved since the boxes were drawn.
  cells_clear(CX + bx, CY + by, D + 2, n + 2);
  for (int i = 0; i < n; i++)
    for (int k = 0; bar->menus[k]; k++)
      if (bar->menus[k]->sub_id && same_id(bar->menus[k]->sub_id, m->items[i].id)) {
        menu_box(bar, bar->menus[k], bx + D + 2, bar->vertical ? by : by + i + 1, pass, depth + 1);
        // Sub-menus that are no longer under the highlight lose their own, so they reopen with
        // nothing selected.
        if (i != m->highlight) bar->menus[k]->highlight = -1;
      }
}

// Hit test of a sub-menu box at cell (sx, sy); true when an item took it.
bool menu_sub_mouse_at(menu_bar* bar, menu_record* m, int sx, int sy, int depth) {
  // This box is tested before the sub-menu of its highlighted item. A hit stores the highlight and
  // sets bar->changed, which makes the next update repaint the boxes.
  if (depth > MENU_DEPTH) return false;
  const int n = item_count(m), D = widest_item(m);
  for (int i = 0; i < n; i++) {
    if (is_separator(m->items[i])) continue;
    // Item i lies one row below sy + i, because the box begins with its spare row.
    if (gui_mouse_in(8 * sx, 8 * (sy + i) + 8, 8 * sx + 8 * D + 16, 8 * (sy + i) + 16)) {
      m->highlight = i;
      bar->changed = 1;
      return true;
    }
  }
  if (m->highlight >= 0 && m->highlight < n)
    for (int k = 0; bar->menus[k]; k++)
      if (same_id(bar->menus[k]->sub_id, m->items[m->highlight].id) &&
          menu_sub_mouse_at(bar, bar->menus[k], sx + D + 2, bar->vertical ? sy : sy + m->highlight + 1, depth + 1))
        return true;
  return false;
}

}  // namespace

// Pass 0 paints the menu in bar->open. Passes 1 and 2 remove the box of bar->drawn, the menu that
// is on the screen, and pass 2 also clears a vertical bar's title column.
void item_menu_bar_draw(menu_bar* bar, int pass) {
  if (!bar->menus) return;
  const int CX = gui_state.origin_x, CY = gui_state.origin_y;
  const int n = top_count(bar), T = widest_top(bar);
  int s = 0;
  for (int k = 0; k < n; k++) {
    menu_record* m = bar->menus[k];
    const bool selected = pass == 0 ? m == bar->open : m == bar->drawn;
    int bx, by;
    if (bar->vertical) {
      // The column background is filled once, before the first title; filling it later would wipe
      // titles already printed.
      if (k == 0) cells_fill(CX, CY, T + 2, n + 2, 32, 0x20);
      if (selected) cells_fill(CX, CY + k + 1, T + 2, 1, 32, 0x10);
      gui_printf(1, k + 1, "%s%s", selected ? "#13#^A" : "#20#", m->label);
      bx = T + 2;
      by = 0;
    } else {
      gui_printf(s, 0, "%s %s ", selected ? "#14#^A" : "#20#", m->label);
      bx = s;
      by = 1;
      // The two extra cells are the spaces around the title: a four-letter title at column 0 puts
      // the next one at column 6.
      s += markup_visible_length(m->label) + 2;
    }
    if (selected) menu_box(bar, m, bx, by, pass, 0);
  }
  if (pass == 2 && bar->vertical) cells_clear(CX, CY, T + 2, n + 2);
}

// Columns are computed as in item_menu_bar_draw, so a layout change there must be repeated here.
// Titles are tested together with the open menu's items, and the first match ends the search.
void item_menu_bar_mouse(menu_bar* bar) {
  if (!bar->menus) return;
  const int n = top_count(bar), T = widest_top(bar);
  int s = 0;
  for (int k = 0; k < n; k++) {
    menu_record* m = bar->menus[k];
    const int len = markup_visible_length(m->label);
    const bool on_title = bar->vertical ? gui_mouse_in(0, 8 * k + 8, 8 * T + 15, 8 * k + 15)
                                        : gui_mouse_in(8 * s, 0, 8 * s + 8 * len + 15, 7);
    if (on_title) {
      for (int i = 0; bar->menus[i]; i++) bar->menus[i]->highlight = -1;
      // A fresh click on the open title closes its menu. Holding the button and sliding onto
      // another title opens that one instead.
      bar->open = (gui_state.click_left && m == bar->open) ? nullptr : m;
      return;
    }
    if (m == bar->open) {
      const int items = item_count(m), D = widest_item(m);
      for (int i = 0; i < items; i++) {
        if (is_separator(m->items[i])) continue;
        const bool on = bar->vertical ? gui_mouse_in(8 * T + 16, 8 * i + 8, 8 * T + 8 * D + 32, 8 * i + 16)
                                      : gui_mouse_in(8 * s, 8 * i + 16, 8 * s + 8 * D + 16, 8 * i + 24);
        if (on) {
          m->highlight = i;
          bar->changed = 1;
          return;
        }
        // When the loop reaches the highlighted item without a hit, its sub-menu is tested at the
        // place where menu_box draws it.
        if (i == m->highlight) {
          const int bx = bar->vertical ? T + 2 : s, by = bar->vertical ? 0 : 1;
          for (int q = 0; bar->menus[q]; q++)
            if (same_id(bar->menus[q]->sub_id, m->items[i].id) &&
                menu_sub_mouse_at(bar, bar->menus[q], bx + D + 2, bar->vertical ? by : by + i + 1, 1))
              return;
        }
      }
    }
    s += len + 2;
  }
}

void item_menu_bar_handler(uint8_t mode, void* data) {
  menu_bar* bar = static_cast<menu_bar*>(data);
  switch (mode) {
    case ITEM_DRAW: item_menu_bar_draw(bar, 0); break;
    case ITEM_UPDATE:
      if (bar->open != bar->drawn || bar->changed == 1) {
        // The old box must be cleared before drawn takes the new value, since clearing finds it
        // through bar->drawn. Drawing comes last, so the clearing cannot cut into the new box.
        item_menu_bar_draw(bar, 1);
        bar->drawn = bar->open;
        bar->changed = 0;
        item_menu_bar_draw(bar, 0);
      }
      break;
    case ITEM_MOUSE:
      // The test is for a held button rather than a click, which lets the user drag through the
      // menus.
      if (gui_state.button_left) item_menu_bar_mouse(bar);
      break;
    case ITEM_HIDE: item_menu_bar_draw(bar, 2); break;
    default: break;
  }
}
