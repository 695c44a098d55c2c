// The file browser's list of drives and folder names, its cursor and marks,
// the keys and mouse that move them, and the panel.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_files.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "gui/panel_parts.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"
#include "gui/source_panel.h"
#include "tools/browser/browser.h"

// The list, the mouse and the buttons work on this block directly; the key handler and rendering
// use the context's slot buffer.
browser_params browser_static;
browser_list_record browser_list;
// Set by whatever alters the list, cursor or marks, and cleared in browser_list_build once the
// list view has been told to redraw.
uint8_t browser_list_changed;

namespace {

gui_window window;
widget_callback keeper;
widget_custom header;
widget_custom list_view;
widget_text_menu buttons;

// The cursor is a flag on an entry, not a stored index. The result is -1 when the list is freed or
// empty, and callers then leave the cursor alone.
int cursor_index() {
  for (int i = 0; i < browser_list.count; i++)
    if (browser_list.entries[i].flags & entry_cursor) return i;
  return -1;
}

// Moves the cursor to n (clamped) and keeps it in view.
void cursor_to(int from, int32_t n) {
  // The old flag goes first, so just one entry carries the cursor even when n equals from. The
  // index from must be valid, which callers ensure by testing cursor_index.
  browser_list.entries[from].flags &= static_cast<uint8_t>(~entry_cursor);
  // The upper limit is applied before the lower one, so a step past either end stops at the last
  // or first entry.
  if (n > browser_list.count - 1) n = browser_list.count - 1;
  if (n < 0) n = 0;
  browser_list.entries[n].flags |= entry_cursor;
  if (n < browser_list.top) browser_list.top = n;
  // Scrolls just far enough to make n the last visible entry: for n = 50 with top at 0, top
  // becomes 13 and entries 13 to 50 show.
  if (n >= browser_list.top + BROWSER_SHOWN) browser_list.top = n - (BROWSER_SHOWN - 1) > 0 ? n - (BROWSER_SHOWN - 1) : 0;
  browser_list_changed = 1;
}

int drive_count(uint32_t mask) {
  int d = 0;
  for (int b = 0; b < 32; b++) d += (mask >> b) & 1;
  return d;
}

void start_folder(browser_params* p) {
  // The preview has to be freed before the memset, which would wipe the pointer to its pixels.
  browser_preview_free(p);
  memset(p, 0, sizeof *p);
  snprintf(p->path, sizeof p->path, "C:\\");
  uint32_t mask = logical_drives();
  // Bit 2 stands for C. If drives exist but C does not, the lowest set bit gives the letter: a
  // mask of 8 starts in D:\. A mask of 0 keeps C:\, and testing for it also guarantees that the
  // search loop ends.
  if (mask && !(mask & (1u << 2))) {
    int b = 0;
    while (!((mask >> b) & 1)) b++;
    p->path[0] = static_cast<char>('A' + b);
  }
}

struct listed {
  std::string name;
  int is_dir;
};

void collect(void* arg, const char* name, int is_dir) { static_cast<std::vector<listed>*>(arg)->push_back({name, is_dir}); }

void input(source_ctx* ctx) {
  auto* p = static_cast<browser_params*>(ctx->slot_buffer);
  const input_record* in = ctx->input;
  if (!p || !in) return;
  if (in->kind == INPUT_KEY_DOWN && !in->ctrl) {
    switch (in->key) {
      case 'Q': browser_cursor_move(-1); break;
      case 'A': browser_cursor_move(1); break;
      case 'O': browser_cursor_move(-BROWSER_ROWS); break;
      case 'P': browser_cursor_move(BROWSER_ROWS); break;
      // Freeing is enough to refresh: the next browser_list_build finds no entries and reads the
      // folder again.
      case 'R': browser_list_free(); break;
      case ' ':
        browser_mark_toggle();
        browser_cursor_move(1);
        break;
      default: break;
    }
  }
  // Tested outside the key switch, so it applies to a record of any kind.
  if (in->enter) browser_open_entry(p);
  browser_pan(p, ctx);
}

void keeper_handler(int32_t) { browser_list_build(); }
void list_view_draw(int32_t x, int32_t y, widget_custom*) { browser_list_draw(x, y); }
void list_view_mouse(int32_t, int32_t, widget_custom*) { browser_list_mouse(); }

void panel(source_ctx* ctx) {
  window_init(&window, "BROWSER", 0, 0, 0, 0);
  // This item's handler calls browser_list_build, so code that changes the folder only needs to
  // free the list.
  keeper = {2, keeper_handler};
  window_add_item(&window, 0, 0, &keeper, item_callback);
  panel_header_add(&window, &header);
  list_view = {};
  list_view.draw = list_view_draw;
  list_view.mouse = list_view_mouse;
  window_add_item(&window, 0, 0, &list_view, item_custom);
  // The order of these items gives the index that browser_buttons switches on.
  buttons = panel_text_menu(browser_buttons, {{0, 0, "#0a#~17~", ""},
                                              {4, 0, "#0a#~16~", ""},
                                              {8, 0, "#0a#~17~~17~", ""},
                                              {12, 0, "#0a#~16~~16~", ""},
                                              {16, 0, "#0a#R", ""},
                                              {20, 0, "#0a#add", ""}});
  window_add_item(&window, 1, 0, &buttons, item_text_menu);
  window_create_items(&window);
  ctx->panel = &window;
}

}  // namespace

void browser_list_free() {
  for (int i = 0; i < browser_list.count; i++) free(browser_list.entries[i].name);
  free(browser_list.entries);
  browser_list.entries = nullptr;
  // With the count at zero, cursor_index finds nothing and drawing shows no entries until the
  // rebuild.
  browser_list.count = 0;
  browser_list_changed = 1;
}

// Rebuilds only when entries is null, listing the drives first and then the folder's names, and
// passes any pending change on to the list view. Calling it again with nothing changed does
// nothing.
void browser_list_build() {
  if (!browser_list.entries) {
    const browser_params& p = browser_static;
    std::string pattern = std::string(p.path) + "*.*";
    uint32_t mask = logical_drives();
    int d = drive_count(mask);
    // One pass over the folder gives every name with its folder flag.
    std::vector<listed> names;
    file_list(pattern.c_str(), 1, &names, collect);
    // An upper bound, since "." is counted here but skipped below.
    int64_t total = d + static_cast<int64_t>(names.size());
    browser_list.count = 0;
    // Capped so that the byte count still fits the 32-bit size passed to the allocator; the name
    // loop stops at the same total.
    if (total * static_cast<int64_t>(sizeof(browser_entry)) > INT32_MAX) total = INT32_MAX / sizeof(browser_entry);
    if (!alloc_zeroed(&browser_list.entries, static_cast<int32_t>(total * sizeof(browser_entry)))) return;
    for (int b = 0; b < 32; b++) {
      if (!((mask >> b) & 1)) continue;
      browser_entry& e = browser_list.entries[browser_list.count++];
      // The letter at index 1 is replaced by the drive's own, and browser_open_entry reads it back
      // from there.
      e.name = strdup("[C:]");
      if (e.name) e.name[1] = static_cast<char>('A' + b);
      e.length = 4;
      e.flags = entry_drive;
    }
    for (const listed& l : names) {
      if (browser_list.count >= total) break;
      if (l.name == ".") continue;
      // The count rises only after the name has been copied, so a failed copy leaves this place
      // for the next name.
      browser_entry& e = browser_list.entries[browser_list.count];
      e.name = strdup(l.name.c_str());
      if (!e.name) continue;
      e.length = static_cast<int32_t>(l.name.size());
      e.flags = l.name == ".." ? entry_parent : (l.is_dir ? entry_folder : 0);
      browser_list.count++;
    }
    browser_list.top = 0;
    // Index d is the first name after the drives, so with three drives the cursor starts on entry
    // 3; a folder without names puts it on the first drive.
    if (browser_list.count > d)
      browser_list.entries[d].flags |= entry_cursor;
    else if (browser_list.count > 0)
      browser_list.entries[0].flags |= entry_cursor;
    browser_list_changed = 1;
  }
  if (browser_list_changed) {
    list_view.draw_count = gui_state.redraw_frames;
    browser_list_changed = 0;
  }
}

void browser_cursor_move(int32_t step) {
  int c = cursor_index();
  if (c < 0) return;
  cursor_to(c, c + step);
}

void browser_mark_toggle() {
  int c = cursor_index();
  if (c >= 0) {
    browser_entry& e = browser_list.entries[c];
    // Folders cannot be marked; other entries toggle, so a second call removes the mark.
    if (e.flags & entry_folder) return;
    e.flags ^= entry_marked;
  }
  browser_list_changed = 1;
}

// Acts on the entry under the cursor: a folder, parent or drive changes the path and drops the
// list, and a file goes to the decoder. The list is freed only after the entry's last use, because
// that releases its name.
void browser_open_entry(browser_params* p) {
  int c = cursor_index();
  if (c >= 0) {
    const browser_entry& e = browser_list.entries[c];
    size_t len = strlen(p->path);
    if (e.flags & entry_folder) {
      // The new path and its search pattern ("*.*") must fit the block.
      if (len + static_cast<size_t>(e.length) + 1 + 3 >= sizeof p->path) {
        log_printf("browser: path too long %s", e.name);
      } else {
        memcpy(p->path + len, e.name, static_cast<size_t>(e.length));
        p->path[len + static_cast<size_t>(e.length)] = '\\';
        p->path[len + static_cast<size_t>(e.length) + 1] = 0;
        browser_list_free();
      }
    } else if (e.flags & entry_parent) {
      // Starts before the trailing backslash and cuts after the one before it: "C:\a\b\" becomes
      // "C:\a\". At "C:\" no earlier backslash exists and the path stays.
      for (int i = static_cast<int>(len) - 2; i >= 1; i--) {
        if (p->path[i] == '\\') {
          p->path[i + 1] = 0;
          break;
        }
      }
      browser_list_free();
    } else if (e.flags & entry_drive) {
      snprintf(p->path, sizeof p->path, "%c:\\", e.name[1]);
      browser_list_free();
    } else if (len + static_cast<size_t>(e.length) >= sizeof p->picture_file) {
      log_printf("browser: name too long %s", e.name);
    } else {
      std::string full = std::string(p->path) + e.name;
      browser_decode_file(p, full.c_str());
    }
  }
  browser_list_changed = 1;
}

void browser_entry_text(const browser_entry& e, char* out, int capacity) {
  std::string t = e.name ? e.name : "";
  // A name of 30 characters becomes its first 10, two dots and its last 10, which keeps the
  // extension visible.
  if (t.size() >= 22) t = t.substr(0, 10) + ".." + t.substr(t.size() - 10);
  if (e.flags & entry_folder) {
    for (char& ch : t)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    // One character fewer than a file may have, as browser_list_draw puts a marker before folders.
    if (t.size() > 21) t.resize(21);
  }
  // A name is outside text: its '#', '~' and '^' print as themselves.
  markup_escape(out, static_cast<size_t>(capacity), t.c_str());
}

void browser_list_draw(int32_t x, int32_t y) {
  cells_fill(x + 1, y + 2, 45, 20, ' ', 0);
  gui_printf(1, 2, "#04#%.45s", browser_static.path);
  for (int k = 0; k < BROWSER_SHOWN && browser_list.top + k < browser_list.count; k++) {
    const browser_entry& e = browser_list.entries[browser_list.top + k];
    char text[160];
    browser_entry_text(e, text, sizeof text);
    // The cursor sets the first digit and the mark the second: "#10#" is the cursor alone, "#11#"
    // the cursor on a marked entry.
    char prefix[5] = {'#', (e.flags & entry_cursor) ? '1' : '0', (e.flags & entry_marked) ? '1' : '0', '#', 0};
    const char* format = (e.flags & entry_folder) ? "#0a#~16~%s%s" : (e.flags & entry_drive) ? "#0a#~143~%s%s" : "%s%s";
    // Entries fill the left column first: k = 20 lands in the second column, second row, at cell
    // 24, 4.
    gui_printf(1 + 23 * (k / BROWSER_ROWS), 3 + k % BROWSER_ROWS, format, prefix, text);
  }
}

void browser_list_mouse() {
  if (!gui_mouse_in(8, 24, 360, 176)) return;
  // Any of the three buttons moves the cursor first, so that opening and marking below act on the
  // entry under the pointer.
  if (!gui_state.click_left && !gui_state.click_right && !gui_state.button_middle) return;
  int c = cursor_index();
  if (c >= 0) {
    int32_t column = ((gui_state.pointer_x - 8) / 8) / 22;
    int32_t row = (gui_state.pointer_y - 24) / 8;
    cursor_to(c, browser_list.top + BROWSER_ROWS * column + row);
  }
  // Opening a folder frees the list, so a right click in the same pass then finds no cursor and
  // marks nothing.
  if (gui_state.button_middle) browser_open_entry(&browser_static);
  if (gui_state.click_right) browser_mark_toggle();
}

void browser_buttons(int32_t index) {
  switch (index) {
    case 0: browser_cursor_move(-1); break;
    case 1: browser_cursor_move(1); break;
    case 2: browser_cursor_move(-BROWSER_ROWS); break;
    case 3: browser_cursor_move(BROWSER_ROWS); break;
    case 4: browser_list_free(); break;
    case 5: browser_add_to_cache(&browser_static); break;
    default: break;
  }
}

namespace {

const source_module browser_module = {
    .block = &browser_static, .block_size = static_cast<int32_t>(sizeof browser_static), .needs = MODULE_NEEDS_FRAME,
    .startup = [](source_ctx*) { start_folder(&browser_static); },
    .input = input,
    .render = [](source_ctx* ctx) {
      // Nothing is drawn without a slot buffer; there is no fallback to the static block here.
      if (ctx->slot_buffer) browser_render(static_cast<browser_params*>(ctx->slot_buffer), *ctx->frame);
    },
    .panel = panel,
};

}  // namespace

void browser_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(browser_module, command, ctx); }
