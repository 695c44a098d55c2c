// The SOURCE and TOOL windows and the slot chooser.
#include "gui/panels/slot_windows.h"

#include <cstdio>
#include <cstring>

#include "core/records.h"
#include "core/clock_state.h"
#include "core/source_host.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "gui/gui_state.h"
#include "posteffects/posteffects.h"

// Gives each of the five slots a window at the same place, with choosers, a title and a hosted
// panel for the slot's source. Most items are shared between the windows, and their callbacks look
// at gui_slot when called, so switching slots needs no rebinding. A chooser pick changes the
// slot's source; the title callback source_window_update then notices the new table row and swaps
// the hosted panel. sources_build_panels has to run before a row is first shown, or that row gets
// the no-GUI placeholder.
gui_window slot_windows[SLOT_WINDOW_COUNT];
// Hosted in place of a real panel: the first when the slot has no source, the second when its
// source has no panel.
gui_window none_placeholder, no_gui_placeholder;
// One item placed in all five windows; what it shows is changed by pointing it at another window.
widget_subwindow hosted_panel{&none_placeholder};
widget_colour_choice source_chooser{};
widget_colour_choice tool_chooser{};
// Entry i of a chooser stands for sources_table row source_chooser_rows[i]. The extra element
// holds the closing -1 when the chooser is full.
int32_t source_chooser_rows[CHOOSER_MAX + 1];
int32_t tool_chooser_rows[CHOOSER_MAX + 1];
// The sources_table row whose panel is hosted now, or -1 for none. source_window_update compares
// against it so that panels are swapped just on a change.
int32_t shown_row = -1;
uint8_t slot_op_from = 0, slot_op_to = 0;

namespace {

// The decoration colours the lines, the paper goes to the cell palette, and the pattern fills the
// border strips.
struct slot_colour {
  uint8_t decoration[3];
  uint8_t paper[3];
  int32_t pattern;
};

constexpr slot_colour SLOT_COLOURS[SLOT_WINDOW_COUNT] = {
    {{192, 0, 0}, {192, 0, 0}, 6},         {{0, 128, 0}, {0, 128, 0}, 7},   {{0, 0, 192}, {0, 0, 192}, 8},
    {{255, 255, 255}, {128, 128, 128}, 9}, {{255, 168, 0}, {255, 168, 0}, 17},
};
constexpr uint8_t WHITE[3] = {255, 255, 255};
constexpr uint8_t BLACK[3] = {0, 0, 0};

// Falls back to the colours of slot 0, so the drawing code gets a valid entry for any gui_slot.
const slot_colour& colour_of_gui_slot() {
  return SLOT_COLOURS[gui_slot >= 0 && gui_slot < SLOT_WINDOW_COUNT ? gui_slot : 0];
}

char title_text[64] = "";

void header_draw(int32_t cx, int32_t cy, widget_custom*) { cells_clear(cx + 1, cy + 1, 45, 31); }
void header_update(int32_t x, int32_t y, widget_custom*);
void frame_update(int32_t x, int32_t y, widget_custom*);
void placeholder_draw(int32_t cx, int32_t cy, widget_custom*) { cells_clear(cx + 1, cy + 1, 45, 22); }
void none_update(int32_t x, int32_t y, widget_custom*);
void no_gui_update(int32_t x, int32_t y, widget_custom*);

widget_custom header_item{0, header_update, header_draw, nullptr, 0};
widget_custom frame_item{0, frame_update, nullptr, nullptr, 0};
widget_custom none_item{0, none_update, placeholder_draw, nullptr, 0};
widget_custom no_gui_item{0, no_gui_update, placeholder_draw, nullptr, 0};

widget_text_cb label_item{{}, slot_label_text, 0, nullptr, nullptr, 0};
widget_text_cb tool_label_item{{}, slot_label_text, 0, nullptr, nullptr, 0};
widget_text separator_item{"~155~"};
widget_text_cb title_item{{}, source_window_update, 0, nullptr, nullptr, 0};
widget_text_cb tool_title_item{{}, source_window_update, 0, nullptr, nullptr, 0};
widget_text_menu none_init_menu{2, slot_none_init, {{0, 0, "#09#~132~none~175~", nullptr}, {0, 2, "#09#~135~init~134~", nullptr}}};

int32_t speed_get() {
  // A slot number outside the range reads as 100.
  return gui_slot >= 0 && gui_slot < SLOT_COUNT ? source_slots[gui_slot].speed : 100;
}
void speed_set(int32_t v) {
  if (gui_slot < 0 || gui_slot >= SLOT_COUNT) return;
  // Limited before the cast, because a byte would wrap: 300 would become 44 and not 255.
  source_slots[gui_slot].speed = static_cast<uint8_t>(v < 1 ? 1 : (v > 255 ? 255 : v));
}
int32_t mark_get() { return gui_slot >= 0 && gui_slot < SLOT_COUNT ? (source_slots[gui_slot].mark ? 1 : 0) : 0; }
void mark_set(int32_t v) {
  if (gui_slot >= 0 && gui_slot < SLOT_COUNT) source_slots[gui_slot].mark = static_cast<uint8_t>(v ? 1 : 0);
}

widget_number_cb speed_item{"#02#~169~ts", 1, 255, speed_get, speed_set, -1, nullptr};
widget_choice_cb mark_item{
    2, -1, mark_get, mark_set, {{"#02#drs~166~#05#~160~~161~", nullptr}, {"#02#drs~166~#01#~162~~163~", nullptr}}};
// Laid at the same cell as op_menu. Its words are six glyphs wide and start at columns 0, 7 and
// 14, which leaves columns 6 and 13 free for these two arms.
widget_text op_arms{"      ~148~      ~148~"};
widget_text op_line{"~129~    ~26~ ~29~    ~130~"};
widget_text_menu op_menu{3,
                         slot_copy_swap_roll,
                         {{0, 0, "#09#~133~copy~134~", nullptr},
                          {7, 0, "#09#~133~swap~134~", nullptr},
                          {14, 0, "#09#~133~roll~134~", nullptr}}};
// The values 0 to 3 are slot numbers, "sm" being slot 3; the tool slot is not offered.
widget_spinner from_item{4, &slot_op_from, -1, {{"#00#s1", nullptr}, {"#00#s2", nullptr}, {"#00#s3", nullptr}, {"#00#sm", nullptr}}};
widget_spinner to_item{4, &slot_op_to, -1, {{"#00#s1", nullptr}, {"#00#s2", nullptr}, {"#00#s3", nullptr}, {"#00#sm", nullptr}}};
widget_toggle with_master_item{&gui_state.op_with_master, -1,
                               {"+sm~166~#05#~160~~161~", nullptr}, {"+sm~166~#01#~162~~163~", nullptr}};
widget_toggle with_chain_item{&gui_state.op_with_chain, -1,
                              {"+p~159~~166~#05#~160~~161~", nullptr}, {"+p~159~~166~#01#~162~~163~", nullptr}};

// Used for all four source windows, so an item named here appears in each of them and must not
// keep anything that belongs to one slot.
const layout_row SOURCE_LAYOUT[] = {
    {0, 0, &header_item, item_custom},
    {2, 1, &source_chooser, item_colour_choice},
    {1, 6, &label_item, item_text_cb},
    {1, 7, &separator_item, item_text},
    {1, 8, &title_item, item_text_cb},
    {12, 6, &none_init_menu, item_text_menu},
    {19, 6, &speed_item, item_number_cb},
    {19, 8, &mark_item, item_choice_cb},
    {26, 6, &op_arms, item_text},
    {26, 7, &op_line, item_text},
    {26, 6, &op_menu, item_text_menu},
    {26, 8, &from_item, item_spinner},
    {33, 8, &to_item, item_spinner},
    {40, 7, &with_master_item, item_toggle},
    {40, 8, &with_chain_item, item_toggle},
    {0, 10, &hosted_panel, item_subwindow},
    {0, 0, &frame_item, item_custom},
    {0, 0, nullptr, -1},
};

// The chooser, label and title are separate items here; the header, menu, hosted panel and frame
// are the same objects as in the source windows.
const layout_row TOOL_LAYOUT[] = {
    {0, 0, &header_item, item_custom},
    {2, 1, &tool_chooser, item_colour_choice},
    {1, 6, &tool_label_item, item_text_cb},
    {1, 7, &separator_item, item_text},
    {1, 8, &tool_title_item, item_text_cb},
    {12, 6, &none_init_menu, item_text_menu},
    {0, 10, &hosted_panel, item_subwindow},
    {0, 0, &frame_item, item_custom},
    {0, 0, nullptr, -1},
};

const char* const SLOT_TITLES[SLOT_WINDOW_COUNT] = {"SOURCE 1", "SOURCE 2", "SOURCE 3", "SOURCE M", "TOOL"};

gui_window* gui_slot_window() {
  return gui_slot >= 0 && gui_slot < SLOT_WINDOW_COUNT ? &slot_windows[gui_slot] : nullptr;
}

// Returns a row that can index sources_table directly, or -1 when the slot is empty or either
// number is out of range.
int32_t gui_slot_row() {
  if (gui_slot < 0 || gui_slot >= SLOT_COUNT) return -1;
  const int32_t r = source_slots[gui_slot].source;
  return r >= 0 && r < SOURCE_ROW_COUNT ? r : -1;
}

void header_update(int32_t x, int32_t y, widget_custom*) {
  const uint8_t* c = colour_of_gui_slot().decoration;
  for (int32_t r = 0; r < 264; r++) gui_box(x, y + r, 376, 1, BLACK);
  gui_rect(x, y, 376, 264, c);
  gui_line_dotted(x, y + 43, x + 375, y + 43, 2, c);
  // The lines stand at 80, 152, 224 and 296 pixels; 72 pixels are the nine cells between chooser
  // columns.
  for (int32_t i = 0; i < 4; i++) gui_line_dotted(x + 80 + 72 * i, y, x + 80 + 72 * i, y + 43, 4, c);
  gui_line_dotted(x + 204, y + 43, x + 204, y + 75, 4, c);
  gui_line_dotted(x, y + 75, x + 375, y + 75, 2, c);
}

void frame_update(int32_t x, int32_t y, widget_custom*) {
  const int32_t p = colour_of_gui_slot().pattern;
  // The strips are 4 pixels wide and lie just inside the outline: pixels 1 to 4 and 371 to 374
  // across, 1 to 4 and 259 to 262 down.
  gui_pattern_fill(x + 1, y + 1, 374, 4, p);
  gui_pattern_fill(x + 1, y + 259, 374, 4, p);
  gui_pattern_fill(x + 1, y + 1, 4, 262, p);
  gui_pattern_fill(x + 371, y + 1, 4, 262, p);
}

void none_update(int32_t x, int32_t y, widget_custom*) {
  const uint8_t* c = colour_of_gui_slot().decoration;
  // The panel sits at cell row 10, 80 pixels down, so the box runs from 76, just below the
  // header's dotted line, to 262, just inside the outline. That wipes part of the border strips,
  // which is why the frame is then redrawn.
  gui_box(x + 1, y - 4, 374, 187, BLACK);
  frame_item.redraw = gui_state.redraw_frames;
  gui_line_dotted(x, y - 3, x + 374, y + 182, 2, c);
  gui_line_dotted(x + 1, y + 182, x + 375, y - 3, 2, c);
}

void no_gui_update(int32_t x, int32_t y, widget_custom*) {
  gui_box(x + 1, y - 4, 374, 187, BLACK);
  // The box covers the border strips here too, so the frame has to be painted again.
  frame_item.redraw = gui_state.redraw_frames;
  gui_line(x + 16, y + 16, x + 360, y + 168, WHITE);
  gui_line(x + 16, y + 168, x + 360, y + 16, WHITE);
}

// Empties a chooser and binds its callbacks. It must come before chooser_append, which counts on
// from count and would otherwise add to old entries.
void chooser_fill(widget_colour_choice* c, int32_t* rows, uint8_t chosen_colour, int32_t (*get)(),
                  void (*pick)(int32_t)) {
  c->no_mark = 1;
  c->count = 0;
  c->last = -1;
  c->get = get;
  c->choose = pick;
  c->chosen_colour = chosen_colour;
  c->normal_colour = 0x00;
  rows[0] = -1;
}

void chooser_append(widget_colour_choice* c, int32_t* rows, int32_t row) {
  const int32_t n = c->count;
  c->entries[n] = {9 * (n % 5), n / 5, sources_table[row].short_name, nullptr};
  rows[n] = row;
  // Keeps the list closed after each addition. It writes one past the new entry, so callers must
  // check count against CHOOSER_MAX first.
  rows[n + 1] = -1;
  c->count = n + 1;
}

// Finds the entry by its short name, not by table row. -1 means no entry matches, as when the slot
// is empty or its source is not listed in this chooser.
int32_t chooser_current(const widget_colour_choice& c) {
  const int32_t r = gui_slot_row();
  if (r < 0 || !sources_table[r].short_name) return -1;
  for (int32_t i = 0; i < c.count; i++)
    if (c.entries[i].text && strcmp(c.entries[i].text, sources_table[r].short_name) == 0) return i;
  return -1;
}

void chooser_pick(int32_t entry, const widget_colour_choice& c, const int32_t* rows, bool record) {
  if (entry < 0 || entry >= c.count || gui_slot < 0 || gui_slot >= SLOT_COUNT) return;
  const int32_t row = rows[entry];
  if (row < 0) return;
  // Source picks are recorded as an event of the form "slot word,source name"; tool picks pass
  // false and leave no record.
  if (record) {
    char value[160];
    snprintf(value, sizeof value, "%s,%s", source_slots[gui_slot].word, sources_table[row].name);
    record_event(engine_now, "source", value, 1);
  }
  slot_set_source(gui_slot, row);
}

}  // namespace

void slot_paper_apply(int32_t slot) {
  if (slot < 0 || slot >= SLOT_WINDOW_COUNT) return;
  const uint8_t* p = SLOT_COLOURS[slot].paper;
  // Packs the three bytes as 0xRRGGBB: 192, 0, 0 becomes 0xC00000.
  cells_paper_set(7, static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2]);
}

void sources_build_panels() {
  // The table ends at its first row without a name.
  for (int32_t i = 0; i < SOURCE_ROW_COUNT && sources_table[i].name; i++) {
    source_entry& row = sources_table[i];
    if (row.load_state == SOURCE_NOT_LOADED || !row.dispatch) continue;
    source_ctx ctx{};
    // Cleared before the call, so a source that sets no panel leaves null in its row and is later
    // shown with the no-GUI placeholder.
    ctx.panel = nullptr;
    row.dispatch(cmd_panel, &ctx);
    row.panel = ctx.panel;
  }
}

void source_windows_open() {
  for (int32_t i = 0; i < SLOT_WINDOW_COUNT; i++) window_init(&slot_windows[i], SLOT_TITLES[i], 81, 62, 47, 33);
  window_init(&none_placeholder, "NONE", 0, 0, 0, 0);
  window_init(&no_gui_placeholder, "EFFECT NO GUI", 0, 0, 0, 0);
  for (gui_window& w : slot_windows) window_register(&w);
  hosted_panel.window = &none_placeholder;
  shown_row = -1;

  chooser_fill(&source_chooser, source_chooser_rows, 0x70, source_chooser_current, source_chooser_pick);
  chooser_fill(&tool_chooser, tool_chooser_rows, 0x77, tool_chooser_current, tool_chooser_pick);
  for (int32_t i = 0; i < SOURCE_ROW_COUNT && sources_table[i].name; i++) {
    const source_entry& row = sources_table[i];
    if (row.load_state == SOURCE_NOT_LOADED) continue;
    // A row with both flags goes to the source chooser, and to the tool chooser only if the first
    // is full. Rows that find no room are left out.
    if ((row.flags & SOURCE_FLAG_SOURCE) && source_chooser.count < CHOOSER_MAX)
      chooser_append(&source_chooser, source_chooser_rows, i);
    else if ((row.flags & SOURCE_FLAG_TOOL) && tool_chooser.count < CHOOSER_MAX)
      chooser_append(&tool_chooser, tool_chooser_rows, i);
  }

  for (int32_t i = 0; i < 4; i++) window_add_layout(&slot_windows[i], SOURCE_LAYOUT);
  window_add_layout(&slot_windows[4], TOOL_LAYOUT);
  window_add_item(&none_placeholder, 0, 0, &none_item, item_custom);
  window_add_item(&no_gui_placeholder, 0, 0, &no_gui_item, item_custom);

  // Items are created after all layouts and placeholder contents have been added.
  for (gui_window& w : slot_windows) window_create_items(&w);
  window_create_items(&none_placeholder);
  window_create_items(&no_gui_placeholder);
  // Hidden at the start because none and init need a source; source_window_update shows the menu
  // once a row is in place.
  for (gui_window& w : slot_windows) item_hide(&w, &none_init_menu);

  slot_paper_apply(gui_slot);
  for (int32_t i = 0; i < SLOT_WINDOW_COUNT; i++)
    if (i != gui_slot) window_hide(&slot_windows[i]);
  if (gui_window* w = gui_slot_window()) window_draw(w);
}

// Besides returning the title, this keeps the hosted panel in step with the slot's source. An
// empty slot gets the placeholder, an unchanged row returns the stored title, and a new row swaps
// the panel and builds the title again.
const char* source_window_update(int32_t, uint8_t*) {
  gui_window* w = gui_slot_window();
  const int32_t r = gui_slot_row();
  if (!w || r < 0) {
    // Swaps to the placeholder once, on the change to empty; later calls skip this and return the
    // text.
    if (shown_row != -1 && w) {
      item_hide(w, &hosted_panel);
      hosted_panel.window = &none_placeholder;
      item_show(w, &hosted_panel);
      item_hide(w, &none_init_menu);
    }
    shown_row = -1;
    return "~151~#05#~174~none~175~    ";
  }
  if (r == shown_row) {
    // Reached from the second call for a row onward, so the menu appears one call after the panel.
    item_show(w, &none_init_menu);
    return title_text;
  }
  // The old panel is hidden while hosted_panel still points to it; the pointer changes next, and
  // the new panel is shown last.
  item_hide(w, &hosted_panel);
  hosted_panel.window = sources_table[r].panel ? sources_table[r].panel : &no_gui_placeholder;
  item_show(w, &hosted_panel);
  char name[16] = "";
  snprintf(name, sizeof name, "%.10s", sources_table[r].short_name ? sources_table[r].short_name : "");
  char filler[16] = "";
  size_t n = strlen(name);
  // Name and filler always make ten glyphs together, so a shorter title covers a longer one: a
  // 3-letter name gets 7 fillers.
  for (size_t i = 0; n + i < 10; i++) filler[i] = static_cast<char>(165);
  snprintf(title_text, sizeof title_text, "%c#01#%s#00#%s", 151, name, filler);
  // Just a to z are raised, so the glyph codes 151 and 165 and the colour codes pass unchanged.
  for (char* p = title_text; *p; p++)
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
  shown_row = r;
  frame_item.redraw = gui_state.redraw_frames;
  return title_text;
}

// Labels in both tables are 11 glyphs wide, so one form fully covers the other and ends before the
// menu at column 12.
const char* slot_label_text(int32_t, uint8_t*) {
  static const char* const FULL[SLOT_WINDOW_COUNT] = {
      "~152~source 1~165~~165~", "~152~source 2~165~~165~", "~152~source 3~165~~165~", "~152~source 4~165~~165~",
      "~152~tool~165~~165~~165~~165~~165~~165~"};
  static const char* const EMPTY[SLOT_WINDOW_COUNT] = {"~152~source 1  ", "~152~source 2  ", "~152~source 3  ",
                                                       "~152~source 4  ", "~152~tool      "};
  if (gui_slot < 0 || gui_slot >= SLOT_WINDOW_COUNT) return "???";
  return gui_slot_row() >= 0 ? FULL[gui_slot] : EMPTY[gui_slot];
}

int32_t source_chooser_current() { return chooser_current(source_chooser); }
int32_t tool_chooser_current() { return chooser_current(tool_chooser); }
void source_chooser_pick(int32_t entry) { chooser_pick(entry, source_chooser, source_chooser_rows, true); }
void tool_chooser_pick(int32_t entry) { chooser_pick(entry, tool_chooser, tool_chooser_rows, false); }

void slot_none_init(int32_t entry) {
  if (gui_slot < 0 || gui_slot >= SLOT_COUNT) return;
  if (entry == 0) {
    slot_clear(gui_slot);
    source_slots[gui_slot].source = -1;
  } else if (entry == 1) {
    // Read before slot_clear and put back after it, so init keeps the source. The parameters are
    // reset last, when the slot names its source again.
    const int32_t row = source_slots[gui_slot].source;
    slot_clear(gui_slot);
    source_slots[gui_slot].source = row;
    slot_reset_params(gui_slot);
  }
}

// Posts a request for the engine and changes no slot itself: copy is 1, swap 2 and roll 3. Copy
// and swap need two different slots; with equal ones the function returns and leaves the request
// as it was. Roll goes ahead either way.
void slot_copy_swap_roll(int32_t entry) {
  const bool differ = slot_op_from != slot_op_to;
  if ((entry == 0 || entry == 1) && differ) {
    slot_op_request = static_cast<uint8_t>(entry + 1);
  } else if (entry == 2) {
    slot_op_request = 3;
  } else {
    return;
  }
  gui_state.op_slot_a = slot_op_from;
  gui_state.op_slot_b = slot_op_to;
  // With the chain included, the post-effect GUI is marked for a refresh as well.
  if (gui_state.op_with_chain) pfx_gui_dirty = 1;
}
