// Choice items: the four spinners, the click-advanced label and the row of
// labels with one chosen. A count of 0 or an index outside the entries reads
// no entry, prints nothing and takes no step.
#include <cstdio>
#include <cstring>

#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "gui/gui_items.h"
#include "gui/items_common.h"

namespace {

// The spinner's look and areas around a label of visible length L.
void spinner_print(const char* label) {
  if (!label) return;
  gui_printf(0, 0, "#0a#~17~~181~#00#%s#0a#~181~~16~", label);
}

// Cells from..to (exclusive) of the item's row blanked: what a longer look
// printed there before goes before a shorter one is drawn.
void blank_cells(int from, int to) {
  char spaces[130];
  // The cap of 128 leaves room in the buffer for the terminator. A new look as wide as the old
  // one, or wider, gives n of 0 or less and blanks nothing.
  const int n = to - from < 128 ? to - from : 128;
  if (n <= 0) return;
  memset(spaces, ' ', static_cast<size_t>(n));
  spaces[n] = 0;
  gui_printf(from, 0, "#00#%s", spaces);
}

// The cells a spinner's look takes: the label and two arrow cells each side.
int spinner_cells(const char* label) { return label ? markup_visible_length(label) + 4 : 0; }

// The areas follow the printed layout of two arrow cells, the label, then two arrow cells. For a
// label of 5 cells the label area runs from pixel 16 to 56 and the right arrow from 56 to 69.
bool on_right_arrow(int L) { return gui_mouse_in(8 * L + 16, 0, 8 * L + 29, 7); }
bool on_left_arrow() { return gui_mouse_in(0, 0, 13, 7); }
bool on_label(int L) { return gui_mouse_in(16, 0, 8 * L + 16, 7); }

int32_t wrap(int64_t v, int32_t count) {
  // The remainder takes the sign of v, so -1 with a count of 5 gives -1 and is lifted to 4. The
  // 64-bit input keeps index plus step from overflowing. The count must not be 0, which
  // spinner_run checks before any step.
  int64_t r = v % count;
  if (r < 0) r += count;
  return static_cast<int32_t>(r);
}

// A spinner over an index read through get and written through put; label_of
// gives an entry's label, null for an index outside the entries.
template <typename Get, typename Put, typename Label>
void spinner_run(uint8_t mode, int32_t count, int32_t* last, Get get, Put put, Label label_of) {
  switch (mode) {
    // Draw mode prints nothing itself. -1 has no label and therefore no width, so the next update
    // prints the current entry without blanking an old one.
    case ITEM_DRAW: *last = -1; break;
    case ITEM_UPDATE: {
      const int32_t i = get();
      if (i != *last) {
        // The old look's width first: a label function may give its texts
        // in one buffer.
        const int before = spinner_cells(label_of(*last));
        const char* label = label_of(i);
        // Only the tail that the new look will not cover is blanked. Going from a label of 8 cells
        // to one of 5 changes the width from 12 to 9, so cells 9 to 11 are cleared.
        blank_cells(spinner_cells(label), before);
        spinner_print(label);
        *last = i;
      }
      break;
    }
    case ITEM_MOUSE: {
      if (count <= 0) break;
      if (gui_state.click_left) {
        int32_t i = get();
        const char* l = label_of(i);
        if (on_right_arrow(markup_visible_length(l))) {
          i = wrap(static_cast<int64_t>(i) + 1, count);
          put(i);
        }
        if (on_left_arrow()) {
          // The index is read again because the right arrow may just have written it. From 0, or
          // from an index at or past the count, the left arrow goes to the last entry.
          i = get();
          i = (i <= 0 || i >= count) ? count - 1 : i - 1;
          put(i);
        }
      }
      const int32_t n = gui_state.wheel;
      if (n != 0) {
        const int32_t i = get();
        // The wheel counts only over the label, not over the arrows. With 4 entries, index 3 and a
        // wheel of 2, the result is 5 % 4 = 1.
        if (on_label(markup_visible_length(label_of(i)))) put(wrap(static_cast<int64_t>(i) + n, count));
      }
      break;
    }
    default: break;
  }
}

}  // namespace

void item_spinner_handler(uint8_t mode, void* data) {
  widget_spinner* s = static_cast<widget_spinner*>(data);
  // Labels and steps stay within ITEM_ENTRIES_MAX entries even when the record gives a larger
  // count.
  const int32_t count = s->count > ITEM_ENTRIES_MAX ? ITEM_ENTRIES_MAX : s->count;
  spinner_run(
      mode, count, &s->last, [&] { return static_cast<int32_t>(*s->index); },
      [&](int32_t i) { *s->index = static_cast<uint8_t>(i); },
      [&](int32_t i) -> const char* { return i >= 0 && i < count ? s->entries[i].label : nullptr; });
}

void item_spinner_cb_handler(uint8_t mode, void* data) {
  widget_spinner_cb* s = static_cast<widget_spinner_cb*>(data);
  if (!s->get) return;
  const int32_t count = s->count > ITEM_ENTRIES_MAX ? ITEM_ENTRIES_MAX : s->count;
  spinner_run(
      mode, count, &s->last, [&] { return s->get(); },
      [&](int32_t i) {
        // Without a setter the spinner still follows the getter, but clicks and wheel steps are
        // dropped.
        if (s->set) s->set(i);
      },
      [&](int32_t i) -> const char* { return i >= 0 && i < count ? s->entries[i].label : nullptr; });
}

void item_spinner_fn_handler(uint8_t mode, void* data) {
  widget_spinner_fn* s = static_cast<widget_spinner_fn*>(data);
  // Labels come from a function here, so the count is used without the entry limit. A missing
  // function gives null labels and nothing is printed.
  spinner_run(
      mode, s->count, &s->last, [&] { return static_cast<int32_t>(*s->index); },
      [&](int32_t i) { *s->index = static_cast<uint8_t>(i); },
      [&](int32_t i) -> const char* { return i >= 0 && i < s->count && s->label_of ? s->label_of(i) : nullptr; });
}

void item_spinner_tab_handler(uint8_t mode, void* data) {
  widget_spinner_tab* s = static_cast<widget_spinner_tab*>(data);
  spinner_run(
      mode, s->count, &s->last, [&] { return static_cast<int32_t>(*s->index); },
      [&](int32_t i) { *s->index = static_cast<uint8_t>(i); },
      [&](int32_t i) -> const char* {
        // Each row points to a label pointer, hence the two steps. The table and the row are both
        // tested before the label is read.
        return i >= 0 && i < s->count && s->rows && s->rows[i] ? *s->rows[i] : nullptr;
      });
}

void item_choice_cb_handler(uint8_t mode, void* data) {
  widget_choice_cb* s = static_cast<widget_choice_cb*>(data);
  if (!s->get) return;
  const int32_t count = s->count > ITEM_ENTRIES_MAX ? ITEM_ENTRIES_MAX : s->count;
  auto valid = [&](int32_t i) { return i >= 0 && i < count; };
  switch (mode) {
    case ITEM_DRAW:
      // Unlike the spinners, this item prints at once in draw mode and remembers the index, so the
      // next update stays quiet until the getter's value changes.
      s->last = s->get();
      if (valid(s->last)) gui_printf(0, 0, "%s", s->entries[s->last].label);
      break;
    case ITEM_UPDATE: {
      const int32_t i = s->get();
      if (i != s->last) {
        const int before = valid(s->last) ? markup_visible_length(s->entries[s->last].label) : 0;
        s->last = i;
        const int now = valid(i) ? markup_visible_length(s->entries[i].label) : 0;
        // There are no arrows here, so the widths are the plain label lengths.
        blank_cells(now, before);
        if (valid(i)) gui_printf(0, 0, "%s", s->entries[i].label);
      }
      break;
    }
    case ITEM_MOUSE:
      // The step starts from the entry last shown, not from a fresh read. A valid index implies a
      // count above 0, which keeps the modulo defined; after the last entry it returns to 0.
      if (gui_state.click_left && valid(s->last) && s->set &&
          gui_mouse_in(0, 0, 8 * markup_visible_length(s->entries[s->last].label) - 1, 7))
        s->set((s->last + 1) % count);
      break;
    default: break;
  }
}

namespace {

void colour_choice_chosen(const widget_colour_choice* s, int32_t i) {
  char text[132];
  // markup_digit_glyphs works on the buffer it is given, so the entry's text is copied first, cut
  // to 131 characters. The caller must pass a valid index.
  snprintf(text, sizeof text, "%s", s->entries[i].text ? s->entries[i].text : "");
  markup_digit_glyphs(text);
  if (s->no_mark == 0)
    gui_printf(s->entries[i].x, s->entries[i].y, "#%02x#%s#00#%c", s->chosen_colour, text, 251);
  else
    gui_printf(s->entries[i].x, s->entries[i].y, "#%02x#%s", s->chosen_colour, text);
}

}  // namespace

void item_colour_choice_handler(uint8_t mode, void* data) {
  widget_colour_choice* s = static_cast<widget_colour_choice*>(data);
  if (!s->get) return;
  // A negative count becomes 0, so the loops do not run and no index is valid.
  const int32_t count = s->count > ITEM_ENTRIES_MAX ? ITEM_ENTRIES_MAX : (s->count < 0 ? 0 : s->count);
  auto valid = [&](int32_t i) { return i >= 0 && i < count; };
  switch (mode) {
    case ITEM_DRAW: {
      const int32_t chosen = s->get();
      s->last = chosen;
      // The chosen entry is left out here and printed after the loop in its own colour and with
      // its mark.
      for (int32_t i = 0; i < count; i++)
        if (i != chosen)
          gui_printf(s->entries[i].x, s->entries[i].y, "#%02x#%s", s->normal_colour,
                     s->entries[i].text ? s->entries[i].text : "");
      if (valid(chosen)) colour_choice_chosen(s, chosen);
      break;
    }
    case ITEM_UPDATE: {
      const int32_t chosen = s->get();
      if (chosen == s->last) break;
      if (valid(s->last)) {
        const placed_text& e = s->entries[s->last];
        // With marks in use, the trailing space overwrites the mark glyph that followed the text
        // while this entry was chosen.
        gui_printf(e.x, e.y, s->no_mark == 0 ? "#%02x#%s " : "#%02x#%s", s->normal_colour, e.text ? e.text : "");
      }
      s->last = s->get();
      if (valid(s->last)) colour_choice_chosen(s, s->last);
      break;
    }
    case ITEM_MOUSE:
      if (!gui_state.click_left || !s->choose) break;
      for (int32_t i = 0; i < count; i++) {
        const placed_text& e = s->entries[i];
        const int L = markup_visible_length(e.text);
        // Entries are placed in cells relative to the item, so their areas are scaled to pixels.
        // An entry at cell 2 with 4 visible characters spans pixels 16 to 47.
        if (gui_mouse_in(8 * e.x, 8 * e.y, 8 * e.x + 8 * L - 1, 8 * e.y + 7)) s->choose(i);
      }
      break;
    default: break;
  }
}
