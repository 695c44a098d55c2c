// The timeline windows.
#include "gui/panels/timeline_windows.h"

#include <cstdlib>
#include <cstring>

#include "control/launcher.h"
#include "control/timeline.h"
#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/log.h"
#include "core/device_hooks.h"
#include "gui/gui_draw.h"
#include "gui/gui_state.h"
#include "gui/panels/presets_window.h"

// Connects the timeline rows and the loop state to ruler, marker and edit widgets through small
// get, set and draw callbacks. The markers convert between milliseconds and pixels with
// timeline_x_of and timeline_time_of, which derive the visible span from the scale, position and
// duration in timeline_view. The current row is an index, -1 for none; its time and fade time are
// edited in two separate variables, which timeline_row_select and timeline_step load and the
// change callbacks write back. timeline_window_open has to run first, because selecting and
// deleting rows shows and hides a window it builds.
gui_window timeline_window, timeline_preset_window;
uint8_t timeline_window_shown = 0;
timeline_view_record timeline_view{0, 16, 0, 300000};
int32_t timeline_current_row = -1;
int32_t timeline_edit_time = 0, timeline_edit_xfade_time = 0;
picture tml_title{}, tml_cursor{}, tml_buttons{};

namespace {

constexpr int32_t RULER_W = 1552;
constexpr int32_t MUSIC_SLOT = 7;
constexpr uint8_t BLACK[3] = {0, 0, 0};
constexpr uint8_t GOLD[3] = {249, 209, 87};
constexpr uint8_t CURSOR_COLOUR[3] = {255, 160, 0};
constexpr uint8_t LOOP_START_COLOUR[3] = {160, 255, 205};
constexpr uint8_t LOOP_END_COLOUR[3] = {160, 224, 255};

// Scale 16 gives 16 * 16384 / 1000 = 262 pixels per minute, and scale 1000 gives 16384. The floor
// of 1 keeps visible_length from dividing by zero.
int64_t pixels_per_minute() {
  const int64_t p = static_cast<int64_t>(timeline_view.scale) * 16384 / 1000;
  return p < 1 ? 1 : p;
}
// Milliseconds across the ruler: at scale 16 this is 1552 * 60000 / 262 = 355419. The products
// need 64 bits once scale or duration grows.
int64_t visible_length() { return static_cast<int64_t>(RULER_W) * 60000 / pixels_per_minute(); }
// The position is a fraction of the duration in 2048 steps, so 1024 of a 300000 ms duration starts
// the view at 150000 ms.
int64_t visible_start() { return static_cast<int64_t>(timeline_view.position) * timeline_view.duration / 2048; }

// Guards nearly every access through timeline_current_row, which is -1 with no selection and can
// pass the row count through the number field.
bool row_valid(int32_t r) { return r >= 0 && r < timeline_state.row_count; }

// Returns a heap copy that the row owns and must free. A null name becomes an empty string and a
// long one is cut to TIMELINE_PRESET_MAX - 1 characters, so a null result means that memory ran
// out.
char* name_copy(const char* name) {
  char buf[TIMELINE_PRESET_MAX];
  snprintf(buf, sizeof buf, "%s", name ? name : "");
  return strdup(buf);
}

void row_from_slot(timeline_row& row, int32_t bank, int32_t slot) {
  row.launcher_bank = bank;
  row.launcher_slot = slot;
  row.launcher_data = launcher_slot_data(bank, slot);
  // The row owns its name, so the old one is released before the pointer is replaced. row.preset
  // must therefore be null or a heap string on entry.
  free(row.preset);
  row.preset = name_copy(launcher_slot_name(bank, slot));
}

// The icon of a row: its launcher slot's, or the slot that holds its preset
// (rows read from the file), else the no-icon picture.
picture* row_icon(const timeline_row& row) {
  const picture* icon = static_cast<const picture*>(row.launcher_data);
  if (!icon && row.preset) {
    int32_t bank = 0, slot = 0;
    if (launcher_find_any(row.preset, &bank, &slot) == 0) icon = launcher_slot_data(bank, slot);
  }
  // Also covers a slot whose picture exists but holds no pixels, so the ruler always gets a
  // picture pointer.
  if (!icon || !icon->pixels) icon = &pst_noicon;
  return const_cast<picture*>(icon);
}

// ------------------------------------------------------------------ ruler

int32_t ruler_count() { return timeline_state.row_count; }

void ruler_get(int32_t i, time_ruler_entry* e) {
  if (!row_valid(i)) return;
  // The id is the row index, which lets ruler_move and ruler_pick go straight back to the row.
  e->id = i;
  e->time = timeline_rows[i].time;
  e->thumbnail = row_icon(timeline_rows[i]);
}

void ruler_move(int32_t id, int32_t time) {
  if (!row_valid(id)) return;
  timeline_rows[id].time = time;
  // The edit field works on its own copy of the time, so a drag of the current row has to update
  // that copy too.
  if (id == timeline_current_row) timeline_edit_time = time;
}

void ruler_entry_drawn(time_ruler_entry* e, int32_t x, int32_t y) {
  if (e->id != timeline_current_row || !row_valid(e->id)) return;
  if (pst_sel.pixels) gui_blit_b(x, y, -1, -1, &pst_sel, 0, 0, 0x808080);
  // Drawing the current row reloads the edit field, which also picks up a time that was changed
  // elsewhere.
  timeline_edit_time = timeline_rows[e->id].time;
}

void ruler_pick(time_ruler_entry* e) { timeline_row_select(e->id); }

// ------------------------------------------------------------------ markers

int32_t marker_x(int64_t t) {
  const int64_t x = timeline_x_of(t);
  return x < 0 ? -1 : static_cast<int32_t>(x);
}

int32_t cursor_get(int32_t) { return marker_x(timeline_view.cursor); }
int32_t loop_start_get(int32_t) { return marker_x(timeline_state.loop_start); }
int32_t loop_end_get(int32_t) { return marker_x(timeline_state.loop_end); }

// A drag can reach a pixel whose time is negative or beyond 32 bits, because timeline_time_of does
// not limit its result.
int32_t clamp_time(int64_t t) { return static_cast<int32_t>(t < 0 ? 0 : t > INT32_MAX ? INT32_MAX : t); }

void cursor_set(int32_t px, int32_t) {
  timeline_view.cursor = clamp_time(timeline_time_of(px));
  timeline_ruler_redraw();
}
void loop_start_set(int32_t px, int32_t) {
  timeline_state.loop_start = clamp_time(timeline_time_of(px));
  timeline_ruler_redraw();
}
void loop_end_set(int32_t px, int32_t) {
  timeline_state.loop_end = clamp_time(timeline_time_of(px));
  timeline_ruler_redraw();
}

void cursor_draw(int32_t x, int32_t y) {
  // One picture holds three handles side by side: columns 0..8 for the cursor, 9..14 for the loop
  // start and 15..20 for the loop end. The cursor's handle is centred on x, the start's ends at x
  // and the end's begins there.
  if (tml_cursor.pixels) gui_blit_b(x - 4, y, 9, tml_cursor.height, &tml_cursor, 0, 0, 0x000000);
  gui_line(x, y + 4, x, y + 56, CURSOR_COLOUR);
}
void loop_start_draw(int32_t x, int32_t y) {
  gui_line(x, y, x, y + 60, LOOP_START_COLOUR);
  if (tml_cursor.pixels) gui_blit_b(x - 5, y + 58, 6, tml_cursor.height, &tml_cursor, 9, 0, 0x000000);
}
void loop_end_draw(int32_t x, int32_t y) {
  gui_line(x, y, x, y + 60, LOOP_END_COLOUR);
  if (tml_cursor.pixels) gui_blit_b(x, y + 58, 6, tml_cursor.height, &tml_cursor, 15, 0, 0x000000);
}

// The cursor can be grabbed along its whole height, the loop markers only at their handles near
// the bottom. This keeps a loop line from catching clicks meant for the icons it crosses.
int32_t cursor_grab(int32_t x, int32_t) { return gui_mouse_in(x - 4, -7, x + 4, 60); }
int32_t loop_grab(int32_t x, int32_t) { return gui_mouse_in(x - 4, 57, x + 4, 68); }
int32_t cursor_jump() { return gui_mouse_in(4, -4, 1548, 7); }

// ------------------------------------------------------------------ items

void background_update(int32_t X, int32_t Y, widget_custom*) {
  gui_box(X, Y, 1568, 120, BLACK);
  gui_rect(X, Y + 8, 1568, 120, GOLD);
  if (tml_title.pixels) gui_blit(X, Y, -1, -1, &tml_title, 0, 0);
}

void follow_clock(int32_t) {
  // While playing, the clock overwrites the cursor on each call, so a dragged cursor does not stay
  // put, and a row added during play gets the current time.
  if (timeline_state.started) timeline_view.cursor = engine_now;
}

int32_t play_lit(int32_t i) { return i == 0 && timeline_state.started ? 1 : 0; }

int32_t music_get() { return timeline_state.music_on; }
void music_set(int32_t v) {
  // The switch does nothing until music is loaded. Switching off also stops the sound at once,
  // while switching on only sets the flag here.
  if (!timeline_state.music_loaded) return;
  timeline_state.music_on = static_cast<uint8_t>(v ? 1 : 0);
  if (!v && device_hooks.sound_stop) device_hooks.sound_stop(MUSIC_SLOT);
}

// This and the getters below return 0 without a valid current row, and their setters then do
// nothing, so the widgets can run with no selection.
int32_t row_xfade_get() { return row_valid(timeline_current_row) ? timeline_rows[timeline_current_row].xfade : 0; }
void row_xfade_set(int32_t v) {
  if (row_valid(timeline_current_row)) timeline_rows[timeline_current_row].xfade = static_cast<uint8_t>(v ? 1 : 0);
}
int32_t row_type_get() { return row_valid(timeline_current_row) ? timeline_rows[timeline_current_row].xfade_type : 0; }
void row_type_set(int32_t v) {
  // The limit of 6 matches the six texts of type_item, whose index is the stored type; a new type
  // needs both changed.
  if (row_valid(timeline_current_row) && v >= 0 && v < 6)
    timeline_rows[timeline_current_row].xfade_type = static_cast<uint8_t>(v);
}
int32_t row_active_get() { return row_valid(timeline_current_row) ? timeline_rows[timeline_current_row].active : 0; }
void row_active_set(int32_t v) {
  if (row_valid(timeline_current_row)) timeline_rows[timeline_current_row].active = static_cast<uint8_t>(v ? 1 : 0);
}
void edit_time_changed() {
  if (row_valid(timeline_current_row)) {
    timeline_rows[timeline_current_row].time = timeline_edit_time;
    // A new time moves the icon, so the ruler has to be drawn again.
    timeline_ruler_redraw();
  }
}
void edit_xfade_changed() {
  if (row_valid(timeline_current_row)) timeline_rows[timeline_current_row].xfade_time = timeline_edit_xfade_time;
}

widget_custom background_item{0, background_update, nullptr, nullptr, 0};
widget_callback follow_item{2, follow_clock};
// The order of the four entries gives the button number that play_lit and timeline_button receive.
widget_picture_buttons buttons_item{4,
                                    0,
                                    0,
                                    &tml_buttons,
                                    11,
                                    -1,
                                    nullptr,
                                    play_lit,
                                    timeline_button,
                                    {{0, 0, 11, 11, 0, 0, nullptr, -1, 0},
                                     {11, 0, 11, 11, 12, 0, nullptr, -1, 0},
                                     {22, 0, 11, 11, 24, 0, nullptr, -1, 0},
                                     {33, 0, 11, 11, 36, 0, nullptr, -1, 0}}};
// The entry index is the value passed to music_set, so the off text must come first. xfade_item
// and active_item rely on the same order.
widget_choice_cb music_item{2, -1, music_get, music_set, {{"~14~~166~#05#~160~~161~", nullptr}, {"~14~~166~#01#~162~~163~", nullptr}}};
widget_toggle loop_item{&timeline_state.loop, -1, {"loop~166~#05#~160~~161~", nullptr}, {"loop~166~#01#~162~~163~", nullptr}};
widget_timecode loop_start_item{&timeline_state.loop_start, "-", -1, 0, timeline_ruler_redraw, nullptr, -1, 0, 0, 0, 0};
widget_timecode loop_end_item{&timeline_state.loop_end, "", -1, 0, timeline_ruler_redraw, nullptr, -1, 0, 0, 0, 0};
widget_subwindow preset_sub{&timeline_preset_window};
widget_drag_list loop_start_marker{0, RULER_W, loop_start_get, loop_start_set, loop_start_draw, loop_grab, nullptr,
                                   nullptr, -1, 0, 0};
widget_drag_list loop_end_marker{0, RULER_W, loop_end_get, loop_end_set, loop_end_draw, loop_grab, nullptr, nullptr,
                                 -1, 0, 0};
widget_drag_list cursor_marker{0, RULER_W, cursor_get, cursor_set, cursor_draw, cursor_grab, cursor_jump, nullptr,
                               -1, 0, 0};
widget_timecode cursor_item{&timeline_view.cursor, " CURSOR", -1, 0, timeline_ruler_redraw, nullptr, -1, 0, 0, 0, 0};
widget_timecode duration_item{&timeline_view.duration, " DURATION", -1, 0, timeline_ruler_redraw, nullptr, -1, 0, 0, 0, 0};
widget_slider scale_item{1, "scale ", 8, 1, 16, 1000, &timeline_view.scale, -1, nullptr, 0, nullptr, {}, 0, 0, 0, 0, 0};
widget_slider position_item{1, "position ", 64, 1, 0, 2048, &timeline_view.position, -1, nullptr, 0, nullptr, {},
                            0, 0, 0, 0, 0};
widget_link save_item{"#09#~175~save~134~", timeline_save, nullptr};

widget_text_menu step_item{2, timeline_step, {{0, 0, "#0a#~17~", nullptr}, {2, 0, "#0a#~16~", nullptr}}};
// Writes timeline_current_row directly, up to 999 and without a callback, so the index can lie
// beyond the last row. That is why users of it check row_valid.
widget_number row_number_item{"#02#~169~~170~item", 0, 999, &timeline_current_row, -1, nullptr, 0};
widget_timecode edit_time_item{&timeline_edit_time, "~169~~170~PRESET", -1, 0, edit_time_changed, nullptr, -1,
                               0, 0, 0, 0};
widget_choice_cb xfade_item{2, -1, row_xfade_get, row_xfade_set,
                            {{"#02#xfade~166~#05#~160~~161~", nullptr}, {"#02#xfade~166~#01#~162~~163~", nullptr}}};
widget_timecode edit_xfade_item{&timeline_edit_xfade_time, "#02#~169~~170~time", 59999, 1, edit_xfade_changed,
                                nullptr, -1, 0, 0, 0, 0};
widget_spinner_cb type_item{6,
                            row_type_get,
                            row_type_set,
                            -1,
                            {{"cross ", nullptr},
                             {"addsat", nullptr},
                             {" blow ", nullptr},
                             {"shift ", nullptr},
                             {"block ", nullptr},
                             {"motion", nullptr}}};
widget_link delete_item{"#09#~175~delete~134~", timeline_row_delete, nullptr};
widget_choice_cb active_item{2, -1, row_active_get, row_active_set, {{"active-of", nullptr}, {"active-on", nullptr}}};

void row_append(int32_t bank, int32_t slot) {
  // Row indexes run up to TIMELINE_ROWS_MAX - 1, so a full list ignores the request.
  if (timeline_state.row_count >= TIMELINE_ROWS_MAX) return;
  timeline_row& row = timeline_rows[timeline_state.row_count];
  // The record past the end may still hold a name, which must be freed before the reset below
  // clears the pointer.
  free(row.preset);
  row = {};
  row.time = timeline_view.cursor;
  row.active = 1;
  row_from_slot(row, bank, slot);
  if (!row.preset) {
    log_line("ERROR (timeline) >> no memory for row %d", timeline_state.row_count);
    return;
  }
  // Counted only after the name was allocated, so the ruler never sees a half-filled row. New rows
  // go at the end of the array, whatever their time.
  timeline_state.row_count++;
  timeline_ruler_redraw();
}

}  // namespace

// The width of 194 cells times 8 pixels equals RULER_W; the two have to change together, or
// markers and icons drift apart.
widget_time_ruler timeline_ruler{194,     8,       0,       &timeline_view.duration, &timeline_view.scale,
                                 &timeline_view.position, ruler_count, ruler_get, ruler_move, ruler_entry_drawn,
                                 ruler_pick, nullptr, 0, -1, -1, -1, 0, 0, 0, {}};

// The view covers S up to but not including S + L, so a shown time maps to 0..1551. At position 0
// and scale 16, 60000 ms gives 60000 * 1552 / 355419 = 262.
int64_t timeline_x_of(int64_t t) {
  const int64_t S = visible_start(), L = visible_length();
  if (t < S || t >= S + L || L <= 0) return -1;
  return (t - S) * RULER_W / L;
}

// Integer division can lose a millisecond on the way back: pixel 262 in that same view gives
// 59999, not 60000. Pixels outside the ruler give times outside the view.
int64_t timeline_time_of(int64_t x) { return visible_start() + x * visible_length() / RULER_W; }

void timeline_ruler_redraw() { timeline_ruler.redraw = gui_state.redraw_frames; }

void timeline_window_open() {
  timeline_current_row = -1;
  for (auto [pic, name] : {std::pair{&tml_title, "vexaline\\gui\\tml.tga"}, std::pair{&tml_cursor, "vexaline\\gui\\tml_cur.tga"},
                           std::pair{&tml_buttons, "vexaline\\gui\\tml_buttons.tga"}}) {
    // Releases the pictures of an earlier call before they are read again.
    picture_free(pic);
    data_read_picture(name, pic, -1, -1);
  }
  window_init(&timeline_window, "TIMELINE", 0, 96, 196, 16);
  window_init(&timeline_preset_window, "TIMELINE PRESET", 0, 0, 64, 1);
  // The background comes first because its black box would cover items drawn before it. The ruler
  // and the three markers share cell 1, 4, so pixel 0 of a marker is pixel 0 of the ruler. The row
  // with the null item ends the list.
  const layout_row rows[] = {
      {0, 0, &background_item, item_custom},
      {0, 0, &follow_item, item_callback},
      {1, 2, &buttons_item, item_picture_buttons},
      {8, 2, &music_item, item_choice_cb},
      {13, 2, &loop_item, item_toggle},
      {21, 2, &loop_start_item, item_timecode},
      {34, 2, &loop_end_item, item_timecode},
      {64, 2, &preset_sub, item_subwindow},
      {1, 4, &timeline_ruler, item_time_ruler},
      {1, 4, &loop_start_marker, item_drag_list},
      {1, 4, &loop_end_marker, item_drag_list},
      {1, 4, &cursor_marker, item_drag_list},
      {174, 2, &cursor_item, item_timecode},
      {174, 14, &duration_item, item_timecode},
      {7, 14, &scale_item, item_slider},
      {25, 14, &position_item, item_slider},
      {128, 14, &save_item, item_link},
      {0, 0, nullptr, -1},
  };
  const layout_row preset_rows[] = {
      {0, 0, &step_item, item_text_menu},     {4, 0, &row_number_item, item_number},
      {14, 0, &edit_time_item, item_timecode}, {35, 0, &xfade_item, item_choice_cb},
      {44, 0, &edit_xfade_item, item_timecode}, {57, 0, &type_item, item_spinner_cb},
      {68, 0, &delete_item, item_link},        {78, 0, &active_item, item_choice_cb},
      {0, 0, nullptr, -1},
  };
  window_add_layout(&timeline_window, rows);
  window_add_layout(&timeline_preset_window, preset_rows);
  window_register(&timeline_window);
  window_create_items(&timeline_window);
  window_create_items(&timeline_preset_window);
  preset_sub.window = &timeline_preset_window;
  // Nothing is selected yet, so the row editor stays hidden until timeline_row_select shows it.
  item_hide(&timeline_window, &preset_sub);
  window_draw(&timeline_window);
  timeline_window_shown = 1;
  timeline_view.scale = 16;
  timeline_view.duration = 300000;
  timeline_state.loop_end = 60000;
}

void timeline_add_slot_row(int32_t bank, int32_t slot) { row_append(bank, slot); }

void timeline_add_named_row(const char* name) {
  int32_t bank = 0, slot = 0;
  // A nonzero result from launcher_find_any means that no slot holds the name, and bank and slot
  // are then not used.
  if (timeline_state.row_count >= TIMELINE_ROWS_MAX || !name || launcher_find_any(name, &bank, &slot) != 0) return;
  row_append(bank, slot);
}

void timeline_replace_preset(int32_t bank, int32_t slot) {
  if (!row_valid(timeline_current_row)) return;
  // Only the launcher link and the name change; the row keeps its time, fade settings and active
  // flag.
  row_from_slot(timeline_rows[timeline_current_row], bank, slot);
  timeline_ruler_redraw();
}

void timeline_button(int32_t button) {
  switch (button) {
    case 0: timeline_play(); break;
    case 1: timeline_stop(); break;
    case 2: timeline_state.loop_start = timeline_view.cursor; break;
    case 3: timeline_state.loop_end = timeline_view.cursor; break;
    default: break;
  }
  // The loop end never stays before the start after a button press. With a loop of 10000..60000
  // and the cursor at 80000, button 2 moves both ends to 80000; button 3 with the cursor at 4000
  // leaves the end at 10000.
  if (timeline_state.loop_end < timeline_state.loop_start) timeline_state.loop_end = timeline_state.loop_start;
  timeline_ruler_redraw();
}

void timeline_row_select(int32_t row) {
  // Picking the current row again changes nothing, so its edit fields are not reloaded.
  if (!row_valid(row) || row == timeline_current_row) return;
  timeline_current_row = row;
  timeline_edit_time = timeline_rows[row].time;
  timeline_edit_xfade_time = timeline_rows[row].xfade_time;
  item_show(&timeline_window, &preset_sub);
}

// Steps in array order, not by time, and wraps at both ends: with five rows, next from 4 gives 0
// and previous from 0 gives 4. Previous from an index beyond the count goes to the last row, and
// next from -1 goes to row 0.
void timeline_step(int32_t entry) {
  const int32_t n = timeline_state.row_count;
  if (n <= 0) return;
  int32_t r = timeline_current_row;
  if (entry == 0)
    r = r <= 0 ? n - 1 : (r > n ? n - 1 : r - 1);
  else if (entry == 1)
    r = r < 0 ? 0 : (r + 1) % n;
  else
    return;
  timeline_current_row = r;
  timeline_edit_time = timeline_rows[r].time;
  timeline_edit_xfade_time = timeline_rows[r].xfade_time;
  timeline_ruler_redraw();
}

// Frees the name first, since the move overwrites its pointer. Deleting row 1 of 5 moves three
// rows down; deleting the last row moves none.
void timeline_row_delete() {
  const int32_t r = timeline_current_row;
  if (!row_valid(r)) return;
  free(timeline_rows[r].preset);
  const int32_t n = timeline_state.row_count;
  memmove(&timeline_rows[r], &timeline_rows[r + 1], sizeof(timeline_row) * static_cast<size_t>(n - r - 1));
  // After the move this record holds the same name pointer as the row before it. It is cleared
  // without a free, or one string would have two owners.
  timeline_rows[n - 1] = {};
  timeline_state.row_count = n - 1;
  timeline_current_row = -1;
  // The hot index may now point at a different row or past the end.
  timeline_ruler.hot = -1;
  item_hide(&timeline_window, &preset_sub);
  timeline_ruler_redraw();
}
