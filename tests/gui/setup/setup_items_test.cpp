// The configuration vocabulary: the four tables' sizes and ends, the rows
// enabled by default, the number defaults, and the two-table key lookup.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gui/setup/setup_items.h"

namespace {

// The monitor rows follow the keyed rows, so counting starts at index n. The loop needs a closing
// row of another type: without it the read would run past the table.
int monitor_rows(const setup_item* table) {
  int n = setup_table_rows(table), m = 0;
  while (table[n + m].type == SETUP_MONITOR) m++;
  return m;
}

TEST(SetupItems, TablesHoldTheirRowsAndEndWithAnAllZeroRow) {
  struct tc {
    const setup_item* table;
    int keyed, monitor;
  };
  const tc cases[] = {{setup_items_core, 51, 0}, {setup_items_sources, 40, 0}, {setup_items_midi, 66, 18},
                      {setup_items_midi2, 28, 18}};
  for (const tc& c : cases) {
    const int n = setup_table_rows(c.table);
    EXPECT_EQ(n, c.keyed);
    EXPECT_EQ(monitor_rows(c.table), c.monitor);
    // For setup_items_midi this is index 66 + 18 = 84, the first row after both groups; for the
    // core table it is 51 + 0.
    const setup_item& end = c.table[n + c.monitor];
    EXPECT_EQ(end.key, nullptr);
    EXPECT_EQ(end.type, 0u);
    EXPECT_EQ(end.flags, 0u);
    if (c.monitor) {
      EXPECT_STREQ(c.table[n].section, "Midi Monitor");
    }
  }
}

TEST(SetupItems, ExactlyTheListedRowsAreEnabledByDefault) {
  setup_items_reset();
  // A multiset, because the line of # signs is a key twice: a set would hide a missing or a third
  // copy. The order in the tables is not checked.
  const std::multiset<std::string> expected = {
      "###########################", "# Vexaline config file #", "###########################", "resolution",
      "render_cores", "interactive", "log", "fps_max", "state_dir", "avi_dir", "snap_dir", "state_source_dir",
      "display_primary", "display_secondary", "source_shifter", "source_black", "source_capture", "source_typer",
      "source_render"};
  std::multiset<std::string> enabled;
  // The inner walk stops at the first null key, which is why rows behind the keyed ones are left
  // out of the comparison.
  for (setup_item* table : setup_tables)
    for (setup_item* row = table; row->key; row++)
      if (setup_enabled(row)) enabled.insert(row->key);
  EXPECT_EQ(enabled, expected);
}

TEST(SetupItems, NumberRowsStartAtTheirDefaults) {
  setup_items_reset();
  const struct {
    const char* key;
    int32_t value;
  } cases[] = {{"fps_max", 60},           {"loader_priority", 3},   {"osc_port", 7777},
               {"output_scanline_start", 60}, {"output_scanline_end", 420}, {"capture_buffer_size", 16},
               {"output_shift_x", 0},     {"output_shift_y", 0},    {"capture_device", 0}};
  for (const auto& c : cases) {
    setup_item* row = setup_item_find(c.key);
    ASSERT_NE(row, nullptr) << c.key;
    EXPECT_EQ(row->value, c.value) << c.key;
  }
  for (const char* key : {"midi_control_device", "midi_launch_device", "midi_launch_device_out"}) {
    setup_item* row = setup_table_find(setup_items_midi2, key);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->value, 0);
  }
  setup_number_spec spec{};
  // The parse reads the row's own limits and print format: fps_max allows 1 to 99, and "%02d"
  // prints 5 as 05.
  ASSERT_TRUE(setup_number_parse(setup_item_find("fps_max"), &spec));
  EXPECT_STREQ(spec.format, "%02d");
  EXPECT_EQ(spec.min, 1);
  EXPECT_EQ(spec.max, 99);
}

TEST(SetupItems, LookupSearchesTheCoreTableThenTheSourcesTable) {
  setup_items_reset();
  setup_item* capture = setup_item_find("capture_device");
  ASSERT_NE(capture, nullptr);
  // The pointer itself tells which table answered: it must lie between the table's start and one
  // past its last counted row.
  EXPECT_GE(capture, setup_items_sources);
  EXPECT_LT(capture, setup_items_sources + SETUP_SOURCE_ROWS);
  // `replay` lives in the core table and is disabled there: it counts as not
  // enabled without a search of the sources table.
  setup_item* replay = setup_item_find("replay");
  ASSERT_NE(replay, nullptr);
  EXPECT_GE(replay, setup_items_core);
  EXPECT_LT(replay, setup_items_core + SETUP_CORE_ROWS);
  EXPECT_EQ(setup_item_enabled("replay"), nullptr);
  EXPECT_EQ(setup_item_find("midi_mixer_xfade"), nullptr) << "MIDI keys are not configuration lookups";
  EXPECT_EQ(setup_item_find("no_such_key"), nullptr);
}

TEST(SetupItems, TheEnabledToggleFlipsTheEnabledBit) {
  setup_items_reset();
  setup_item* row = setup_item_find("fastquit");
  ASSERT_FALSE(setup_enabled(row));
  *setup_enabled_byte(row) = 1;
  EXPECT_TRUE(setup_enabled(row));
  // The enable mark lies outside the low eight bits, so writing its byte must leave those bits at
  // zero.
  EXPECT_EQ(row->flags & 0xFFu, 0u) << "the layout marks stay";
  // The reset works in place on the shared tables, so row stays valid, and the edit does not reach
  // a later test.
  setup_items_reset();
  EXPECT_FALSE(setup_enabled(row));
}

}  // namespace
