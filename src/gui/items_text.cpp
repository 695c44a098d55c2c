// Text, picture and callback items: static texts, links, text menus, produced
// texts, pictures, owner-driven items, callbacks, hotspots, nested windows and
// the text entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "gui/items_common.h"

// Runs the items that show text or pictures or pass events to their owner, and edits text in
// place. Plain items print once on draw, while produced texts, pictures and owner-drawn items
// refresh on update. The text entry spreads an edit over several passes: a click saves the text
// and takes the capture, characters change the owner's buffer, and Enter or Esc sets this flag
// together with commit_owner. The owning entry's next update then releases the keyboard and calls
// its commit callback.
uint8_t text_entry_commit = 0;

namespace {

// The entry whose edit ended: its own commit runs, whichever entry updates first.
widget_text_entry* commit_owner = nullptr;

}  // namespace

void item_text_handler(uint8_t mode, void* data) {
  widget_text* s = static_cast<widget_text*>(data);
  if (mode == ITEM_DRAW && s->text) gui_printf(0, 0, "%s", s->text);
}

void item_link_handler(uint8_t mode, void* data) {
  widget_link* s = static_cast<widget_link*>(data);
  if (mode == ITEM_DRAW && s->text) gui_printf(0, 0, "%s", s->text);
  if (mode == ITEM_MOUSE && gui_state.click_left && s->action &&
      gui_mouse_in(0, 0, 8 * markup_visible_length(s->text) - 1, 7))
    s->action();
}

void item_text_menu_handler(uint8_t mode, void* data) {
  widget_text_menu* s = static_cast<widget_text_menu*>(data);
  auto count = [&] { return s->count > ITEM_ENTRIES_MAX ? ITEM_ENTRIES_MAX : s->count; };
  switch (mode) {
    case ITEM_DRAW:
      for (int32_t i = 0; i < count(); i++) gui_printf(s->entries[i].x, s->entries[i].y, "%s", s->entries[i].text);
      break;
    case ITEM_MOUSE:
      if (!gui_state.click_left) break;
      for (int32_t i = 0; i < count(); i++) {
        const placed_text& e = s->entries[i];
        const int L = markup_visible_length(e.text);
        // Entry positions are in character cells and the mouse test is in pixels, hence the factor
        // 8.
        if (gui_mouse_in(8 * e.x, 8 * e.y, 8 * e.x + 8 * L - 1, 8 * e.y + 7) && s->choose) s->choose(i);
      }
      break;
    case ITEM_HIDE:
      for (int32_t i = 0; i < count(); i++) {
        const placed_text& e = s->entries[i];
        // Hiding overwrites as many cells as the entry has visible characters, so a text changed
        // since the draw must not have become shorter.
        cells_fill(gui_state.origin_x + e.x, gui_state.origin_y + e.y, markup_visible_length(e.text), 1, 255, 0);
      }
      break;
    default: break;
  }
}

namespace {

// Prints the produced text when it differs from the stored copy, when the producer sets force, or
// when always is set. A null from the producer counts as an empty text.
void text_cb_take(widget_text_cb* s, bool always) {
  uint8_t force = 0;
  const char* t = s->produce ? s->produce(s->arg, &force) : "";
  if (!t) t = "";
  // The comparison stops at the length the buffer can hold. Without that limit, a longer text
  // would differ from its cut copy and be printed on each update.
  if (!always && !force && strncmp(t, s->text, sizeof s->text - 1) == 0) return;
  // The old width has to be measured before the copy is overwritten, as it tells how many cells to
  // blank.
  const int old_columns = markup_columns(s->text);
  snprintf(s->text, sizeof s->text, "%s", t);
  s->length = markup_visible_length(s->text);
  gui_printf(0, 0, "%s", s->text);
  // A shorter text leaves the old one's tail behind unless its cells go.
  const int columns = markup_columns(s->text);
  if (columns < old_columns)
    cells_blank(gui_state.origin_x + columns, gui_state.origin_y, old_columns - columns);
}

}  // namespace

void item_text_cb_handler(uint8_t mode, void* data) {
  widget_text_cb* s = static_cast<widget_text_cb*>(data);
  switch (mode) {
    case ITEM_DRAW: text_cb_take(s, true); break;
    case ITEM_UPDATE: text_cb_take(s, false); break;
    case ITEM_MOUSE:
      if (s->on_mouse && gui_mouse_in(0, 0, 8 * s->length, 7)) s->on_mouse(s->arg);
      break;
    default: break;
  }
}

void item_picture_handler(uint8_t mode, void* data) {
  widget_picture* s = static_cast<widget_picture*>(data);
  switch (mode) {
    case ITEM_DRAW: s->redraw = redraw_count(); break;
    case ITEM_UPDATE:
      // The owner's callback comes before the redraw test, so a picture or redraw count it sets
      // takes effect in this same pass.
      if (s->update) s->update(s);
      if (s->redraw > 0) {
        if (s->pic) gui_blit_cells(0, 0, s->pic);
        s->redraw--;
      }
      break;
    case ITEM_MOUSE:
      if (s->mouse) s->mouse(s);
      break;
    default: break;
  }
}

void item_custom_handler(uint8_t mode, void* data) {
  widget_custom* s = static_cast<widget_custom*>(data);
  switch (mode) {
    case ITEM_DRAW:
      // The count is cleared before the draw callback, which can then set it to be called again on
      // that many updates.
      s->draw_count = 0;
      if (s->draw) s->draw(gui_state.origin_x, gui_state.origin_y, s);
      s->redraw = redraw_count();
      break;
    case ITEM_UPDATE:
      if (s->redraw != 0) {
        // The update and mouse callbacks get the origin in pixels; draw gets it in character
        // cells.
        if (s->update) s->update(8 * gui_state.origin_x, 8 * gui_state.origin_y, s);
        s->redraw--;
      }
      if (s->draw_count != 0) {
        if (s->draw) s->draw(gui_state.origin_x, gui_state.origin_y, s);
        s->draw_count--;
      }
      break;
    case ITEM_MOUSE:
      if (s->mouse) s->mouse(8 * gui_state.origin_x, 8 * gui_state.origin_y, s);
      break;
    default: break;
  }
}

void item_callback_handler(uint8_t mode, void* data) {
  widget_callback* s = static_cast<widget_callback*>(data);
  if (mode > ITEM_HIDE || !s->handler) return;
  // The handler receives a bit rather than the mode number: mode 2 arrives as 4, and only if that
  // bit is set in the mask.
  const int32_t bit = 1 << mode;
  if (s->mask & bit) s->handler(bit);
}

void item_hotspot_handler(uint8_t mode, void* data) {
  widget_hotspot* s = static_cast<widget_hotspot*>(data);
  switch (mode) {
    case ITEM_DRAW:
      // The keyboard grab lasts from draw to hide, so the two must come in pairs.
      if (s->grab) gui_keyboard_grab_set(1);
      break;
    case ITEM_HIDE:
      if (s->grab) gui_keyboard_grab_set(0);
      break;
    case ITEM_MOUSE:
      // No position is tested here; the handler has to check the pointer itself if that matters.
      if (s->handler) s->handler();
      break;
    default: break;
  }
}

void item_subwindow_handler(uint8_t mode, void* data) {
  widget_subwindow* s = static_cast<widget_subwindow*>(data);
  gui_window* w = s->window;
  if (!w) return;
  // The nested window takes over the item's current area before each event, so drawing and mouse
  // tests follow when the surrounding window moves or changes size.
  w->x = gui_state.origin_x;
  w->y = gui_state.origin_y;
  w->w = gui_state.area_width;
  w->h = gui_state.area_height;
  switch (mode) {
    case ITEM_DRAW: window_draw(w); break;
    case ITEM_UPDATE: window_update(w); break;
    case ITEM_MOUSE: window_mouse(w); break;
    case ITEM_HIDE: window_hide(w); break;
    default: break;
  }
}

// ------------------------------------------------------------ text entry

namespace {

int text_length(const widget_text_entry* s) { return s->text ? static_cast<int>(strlen(s->text)) : 0; }

void entry_cursor(const widget_text_entry* s) {
  const int n = text_length(s);
  // With a label of 6 and three typed characters the column is 9. Once the text fills the field,
  // the cursor stays at width + 1 past the label.
  gui_text_cursor_set(s->label_length + (n < s->width ? n : s->width + 1), 0);
}

void entry_print(const widget_text_entry* s) {
  const int n = text_length(s);
  const int width = s->width < 0 ? 0 : s->width;
  // Typed text is outside text: its markup signs are escaped so it prints as typed.
  char field[2048];
  char shown[600];
  // A text shorter than the field is padded to its width. A longer one shows its tail: with width
  // 8 and 11 characters, printing starts at character 3 and a different left mark is used.
  if (n < width) {
    markup_escape(shown, sizeof shown, s->text ? s->text : "");
    size_t k = strlen(shown);
    int written = snprintf(field, sizeof field, "%s#0c#", shown);
    k = written > 0 ? static_cast<size_t>(written) : 0;
    // One filler takes five bytes of markup but counts as one column of the field. The bound keeps
    // room for those bytes and the final zero.
    for (int i = 0; i < width - n && k + 6 < sizeof field; i++) {
      memcpy(field + k, "~207~", 5);
      k += 5;
    }
    field[k] = 0;
  } else {
    markup_escape(field, sizeof field, s->text + (n - width));
  }
  gui_printf(s->label_length, 0, "#0c#%s#00#%s#0c#~209~", n > width ? "~203~" : "~208~", field);
}

}  // namespace

void item_text_entry_handler(uint8_t mode, void* data) {
  widget_text_entry* s = static_cast<widget_text_entry*>(data);
  switch (mode) {
    case ITEM_DRAW:
      s->label_length = static_cast<uint8_t>(markup_visible_length(s->label));
      if (s->label) gui_printf(0, 0, "%s", s->label);
      // The backup holds capacity characters plus the final zero, and is reused on later draws.
      if (!s->saved && s->capacity >= 0) alloc_zeroed(&s->saved, s->capacity + 1);
      s->dirty = 1;
      break;
    case ITEM_FREE:
      free(s->saved);
      s->saved = nullptr;
      break;
    case ITEM_UPDATE:
      if (s->dirty) {
        entry_print(s);
        // The cursor follows the text while this entry holds the capture; a pending commit means
        // an edit has just ended, so it is then left alone.
        if (gui_state.capture && commit_owner == nullptr && gui_state.captured_item.data == s) entry_cursor(s);
        s->dirty = 0;
      }
      // The commit waits for an update, after the final text has been printed. The shared flag and
      // owner are cleared before the callback, so it finds no commit pending.
      if (text_entry_commit && commit_owner == s) {
        gui_keyboard_grab_set(0);
        text_entry_commit = 0;
        commit_owner = nullptr;
        if (s->commit) s->commit();
      }
      break;
    case ITEM_MOUSE: {
      if (!s->text) break;
      const bool editing = gui_state.capture && gui_state.captured && gui_state.captured_item.data == s;
      if (!editing) {
        // An edit starts on a fresh click, while nothing else holds the capture and the backup
        // buffer exists.
        if (gui_state.capture || !gui_state.click_left || !s->saved) break;
        const int L = markup_visible_length(s->label);
        // The clickable area reaches four cells beyond label and field: a label of 6 and a width
        // of 10 give pixels 0 to 159.
        if (!gui_mouse_in(0, 0, 8 * (L + s->width) + 31, 7)) break;
        // The text is kept from before the first keystroke so that Esc can bring it back.
        snprintf(s->saved, static_cast<size_t>(s->capacity) + 1, "%s", s->text);
        entry_cursor(s);
        gui_text_cursor_show();
        gui_state.capture = 1;
        gui_keyboard_grab_set(1);
        break;
      }
      if (gui_state.event_kind != GUI_EVENT_CHAR) break;
      const int c = gui_state.character;
      const int n = text_length(s);
      if (c >= 32 && c <= 127) {
        // The owner's buffer must hold capacity + 1 bytes, because a character is accepted up to n
        // = capacity - 1 and the zero follows it.
        if (n < s->capacity) {
          // Capital letters are stored in lower case: 65 becomes 97.
          s->text[n] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
          s->text[n + 1] = 0;
          s->dirty = 1;
        }
      } else if (c == 8) {
        if (n > 0) {
          s->text[n - 1] = 0;
          s->dirty = 1;
        }
      } else if (c == 13 || c == 27) {
        // Enter keeps the text and Esc restores the saved one. Both lead to the commit callback,
        // so after Esc it runs with the old text.
        if (c == 27) {
          snprintf(s->text, static_cast<size_t>(s->capacity) + 1, "%s", s->saved);
          s->dirty = 1;
        }
        gui_state.capture = 0;
        gui_text_cursor_hide();
        text_entry_commit = 1;
        commit_owner = s;
      }
      break;
    }
    default: break;
  }
}
