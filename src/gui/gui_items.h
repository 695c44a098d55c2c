// The item dispatcher and the records of the 39 item types. Records are static
// data of the window or panel that places the item; they also hold the item's
// run-time fields (last value drawn, redraw countdowns, drag state, pictures).
#pragma once
#include <cstdint>

#include "picture/picture.h"

// Defines the contract between placed items and the code that runs them: an item's type number
// selects a handler, and the handler receives a mode and an untyped pointer to that type's record.
// The number and the record layout must therefore agree, as the compiler cannot check the pair.
// Many records come in two forms, one pointing straight at the value it edits and one reaching it
// through a get and set pair. State that has to last from one call to the next sits in the record
// itself, so two placed items should not share one. gui_items_setup fills the tables that items of
// a type share.
struct gui_item;
struct gui_window;

// The dispatcher rejects a mode above ITEM_FREE, so ITEM_FREE must keep the highest value or a
// mode added after it would be dropped without notice.
enum item_mode : uint8_t {
  ITEM_DRAW = 0,
  ITEM_UPDATE = 1,
  ITEM_MOUSE = 2,
  ITEM_HIDE = 3,
  ITEM_CREATE = 4,
  ITEM_FREE = 5,
};

// The numbers are written out because layout tables store them; renumbering an entry sends stored
// items to another handler. item_type_count sizes the handler table and bounds the dispatcher's
// check, so it has to stay one above the last type.
enum item_type : uint32_t {
  item_slider = 0,
  item_number = 1,
  item_colour_choice = 2,
  item_link = 3,
  item_choice_cb = 4,
  item_text = 5,
  item_text_cb = 6,
  item_custom = 7,
  item_picture_tabs = 8,
  item_text_menu = 9,
  item_subwindow = 10,
  item_picture = 11,
  item_callback = 12,
  item_colour_picker = 13,
  item_jog = 14,
  item_knob = 15,
  item_toggle = 16,
  item_xy_pad = 17,
  item_touchpad_axis = 18,
  item_spinner = 19,
  item_hotspot = 20,
  item_text_entry = 21,
  item_cell_grid = 22,
  item_number_cb = 23,
  item_spinner_cb = 24,
  item_picture_buttons = 25,
  item_drag_list = 26,
  item_xy_pad_cb = 27,
  item_spinner_fn = 28,
  item_knob_cb = 29,
  item_gen_select = 30,
  item_slider_cb = 31,
  item_none = 32,
  item_number_fmt = 33,
  item_spinner_tab = 34,
  item_float = 35,
  item_menu_bar = 36,
  item_time_ruler = 37,
  item_timecode = 38,
  item_type_count = 39,
};

void gui_element_dispatch(uint8_t mode, gui_item* item);
// Builds the shared tables of the items (knob mask, colour picker sheet).
void gui_items_setup();

// ------------------------------------------------------------ value items

struct widget_slider {
  // Kind and read-only combine in one byte: 0x81 has 1 in its low two bits and bit 7 set, which is
  // a horizontal slider that is read-only.
  uint8_t flags;  // bits 0-1 kind: 0 vertical, 1 horizontal, 2 drawn by hook, 3 none; bit 7 read-only
  const char* label;
  uint8_t w, h;   // cells
  int32_t min, max;
  // Points at storage outside the record, which must live as long as the item does.
  int32_t* value;
  int32_t last;
  const char* help;
  int32_t redraw;
  void (*draw_hook)(widget_slider*);
  // Held by value, and a picture carries a pointer to its pixels: copying the record leaves two
  // records pointing at the same pixels.
  picture bar;
  // The glide's state spans calls, because a handler is given only the mode and this record.
  int32_t glide_target;
  int32_t gliding;
  int32_t glide_start;
  int32_t glide_from;
  int32_t glide_steps;
};

// Matches widget_slider up to the value pointer, where get stands instead, and has no glide
// fields. The two records cannot stand in for each other.
struct widget_slider_cb {
  uint8_t flags;
  const char* label;
  uint8_t w, h;
  int32_t min, max;
  int32_t (*get)();
  void (*set)(int32_t);
  int32_t last;
  const char* help;
  int32_t redraw;
  void (*draw_hook)(widget_slider_cb*);
  picture bar;
};

struct widget_number {
  const char* label;
  int32_t min, max;
  int32_t* value;
  int32_t last;
  const char* help;
  int32_t drag_y;
};

struct widget_number_cb {
  const char* label;
  int32_t min, max;
  int32_t (*get)();
  void (*set)(int32_t);
  int32_t last;
  const char* help;
};

struct widget_number_fmt {
  // Needs two integer conversions at most: with the value 7, "%d / %d" gives "7 / 7". A third
  // conversion would read an argument that was not passed.
  const char* format;  // receives the value twice
  int32_t min, max;
  int32_t width;       // mouse area in cells
  int32_t* value;
  int32_t last;
  const char* help;
  int32_t drag_y;
};

struct widget_float {
  const char* label;
  float min, max, step;
  float* value;
  float last;
  const char* help;
  int32_t digits;
  int32_t decimals;
};

// Both members are plain pointers, so the strings must outlive the record that lists them;
// literals do.
struct choice_entry {
  const char* label;
  const char* help;
};

struct widget_toggle {
  // The flag is one byte while last is 32 bits wide, so last can hold a value that no flag has,
  // such as -1.
  uint8_t* flag;
  int32_t last;
  choice_entry off;
  choice_entry on;
};

// ------------------------------------------------------------ choice items

struct placed_text {
  int32_t x, y;
  const char* text;
  const char* help;
};

// Sizes the inline entry arrays, so a count in those records must not exceed 64. The room is taken
// whatever the count: with 8-byte pointers a choice_entry is 16 bytes, and 64 of them take 1024
// bytes per record.
constexpr int ITEM_ENTRIES_MAX = 64;

struct widget_spinner {
  int32_t count;
  uint8_t* index;
  int32_t last;
  choice_entry entries[ITEM_ENTRIES_MAX];
};

struct widget_spinner_cb {
  int32_t count;
  int32_t (*get)();
  void (*set)(int32_t);
  int32_t last;
  choice_entry entries[ITEM_ENTRIES_MAX];
};

// Labels come from a function instead of an inline table, so ITEM_ENTRIES_MAX does not apply; the
// byte-wide index still limits the choice to 0 to 255.
struct widget_spinner_fn {
  int32_t count;
  uint8_t* index;
  int32_t last;
  const char* (*label_of)(int32_t);
};

struct widget_spinner_tab {
  int32_t count;
  uint8_t* index;
  int32_t last;
  // The label of row i is *rows[i]. This holds only while the label is the record's first field: a
  // field put before it would be read as the text pointer.
  const char* const* const* rows;  // count pointers to records whose first field is the label
};

// last comes before get and set here, unlike in widget_spinner_cb, which matters to initialisers
// that list values by position.
struct widget_choice_cb {
  int32_t count;
  int32_t last;
  int32_t (*get)();
  void (*set)(int32_t);
  choice_entry entries[ITEM_ENTRIES_MAX];
};

struct widget_colour_choice {
  uint8_t no_mark;
  int32_t count;
  int32_t last;
  int32_t (*get)();
  void (*choose)(int32_t);
  uint8_t chosen_colour, normal_colour;
  placed_text entries[ITEM_ENTRIES_MAX];
};

// ------------------------------------------------------------ text, picture and callback items

struct widget_text {
  const char* text;
};

struct widget_link {
  const char* text;
  void (*action)();
  const char* help;
};

struct widget_text_menu {
  int32_t count;
  void (*choose)(int32_t);
  placed_text entries[ITEM_ENTRIES_MAX];
};

struct widget_text_cb {
  // Inline storage for 511 characters and a terminator.
  char text[512];
  // arg lets one function serve several items, and force is an output the function can set beside
  // the text it returns.
  const char* (*produce)(int32_t arg, uint8_t* force);
  int32_t arg;
  void (*on_mouse)(int32_t arg);
  const char* help;
  int32_t length;
};

// The callbacks receive the record itself, so one function can serve several pictures and tell
// them apart. The picture is referenced, not held, unlike a slider's bar.
struct widget_picture {
  picture* pic;
  const char* help;
  void (*mouse)(widget_picture*);
  void (*update)(widget_picture*);
  int32_t redraw;
};

struct widget_custom {
  int32_t redraw;
  void (*update)(int32_t x, int32_t y, widget_custom*);
  void (*draw)(int32_t x, int32_t y, widget_custom*);
  void (*mouse)(int32_t x, int32_t y, widget_custom*);
  int32_t draw_count;
};

struct widget_callback {
  // Each bit is 1 shifted left by the item_mode value: ITEM_MOUSE is 2, giving 4. A mask of 5 asks
  // for draw and mouse. The handler is passed the bit, not the mode.
  uint8_t mask;  // 1 draw, 2 update, 4 mouse, 8 hide
  void (*handler)(int32_t bit);
};

struct widget_hotspot {
  void (*handler)();
  uint8_t grab;
};

struct widget_subwindow {
  gui_window* window;
};

struct widget_text_entry {
  const char* label;
  // The extra byte is for the terminator: a capacity of 32 needs a 33-byte buffer.
  char* text;          // capacity + 1 bytes, owned by the owner
  int32_t width;
  int32_t capacity;
  void (*commit)();
  const char* help;
  char* saved;
  uint8_t dirty;
  uint8_t label_length;
};

// An edit ended and its commit is pending; the entry whose edit ended.
extern uint8_t text_entry_commit;

// ------------------------------------------------------------ knobs, jog and pads

struct widget_knob {
  const char* label;
  int32_t min, max;
  int32_t* value;
  int32_t last;
  const char* help;
  int32_t redraw;
  picture face;
};

struct widget_knob_cb {
  const char* label;
  int32_t min, max;
  int32_t (*get)();
  void (*set)(int32_t);
  int32_t last;
  const char* help;
  int32_t redraw;
  picture face;
};

// One mask for the knobs together, built by the item set-up; before that it is all zero, as static
// storage starts out.
extern uint8_t knob_mask[24][24];

struct widget_jog {
  int32_t w, h;  // cells
  int32_t* output;
  int32_t* shown;
  int32_t scale;
  const char* help;
  picture trace;
};

struct widget_xy_pad {
  // Pixels here, whereas sliders and the jog give their size in cells.
  int32_t w, h;  // pixels
  int32_t x_min, x_max;
  int32_t y_min, y_max;
  int32_t x_home, y_home;
  int32_t* x;
  int32_t* y;
  int32_t last_x, last_y;
  const char* help;
  void (*draw_hook)(widget_xy_pad*);
  int32_t redraw;
  picture face;
};

struct widget_xy_pad_cb {
  int32_t w, h;
  int32_t x_min, x_max;
  int32_t y_min, y_max;
  int32_t x_home, y_home;
  // get and set take the pad itself, so both coordinates pass in one call through its x and y
  // fields. Those are plain values here, but pointers in widget_xy_pad.
  void (*get)(widget_xy_pad_cb*);
  void (*set)(widget_xy_pad_cb*);
  const char* help;
  void (*draw_hook)(widget_xy_pad_cb*);
  int32_t redraw;
  picture face;
  int32_t x, y;
  int32_t last_x, last_y;
};

struct widget_gen_select {
  int32_t code_a, code_b;
  uint8_t* selector;
  const char* help;
  int32_t index;
  int32_t on;
  int32_t last_code, last_index;
};

struct widget_touchpad_axis {
  const char* label0;
  const char* label1;
  int32_t code0, code1;
  uint8_t* selector;
  const char* help;
  int32_t index;
  int32_t on;
  int32_t last_code, last_index;
};

// ------------------------------------------------------------ time items

struct widget_timecode {
  int32_t* value;
  const char* suffix;
  // The sentinel is -1 so that 0 does not have to mean "no limit".
  int32_t max;  // -1 none
  uint8_t short_form;
  void (*changed)();
  const char* help;
  int32_t last;
  int32_t hours, minutes, seconds, millis;
};

// get addresses an entry by its position in the list, while move takes the entry's id. The two
// numbers need not be equal, so a position must not be passed to move.
struct time_ruler_entry {
  int32_t id;
  int32_t time;
  picture* thumbnail;
};

struct widget_time_ruler {
  int32_t w, h;  // cells
  int32_t reserved;
  // Length, zoom and scroll live outside the ruler and can change between calls; last_zoom and
  // last_scroll are the record's own copies to compare with.
  int32_t* length;
  int32_t* zoom;
  int32_t* scroll;
  int32_t (*count)();
  void (*get)(int32_t index, time_ruler_entry*);
  void (*move)(int32_t id, int32_t time);
  void (*draw_hook)(time_ruler_entry*, int32_t x, int32_t y);
  void (*pick)(time_ruler_entry*);
  const char* help;
  int32_t redraw;
  int32_t last_zoom, last_scroll;
  int32_t hot;
  int32_t hot_x;
  int32_t hot_time;
  int32_t grab_x;
  picture label;
};

// Nothing calls this yet; the show keeps it.
int32_t time_ruler_span_ms(const widget_time_ruler* r);
// Nothing calls this yet; the show keeps it.
int32_t time_ruler_start_ms(const widget_time_ruler* r);

// ------------------------------------------------------------ colour picker and picture items

struct widget_colour_picker {
  int32_t* r;
  int32_t* g;
  int32_t* b;
  int32_t last;
  const char* help;
  int32_t redraw;
  picture face;
  // Kept apart from the colour because it cannot always be worked out again: a grey such as 128,
  // 128, 128 has no hue.
  int32_t hue;
  uint8_t drag;
};

extern picture colour_picker_sheet;

struct picture_tab {
  int32_t x0, y0, x1, y1;
  const char* help;
};

struct widget_picture_tabs {
  int32_t count;
  int32_t x, y;
  picture* sheet;
  int32_t off_row;
  int32_t selected;
  void (*changed)(int32_t);
  int32_t redraw;
  // Fixed room, so count must stay at 16 or below.
  picture_tab tabs[16];
};

struct picture_button {
  int32_t src_x, src_y;
  int32_t w, h;
  int32_t dst_x, dst_y;
  const char* help;
  int32_t state;
  int32_t redraw;
};

// The selection lives outside the record, behind a pointer or a pair of functions, while
// widget_picture_tabs stores its own. count is limited to the 32 buttons of the inline array.
struct widget_picture_buttons {
  int32_t count;
  int32_t x, y;
  picture* sheet;
  int32_t row_step;
  int32_t hot;
  int32_t* selected;
  int32_t (*is_selected)(int32_t);
  void (*select)(int32_t);
  picture_button buttons[32];
};

// ------------------------------------------------------------ lists, grid and menu bar

struct widget_cell_grid {
  // The callbacks name a cell by one index rather than by column and row.
  int32_t cols, rows;
  int32_t x, y;
  int32_t (*enabled)(int32_t index);
  int32_t col_step, row_step;
  void (*draw)(int32_t index, int32_t flag, int32_t x, int32_t y, int32_t lit);
  void (*click)(int32_t index, int32_t hit, int32_t button);
  int32_t (*hit)(int32_t index, int32_t x, int32_t y);
  const char* help;
  int32_t hot;
  int32_t previous;
  int32_t redraw;
};

struct widget_drag_list {
  int32_t reserved;
  int32_t length;
  int32_t (*get)(int32_t length);
  void (*set)(int32_t position, int32_t length);
  void (*draw)(int32_t x, int32_t y);
  int32_t (*grab)(int32_t position, int32_t unused);
  int32_t (*jump)();
  const char* help;
  int32_t position;
  int32_t dragging;
  int32_t grab_x;
};

struct menu_item {
  // A list without the null label at its end would be read past its array, and an ordinary label
  // must not start with a hyphen.
  const char* label;  // "-..." separator; null ends the list
  const char* id;
};

struct menu_record {
  const char* label;
  const char* id;
  const char* sub_id;  // null for a top menu
  const char* desc;
  int32_t highlight;
  menu_item* items;
};

struct menu_bar {
  menu_record* open;
  menu_record* drawn;
  uint8_t changed;
  uint8_t vertical;
  // The order matters as well as the terminating null: a sub-menu, known by its non-null sub_id,
  // belongs after the last top menu.
  menu_record** menus;  // top menus, then sub-menus; null-terminated
};

// ------------------------------------------------------------ handlers (one per type file)

void item_slider_handler(uint8_t mode, void* data);
// Takes a widget_slider_cb. A widget_slider has its value pointer where this record has get, so
// passing one would treat a data address as a function.
void item_slider_cb_handler(uint8_t mode, void* data);
void item_number_handler(uint8_t mode, void* data);
void item_number_cb_handler(uint8_t mode, void* data);
void item_number_fmt_handler(uint8_t mode, void* data);
void item_float_handler(uint8_t mode, void* data);
void item_toggle_handler(uint8_t mode, void* data);
void item_spinner_handler(uint8_t mode, void* data);
void item_spinner_cb_handler(uint8_t mode, void* data);
void item_spinner_fn_handler(uint8_t mode, void* data);
void item_spinner_tab_handler(uint8_t mode, void* data);
void item_choice_cb_handler(uint8_t mode, void* data);
void item_colour_choice_handler(uint8_t mode, void* data);
void item_text_handler(uint8_t mode, void* data);
void item_link_handler(uint8_t mode, void* data);
void item_text_menu_handler(uint8_t mode, void* data);
void item_text_cb_handler(uint8_t mode, void* data);
void item_picture_handler(uint8_t mode, void* data);
void item_custom_handler(uint8_t mode, void* data);
void item_callback_handler(uint8_t mode, void* data);
void item_hotspot_handler(uint8_t mode, void* data);
void item_subwindow_handler(uint8_t mode, void* data);
void item_text_entry_handler(uint8_t mode, void* data);
void item_knob_handler(uint8_t mode, void* data);
void item_knob_cb_handler(uint8_t mode, void* data);
void item_jog_handler(uint8_t mode, void* data);
void item_xy_pad_handler(uint8_t mode, void* data);
void item_xy_pad_cb_handler(uint8_t mode, void* data);
void item_gen_select_handler(uint8_t mode, void* data);
void item_touchpad_axis_handler(uint8_t mode, void* data);
void item_timecode_handler(uint8_t mode, void* data);
void item_time_ruler_handler(uint8_t mode, void* data);
void item_colour_picker_handler(uint8_t mode, void* data);
void item_picture_tabs_handler(uint8_t mode, void* data);
void item_picture_buttons_handler(uint8_t mode, void* data);
void item_cell_grid_handler(uint8_t mode, void* data);
void item_drag_list_handler(uint8_t mode, void* data);
void item_menu_bar_handler(uint8_t mode, void* data);

// These take typed records, so the compiler checks what the untyped handlers cannot.
void item_slider_update(widget_slider* s);
void item_slider_mouse(widget_slider* s);
void item_slider_cb_mouse(widget_slider_cb* s);
void item_menu_bar_draw(menu_bar* bar, int pass);
void item_menu_bar_mouse(menu_bar* bar);

// Shared by the item files: the table-building steps of the set-up.
void items_knob_setup();
void items_picture_setup();
