// The configuration vocabulary of the setup screen: four tables of setup
// items (core, sources, midi, midi2), each row one configuration key with its
// type, default or range, enabled state, page layout marks and the run-time
// fields the configuration pages fill.
#pragma once
#include <cstdint>

struct widget_toggle;
struct widget_text_cb;

enum setup_item_type : uint32_t {
  SETUP_ONOFF = 0,
  SETUP_NUMBER = 1,
  SETUP_TEXT = 2,
  SETUP_COMMENT = 3,
  SETUP_MIDI_CC = 4,
  SETUP_MIDI_BUTTON = 5,
  SETUP_DISPLAY_PRIMARY = 6,
  SETUP_DISPLAY_SECONDARY = 7,
  SETUP_SOURCE = 8,
  SETUP_RESOLUTION = 9,
  SETUP_RENDER_CORES = 10,
  SETUP_OUTPUT_MODE = 11,
  SETUP_GUI_MODE = 12,
  SETUP_WINDOW_TYPE = 13,
  SETUP_TOOL = 14,
  SETUP_MONITOR = 255,
};

enum : uint32_t {
  SETUP_ENABLED = 0x100,
  SETUP_UPPER = 0x40,
  SETUP_LAYOUT_ROWLINE = 0x80,
  SETUP_LAYOUT_BOX_OPEN = 0x08,
  SETUP_LAYOUT_BOX_CLOSE = 0x10,
  SETUP_LAYOUT_NEW_COLUMN = 0x04,
};

// Room of a text row's value.
constexpr int SETUP_TEXT_MAX = 128;
// Longest text value a text row takes: what the configuration store keeps of
// a value. A longer one would be cut by the show.
constexpr int SETUP_TEXT_KEPT = 63;

struct setup_item {
  uint32_t flags;
  const char* key;       // null in monitor rows and the end row
  uint32_t type;
  const char* section;   // heading opened at this row, or null
  const char* def;       // number: "format,min,max,default"; text: the default
  // Run-time fields, zero in the tables.
  widget_toggle* toggle;
  void* widget;
  widget_text_cb* indicator;
  uint32_t widget_type;
  int32_t value;         // number, choice index, controller number or hotkey index
  char text[SETUP_TEXT_MAX + 1];
  uint8_t midi_active, midi_learn;
  int32_t active_time;
};

constexpr int SETUP_CORE_ROWS = 51;
constexpr int SETUP_SOURCE_ROWS = 40;
constexpr int SETUP_MIDI_ROWS = 66;
constexpr int SETUP_MIDI2_ROWS = 28;
constexpr int SETUP_MONITOR_ROWS = 18;

extern setup_item setup_items_core[SETUP_CORE_ROWS + 1];
extern setup_item setup_items_sources[SETUP_SOURCE_ROWS + 1];
extern setup_item setup_items_midi[SETUP_MIDI_ROWS + SETUP_MONITOR_ROWS + 1];
extern setup_item setup_items_midi2[SETUP_MIDI2_ROWS + SETUP_MONITOR_ROWS + 1];
// The four tables in page and file order.
extern setup_item* const setup_tables[4];

// A choice list: shown labels (markup) and the plain texts written to the file.
struct setup_choice_list {
  int32_t count;
  const char* const* shown;
  const char* const* written;
  const char* help;
};
// The list a choice row (types 6, 7, 9..13, and 8 for the hotkeys) offers, or null.
const setup_choice_list* setup_choices(uint32_t type);

// A row whose value is an index into its choice list (types 6, 7, 9..13).
bool setup_is_choice(uint32_t type);

// The key of hotkey index 1..20 ("f1".."f10", "cf1".."cf10"), null otherwise.
const char* setup_hotkey_key(int index);

// The enabled flag as the byte the enabled toggle flips (the flags' second byte).
uint8_t* setup_enabled_byte(setup_item* row);
inline bool setup_enabled(const setup_item* row) { return (row->flags & SETUP_ENABLED) != 0; }

// A number row's format, range and default from its "format,min,max,default".
struct setup_number_spec {
  char format[16];
  int32_t min, max, def;
};
bool setup_number_parse(const setup_item* row, setup_number_spec* out);

// Every row back to its table flags, default value and default text.
void setup_items_reset();
// Looks a key up in the core table, then in the sources table; a key found in
// the core table is never searched further. Null when absent.
setup_item* setup_item_find(const char* key);
// The row of a table with this key (the walk stops at the first null key).
setup_item* setup_table_find(setup_item* table, const char* key);
// The enabled row of a key, or null (absent or disabled).
setup_item* setup_item_enabled(const char* key);
// Rows before the first null key.
int setup_table_rows(const setup_item* table);
