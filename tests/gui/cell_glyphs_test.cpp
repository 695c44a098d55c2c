// Every label of every panel and setup page, decoded the way the markup
// printer decodes it, prints only letters, digit glyphs and signs whose role
// the cell font draws; the font draws each sign as its role says and leaves
// every other code above the letters blank.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../../devtools/cell_glyphs.h"
#include "core/data_pack.h"
#include "core/source_host.h"
#include "engine/registry.h"
#include "gui/cells.h"
#include "draw/gui_fonts.h"
#include "gui/gui_items.h"
#include "gui/panels/gui_screen.h"
#include "gui/panels/infoview.h"
#include "gui/panels/pfx_windows.h"
#include "gui/panels/runtime_setup.h"
#include "gui/panels/slot_windows.h"
#include "gui/panels/structure_view.h"
#include "gui/panels/view_selector.h"
#include "engine/midi_input.h"
#include "gui/setup/setup_items.h"
#include "gui/setup/setup_pages.h"
#include "panels/panels_test_support.h"
#include "picture/colour_tables.h"
#include "setup/setup_test_support.h"

namespace {

// The labels found, each with where it was found.
struct label_set {
  std::vector<std::pair<std::string, std::string>> labels;
  void add(const std::string& where, const char* text) {
    if (text && text[0]) labels.push_back({where, text});
  }
};

void item_labels(const gui_item* it, const std::string& where, label_set& out) {
  const void* d = it->data;
  if (!d) return;
  char buf[1024];
  switch (it->type) {
    case item_slider: out.add(where, static_cast<const widget_slider*>(d)->label); break;
    case item_slider_cb: out.add(where, static_cast<const widget_slider_cb*>(d)->label); break;
    case item_number: out.add(where, static_cast<const widget_number*>(d)->label); break;
    case item_number_cb: out.add(where, static_cast<const widget_number_cb*>(d)->label); break;
    case item_number_fmt:
      if (const char* f = static_cast<const widget_number_fmt*>(d)->format) {
        snprintf(buf, sizeof buf, f, 123, 123);
        out.add(where, buf);
      }
      break;
    case item_float: out.add(where, static_cast<const widget_float*>(d)->label); break;
    case item_toggle: {
      const auto* t = static_cast<const widget_toggle*>(d);
      out.add(where, t->off.label);
      out.add(where, t->on.label);
      break;
    }
    case item_spinner: {
      const auto* s = static_cast<const widget_spinner*>(d);
      for (int i = 0; i < s->count && i < ITEM_ENTRIES_MAX; i++) out.add(where, s->entries[i].label);
      break;
    }
    case item_spinner_cb: {
      const auto* s = static_cast<const widget_spinner_cb*>(d);
      for (int i = 0; i < s->count && i < ITEM_ENTRIES_MAX; i++) out.add(where, s->entries[i].label);
      break;
    }
    case item_spinner_fn: {
      const auto* s = static_cast<const widget_spinner_fn*>(d);
      for (int i = 0; s->label_of && i < s->count; i++) out.add(where, s->label_of(i));
      break;
    }
    case item_spinner_tab: {
      const auto* s = static_cast<const widget_spinner_tab*>(d);
      for (int i = 0; s->rows && i < s->count; i++)
        if (s->rows[i]) out.add(where, *s->rows[i]);
      break;
    }
    case item_choice_cb: {
      const auto* s = static_cast<const widget_choice_cb*>(d);
      for (int i = 0; i < s->count && i < ITEM_ENTRIES_MAX; i++) out.add(where, s->entries[i].label);
      break;
    }
    case item_colour_choice: {
      const auto* s = static_cast<const widget_colour_choice*>(d);
      for (int i = 0; i < s->count && i < ITEM_ENTRIES_MAX; i++) out.add(where, s->entries[i].text);
      break;
    }
    case item_text: out.add(where, static_cast<const widget_text*>(d)->text); break;
    case item_link: out.add(where, static_cast<const widget_link*>(d)->text); break;
    case item_text_menu: {
      const auto* s = static_cast<const widget_text_menu*>(d);
      for (int i = 0; i < s->count && i < ITEM_ENTRIES_MAX; i++) out.add(where, s->entries[i].text);
      break;
    }
    case item_text_cb: {
      const auto* s = static_cast<const widget_text_cb*>(d);
      uint8_t force = 0;
      out.add(where, s->produce ? s->produce(s->arg, &force) : s->text);
      break;
    }
    case item_text_entry: out.add(where, static_cast<const widget_text_entry*>(d)->label); break;
    case item_knob: out.add(where, static_cast<const widget_knob*>(d)->label); break;
    case item_knob_cb: out.add(where, static_cast<const widget_knob_cb*>(d)->label); break;
    case item_touchpad_axis: {
      const auto* s = static_cast<const widget_touchpad_axis*>(d);
      out.add(where, s->label0);
      out.add(where, s->label1);
      break;
    }
    case item_timecode: out.add(where, static_cast<const widget_timecode*>(d)->suffix); break;
    case item_menu_bar: {
      const auto* bar = static_cast<const menu_bar*>(d);
      for (menu_record* const* m = bar->menus; m && *m; m++) {
        out.add(where, (*m)->label);
        for (const menu_item* e = (*m)->items; e && e->label; e++)
          if (e->label[0] != '-') out.add(where, e->label);
      }
      break;
    }
    default: break;
  }
}

// Walks a window and the windows its items host, once each.
void window_labels(const gui_window* w, label_set& out, std::set<const gui_window*>& seen) {
  if (!w || !seen.insert(w).second) return;
  const std::string where = w->title ? w->title : "?";
  for (const gui_item* it = w->first; it; it = it->next) {
    item_labels(it, where, out);
    if (it->type == item_subwindow && it->data)
      window_labels(static_cast<const widget_subwindow*>(it->data)->window, out, seen);
  }
}

void all_window_labels(label_set& out, std::set<const gui_window*>& seen) {
  for (const gui_window* w = window_list; w; w = w->next_registered) window_labels(w, out, seen);
}

// Draws every registered window and reads the codes the cell screen holds:
// the signs the items print around their labels come in here.
std::set<int> screen_codes() {
  for (gui_window* w = window_list; w; w = w->next_registered) window_draw(w);
  for (int i = 0; i < 3; i++) windows_update_all();
  std::set<int> codes;
  for (int i = 0; i < cell_screen.cols * cell_screen.rows; i++)
    if (cell_screen.chars[i] != 255) codes.insert(cell_screen.chars[i]);
  return codes;
}

// The codes a label prints, as the markup printer decodes them: printed on a
// scratch cell screen one row wide, read back from its character plane.
std::map<int, std::string> printed_codes(const label_set& labels) {
  std::map<int, std::string> codes;  // code -> first label printing it
  cells_init(8 * 1024, 8);
  for (const auto& [where, text] : labels.labels) {
    cells_clear(0, 0, 1024, 1);
    cells_printf(0, 0, "%s", text.c_str());
    for (int x = 0; x < 1024; x++) {
      const int c = cell_screen.chars[x];
      if (c != 255 && !codes.count(c)) codes[c] = where + ": \"" + text + "\"";
    }
  }
  return codes;
}

std::map<int, const cell_glyph_role*> role_table() {
  std::map<int, const cell_glyph_role*> roles;
  for (const cell_glyph_role& r : cell_glyph_roles) roles[r.code] = &r;
  return roles;
}

// A code the font draws: a letter or sign of the printable ASCII range, a
// digit glyph (0 to 10), or a sign with a role.
bool has_role(int code) {
  static const std::map<int, const cell_glyph_role*> roles = role_table();
  return (code >= 32 && code <= 126) || code <= 10 || roles.count(code);
}

std::vector<uint8_t> rows_of(const cell_glyph_role& r) {
  std::vector<uint8_t> g(8, 0);
  int x = 0, y = 0;
  for (const char* p = r.rows; *p && y < 8; p++) {
    if (*p == '/') {
      y++, x = 0;
      continue;
    }
    if (*p == '#' && x < 8) g[y] |= static_cast<uint8_t>(0x80 >> x);
    x++;
  }
  return g;
}

void expect_every_code_drawn(const std::map<int, std::string>& codes) {
  for (const auto& [code, first] : codes) EXPECT_TRUE(has_role(code)) << "code " << code << " has no role: " << first;
}

// The performer screen with every module's panel (their panels need no
// start-up), the info view, the runtime setup, the structure view and the
// view selector.
class PanelLabels : public PanelSurfaceTest {
 protected:
  source_entry saved_[SOURCE_ROW_COUNT + 1];
  void SetUp() override {
    PanelSurfaceTest::SetUp();
    gfxlib_init();
    memcpy(saved_, sources_table, sizeof saved_);
    open_surface(1568, 896, false);
    sources_register_modules();
    for (int i = 0; i < SOURCE_ROW_COUNT; i++)
      if (sources_table[i].dispatch) sources_table[i].load_state = SOURCE_LOADED;
    performer_panels_open();
    infoview_open();
    runtime_setup_open();
    structure_open();
    view_selector_open();
  }
  void TearDown() override {
    PanelSurfaceTest::TearDown();
    memcpy(sources_table, saved_, sizeof saved_);
  }
};

TEST_F(PanelLabels, EveryLabelOfEveryPanelPrintsOnlyDrawnCodes) {
  label_set labels;
  std::set<const gui_window*> seen;
  all_window_labels(labels, seen);
  // The module panels and the post-effect pages are hosted one at a time:
  // every one of them is walked.
  int panels = 0;
  for (int i = 0; i < SOURCE_ROW_COUNT; i++) {
    panels += sources_table[i].panel != nullptr;
    window_labels(sources_table[i].panel, labels, seen);
  }
  EXPECT_GT(panels, 30);
  for (gui_window& w : pfx_sub_windows) window_labels(&w, labels, seen);
  EXPECT_GT(labels.labels.size(), 400u);
  std::set<int> shown = screen_codes();
  std::map<int, std::string> codes = printed_codes(labels);
  for (int c : shown)
    if (!codes.count(c)) codes[c] = "on the drawn screen";
  // The signs the issue saw as stray letters are among them.
  for (int c : {152, 165, 133, 134, 150, 167, 140, 160, 161, 162, 163, 166, 169, 170, 17, 16, 181})
    EXPECT_TRUE(codes.count(c)) << c;
  expect_every_code_drawn(codes);
}

class SetupPageLabels : public SetupFolderTest {
 protected:
  std::vector<uint32_t> surface_;
  void SetUp() override {
    SetupFolderTest::SetUp();
    windows_forget_all();
    surface_.assign(960 * 640, 0);
    gui_state.surface_width = 960;
    gui_state.surface_height = 640;
    gui_state.surface = surface_.data();
    gui_state.pitch = 960 * 4;
    gui_setup(0);
  }
  void TearDown() override {
    windows_forget_all();
    gui_state.surface = nullptr;
    SetupFolderTest::TearDown();
  }
};

TEST_F(SetupPageLabels, EveryLabelOfEverySetupPagePrintsOnlyDrawnCodes) {
  label_set labels;
  std::set<const gui_window*> seen;
  all_window_labels(labels, seen);
  // The MIDI rows' indicators read otherwise with MIDI inputs open: an
  // enabled row, one a controller just reached, one that has learned.
  midi_inputs_open = 1;
  setup_item* row = setup_midi_row(0);
  ASSERT_NE(row, nullptr);
  row->flags |= SETUP_ENABLED;
  std::set<const gui_window*> seen_with_midi;
  all_window_labels(labels, seen_with_midi);
  row->midi_active = 1;
  row->active_time = engine_now;
  labels.add("midi row, active", setup_midi_indicator(0, nullptr));
  row->midi_active = 0;
  row->midi_learn = 1;
  setup_learn_state = 2;
  setup_learn_time = engine_now;
  labels.add("midi row, learned", setup_midi_indicator(0, nullptr));
  row->midi_learn = 0;
  setup_learn_state = 0;
  midi_inputs_open = 0;
  EXPECT_GT(labels.labels.size(), 200u);
  std::map<int, std::string> codes;
  for (int page = 0; page < SETUP_PAGES; page++) {
    setup_page_select(page);
    for (int c : screen_codes())
      if (!codes.count(c)) codes[c] = "on setup page " + std::to_string(page);
  }
  for (const auto& [c, first] : printed_codes(labels))
    if (!codes.count(c)) codes[c] = first;
  for (int c : {200, 201, 210, 211, 166, 167, 170, 212, 175, 134, 128, 144, 147, 213, 214, 215, 221})
    EXPECT_TRUE(codes.count(c)) << c;
  expect_every_code_drawn(codes);
}

// The font the cells draw with draws each sign as its role says, keeps every
// other code above the letters blank, and is the compiled-in cell font.
TEST(CellFont, SignsAreDrawnByRoleAndNothingElseAboveTheLetters) {
  std::set<int> signed_codes;
  for (const cell_glyph_role& r : cell_glyph_roles) {
    SCOPED_TRACE(r.code);
    signed_codes.insert(r.code);
    EXPECT_TRUE(r.code < 32 || r.code > 126) << r.role;
    const std::vector<uint8_t> want = rows_of(r);
    EXPECT_EQ(0, memcmp(want.data(), gui_cell_font + r.code * 8, 8)) << r.role;
  }
  for (int code = 127; code < 256; code++) {
    if (signed_codes.count(code)) continue;
    for (int y = 0; y < 8; y++) ASSERT_EQ(gui_cell_font[code * 8 + y], 0) << "code " << code << " has no role";
  }
  for (int code = 11; code < 32; code++) {
    if (signed_codes.count(code)) continue;
    for (int y = 0; y < 8; y++) ASSERT_EQ(gui_cell_font[code * 8 + y], 0) << "code " << code << " has no role";
  }
  // The digit glyphs are the digits, and the letters are drawn.
  for (int d = 1; d <= 9; d++) EXPECT_EQ(0, memcmp(gui_cell_font + d * 8, gui_cell_font + ('0' + d) * 8, 8)) << d;
  EXPECT_EQ(0, memcmp(gui_cell_font + 10 * 8, gui_cell_font + '0' * 8, 8));
  EXPECT_EQ(0, memcmp(gui_cell_font, gui_cell_font + '0' * 8, 8));
  for (int code = 33; code < 127; code++) {
    int ink = 0;
    for (int y = 0; y < 8; y++) ink |= gui_cell_font[code * 8 + y];
    EXPECT_NE(ink, 0) << "letter " << code;
  }
}

// The data's font file is the same font as the compiled-in copy that a run
// without the file draws with.
TEST(CellFont, ThePackedFontFileIsTheCompiledInFont) {
  const std::string pack = std::string(VEXALINE_BINARY_DIR) + "/vexaline.dat";
  if (access(pack.c_str(), R_OK) != 0 || datapack_open(pack.c_str()) != 0) GTEST_SKIP() << "no data pack built";
  ASSERT_NE(datapack_find("vexaline\\gui\\guidev6.fnt"), 0);
  cells_init(64, 64);
  EXPECT_EQ(0, memcmp(cell_screen.font, gui_cell_font, GUI_CELL_FONT_BYTES));
}

}  // namespace
