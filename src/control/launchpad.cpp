/*
 * Turns launch-pad button messages into page, scene and pad state, runs the scripts and combos
 * behind the pads, and shows the state on the LEDs. launchpad_event_set leaves a packed message in
 * the mailbox; launchpad_message takes it, and message_handle either changes the page or scene and
 * raises refresh_request, or calls grid_press, which sends the changed pads itself. pad_look
 * decides a grid pad's colour from the atomics of launchpad_state. cell_empty and
 * launchpad_cell_fill keep target_set in step with the text pointers, so filling or emptying a
 * cell has to go through them.
 */
#include "control/launchpad.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "control/combos.h"
#include "control/launcher_list.h"
#include "control/midi_control.h"
#include "control/control_hooks.h"
#include "core/crand.h"
#include "core/data_pack.h"
#include "core/data_text.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/midi_ports.h"
#include "core/source_host.h"

launchpad_record launchpad_state;

const uint8_t launchpad_bright[8][8] = {
    {0x03, 0x03, 0x30, 0x30, 0x33, 0x33, 0x13, 0x13}, {0x03, 0x03, 0x30, 0x30, 0x33, 0x33, 0x13, 0x13},
    {0x02, 0x02, 0x20, 0x20, 0x13, 0x13, 0x33, 0x33}, {0x02, 0x02, 0x20, 0x20, 0x13, 0x13, 0x33, 0x33},
    {0x13, 0x31, 0x20, 0x20, 0x13, 0x13, 0x33, 0x33}, {0x13, 0x31, 0x32, 0x32, 0x32, 0x32, 0x32, 0x32},
    {0x13, 0x31, 0x22, 0x22, 0x11, 0x11, 0x00, 0x00}, {0x02, 0x02, 0x20, 0x20, 0x13, 0x13, 0x33, 0x33},
};
const uint8_t launchpad_dim[8][8] = {
    {0x01, 0x01, 0x10, 0x10, 0x11, 0x11, 0x22, 0x22}, {0x01, 0x01, 0x10, 0x10, 0x11, 0x11, 0x22, 0x22},
    {0x01, 0x01, 0x10, 0x10, 0x12, 0x12, 0x11, 0x11}, {0x01, 0x01, 0x10, 0x10, 0x12, 0x12, 0x11, 0x11},
    {0x11, 0x11, 0x10, 0x10, 0x12, 0x12, 0x11, 0x11}, {0x11, 0x11, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21},
    {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}, {0x01, 0x01, 0x10, 0x10, 0x12, 0x12, 0x11, 0x11},
};
const uint8_t launchpad_page_colour[8] = {0x13, 0x31, 0x33, 0x30, 0x03, 0x13, 0x23, 0x30};

namespace {

// Both colour levels are 0 in this value; colour bytes are ORed with it, so its two bits go out
// for lit and dark LEDs alike.
constexpr uint8_t LED_OFF = 12;
constexpr uint32_t NOTE_ON = 144;
constexpr uint32_t CONTROL_CHANGE = 176;
constexpr int TOP_ROW_FIRST = 104;

// {status, data1, data2, pending} in one word: the driver thread publishes a
// whole message, the engine thread takes it whole.
std::atomic<uint32_t> mailbox{0};
// Tells a real message from the 0 of an emptied mailbox; it sits above the three message bytes,
// which launchpad_message reads from bits 0 to 23.
constexpr uint32_t MAILBOX_PENDING = 1u << 24;

constexpr auto relaxed = std::memory_order_relaxed;

bool assigned() { return launchpad_input_device.load() != -1; }

uint8_t page_now() { return launchpad_state.page.load(relaxed); }
uint8_t scene_of(int page) { return launchpad_state.scene[page].load(relaxed); }

// Notes run 16 to a row, with the scene column as column 8: row 2, column 3 is note 35, and scene
// row 2 is note 40.
void led_note(int row, int col, uint8_t value) { midi_short_out(midi_pack(NOTE_ON, 16 * row + col, value)); }
void led_top(int col, uint8_t value) { midi_short_out(midi_pack(CONTROL_CHANGE, TOP_ROW_FIRST + col, value)); }

bool is_records_page(int page) { return page >= 4 && page <= 6; }

// The pad look rule: the value to send for pad (r, c) of page p.
uint8_t pad_look(int p, int r, int c) {
  const launchpad_record& st = launchpad_state;
  // On pages 0 and 1 the eight scene rows are four slots of two halves: scene 5 gives h = 1, the
  // second 64 entries, and k = 2, the slot.
  const int s = scene_of(p), h = s % 2, k = s / 2;
  bool active = false;
  switch (p) {
    case 0: active = st.target_set[h][r][c].load(relaxed) != 0; break;
    // Entry 0 is not a combo and stays lit with a count of 0; combos 1 to combo_count follow it,
    // hence <= here and < for the samples.
    case 1: active = 64 * h + 8 * r + c <= st.combo_count.load(relaxed); break;
    case 3: active = 8 * r + c < st.sample_count.load(relaxed); break;
    case 4: case 5: case 6: active = st.target_set[p][r][c].load(relaxed) != 0; break;
    default: break;
  }
  if (!active) return LED_OFF;
  // Scene rows other than 0 make a records page a marking view: the colour shows the mark and
  // ignores the selection.
  if (is_records_page(p) && s != 0)
    return (st.marks[p][r][c].load(relaxed) ? launchpad_bright[p][1] : launchpad_dim[p][0]) | LED_OFF;
  const uint8_t sc = st.selection[p][k].col.load(relaxed), sr = st.selection[p][k].row.load(relaxed);
  const bool selected = c == sc && (p <= 1 ? r + 8 * h == sr : r == sr);
  return (selected ? launchpad_bright[p][s] : launchpad_dim[p][s]) | LED_OFF;
}

void pad_send(int p, int r, int c) { led_note(r, c, pad_look(p, r, c)); }

void top_row_send(int page) {
  for (int c = 0; c < 8; c++) led_top(c, c == page ? (launchpad_page_colour[page] | LED_OFF) : LED_OFF);
}

void scene_column_send(int page) {
  const int s = scene_of(page);
  for (int r = 0; r < 8; r++) led_note(r, 8, r == s ? (launchpad_bright[page][s] | LED_OFF) : LED_OFF);
}

void selections_clear() {
  for (auto& page : launchpad_state.selection)
    for (auto& pad : page) {
      pad.col.store(LAUNCHPAD_NONE, relaxed);
      pad.row.store(LAUNCHPAD_NONE, relaxed);
    }
}

// Uses free(), so a text stored in a cell must come from malloc or its kin. The nulled pointers
// make a second free of text and name harmless.
void cell_empty(int t, int r, int c) {
  launchpad_record& st = launchpad_state;
  st.target_set[t][r][c].store(0, relaxed);
  free(st.targets[t][r][c]);
  st.targets[t][r][c] = nullptr;
  free(st.names[t][r][c]);
  st.names[t][r][c] = nullptr;
  picture_free(&st.icons[t][r][c]);
  memset(&st.icons[t][r][c], 0, sizeof(picture));
}

// A page-0 pad: the source target runs with "%source%" naming the slot.
// Short words never outgrow "%source%", so the text's own length suffices.
void source_target_run(const char* text, int slot) {
  // The extra byte is for the terminator. When the word is shorter than the key, c_str() ends at
  // the terminator slot_word_subst writes, not at the buffer's end.
  std::string buffer(strlen(text) + 1, '\0');
  slot_word_subst(buffer.data(), buffer.size(), text, slot);
  midi_script_run(buffer.c_str(), "launch pad source");
}

// The n-th used combo (from 1) in slot order, -1 with fewer used.
int nth_used_combo(int n) {
  // n drops at used slots only: with slots 0, 2 and 5 used, n = 2 gives slot 2.
  for (int i = 0; i < COMBO_SLOTS; i++)
    if (combo_slot[i].used && --n == 0) return i;
  return -1;
}

void records_target_run(int t, int r, int c) {
  const launchpad_record& st = launchpad_state;
  midi_script_run(st.targets[t][r][c], st.names[t][r][c] ? st.names[t][r][c] : "launch pad record");
}

void grid_press(int p, int r, int c) {
  launchpad_record& st = launchpad_state;
  const int s = scene_of(p);
  if (p == 0) {
    const char* t = st.targets[s % 2][r][c];
    if (!t) return;
    launchpad_pad_select(c, r);
    source_target_run(t, s / 2);
  } else if (p == 1) {
    // Scene 3, row 1, column 2 is 64 + 8 + 2 = 74: the 74th used combo, applied to slot 1.
    const int n = 64 * (s % 2) + 8 * r + c;
    if (n > st.combo_count.load(relaxed)) return;
    launchpad_pad_select(c, r);
    if (n == 0) {
      source_ctx ctx{};
      slot_posteffects_run(s / 2, 1, &ctx);
    } else if (const int combo = nth_used_combo(n); combo >= 0) {
      combo_apply(s / 2, combo);
    }
  } else if (is_records_page(p)) {
    if (!st.targets[p][r][c]) return;
    // The mark flips before launchpad_pad_select, whose redraw of this pad reads it; in the other
    // order the LED would show the old mark.
    if (s != 0) st.marks[p][r][c].store(1 - st.marks[p][r][c].load(relaxed), relaxed);
    launchpad_pad_select(c, r);
    if (frame_work) memset(frame_work, 0, static_cast<size_t>(frame_width) * frame_height * 4);
    if (s == 0) {
      records_target_run(p, r, c);
      if (st.names[p][r][c] && control_hooks.preset_picked) control_hooks.preset_picked(st.names[p][r][c]);
    }
  }
}

void message_handle(uint32_t status, uint32_t d1, uint32_t d2) {
  launchpad_record& st = launchpad_state;
  // Top-row messages choose the page whatever their value: 106 gives page 2. The LEDs wait for the
  // redraw that refresh_request asks for.
  if (status == CONTROL_CHANGE && d1 >= 104 && d1 <= 111) {
    st.page.store(static_cast<uint8_t>(d1 - 104), relaxed);
    st.refresh_request.store(1);
    return;
  }
  // Only note-ons at full velocity count as presses; a note-on with velocity 0, MIDI's other form
  // of note-off, does nothing.
  if (status != NOTE_ON || d2 != 127) return;
  const int p = page_now();
  if (d1 % 16 == 8 && d1 / 16 < 8) {
    st.scene[p].store(static_cast<uint8_t>(d1 / 16), relaxed);
    st.refresh_request.store(1);
    return;
  }
  const int c = static_cast<int>(d1 % 16), r = static_cast<int>(d1 / 16);
  if (c >= 8 || r >= 8) return;
  grid_press(p, r, c);
}

}  // namespace

void launchpad_refresh_clear() { launchpad_state.refresh_request.store(0); }

void launchpad_grid_refresh() {
  const int p = page_now();
  if (p == 2 || p == 7) return;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) pad_send(p, r, c);
}

void launchpad_leds_refresh() {
  // Taken before drawing: a request raised meanwhile draws once more.
  launchpad_state.refresh_request.exchange(0);
  const int p = page_now();
  top_row_send(p);
  scene_column_send(p);
  launchpad_grid_refresh();
}

// Stores the new selection before redrawing, because pad_look reads it: the old pad then loses its
// bright colour and the new one gains it. On pages 3 to 6 it is stored in scene row 0 only; other
// scene rows just redraw.
void launchpad_pad_select(int c, int r) {
  launchpad_record& st = launchpad_state;
  const int p = page_now(), s = scene_of(p), h = s % 2, k = s / 2;
  launchpad_pad& sel = st.selection[p][k];
  const uint8_t sc = sel.col.load(relaxed), sr = sel.row.load(relaxed);
  if (p <= 1) {
    sel.col.store(static_cast<uint8_t>(c), relaxed);
    sel.row.store(static_cast<uint8_t>(r + 8 * h), relaxed);
  } else if (p >= 3 && p <= 6 && s == 0) {
    sel.col.store(static_cast<uint8_t>(c), relaxed);
    sel.row.store(static_cast<uint8_t>(r), relaxed);
  }
  if (sc != LAUNCHPAD_NONE && sc < 8) {
    if (p <= 1) {
      // Redraws the old pad only when it lies in the half on show: a stored row of 11 is grid row
      // 3 when h = 1 and is skipped when h = 0.
      if (sr >= 8 * h && sr < 8 * h + 8) pad_send(p, sr - 8 * h, sc);
    } else if (sr < 8) {
      pad_send(p, sr, sc);
    }
  }
  pad_send(p, r, c);
}

void launchpad_leds_off() {
  if (!assigned()) return;
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 9; c++) led_note(r, c, 0);
  for (int c = 0; c < 8; c++) led_top(c, 0);
}

void launchpad_tables_clear() {
  launchpad_record& st = launchpad_state;
  for (int t = 0; t < LAUNCHPAD_TABLES; t++)
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) {
        cell_empty(t, r, c);
        st.marks[t][r][c].store(0, relaxed);
      }
  selections_clear();
  for (auto& s : st.scene) s.store(0, relaxed);
  st.record_count.store(0, relaxed);
}

// The scenes return to 0 before the scene column is drawn, and the tables are emptied before the
// list loads, since launchpad_cell_fill overwrites pointers without freeing them. The page is
// kept. If the list cannot be opened, the grid stays dark.
void launchpad_setup() {
  if (!assigned()) return;
  launchpad_record& st = launchpad_state;
  log_line("> midi < launch pad init");
  st.combo_count.store(launchpad_combo_count, relaxed);
  for (int r = 0; r < 8; r++)
    for (int c = 0; c < 8; c++) led_note(r, c, LED_OFF);
  for (auto& s : st.scene) s.store(0, relaxed);
  const int p = page_now();
  top_row_send(p);
  scene_column_send(p);
  launchpad_tables_clear();
  if (!launcher_list_load()) return;
  launchpad_grid_refresh();
}

void launchpad_event_set(int32_t status, int32_t data1, int32_t data2) {
  mailbox.store(midi_pack(static_cast<uint32_t>(status), static_cast<uint32_t>(data1),
                          static_cast<uint32_t>(data2) & 0x7F) |
                MAILBOX_PENDING);
}

void launchpad_message() {
  // Copied on each call, message or not, so that a press below is checked against the current
  // count.
  launchpad_state.combo_count.store(launchpad_combo_count, relaxed);
  const uint32_t word = mailbox.exchange(0);
  if (!(word & MAILBOX_PENDING)) return;
  message_handle(word & 0xFF, (word >> 8) & 0xFF, (word >> 16) & 0xFF);
}

bool launchpad_records_free_cell(int* table, int* row, int* col) {
  for (int t = 4; t <= 6; t++)
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++)
        if (!launchpad_state.targets[t][r][c]) {
          *table = t;
          *row = r;
          *col = c;
          return true;
        }
  return false;
}

// Takes over text, which cell_empty later frees, but copies name, so the caller keeps its own.
// record_count is left to the caller.
void launchpad_cell_fill(int t, int r, int c, char* text, const char* name) {
  launchpad_record& st = launchpad_state;
  st.targets[t][r][c] = text;
  st.names[t][r][c] = name ? strdup(name) : nullptr;
  st.target_set[t][r][c].store(1, relaxed);
}

int32_t launchpad_records_filled() {
  int32_t n = 0;
  for (int t = 4; t <= 6; t++)
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) n += launchpad_state.targets[t][r][c] ? 1 : 0;
  return n;
}

// Looks for a cell before reading the file, so a full pad costs no read. The path becomes the
// cell's name, by which launchpad_record_reload finds it again.
void launchpad_record_add(const char* path) {
  int t, r, c;
  if (!path || !launchpad_records_free_cell(&t, &r, &c)) {
    launchpad_grid_refresh();
    return;
  }
  uint8_t* text = nullptr;
  int32_t size = data_read_file(path, &text, 1);
  if (data_text_refused(&text, &size, path) || size < 0) {
    log_line("launcher records: error loading target %s", path);
    return;
  }
  launchpad_cell_fill(t, r, c, reinterpret_cast<char*>(text), path);
  launchpad_state.record_count.fetch_add(1, relaxed);
  launchpad_grid_refresh();
}

// Swaps the text of the first records cell whose name equals path exactly; its mark, selection and
// icon stay. A failed read keeps the old text, and an unknown path only redraws.
void launchpad_record_reload(const char* path) {
  launchpad_record& st = launchpad_state;
  if (!path) return;
  for (int t = 4; t <= 6; t++)
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) {
        if (!st.targets[t][r][c] || !st.names[t][r][c] || strcmp(st.names[t][r][c], path) != 0) continue;
        uint8_t* text = nullptr;
        int32_t size = data_read_file(path, &text, 1);
        if (data_text_refused(&text, &size, path) || size < 0) {
          log_line("launcher records: error loading target %s", path);
          return;
        }
        // The new text is in place before the old one is freed.
        char* old = st.targets[t][r][c];
        st.targets[t][r][c] = reinterpret_cast<char*>(text);
        free(old);
        launchpad_grid_refresh();
        return;
      }
  launchpad_grid_refresh();
}

// Counts the marked cells, then walks them again in the same order up to the one picked: with 3
// marked, a pick of 1 runs the second. With none marked it returns before the remainder could
// divide by 0.
void launchpad_random_target() {
  const launchpad_record& st = launchpad_state;
  if (st.record_count.load(relaxed) == 0) return;
  int marked = 0;
  for (int t = 4; t <= 6; t++)
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) marked += st.marks[t][r][c].load(relaxed) == 1 ? 1 : 0;
  if (marked == 0) return;
  const int pick = crand() % marked;
  int n = 0;
  for (int t = 4; t <= 6; t++)
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++) {
        if (!st.targets[t][r][c] || st.marks[t][r][c].load(relaxed) != 1) continue;
        if (n++ == pick) return records_target_run(t, r, c);
      }
}
