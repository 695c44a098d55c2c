/*
 * Builds the five setup pages and runs them: item records are made from the setup tables, and the
 * items' callbacks draw the frame, the report, the MIDI monitor and the status line.
 * setup_pages_build has to run first; it reads the configuration, lays out the pages and leaves
 * the frame, tabs and buttons hidden until page_show gets its first page. Widgets edit the rows of
 * the tables directly through pointers. Saving, leaving and reconnecting run through small state
 * variables that one call sets and a later pass of the status line or a tick callback acts on. The
 * MIDI part shares the monitor buffer, from which it names controllers and learns them.
 */
#include "gui/setup/setup_pages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/device_hooks.h"
#include "core/log.h"
#include "core/midi_ports.h"
#include "core/program_state.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "draw/gui_fonts.h"
#include "gui/panel_parts.h"
#include "gui/gui_items.h"
#include "gui/gui_state.h"
#include "gui/setup/config_writer.h"
#include "gui/setup/setup_items.h"
#include "picture/picture.h"
#include "platform/platform.h"

// page_show compares with this start value to tell the first choice of a page from a later change.
uint8_t setup_page = SETUP_NO_PAGE;
// Set by editor_mark_redraw and consumed by setup_page_frame, which clears the area once and
// resets it.
uint8_t setup_frame_clear = 0;
// 0 is no question, 1 save and exit, 2 save and run, 3 forget changes and exit. It is also the
// index into the question texts.
uint8_t setup_prompt = 0;
// 1 is yes and 2 is no. status_produce consumes it in the next pass.
uint8_t setup_answer = 0;
int32_t setup_prompt_time = 0;
// A step counter, not a flag: setting it to a non-zero value starts the reconnect, status_produce
// counts it up and setup_midi_reconnect_tick acts on certain values and ends it.
uint8_t setup_reconnect = 0;
// 0 is idle, 1 waits for a controller to move, 2 shows that one was learned. Only one row can
// learn at a time.
uint8_t setup_learn_state = 0;
setup_item* setup_learn_row = nullptr;
int32_t setup_learn_time = 0;

gui_window setup_page_windows[SETUP_PAGES];
gui_window setup_editor_window;

// Default actions in the member order of setup_editor_hooks. The MIDI entries test the device hook
// first, so a program without MIDI hooks reports 0 inputs and closes nothing.
setup_editor_hooks setup_hooks = {
    config_save,
    [] {},
    [](int ms) { platform_sleep_ms(ms); },
    [] {},
    [] { return device_hooks.midi_inputs_open_all ? device_hooks.midi_inputs_open_all() : 0; },
    [] {
      if (device_hooks.midi_inputs_close_all) device_hooks.midi_inputs_close_all();
    },
};

namespace {

// ------------------------------------------------------------ page look

struct page_look {
  int32_t pattern;
  uint8_t colour[3];
};
// Indexed by page number; midi_window_update also takes the colour of entry 2 or 3 for its column
// lines.
constexpr page_look page_looks[SETUP_PAGES] = {
    {11, {0xFF, 0xF1, 0x53}}, {12, {0xFF, 0xCE, 0x8F}}, {13, {0xBE, 0xEB, 0xFF}},
    {14, {0xB2, 0xFB, 0xFF}}, {15, {0xFF, 0xA5, 0x85}},
};
const uint8_t colour_wave[8] = {8, 10, 12, 15, 1, 7, 4, 15};
const uint8_t black[3] = {0, 0, 0};

// The page frame's pixel origin and size; the frame item stands at cell (0, 5).
constexpr int FRAME_CELL_Y = 5;
// The borders are 4 pixels thick, so the right one starts at 954 and the lower one at 570.
constexpr int FRAME_W = 958, FRAME_H = 574;
// The pixel position of the monitor area. Both must be multiples of 8, since the item is placed by
// cell: 728 / 8 = 91 and 72 / 8 = 9.
constexpr int MIDI_X = 728, MIDI_Y = 72;
constexpr int ROW_TOP = 7;      // first cell row a box title may use
constexpr int ROW_BOTTOM = 74;  // last cell row a row may use

struct column_place {
  int32_t x0, width;  // cells
  int32_t label_width;
};

// The title picture is allocated by box_title and freed by setup_pages_build; a box without pixels
// there has no title.
struct section_box {
  int32_t x, y, w, h;  // pixels
  picture title;
  int32_t lines;
  int32_t line_y[8];
};

// Filled by layout_page at build time and read by setup_page_frame at each draw, so boxes are not
// computed again while the page is shown.
struct page_layout {
  int32_t box_count;
  section_box boxes[32];
};
page_layout layouts[SETUP_PAGES];

// Records of every item the pages place; deques keep their addresses.
struct page_store {
  std::deque<widget_toggle> toggles;
  std::deque<widget_number_fmt> numbers;
  std::deque<widget_spinner> spinners;
  std::deque<widget_spinner_tab> tabs;
  std::deque<widget_text_entry> entries;
  std::deque<widget_text_cb> indicators;
  std::deque<std::string> texts;
  // An indicator item carries an index into this list as its argument, so the order must not
  // change while the items exist.
  std::vector<setup_item*> midi_rows;
  // May run only after the windows have released their items, which hold pointers to these
  // records.
  void clear() {
    toggles.clear();
    numbers.clear();
    spinners.clear();
    tabs.clear();
    entries.clear();
    indicators.clear();
    texts.clear();
    midi_rows.clear();
  }
};
// Never destroyed: the windows keep pointing at these records (and the text
// entries' saved texts) until the process ends.
page_store& store = *new page_store;

picture tab_sheet;
widget_picture_tabs page_tabs;
widget_custom frame_item;
widget_custom report_item;
widget_custom midi_items[2];
widget_callback midi_tag_items[2];
widget_text_menu buttons;
widget_text_cb status_line;
widget_callback reconnect_item;
char status_text[256];
bool save_failed = false;
int32_t midi_seen_count = -1;
// -1 means nothing valid is drawn, 0 the notice about a missing device, 1 the monitor. Setting it
// to -1 forces the header and background to be painted.
int32_t midi_drawn_available = -1;
// Passes in which the MIDI page draws its header and monitor area whatever
// changed: cells painted over it since.
int32_t midi_full_passes = 0;
bool report_cleared = false;
picture small_text_pic;

// Item records keep bare char pointers, so temporary strings have to be copied here. The pointer
// stays valid until the store is cleared, because adding to the end of a deque does not move its
// elements.
const char* keep_text(const std::string& s) {
  store.texts.push_back(s);
  return store.texts.back().c_str();
}

// MIDI keys lose their prefix and keep the underscores, so midi_mixer_blur becomes mixer_blur.
// Other keys get spaces, so fps_max becomes "fps max". The 0x40 flag then raises the letters a to
// z.
std::string row_label(const setup_item& row) {
  std::string label = row.key ? row.key : "";
  if (row.type == SETUP_MIDI_CC || row.type == SETUP_MIDI_BUTTON) {
    if (label.rfind("midi_", 0) == 0) label.erase(0, 5);
  } else {
    for (char& c : label)
      if (c == '_') c = ' ';
  }
  if (row.flags & SETUP_UPPER)
    for (char& c : label)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return label;
}

// 1-bit GUI font text into the shared 208 x 6 picture, drawn in a colour.
void small_text(int x, int y, int w, const uint8_t* colour, const char* fmt, ...) __attribute__((format(printf, 5, 6)));
// The picture is allocated on first use and shared by all calls, so each call has to wipe the text
// of the one before. If the allocation fails nothing is drawn and the next call tries again.
void small_text(int x, int y, int w, const uint8_t* colour, const char* fmt, ...) {
  if (!small_text_pic.pixels && !picture_alloc8(&small_text_pic, 208, 6)) return;
  memset(small_text_pic.pixels, 0, 208 * 6);
  char text[256];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  font_printf(&small_text_pic, 255, 0, 0, 0, "%s", text);
  // A width over 208 would read beyond the picture.
  gui_blit_tint(x, y, w > 208 ? 208 : w, 6, &small_text_pic, 0, 0, colour);
}

// ------------------------------------------------------------ row widgets

void add_number(gui_window* win, setup_item* row, const char* format, int32_t min, int32_t max, int32_t width, int x,
                int y) {
  widget_number_fmt n{};
  n.format = format;
  n.min = min;
  n.max = max;
  n.width = width;
  n.value = &row->value;
  n.last = -1;
  n.help = "^DESC^";
  store.numbers.push_back(n);
  row->widget = &store.numbers.back();
  row->widget_type = item_number_fmt;
  window_add_item(win, x, y, row->widget, item_number_fmt);
}

// Adds the toggle first and then the widget that suits the row's type, each bound to the row's own
// fields, so editing needs no copy back. On/off and tool rows have the toggle alone.
void add_row_widgets(gui_window* win, setup_item* row, const column_place& col, int cy) {
  if (row->type == SETUP_MONITOR || row->type == SETUP_COMMENT) return;
  std::string label = row_label(*row);
  std::string leader;
  if (row->type != SETUP_ONOFF && row->type != SETUP_TOOL) {
    leader = "#02#~170~";
    // Fills the space from the label to the value column: "fps max" has 7 characters, so with a
    // label width of 22 it gets 15 filler glyphs.
    for (int i = static_cast<int>(label.size()); i < col.label_width; i++) leader += "~167~";
    leader += "~212~";
  }
  widget_toggle t{};
  t.flag = setup_enabled_byte(row);
  t.off = {keep_text("#05#~200~~201~~166~" + label + leader), "^DESC^"};
  t.on = {keep_text("#01#~210~~211~#05#~166~" + label + leader), "^DESC^"};
  store.toggles.push_back(t);
  row->toggle = &store.toggles.back();
  window_add_item(win, col.x0 + 1, cy, row->toggle, item_toggle);
  // The value starts at the same cell for every row of a column: with x0 = 60 and a label width of
  // 22 that is 60 + 1 + 3 + 22 + 2 = 88.
  const int vx = col.x0 + 1 + 3 + col.label_width + 2;
  switch (row->type) {
    case SETUP_NUMBER: {
      setup_number_spec spec;
      // The parsed format lives in a local struct, so the widget gets a kept copy. A definition
      // that does not parse leaves the row with its toggle only.
      if (setup_number_parse(row, &spec)) add_number(win, row, keep_text(spec.format), spec.min, spec.max, 3, vx, cy);
      break;
    }
    case SETUP_TEXT: {
      widget_text_entry e{};
      e.label = "";
      e.text = row->text;
      e.width = col.width - col.label_width - 11;
      // Smaller than the row's buffer on purpose of the limit stated at SETUP_TEXT_KEPT: a longer
      // text would not survive in the store.
      e.capacity = SETUP_TEXT_KEPT;
      e.help = "^DESC^";
      store.entries.push_back(e);
      row->widget = &store.entries.back();
      row->widget_type = item_text_entry;
      window_add_item(win, vx, cy, row->widget, item_text_entry);
      break;
    }
    case SETUP_MIDI_CC:
    case SETUP_MIDI_BUTTON: {
      // The value may come from the configuration file, so it is brought into the range of the
      // widget before it is bound.
      if (row->value < 0) row->value = 0;
      if (row->value > 255) row->value = 255;
      // The format shows the number in decimal and in hex: controller 74 reads "074 4a", which
      // fills the 6 cells.
      add_number(win, row, "%03d %02x", 0, 255, 6, vx, cy);
      store.midi_rows.push_back(row);
      widget_text_cb ind{};
      ind.produce = setup_midi_indicator;
      // The row was pushed just above, so its index is size - 1; setup_midi_row turns it back into
      // the row.
      ind.arg = static_cast<int32_t>(store.midi_rows.size() - 1);
      ind.on_mouse = setup_midi_learn_click;
      ind.help = "^DESC^";
      store.indicators.push_back(ind);
      row->indicator = &store.indicators.back();
      window_add_item(win, vx + 7, cy, row->indicator, item_text_cb);
      break;
    }
    case SETUP_SOURCE: {
      const setup_choice_list* list = setup_choices(row->type);
      // Static because the widget keeps the pointer after this function returns. All source rows
      // share it, and each pass writes the same addresses again.
      static const char* const* hotkey_rows[21];
      for (int i = 0; i < list->count && i < 21; i++) hotkey_rows[i] = &list->shown[i];
      widget_spinner_tab s{};
      s.count = list->count;
      s.index = reinterpret_cast<uint8_t*>(&row->value);  // little-endian: the low byte
      s.last = -1;
      s.rows = hotkey_rows;
      store.tabs.push_back(s);
      row->widget = &store.tabs.back();
      row->widget_type = item_spinner_tab;
      window_add_item(win, vx, cy, row->widget, item_spinner_tab);
      break;
    }
    default: {
      if (!setup_is_choice(row->type)) break;
      const setup_choice_list* list = setup_choices(row->type);
      widget_spinner s{};
      s.count = list->count;
      s.index = reinterpret_cast<uint8_t*>(&row->value);  // little-endian: the low byte
      s.last = -1;
      for (int i = 0; i < list->count && i < ITEM_ENTRIES_MAX; i++) s.entries[i] = {list->shown[i], list->help};
      store.spinners.push_back(s);
      row->widget = &store.spinners.back();
      row->widget_type = item_spinner;
      window_add_item(win, vx, cy, row->widget, item_spinner);
      break;
    }
  }
}

// ------------------------------------------------------------ page layout

void box_title(section_box& box, const char* title) {
  if (!title || !title[0]) return;
  if (!picture_alloc8(&box.title, 208, 6)) return;
  char upper_title[128];
  snprintf(upper_title, sizeof upper_title, "%s", title);
  for (char* p = upper_title; *p; p++)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  font_printf(&box.title, 255, 0, 0, 0, "%s", upper_title);
}

// Places a table's rows into boxes and columns of a page: 0x08 opens a box
// titled by the row's section, 0x10 closes it, 0x04 moves the next box to a
// new column, 0x80 draws a row line above the row. Rows past a column go on in
// the next; rows past the last column are not placed.
void layout_page(int page, setup_item* table, const column_place* cols, int col_count) {
  // Walks the table with cy as the next free cell row and col as the current column. Pages are
  // laid out once per build; a change of the flags that came later would not move anything.
  page_layout& lay = layouts[page];
  lay.box_count = 0;
  gui_window* win = &setup_page_windows[page];
  int col = 0;
  int cy = ROW_TOP;
  section_box* box = nullptr;
  auto open_box = [&](const char* title) {
    // With no box left, or no column, rows are placed without a box.
    if (lay.box_count >= 32 || col >= col_count) {
      box = nullptr;
      return;
    }
    box = &lay.boxes[lay.box_count++];
    box->x = 8 * cols[col].x0 + 3;
    box->w = 8 * cols[col].width - 6;
    // The title takes one cell row above the first entry. Opened at row 7 the box starts at pixel
    // 62, and its first entry stands at row 8, pixel 64.
    box->y = 8 * cy + 6;
    box->h = 4;
    box->lines = 0;
    box_title(*box, title);
    cy++;
  };
  auto close_box = [&] {
    // The lower edge ends 2 pixels below the last row. One entry at row 8 leaves cy at 9, so the
    // height is 72 + 2 - 62 = 12; the step after that leaves a blank row.
    if (box) box->h = 8 * cy + 2 - box->y;
    box = nullptr;
    cy += 1;
  };
  for (setup_item* row = table; row->key; row++) {
    if (row->type == SETUP_COMMENT) continue;
    if (row->flags & SETUP_LAYOUT_BOX_OPEN) {
      // A box still open when another one starts is closed here, so a missing 0x10 flag does no
      // more than end it late.
      if (box) close_box();
      open_box(row->section);
    }
    // A row that follows a closed box without opening one gets an untitled box.
    if (!box && col < col_count) open_box(nullptr);
    if (cy > ROW_BOTTOM) {
      // The column is full: the box goes on at the top of the next column.
      if (box) box->h = 8 * cy + 2 - box->y;
      box = nullptr;
      col++;
      cy = ROW_TOP;
      open_box(nullptr);
    }
    // Stops the walk, since no later row could find a place either.
    if (col >= col_count) break;
    // The line lies on the last pixel row above the entry, and line_y has room for 8 of them.
    if ((row->flags & SETUP_LAYOUT_ROWLINE) && box && box->lines < 8) box->line_y[box->lines++] = 8 * cy - 1;
    add_row_widgets(win, row, cols[col], cy);
    cy++;
    if (row->flags & SETUP_LAYOUT_BOX_CLOSE) close_box();
    if (row->flags & SETUP_LAYOUT_NEW_COLUMN) {
      // A row may ask for a new column without closing its box; the box must get its height before
      // cy is set back.
      if (box) close_box();
      col++;
      cy = ROW_TOP;
    }
  }
  if (box) close_box();
}

// The frame item needs more than one call: the first one only clears the area and returns, and the
// borders and boxes come with a later one.
void editor_mark_redraw() {
  setup_frame_clear = 1;
  frame_item.redraw = 3;
  report_item.draw_count = 1;
  page_tabs.redraw = 3;
  for (widget_custom& m : midi_items) m.redraw = 2;
}

// Switches to a page that the callers have already checked. The order counts: hide the other
// pages, show the chosen one, then mark everything for redraw.
void page_show(int32_t page) {
  // The check runs before the report page is shown.
  if (page == 4) config_check();
  const bool first = setup_page == SETUP_NO_PAGE;
  setup_page = static_cast<uint8_t>(page);
  if (first) {
    setup_hooks.first_page();
    item_show(&setup_editor_window, &frame_item);
    item_show(&setup_editor_window, &page_tabs);
    item_show(&setup_editor_window, &buttons);
  }
  // Hiding clears the cells of the whole page area, so the hides come first.
  for (int i = 0; i < SETUP_PAGES; i++)
    if (i != page) window_hide(&setup_page_windows[i]);
  window_draw(&setup_page_windows[page]);
  window_draw(&setup_editor_window);
  // Moves the tab along when the page was chosen by key instead of by a click on the tab.
  page_tabs.selected = page;
  midi_drawn_available = -1;
  report_cleared = false;
  editor_mark_redraw();
}

// Writes the question and an animated answer hint into status_text, each character with its own
// ink so that colours run through the text.
void prompt_text(const char* text) {
  size_t k = 0;
  int wave = abs(engine_now % 8);
  // The reserve of 16 bytes exceeds the longest piece added in one step, such as "#0f#~255~" with
  // 9 characters, so no piece is cut in the middle of its markup.
  for (const char* p = text; *p && k + 16 < sizeof status_text; p++, wave++)
    k += static_cast<size_t>(snprintf(status_text + k, sizeof status_text - k, "#%02x#%c", colour_wave[wave % 8], *p));
  static const char* const frames[14] = {"(  Y)", "( Y/)", "(Y/N)", "(/N )", "(N  )", "(   )", "(Y  )",
                                         "( / )", "(  N)", "(   )", "(Y/N)", "(   )", "(Y/N)", "(   )"};
  // Each picture of the hint stands for 100 units of engine_now: at 250 the index is 2, "(Y/N)",
  // and after 1400 the cycle starts again.
  const char* frame = frames[abs((engine_now / 100) % 14)];
  for (const char* p = frame; *p && k + 16 < sizeof status_text; p++, wave++)
    k += static_cast<size_t>(
        snprintf(status_text + k, sizeof status_text - k, "#%02x#~%d~", colour_wave[wave % 8], static_cast<uint8_t>(*p)));
}

struct tag_args {
  int32_t now;
};

// Runs through midi_monitor_edit and gives each monitor entry without a name that of the row bound
// to its controller. If several enabled rows share the controller, all of them light up and the
// last one found leaves its name.
void tag_names(midi_monitor_t* mon, void* arg) {
  const int32_t now = static_cast<tag_args*>(arg)->now;
  const int count = mon->row_count > MIDI_MONITOR_ROWS ? MIDI_MONITOR_ROWS : mon->row_count;
  for (int i = 0; i < count; i++) {
    midi_monitor_row& entry = mon->rows[i];
    // A name marks an entry as done. Entries without a matching row stay unnamed and are tried
    // again at the next new message.
    if (entry.name[0]) continue;
    for (setup_item* table : {setup_items_midi, setup_items_midi2}) {
      for (setup_item* row = table; row->key; row++) {
        if (!setup_enabled(row) || (row->type != SETUP_MIDI_CC && row->type != SETUP_MIDI_BUTTON)) continue;
        if (row->value != entry.controller) continue;
        snprintf(entry.name, sizeof entry.name, "%s", row->key + (strncmp(row->key, "midi_", 5) == 0 ? 5 : 0));
        row->midi_active = 1;
        row->active_time = now;
      }
    }
  }
}

}  // namespace

bool setup_midi_available() { return midi_inputs_open != 0; }

// Turns an indicator's argument back into its row and gives null for an index outside the current
// list.
setup_item* setup_midi_row(int32_t row_index) {
  if (row_index < 0 || static_cast<size_t>(row_index) >= store.midi_rows.size()) return nullptr;
  return store.midi_rows[static_cast<size_t>(row_index)];
}

// Opening a question drops an old answer, so a key pressed earlier cannot confirm it, and also
// takes back the notice of a failed save.
void setup_prompt_open(uint8_t prompt) {
  setup_prompt = prompt;
  setup_prompt_time = engine_now;
  setup_answer = 0;
  save_failed = false;
}

// The tabs' callback. Choosing the page already shown does nothing.
void setup_page_select(int32_t page) {
  if (page < 0 || page >= SETUP_PAGES || page == setup_page) return;
  page_show(page);
}

// Unlike setup_page_select, a key for the page already shown still has the tabs drawn again.
void setup_page_key(int32_t page) {
  if (page < 0 || page >= SETUP_PAGES) return;
  if (page == setup_page) {
    page_tabs.redraw = 3;
    return;
  }
  page_show(page);
}

// Works in two steps over several calls: after a page change it clears the area and returns, and
// later calls draw the borders, dividers and boxes.
void setup_page_frame(int32_t x, int32_t y, widget_custom*) {
  if (setup_page >= SETUP_PAGES) return;
  if (setup_frame_clear) {
    // The launcher's picture above the frame goes too; the cells of the page
    // are painted again over the cleared pixels.
    gui_box(0, 0, 956, y + 4, black);
    gui_box(x + 4, y + 4, 952, 568, black);
    cells_invalidate(0, 0, 120, 80);
    setup_frame_clear = 0;
    page_tabs.redraw = 3;
    // The MIDI page was drawn before this clear in the same pass: again,
    // after the page's cells have been painted anew.
    midi_full_passes = 3;
    for (widget_custom& m : midi_items) m.redraw = 3;
    return;
  }
  const page_look& look = page_looks[setup_page];
  gui_pattern_fill(x, y, FRAME_W, 4, look.pattern);
  gui_pattern_fill(x, y + 570, FRAME_W, 4, look.pattern);
  gui_pattern_fill(x, y, 4, FRAME_H, look.pattern);
  gui_pattern_fill(x + 954, y, 4, FRAME_H, look.pattern);
  // The first two pages have two columns of 60 cells, 480 pixels, so one divider is enough.
  if (setup_page <= 1) gui_pattern_fill(x + 478, y, 4, FRAME_H, look.pattern);
  // The MIDI pages have columns of 45 cells, 360 pixels; the second divider separates them from
  // the monitor area at 728.
  if (setup_page == 2 || setup_page == 3) {
    gui_pattern_fill(x + 358, y, 4, FRAME_H, look.pattern);
    gui_pattern_fill(x + 718, y, 4, FRAME_H, look.pattern);
  }
  if (setup_page > 3) return;
  const page_layout& lay = layouts[setup_page];
  for (int b = 0; b < lay.box_count; b++) {
    const section_box& box = lay.boxes[b];
    // The title stands 6 pixels above the box edge, in the cell row that open_box kept free for
    // it.
    if (box.title.pixels) gui_blit_tint(box.x, box.y - 6, 208, 6, &box.title, 0, 0, look.colour);
    gui_rect(box.x, box.y, box.w, box.h, look.colour);
    for (int i = 0; i < box.lines; i++) gui_line(box.x, box.line_y[i], box.x + box.w - 1, box.line_y[i], look.colour);
  }
}

// Draws the report as a panel with its lower edge fixed at row 70 and its top rising as
// setup_report_height grows. While another page is shown it blanks its area once and then leaves
// it alone.
void setup_report_draw(int32_t x, int32_t y, widget_custom* item) {
  if (setup_page != 4) {
    if (!report_cleared) cells_fill(x, y, 120, 72, ' ', 0);
    report_cleared = true;
    return;
  }
  if (report_cleared) {
    cells_fill(x, y, 120, 72, ' ', 0);
    report_cleared = false;
  }
  const int32_t n = setup_report_height < 1 ? 1 : (setup_report_height > 71 ? 71 : setup_report_height);
  for (int32_t r = 71 - n; r <= 70; r++) {
    cells_printf(x + 1, y + r, "#F7# ~147~| ");
    cells_printf(x + 115, y + r, "#F7# |~147~ ");
  }
  cells_ink_set(13, 0xB02010);
  cells_fill(x + 5, y + 71 - n, 110, n, ' ', 0xF7);
  // With 25 or more errors the lines follow each other directly; with fewer there is a blank row
  // between them.
  const bool dense = setup_report_errors >= 25;
  int32_t k = 0;
  const char* p = setup_report_text;
  while (*p && k < n - 3 && k < 70) {
    const char* end = strchr(p, '\n');
    const size_t len = end ? static_cast<size_t>(end - p) : strlen(p);
    // The first line stands two rows below the panel's top: for a height of 71 the top is row 0
    // and the text starts at row 2. Lines that would fall below row 70 are left out.
    const int32_t row = 73 - n + (dense ? k : 2 * k);
    if (row <= 70) {
      std::string line(p, len);
      cells_printf(x + 4, y + row, "#F7# %s", line.c_str());
    }
    k++;
    p += len;
    if (*p == '\n') p++;
  }
  const int32_t elapsed = engine_now - setup_report_time;
  if (elapsed >= 0 && elapsed < 2800) {
    // The panel gains one row per 40 time units: 0 gives height 1 and 2799 gives 70. After 2800
    // units the height no longer changes and no further call is asked for.
    setup_report_height = elapsed / 40 + 1;
    // The item counts this call down after it returns: one more to come.
    if (item) item->draw_count = 2;
  }
}

void setup_midi_clear(int32_t x, int32_t y, widget_custom*) {
  cells_fill(x, y, 20, 74, ' ', 0);
  // The blank cells are painted over the page in the next passes.
  midi_full_passes = 3;
}

// Draws the monitor or the notice about a missing device, and completes a running learn. The
// header and background are painted only when the availability changed or full passes are left.
void midi_window_update(int32_t x, int32_t y, widget_custom*) {
  if (x != MIDI_X || y != MIDI_Y) return;
  const bool available = setup_midi_available();
  if (midi_drawn_available != (available ? 1 : 0) || midi_full_passes > 0) {
    if (midi_full_passes > 0) midi_full_passes--;
    static const uint8_t header[3] = {0x80, 0xC0, 0xFF};
    gui_box(x, y, 223, 8, header);
    gui_box(x, y + 16, 223, 520, black);
    midi_drawn_available = available ? 1 : 0;
  }
  static const uint8_t white[3] = {0xFF, 0xFF, 0xFF};
  static const uint8_t dark[3] = {0, 0, 0x40};
  if (!available) {
    small_text(x + 6, y + 21, 208, white, "NO MIDI DEVICE FOUND - PLUG YOUR");
    small_text(x + 6, y + 28, 208, white, "MIDI CONTROLLER & PRESS KEY 'M'");
    small_text(x + 6, y + 35, 208, white, "TO RECONNENT MIDI DEVICE(S).");
  } else {
    // Works on a copy, so the rows cannot change between drawing and the learn test below.
    static midi_monitor_t mon;
    midi_monitor_copy(&mon);
    small_text(x + 8, y + 2, 208, dark, "CC   DATA  DV  TRANSLATION");
    const int count = mon.row_count > MIDI_MONITOR_ROWS ? MIDI_MONITOR_ROWS : mon.row_count;
    for (int i = 0; i < count; i++) {
      const midi_monitor_row& e = mon.rows[i];
      small_text(x + 8, y + 21 + 7 * i, 72, white, "%02X   %02X  %01X", e.controller, e.value, e.device & 0x0F);
      if (e.name[0]) {
        char name[136];
        snprintf(name, sizeof name, "%s", e.name);
        for (char* c = name; *c; c++)
          if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 32);
        small_text(x + 80, y + 21 + 7 * i, 140, white, "%s", name);
      } else {
        // Erases a name that an earlier entry left on this line.
        gui_box(x + 80, y + 21 + 7 * i, 140, 6, black);
      }
    }
    // A controller is learned when the last seven entries name the same one and the last six are
    // no older than the click. With 20 entries, row 13 gives the number and rows 14 to 19 must
    // agree. This keeps a single stray message from being taken.
    if (setup_learn_state == 1 && setup_learn_row && count >= 7) {
      const uint8_t cc = mon.rows[count - 7].controller;
      bool same = true;
      for (int i = count - 6; i < count; i++)
        if (mon.rows[i].controller != cc || mon.rows[i].time < setup_learn_time) same = false;
      if (same) {
        setup_learn_row->value = cc;
        setup_learn_state = 2;
      }
    }
  }
  const uint8_t* colour = page_looks[setup_page == 3 ? 3 : 2].colour;
  for (int lx : {28, 58, 70}) gui_line(x + lx, y - 2, x + lx, y + 537, colour);
}

// Called again and again while a MIDI page runs. It compares the message count with the last one
// seen and does the naming and redrawing only when something arrived.
void setup_midi_tag(int32_t) {
  if (!setup_midi_available()) return;
  int32_t count = 0;
  midi_monitor_edit([](midi_monitor_t* m, void* a) { *static_cast<int32_t*>(a) = m->message_count; }, &count);
  if (count == midi_seen_count) return;
  midi_seen_count = count;
  for (widget_custom& m : midi_items) m.redraw = 2;
  tag_args args{engine_now};
  midi_monitor_edit(tag_names, &args);
}

// Starts learning for a row if a device is open, the left button is down over the glyphs and no
// other row is learning.
void setup_midi_learn_click(int32_t row_index) {
  setup_item* row = setup_midi_row(row_index);
  if (!row || !setup_midi_available() || !gui_state.button_left || !gui_mouse_in(16, 0, 40, 7)) return;
  if (setup_learn_state != 0) return;
  setup_learn_state = 1;
  setup_learn_row = row;
  row->midi_learn = 1;
  setup_learn_time = engine_now;
}

// Builds the text in one static buffer shared by all rows, so it is valid only until the next
// call. It also ends a learn that has run out of time.
const char* setup_midi_indicator(int32_t row_index, uint8_t* force) {
  static char text[128];
  setup_item* row = setup_midi_row(row_index);
  if (!row) return "";
  if (!setup_midi_available()) return "    ^+^0#07#~221~";
  const int32_t now = engine_now;
  int32_t t = now - setup_learn_time;
  if (t < 0) t = 0;
  char tail[64];
  if (!row->midi_learn) {
    snprintf(tail, sizeof tail, "#09#^0~213~~214~~215~");
  } else if (setup_learn_state == 1) {
    static const char* const blink[5] = {"01", "04", "09", "04", "00"};
    // Steps through five inks in 100 time units: t = 250 gives (250 % 100) / 20 = 2, the ink "09".
    snprintf(tail, sizeof tail, "#%s#^0^+~213~~214~~215~", blink[(t % 100) / 20]);
  } else {
    // Each part stays within a byte: red runs from 128 to 255, green from 96 to 223 and blue from
    // 0 to 255.
    const uint32_t r = static_cast<uint32_t>(255 - t % 128), g = static_cast<uint32_t>(96 + (t / 2) % 128),
                   b = static_cast<uint32_t>((t / 4) % 256);
    cells_ink_set(13, (r << 16) | (g << 8) | b);
    snprintf(tail, sizeof tail, "#0d#^0^+~213~~214~~215~");
    // The text stays the same here while ink 13 changes its colour, so the caller is told through
    // force.
    if (force) *force = 1;
  }
  // Both times count from the click: 4000 units to find a controller, or 7000 in all once one was
  // found. Resetting the state lets another row learn.
  if (row->midi_learn && t > (setup_learn_state == 2 ? 7000 : 4000)) {
    row->midi_learn = 0;
    setup_learn_state = 0;
  }
  if (row->midi_learn && setup_learn_state == 2) {
    const bool on = t % 300 < 150;
    snprintf(text, sizeof text, "#%s#~%s~#0F# %s", on ? "01" : "04", on ? "144" : "147", tail);
    return text;
  }
  if (!setup_enabled(row)) snprintf(tail, sizeof tail, "  ^+^0#07#~221~");
  if (row->midi_active) {
    int32_t a = now - row->active_time;
    if (a < 0) a = 0;
    // The activity lamp uses one glyph for the first 50 units and another after that, and goes out
    // after 250.
    const char* glyph = a < 50 ? "128" : "147";
    if (a > 250) row->midi_active = 0;
    static const char* const colours[3] = {"01", "04", "09"};
    snprintf(text, sizeof text, "#%s#~%s~#0F# %s", colours[(a % 60) / 20], glyph, tail);
    return text;
  }
  snprintf(text, sizeof text, "#0F#~147~ %s", tail);
  return text;
}

// Maps the buttons 0 to 2 to the questions 1 to 3. A click while a question is open is ignored, so
// it cannot replace it.
void setup_button(int32_t index) {
  if (setup_prompt != 0 || index < 0 || index > 2) return;
  setup_prompt_open(static_cast<uint8_t>(index + 1));
}

namespace {

// What the status line showed last, for the launcher's copy of it.
char status_shown[sizeof status_text];

// Chooses the status text and also moves the state on: it counts the reconnect, lets a question
// lapse after 10000 units and carries out answers. It must therefore run once per pass, and only
// setup_main calls it.
const char* status_produce() {
  status_text[0] = 0;
  if (setup_reconnect != 0) {
    setup_reconnect++;
    if (setup_reconnect < 10) return "#08#>RECONNECTING MIDI DEVICE(S)<";
    if (setup_midi_available()) {
      snprintf(status_text, sizeof status_text, "     #01#%d MIDI DEVICE%s FOUND     ", midi_inputs_open,
               midi_inputs_open == 1 ? "" : "S");
      return status_text;
    }
    return "#04# !! NO MIDI DEVICE FOUND !!  ";
  }
  if (setup_prompt != 0 && engine_now - setup_prompt_time > 10000) setup_prompt = 0;
  // A request to quit becomes question 3 instead of ending at once.
  if (quit_state == 1) {
    setup_prompt_open(3);
  } else if (setup_answer == 1) {
    // Kept in a local because the question is closed before its answer is carried out.
    const uint8_t prompt = setup_prompt;
    setup_prompt = 0;
    setup_answer = 0;
    if (prompt == 1 || prompt == 2) {
      quit_state = 2;
      if (!setup_hooks.save()) {
        // The file stays as it was and the screen stays up.
        quit_state = 0;
        save_failed = true;
      } else if (prompt == 2) {
        // Launching waits for a successful save, so the program does not start with an old file.
        setup_hooks.launch();
      }
    } else if (prompt == 3) {
      quit_state = 2;
    }
  } else if (setup_answer == 2) {
    setup_prompt = 0;
    setup_answer = 0;
  }
  if (setup_prompt == 0) {
    if (save_failed) return "#04#!! CONFIG NOT SAVED !!     ";
    return "                             ";
  }
  static const char* const texts[4] = {"", "    SAVE CONFIG & EXIT? ", "SAVE CONFIG & RUN VEXA? ",
                                       " FORGET CHANGES & EXIT? "};
  prompt_text(texts[setup_prompt & 3]);
  return status_text;
}

}  // namespace

// Copies the text for setup_status_shown, which can then repeat the line elsewhere without moving
// the state a second time.
const char* setup_main(int32_t, uint8_t*) {
  const char* text = status_produce();
  snprintf(status_shown, sizeof status_shown, "%s", text);
  return text;
}

const char* setup_status_shown(int32_t, uint8_t*) { return status_shown; }

// Fires on exact counter values, so the counter has to rise in steps of one. The inputs close at 5
// and open at 15, with a pause after each, and the steps between leave time for the status text.
void setup_midi_reconnect_tick(int32_t) {
  switch (setup_reconnect) {
    case 5:
      setup_hooks.midi_close();
      if (setup_page == 2 || setup_page == 3)
        for (widget_custom& m : midi_items) m.redraw = 2;
      setup_hooks.pause(1000);
      break;
    case 15:
      setup_hooks.midi_open();
      // Has the monitor area painted again even if the availability is the same as before.
      midi_drawn_available = -1;
      setup_hooks.pause(2000);
      break;
    case 20: setup_reconnect = 0; break;
    default: break;
  }
}

void setup_pages_build() {
  // A second build (the setup screen shown again) first frees what the items
  // of the last one made; their records go with the store.
  for (gui_window& w : setup_page_windows) window_free_items(&w);
  window_free_items(&setup_editor_window);
  // Comes after the windows have let go of their items; the other way round they would point at
  // destroyed records.
  store.clear();
  for (page_layout& lay : layouts) {
    for (int b = 0; b < lay.box_count; b++) picture_free(&lay.boxes[b].title);
    lay.box_count = 0;
  }
  setup_page = SETUP_NO_PAGE;
  status_shown[0] = 0;
  setup_prompt = 0;
  setup_answer = 0;
  setup_reconnect = 0;
  setup_learn_state = 0;
  setup_learn_row = nullptr;
  save_failed = false;
  midi_seen_count = -1;
  midi_drawn_available = -1;
  report_cleared = false;
  setup_report_text[0] = 0;
  setup_report_errors = 0;

  // Defaults come first, so a key the file does not mention keeps its default and nothing remains
  // from an earlier build. All this precedes the layout, which limits MIDI values as it binds
  // them.
  setup_items_reset();
  config_read_file(config_file_name());
  config_mark_saved();

  static const char* const titles[SETUP_PAGES] = {"SETUP CORE", "SETUP SOURCES", "SETUP MIDI", "SETUP MIDI2",
                                                  "SETUP REPORT"};
  for (int p = 0; p < SETUP_PAGES; p++) {
    window_init(&setup_page_windows[p], titles[p], 0, 0, 120, 80);
    window_register(&setup_page_windows[p]);
  }
  static const column_place two_columns[2] = {{0, 59, 22}, {60, 59, 22}};
  // The second column ends before cell 90, which leaves room for the monitor area from cell 91 on.
  static const column_place midi_columns[2] = {{0, 44, 24}, {45, 44, 24}};
  layout_page(0, setup_items_core, two_columns, 2);
  layout_page(1, setup_items_sources, two_columns, 2);
  layout_page(2, setup_items_midi, midi_columns, 2);
  layout_page(3, setup_items_midi2, midi_columns, 2);
  // Each MIDI page, 2 and 3, has its own monitor item and tag callback, so hiding a page hides its
  // items too.
  for (int m = 0; m < 2; m++) {
    midi_items[m] = {};
    midi_items[m].update = midi_window_update;
    midi_items[m].draw = setup_midi_clear;
    window_add_item(&setup_page_windows[2 + m], MIDI_X / 8, MIDI_Y / 8, &midi_items[m], item_custom);
    midi_tag_items[m] = {7, setup_midi_tag};
    window_add_item(&setup_page_windows[2 + m], 0, 0, &midi_tag_items[m], item_callback);
  }
  report_item = {};
  report_item.draw = setup_report_draw;
  window_add_item(&setup_page_windows[4], 0, FRAME_CELL_Y, &report_item, item_custom);

  window_init(&setup_editor_window, "SETUP EDITOR", 0, 0, 120, 80);
  window_register(&setup_editor_window);
  frame_item = {};
  frame_item.update = setup_page_frame;
  window_add_item(&setup_editor_window, 0, FRAME_CELL_Y, &frame_item, item_custom);
  // The tab picture is kept over a rebuild and read only while it has no pixels.
  if (!tab_sheet.pixels) data_read_picture("vexaline\\gui\\setup_tabs.tga", &tab_sheet, -1, -1);
  page_tabs = {};
  page_tabs.count = SETUP_PAGES;
  page_tabs.x = 8;
  page_tabs.y = 28;
  page_tabs.sheet = &tab_sheet;
  page_tabs.off_row = 8;
  page_tabs.selected = -1;
  page_tabs.changed = setup_page_select;
  static const int32_t tab_x[SETUP_PAGES][2] = {{0, 45}, {50, 105}, {110, 179}, {184, 244}, {261, 310}};
  for (int i = 0; i < SETUP_PAGES; i++) page_tabs.tabs[i] = {tab_x[i][0], 0, tab_x[i][1], 7, "^DESC^"};
  window_add_item(&setup_editor_window, 0, 0, &page_tabs, item_picture_tabs);
  buttons = panel_text_menu(setup_button, {{0, 0, "#09#~175~save~181~&~181~exit~134~", "^DESC^"},
                                           {16, 0, "#09#~175~save~181~&~181~run~134~", "^DESC^"},
                                           {31, 0, "#09#~175~lose~181~&~181~exit~134~", "^DESC^"}});
  window_add_item(&setup_editor_window, 1, 78, &buttons, item_text_menu);
  status_line = {};
  status_line.produce = setup_main;
  window_add_item(&setup_editor_window, 48, 78, &status_line, item_text_cb);
  reconnect_item = {2, setup_midi_reconnect_tick};
  window_add_item(&setup_editor_window, 0, 0, &reconnect_item, item_callback);
  // Until a page is chosen only the status line and the reconnect run.
  item_hide(&setup_editor_window, &frame_item);
  item_hide(&setup_editor_window, &page_tabs);
  item_hide(&setup_editor_window, &buttons);
  window_draw(&setup_editor_window);
}
