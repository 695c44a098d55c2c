// The post-effect windows: chain choice, tabs, frames and the shared parts of
// every sub-window.
#include "gui/panels/pfx_windows.h"

#include <cstring>

#include "control/combos.h"
#include "core/data_files.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "faders/fader_maps.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "draw/gui_fonts.h"
#include "gui/gui_state.h"
#include "gui/panels/pfx_sets.h"
#include "gui/panels/slot_select.h"
#include "posteffects/posteffects.h"

// Runs four chain windows that take turns on screen and share one set of sub-windows, all editing
// pfx_edit_block. slot_posteffect_save copies a chain into that block and slot_posteffect_restore
// writes the block back, so a switch has to restore the old chain before gui_chain changes and
// save the new one after. A tab change swaps the sub-window pointer in the chain's holder.
// Painting looks up colour and pattern from gui_chain each time, so the shared sub-windows take on
// the look of the chain on show. pfx_windows_open prepares pictures, layouts, items and labels, in
// that order.
gui_window pfx_windows[PFX_WINDOW_COUNT];
gui_window pfx_sub_windows[PFX_SUB_COUNT];
widget_picture_tabs pfx_tabs[PFX_WINDOW_COUNT];
widget_subwindow pfx_holders[PFX_WINDOW_COUNT];
// Remembered per window, so a chain comes back with the tab it had; gui_pfx_tab mirrors the entry
// of the chain on show.
int32_t pfx_selected_tab[PFX_WINDOW_COUNT];
effect_label_record effect_label[PFX_ROW_COUNT];
picture pfx_tab_picture{}, pfx_pipe_in{}, pfx_pipe_out{}, pfx_pipe_order{}, pfx_combo_overlay{}, pfx_combo_brackets{};
picture pfx_zoom_view{}, pfx_gamma_curve{};


namespace {

struct chain_colour {
  uint32_t tint;
  uint8_t frame[3];
  int32_t pattern;
};
constexpr chain_colour CHAIN_COLOURS[PFX_WINDOW_COUNT] = {
    {0xffd8d8, {192, 0, 0}, 3}, {0xd8ffd8, {0, 128, 0}, 4}, {0xd8d8ff, {0, 0, 192}, 5}, {0xc8c8c8, {192, 192, 192}, 9}};
constexpr uint8_t BLACK[3] = {0, 0, 0};
const char* const TITLES[PFX_WINDOW_COUNT] = {"POSTEFFECTS 1", "POSTEFFECTS 2", "POSTEFFECTS 3", "MASTER POSTEFFECTS"};
const char* const SUB_TITLES[PFX_SUB_COUNT] = {"POSTEFFECTS SET 1", "POSTEFFECTS SET 2", "POSTEFFECTS SET 3",
                                               "POSTEFFECTS PIPELINE", "POSTEFFECTS COMBO"};

// An index outside 0..3 falls back to the first chain's colours, so painters need no check of
// their own.
const chain_colour& colour_of(int32_t chain) { return CHAIN_COLOURS[chain >= 0 && chain < 4 ? chain : 0]; }

// Ink 14 takes the chain's tint; only the chain's window is shown.
void chain_window_show() {
  if (gui_chain < 0 || gui_chain >= PFX_WINDOW_COUNT) return;
  // The sub-windows are shared, so the ink has to change before the window is drawn or it would
  // appear in the former chain's tint.
  cells_ink_set(14, CHAIN_COLOURS[gui_chain].tint);
  combo_panel_chain = gui_chain;
  gui_pfx_tab = pfx_selected_tab[gui_chain];
  for (int32_t i = 0; i < PFX_WINDOW_COUNT; i++)
    if (i != gui_chain) window_hide(&pfx_windows[i]);
  if (pfx_windows[gui_chain].registered) window_draw(&pfx_windows[gui_chain]);
}

// A tab callback receives only the tab number, so the window index is baked into one instance per
// window.
template <int W>
void tab_select(int32_t tab) { pfx_tab_select_in(W, tab); }
void (*const TAB_CALLBACKS[PFX_WINDOW_COUNT])(int32_t) = {tab_select<0>, tab_select<1>, tab_select<2>, tab_select<3>};

widget_hotspot tab_key_item{pfx_tab_key, 0};
// The frame is 376 by 424 pixels, 47 by 53 cells of 8 pixels, and starts one row down, below the
// tabs. Clearing 45 by 51 cells from (1, 2) leaves the one-cell border alone.
widget_custom header_item{0, pfx_header_paint,
                          [](int32_t cx, int32_t cy, widget_custom*) { cells_clear(cx + 1, cy + 2, 45, 51); }, nullptr,
                          0};

// A dotted separator at cell row r from x0 to x1 (pixel offsets).
void separator(int32_t x, int32_t y, int32_t r, int32_t x0, int32_t x1, const uint8_t* c) {
  // The + 3 puts the line near the middle of the 8-pixel row: row 46 gives y + 371, the height at
  // which several fixed lines of pfx_panel_paint_form start.
  gui_line_dotted(x + x0, y + 8 * r + 3, x + x1, y + 8 * r + 3, 2, c);
}

// Chains reset before the panels existed have every label at (0, 0): they
// get the default board (its order is the table order, so the run order
// stays as it was).
void default_boards() {
  for (int32_t c = 0; c < PFX_WINDOW_COUNT; c++) {
    // Here the edit block serves as a work buffer: each chain is copied in, tested, and written
    // back only if its board was blank.
    slot_posteffect_save(c);
    bool blank = true;
    for (const pfx_pipeline_pair& p : pfx_edit_block.pipeline) blank = blank && p.a == 0 && p.b == 0;
    if (!blank) continue;
    pfx_grid_layout();
    // The run order is sorted from the label positions, so the grid has to be laid out first.
    pfx_order_sort(&pfx_edit_block);
    slot_posteffect_restore(c);
  }
  // The loop leaves the last chain in the edit block; this brings back the one the panels edit.
  slot_posteffect_save(gui_chain);
}

void read_picture(picture* pic, const char* name) {
  // Frees the former pixels first, so the windows can be opened again without losing memory.
  picture_free(pic);
  data_read_picture(name, pic, -1, -1);
}

}  // namespace

const uint8_t* pfx_chain_colour(int32_t chain) { return colour_of(chain).frame; }
int32_t pfx_chain_pattern(int32_t chain) { return colour_of(chain).pattern; }

// Callers from the slot selection add 4 to the chain: 6 means chain 2 without calling the slot
// selection back, which would otherwise go round in a circle. A number outside both ranges keeps
// gui_chain and just reloads it.
void pfx_window_select(int32_t n) {
  const bool from_slots = n >= 4;
  if (from_slots) n -= 4;
  // Has to run while gui_chain still names the old chain; after the change the old chain's edits
  // would be written into the new one.
  slot_posteffect_restore(gui_chain);
  if (n >= 0 && n <= 3) gui_chain = n;
  slot_posteffect_save(gui_chain);
  chain_window_show();
  // Only chains 0..2 have a slot to follow, passed as 5..7; the master chain leaves the slot
  // selection alone.
  if (slot_lock && n >= 0 && n < 3 && !from_slots) gui_slot_select(n + 5);
}

widget_hotspot pfx_select_key_item{pfx_window_select_key, 0};
widget_picture_tabs pfx_select_tabs{4,       0, 0, nullptr, 8, 0, pfx_window_select, 0,
                                    {{0, 0, 91, 7, nullptr},
                                     {96, 0, 187, 7, nullptr},
                                     {192, 0, 283, 7, nullptr},
                                     {288, 0, 317, 7, nullptr}}};

void pfx_window_select_key() {
  if (gui_state.event_kind != GUI_EVENT_KEY || !gui_state.key_alt) return;
  // Scan codes 0x3F..0x42 give 0..3; other keys land outside that range and are dropped by the
  // next test.
  const int32_t chain = gui_state.scan_code - 0x3F;  // F5
  if (chain < 0 || chain > 3) return;
  pfx_window_select(chain);
}

void pfx_tab_select_in(int32_t w, int32_t tab) {
  if (w < 0 || w >= PFX_WINDOW_COUNT) return;
  pfx_selected_tab[w] = tab;
  if (w == gui_chain) gui_pfx_tab = tab;
  // Hide first, while the holder still points to the old sub-window; swapped earlier, the hide
  // would reach the new one and leave the old one's items showing.
  item_hide(&pfx_windows[w], &pfx_holders[w]);
  if (tab >= 0 && tab < PFX_SUB_COUNT) pfx_holders[w].window = &pfx_sub_windows[tab];
  item_show(&pfx_windows[w], &pfx_holders[w]);
}

void pfx_tab_key() {
  if (gui_state.event_kind != GUI_EVENT_KEY || !gui_state.key_alt) return;
  int32_t tab = -1;
  // F9, F10, F11 and F12 choose SET 1, SET 2, SET 3 and COMBO. PIPELINE, tab 3, has no key. F11
  // and F12 do not follow F10 in the scan codes, hence a switch and not a subtraction.
  switch (gui_state.scan_code) {
    case 0x43: tab = 0; break;
    case 0x44: tab = 1; break;
    case 0x57: tab = 2; break;
    case 0x58: tab = 4; break;
    default: return;
  }
  const int32_t w = gui_chain;
  // The key hotspot is in all four windows' layouts but acts on gui_chain, so a repeated call for
  // the same key ends here with nothing to do.
  if (w < 0 || w >= PFX_WINDOW_COUNT || pfx_tabs[w].selected == tab) return;
  // The key bypasses the tab widget, so its selection and redraw count are set by hand before the
  // same switch that a click would cause.
  pfx_tabs[w].selected = tab;
  pfx_tabs[w].redraw = gui_state.redraw_frames;
  pfx_tab_select_in(w, tab);
}

void pfx_header_paint(int32_t x, int32_t y, widget_custom*) {
  gui_box(x, y + 8, 376, 424, BLACK);
  gui_rect(x, y + 8, 376, 424, pfx_chain_colour(gui_chain));
}

// A sub-window sits at row 1 of its main window, so cy + 1 here is the row the header clears from.
// It goes one row further down, to row 52, where the RST link stands.
void pfx_panel_cells_clear(int32_t cx, int32_t cy, widget_custom*) { cells_clear(cx + 1, cy + 1, 45, 52); }

void pfx_panel_paint_form(int32_t form, int32_t x, int32_t y) {
  const uint8_t* c = pfx_chain_colour(gui_chain);
  const int32_t p = pfx_chain_pattern(gui_chain);
  gui_box(x + 1, y + 1, 374, 422, BLACK);
  gui_pattern_fill(x + 1, y + 1, 374, 4, p);
  // The bottom bar stops at 319 and the right bar at 410 pixels, leaving a notch in the lower
  // right corner for the RST link at cell (41, 52), pixel (328, 416).
  gui_pattern_fill(x + 1, y + 419, 319, 4, p);
  gui_pattern_fill(x + 1, y + 1, 4, 422, p);
  gui_pattern_fill(x + 371, y + 1, 4, 410, p);
  if (form <= PFX_SET3) {
    gui_line_dotted(x + 320, y + 395, x + 375, y + 395, 2, c);
    gui_line_dotted(x + 160, y + 371, x + 160, y + 424, 2, c);
    gui_line_dotted(x + 320, y + 371, x + 320, y + 419, 2, c);
  }
  // Two coloured lines draw the step round the notch, then two black ones wipe out the corner of
  // the outer frame that pfx_header_paint drew there.
  gui_line(x + 320, y + 411, x + 375, y + 411, c);
  gui_line(x + 320, y + 411, x + 320, y + 423, c);
  gui_line(x + 321, y + 423, x + 375, y + 423, BLACK);
  gui_line(x + 375, y + 412, x + 375, y + 423, BLACK);
  // Separator rows in cells, by extent: the whole width, or the thirds starting at pixels 0, 128
  // and 256.
  struct rows_of {
    std::vector<int32_t> full, left, middle, right;
  };
  static const rows_of ROWS[3] = {
      {{6, 10, 16, 28, 38, 46}, {23, 33}, {33, 42, 44}, {34}},
      {{46}, {5, 10, 15, 20, 26, 31, 36, 41}, {5, 10, 15, 20, 26, 31, 36, 41}, {8, 10, 14, 22, 35}},
      {{46}, {5, 10, 14, 34}, {12, 25, 32, 34}, {17, 19, 25, 32}},
  };
  if (form <= PFX_SET3) {
    // ROWS has entries for the three SET forms only, so the test above also guards this index.
    const rows_of& r = ROWS[form];
    for (int32_t row : r.full) separator(x, y, row, 0, 375, c);
    for (int32_t row : r.left) separator(x, y, row, 0, 127, c);
    for (int32_t row : r.middle) separator(x, y, row, 128, 255, c);
    for (int32_t row : r.right) separator(x, y, row, 256, 375, c);
    if (form == PFX_SET1) {
      // Starts at y + 51, the height of the row 6 separator, so the left and middle thirds are one
      // area above it.
      gui_line_dotted(x + 128, y + 51, x + 128, y + 371, 2, c);
      gui_line_dotted(x + 256, y + 1, x + 256, y + 371, 2, c);
      gui_line_dotted(x + 322, y + 1, x + 322, y + 35, 2, c);
      gui_line_dotted(x + 256, y + 19, x + 323, y + 19, 2, c);
      gui_line_dotted(x + 256, y + 35, x + 323, y + 35, 2, c);
    } else {
      gui_line_dotted(x + 128, y + 1, x + 128, y + 371, 2, c);
      gui_line_dotted(x + 256, y + 1, x + 256, y + 371, 2, c);
    }
  } else if (form == PFX_PIPELINE) {
    // A picture that holds no pixels is left out and the rest of the form still paints.
    if (pfx_pipe_in.pixels) gui_blit_grey_key(x + 166, y + 2, -1, -1, &pfx_pipe_in, 0, 0, 0);
    if (pfx_pipe_out.pixels) gui_blit_grey_key(x + 166, y + 401, -1, -1, &pfx_pipe_out, 0, 0, 0);
    if (pfx_pipe_order.pixels) gui_blit_grey_key(x + 334, y + 7, -1, -1, &pfx_pipe_order, 0, 0, 0);
  } else if (form == PFX_COMBO) {
    gui_line_dotted(x, y + 371, x + 375, y + 371, 2, c);
  }
}

// The reset goes through the command dispatcher with the chain as its slot, not by clearing the
// edit block here.
void pfx_reset_click() {
  source_ctx ctx{};
  ctx.slot = static_cast<uint8_t>(gui_chain);
  pfx_dispatch(cmd_defaults, &ctx);
}

// Without full, only the RST link is added.
void pfx_corner_controls(pfx_layout& l, bool full) {
  pfx_params& e = pfx_edit_block;
  if (full) {
    l.add(41, 47,
          pfx_item(widget_toggle{&e.plusfx_on, -1, {"+#0e#~159~~166~#05#~160~~161~", nullptr},
                                 {"+#0e#~159~~166~#01#~162~~163~", nullptr}}),
          item_toggle);
    // The field is a byte while the widget works in int32_t, so two small functions convert; & 3
    // keeps the stored value within the four choices.
    widget_choice_cb pos{4,
                         -1,
                         [] { return static_cast<int32_t>(pfx_edit_block.plusfx_pos); },
                         [](int32_t v) { pfx_edit_block.plusfx_pos = static_cast<uint8_t>(v & 3); },
                         {{"#09#~175~p~159~1~134~", nullptr},
                          {"#09#~175~p~159~2~134~", nullptr},
                          {"#09#~175~p~159~3~134~", nullptr},
                          {"#09#~175~mpe~134~", nullptr}}};
    l.add(41, 48, pfx_item(pos), item_choice_cb);
    l.add(41, 50,
          pfx_item(widget_toggle{&e.allfx, -1, {"p#0e#~159~~166~#05#~160~~161~", nullptr},
                                 {"p#0e#~159~~166~#01#~162~~163~", nullptr}}),
          item_toggle);
  }
  l.add(41, 52, pfx_item(widget_link{"#09#~175~RST~134~", pfx_reset_click, nullptr}), item_link);
}

// g counts from 1 and must be 1..6, as it indexes the generators and titles unchecked. The strip
// takes its columns from c: sliders at c, c + 2, c + 4 and c + 6, title and numbers at c + 8, the
// jog at c + 16.
void pfx_generator_strip(pfx_layout& l, int32_t g, int32_t c) {
  generator& gen = pfx_edit_block.generators[g - 1];
  // Fields, labels and suffixes share one index, so their order must agree. Slider and number i
  // point to the same field of the edit block, and so follow a chain switch without being bound
  // again.
  int32_t* fields[4] = {&gen.rnd, &gen.sin, &gen.frq, &gen.dly};
  static const char* const LABELS[4] = {"#02#r", "#02#s", "#02#f", "#02#h"};
  static const char* const SUFFIX[4] = {"#02#~169~rnd", "#02#~169~sin", "#02#~169~frq", "#02#~169~hld"};
  static const char* const TITLES6[6] = {"#0e#GN~1~~241~", "#0e#GN~2~~241~", "#0e#GN~3~~241~",
                                         "#0e#GN~4~~241~", "#0e#GN~5~~241~", "#0e#GN~6~~241~"};
  for (int i = 0; i < 4; i++) {
    widget_slider s{};
    s.label = LABELS[i];
    s.w = 1;
    s.h = 4;
    s.max = 127;
    s.value = fields[i];
    // -1 lies outside 0..127, so it equals no value the slider can hold.
    s.last = -1;
    l.add(c + 2 * i, 47, pfx_item(s), item_slider);
  }
  l.add(c + 8, 47, pfx_item(widget_text{TITLES6[g - 1]}), item_text);
  for (int i = 0; i < 4; i++)
    l.add(c + 8, 48 + i, pfx_item(widget_number{SUFFIX[i], 0, 127, fields[i], -1, nullptr, 0}), item_number);
  l.add(c + 16, 47, pfx_item(widget_jog{2, 5, &gen.base, &gen.out_x, 10, nullptr, {}}), item_jog);
}

void effect_label_build(int32_t i) {
  if (i < 0 || i >= PFX_ROW_COUNT) return;
  effect_label_record& e = effect_label[i];
  // Freed first, so a label can be built again for the same row.
  picture_free(&e.normal);
  picture_free(&e.active);
  const char* name = pfx_effects_table[i].name ? pfx_effects_table[i].name : "";
  int32_t w = 0, h = 0;
  font_text_size(&w, &h, 0, "%s", name);
  // The text starts at x = 2, after the frame and a gap, and the right frame follows it: a
  // 20-pixel name gives width 23, with text in columns 2..21 and frame in 0 and 22.
  e.width = w + 3;
  if (!picture_alloc8(&e.normal, e.width, 9) || !picture_alloc8(&e.active, e.width, 9)) return;
  memset(e.normal.pixels, 0, static_cast<size_t>(e.width) * 9);
  font_printf(&e.normal, 255, 2, 2, 0, "%s", name);
  // The frame goes on after the text, so it stays whole. Rows 0 and 8 are filled here, the side
  // pixels of rows 1..7 in the loop.
  memset(e.normal.pixels, 200, e.width);
  memset(e.normal.pixels + 8 * e.width, 200, e.width);
  for (int32_t r = 1; r < 8; r++) {
    e.normal.pixels[r * e.width] = 200;
    e.normal.pixels[r * e.width + e.width - 1] = 200;
  }
  memset(e.active.pixels, 255, static_cast<size_t>(e.width) * 9);
  font_printf(&e.active, 0, 2, 2, 0, "%s", name);
}

// Limits are the last valid index, so a 640-pixel frame gives 639. Items not yet created are
// skipped, and a count of zero keeps the former limit where count - 1 would give -1.
void pfx_panel_limits_update() {
  if (pfx_zoom2x_x_item) pfx_zoom2x_x_item->max = frame_width - 1;
  if (pfx_zoom2x_y_item) pfx_zoom2x_y_item->max = frame_height - 1;
  if (pfx_pos_x_item) pfx_pos_x_item->max = frame_width - 1;
  if (pfx_pos_y_item) pfx_pos_y_item->max = frame_height - 1;
  if (pfx_pos_pad) {
    pfx_pos_pad->x_max = frame_width - 1;
    pfx_pos_pad->y_max = frame_height - 1;
  }
  if (pfx_offset_map_count > 0 && pfx_offset_map_item) pfx_offset_map_item->max = pfx_offset_map_count - 1;
  if (fader_map_count > 0 && pfx_grad_map_item) pfx_grad_map_item->max = fader_map_count - 1;
  // The spinner takes a count, not a highest value, so nothing is subtracted.
  if (pfx_font_count > 0 && pfx_font_item) pfx_font_item->count = pfx_font_count;
  if (picture_choice_count > 0 && pfx_overlay_pic_item) pfx_overlay_pic_item->max = picture_choice_count - 1;
}

void pfx_windows_open() {
  read_picture(&pfx_tab_picture, "vexaline\\gui\\wpesel_sub.tga");
  read_picture(&pfx_pipe_in, "vexaline\\gui\\wpe_pipe_in.tga");
  read_picture(&pfx_pipe_out, "vexaline\\gui\\wpe_pipe_out.tga");
  read_picture(&pfx_pipe_order, "vexaline\\gui\\wpe_pipe_order.tga");
  read_picture(&pfx_combo_overlay, "vexaline\\gui\\wpe_combo_sel.tga");
  read_picture(&pfx_combo_brackets, "vexaline\\gui\\wpe_combo_seln.tga");
  picture_free(&pfx_zoom_view);
  picture_free(&pfx_gamma_curve);
  picture_alloc8(&pfx_zoom_view, 32, 24);
  picture_alloc8(&pfx_gamma_curve, 24, 24);

  const int32_t column = 81 + 20 * gui_third_column;
  static const picture_tab TABS[5] = {
      {0, 0, 39, 7, nullptr}, {44, 0, 83, 7, nullptr}, {88, 0, 127, 7, nullptr}, {132, 0, 191, 7, nullptr},
      {196, 0, 239, 7, nullptr}};
  for (int32_t w = 0; w < PFX_WINDOW_COUNT; w++) {
    window_init(&pfx_windows[w], TITLES[w], column, 5, 47, 54);
    window_register(&pfx_windows[w]);
    widget_picture_tabs& t = pfx_tabs[w];
    t = widget_picture_tabs{};
    t.count = 5;
    t.x = 4;
    t.y = -16 * w;
    // Each chain has its own 16-pixel band in the tab sheet. Tabs are moved down by 16 * w to
    // reach it and the widget up by as much, so for w = 2 the +32 and -32 cancel and the tabs stay
    // in the same place on screen.
    t.sheet = &pfx_tab_picture;
    t.off_row = 8;
    t.selected = 0;
    t.changed = TAB_CALLBACKS[w];
    for (int i = 0; i < 5; i++) {
      t.tabs[i] = TABS[i];
      t.tabs[i].y0 += 16 * w;
      t.tabs[i].y1 += 16 * w;
    }
    pfx_selected_tab[w] = 0;
    const layout_row rows[] = {
        {0, 0, &tab_key_item, item_hotspot},
        {16, 0, &t, item_picture_tabs},
        {0, 0, &header_item, item_custom},
        {0, 1, &pfx_holders[w], item_subwindow},
        {0, 0, nullptr, -1},
    };
    window_add_layout(&pfx_windows[w], rows);
  }
  // Static, so the row arrays handed to window_add_layout outlive this call. Clearing them drops
  // the rows and end marker of an earlier open.
  static pfx_layout layouts[PFX_SUB_COUNT];
  for (pfx_layout& l : layouts) l.rows.clear();
  pfx_sets_build(layouts);
  pfx_pipeline_build(layouts[PFX_PIPELINE]);
  pfx_combo_build(layouts[PFX_COMBO]);
  for (int32_t s = 0; s < PFX_SUB_COUNT; s++) {
    window_init(&pfx_sub_windows[s], SUB_TITLES[s], 0, 0, 0, 0);
    // finish() appends the end marker, so it has to come after the builders have added their rows.
    window_add_layout(&pfx_sub_windows[s], layouts[s].finish());
  }
  // Matches the tab 0 selected above in every window.
  for (widget_subwindow& h : pfx_holders) h.window = &pfx_sub_windows[PFX_SET1];
  for (gui_window& w : pfx_windows) window_create_items(&w);
  for (gui_window& w : pfx_sub_windows) window_create_items(&w);
  for (int32_t i = 0; i < PFX_ROW_COUNT; i++) effect_label_build(i);
  // Loads gui_chain into the edit block as its last step, so the window shown next has the right
  // values.
  default_boards();
  chain_window_show();
  // Runs last because the items it adjusts exist only once the layouts are built.
  pfx_panel_limits_update();
}
