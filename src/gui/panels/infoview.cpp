// The info view window and its five monitor panels.
#include "gui/panels/infoview.h"

#include <cstring>

#include "core/records.h"
#include "control/scripts.h"
#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/engine_settings.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/midi_ports.h"
#include "gui/gui_draw.h"
#include "draw/gui_fonts.h"
#include "gui/gui_state.h"
#include "picture/image_stats.h"

// Shows one of five monitor panels in a small framed window. The watch callback compares
// infoview_shown with a mark taken from the source behind the current tab and restarts the panel
// item when they differ. The panel then clears its picture, draws the histogram or text lines into
// it and blits it, while the record, log and MIDI drawers store the new mark. Choosing a tab
// resets the mark and restarts the frame as well. infoview_open has to run first, because it
// allocates the pictures and fills the histogram tables that the drawing reads.
gui_window infoview_window;
widget_callback infoview_watch_item{6, infoview_watch};
widget_custom infoview_frame_item{0, infoview_frame_draw, nullptr, nullptr, 0};
widget_custom infoview_panel_item{0, infoview_panel_draw, nullptr, nullptr, 0};
widget_picture_tabs infoview_tabs_item{5,
                                       0,
                                       4,
                                       &infoview_tabs_picture,
                                       7,
                                       0,
                                       infoview_tab_select,
                                       0,
                                       {{0, 0, 32, 6, "^HELP^"},
                                        {35, 0, 75, 6, "^HELP^"},
                                        {79, 0, 109, 6, "^HELP^"},
                                        {113, 0, 128, 6, "^HELP^"},
                                        {132, 0, 151, 6, "^HELP^"}}};

int32_t infoview_tab = 0;
int32_t infoview_scroll = 0;
intptr_t infoview_shown = -1;

picture infoview_text_picture;
picture infoview_histogram_picture;
picture infoview_tabs_picture;

int32_t histogram_counts[3 * 256];
int32_t histogram_columns[148];
uint8_t histogram_shades[34][34];

namespace {

constexpr int32_t PANEL_W = 152, PANEL_H = 35;
// Lines are 7 pixels apart, so five of them take exactly PANEL_H: 5 x 7 = 35.
constexpr int32_t LINE_Y[5] = {28, 21, 14, 7, 0};  // newest first

const uint8_t OUTLINE[5][3] = {{226, 208, 8}, {101, 138, 0}, {8, 141, 226}, {216, 122, 0}, {182, 23, 105}};

// The marks stand for "something new arrived": the address of the newest node for records and log,
// a time for MIDI. They are only compared, never followed.
intptr_t records_mark() { return reinterpret_cast<intptr_t>(records_last()); }
intptr_t log_mark() { return reinterpret_cast<intptr_t>(log_tail); }
intptr_t midi_mark() { return static_cast<intptr_t>(midi_monitor.newest_time); }

// Keeps the level within 0..33, because it indexes the 34 columns of histogram_shades.
int32_t level_at(int32_t channel, int32_t bin) {
  int32_t v = histogram_counts[channel * 256 + bin];
  return v < 0 ? 0 : (v > 33 ? 33 : v);
}

// Counts the output frame's colours, scales the counts with a top level of 33, then looks up each
// pixel by row and level. Only 148 of the 152 columns are written, but rows are PANEL_W apart, so
// the picture has to keep that width.
void draw_histogram() {
  histogram_rgb(histogram_counts, frame_out);
  histogram_levels(histogram_counts, 33);
  uint32_t* px = reinterpret_cast<uint32_t*>(infoview_histogram_picture.pixels);
  for (int32_t r = 0; r < 34; r++)
    for (int32_t c = 0; c < 148; c++) {
      const int32_t b = histogram_columns[c];
      const uint32_t blue = histogram_shades[r][level_at(0, b)];
      const uint32_t green = histogram_shades[r][level_at(1, b)];
      const uint32_t red = histogram_shades[r][level_at(2, b)];
      px[r * PANEL_W + c] = blue | green << 8 | red << 16;
    }
}

void print_line(int32_t line, const char* text) {
  font_printf(&infoview_text_picture, 200, 0, LINE_Y[line], 0, "%s", text);
}

void draw_records() {
  if (engine_settings.norecord) {
    font_printf(&infoview_text_picture, 200, 40, 20, 0, "RECORD DISABLED");
    return;
  }
  // Records can lie ahead of the engine time, so the walk back from the last one skips those not
  // yet due; the five lines then hold the newest due records.
  const record* r = records_last();
  while (r && r->time > engine_now) r = r->prev;
  for (int32_t line = 0; r && line < 5; line++, r = r->prev) {
    char time_text[32];
    char text[256];
    ms_to_time_text(time_text, r->time);
    if (r->value)
      snprintf(text, sizeof text, "%s,%s,%s\r\n", time_text, r->command, r->value);
    else
      snprintf(text, sizeof text, "%s,%s\r\n", time_text, r->command);
    print_line(line, text);
  }
  infoview_shown = records_mark();
}

void draw_log() {
  // Listing starts at the entry before log_tail, so the tail itself is not shown. The scroll
  // offset then skips further back; past the oldest entry e is null and the panel stays empty.
  const log_entry* e = log_tail ? log_tail->prev : nullptr;
  for (int32_t skip = 0; e && skip < infoview_scroll; skip++) e = e->prev;
  // Each entry's message: the token the splash shows says nothing here.
  for (int32_t line = 0; e && line < 5; line++, e = e->prev) print_line(line, e->message ? e->message : "");
  infoview_shown = log_mark();
}

void draw_midi() {
  if (!midi_inputs_open) {
    font_printf(&infoview_text_picture, 200, 40, 20, 0, "NO MIDI PRESENT");
    return;
  }
  for (int32_t line = 0; line < 5; line++) print_line(line, midi_monitor.history[5 - line]);
  infoview_shown = midi_mark();
}

void restart(widget_custom* item) { item->redraw = gui_state.redraw_frames; }

}  // namespace

void histogram_tables_fill() {
  // Spreads 256 bins over 148 columns: column 0 reads bin 0, column 73 bin 126 and column 147 bin
  // 255.
  for (int32_t c = 0; c < 148; c++) histogram_columns[c] = c * 255 / 147;
  for (int32_t r = 0; r < 34; r++) {
    const int32_t h = 33 - r;
    for (int32_t level = 0; level < 34; level++) {
      // A pixel above the level is black. Low levels fade from the base up: level 10 at height 5
      // gives 255 * 5 / 11 = 115. From level 16 on, the bar is full up to level - 16 and fades
      // over the rest: level 20 at height 10 gives 255 * 27 / 16 - 256 = 174. That last branch
      // yields 14 to 254, so the cast loses nothing.
      int32_t v;
      if (h > level)
        v = 0;
      else if (level < 16)
        v = 255 * (level - h) / (level + 1);
      else if (h <= level - 16)
        v = 255;
      else
        v = 255 * (level - h + 17) / 16 - 256;
      histogram_shades[r][level] = static_cast<uint8_t>(v);
    }
  }
}

void infoview_open() {
  picture_alloc8(&infoview_text_picture, PANEL_W, PANEL_H);
  picture_alloc32(&infoview_histogram_picture, PANEL_W, 42);
  if (data_read_picture("vexaline\\gui\\winfoview_sel.tga", &infoview_tabs_picture, -1, -1) != 0)
    log_line("infoview: no tab strip");
  histogram_tables_fill();
  window_init(&infoview_window, "INFOVIEW", 61, 89, 19, 6);
  window_register(&infoview_window);
  window_add_item(&infoview_window, 0, 0, &infoview_watch_item, item_callback);
  window_add_item(&infoview_window, 0, 0, &infoview_frame_item, item_custom);
  window_add_item(&infoview_window, 0, 0, &infoview_panel_item, item_custom);
  window_add_item(&infoview_window, 0, 0, &infoview_tabs_item, item_picture_tabs);
  window_create_items(&infoview_window);
  window_draw(&infoview_window);
}

void infoview_frame_draw(int32_t x, int32_t y, widget_custom*) {
  // An out-of-range tab takes colour 0 instead of reading past OUTLINE.
  const int32_t tab = infoview_tab < 0 || infoview_tab > 4 ? 0 : infoview_tab;
  gui_rect(x, y + 4, 152, 44, OUTLINE[tab]);
  // A strip that could not be read has no pixels: the blits draw nothing.
  for (int32_t dx : {32, 76, 110, 129}) gui_blit(x + dx, y + 4, 3, 7, &infoview_tabs_picture, 32, 0);
}

void infoview_panel_draw(int32_t x, int32_t y, widget_custom*) {
  if (!infoview_text_picture.pixels || !infoview_histogram_picture.pixels) return;
  // Only the picture about to be shown is cleared. Tab 1 draws nothing afterwards, which is why
  // its panel is blank; a missing output frame leaves the histogram black in the same way.
  if (infoview_tab == 0)
    memset(infoview_histogram_picture.pixels, 0, static_cast<size_t>(PANEL_W) * PANEL_H * 4);
  else
    memset(infoview_text_picture.pixels, 0, static_cast<size_t>(PANEL_W) * PANEL_H);
  switch (infoview_tab) {
    case 0:
      if (frame_out) draw_histogram();
      break;
    case 2: draw_records(); break;
    case 3: draw_log(); break;
    case 4: draw_midi(); break;
    default: break;
  }
  if (infoview_tab == 0)
    gui_blit(x + 2, y + 12, 148, 35, &infoview_histogram_picture, 0, 0);
  else
    gui_blit_grey(x + 2, y + 12, 148, 35, &infoview_text_picture, 0, 0);
}

void infoview_tab_select(int32_t tab) {
  infoview_tab = tab;
  restart(&infoview_frame_item);
  restart(&infoview_panel_item);
  // No mark equals -1 in practice, so the next watch call on tabs 2 to 4 restarts the panel even
  // if its source has not changed.
  infoview_shown = -1;
}

void infoview_watch(int32_t bit) {
  if (bit == 2) {
    switch (infoview_tab) {
      // The histogram has no mark, so it restarts on each of these calls.
      case 0: restart(&infoview_panel_item); break;
      case 2:
        if (infoview_shown != records_mark()) restart(&infoview_panel_item);
        break;
      case 3:
        if (infoview_shown != log_mark()) restart(&infoview_panel_item);
        break;
      case 4:
        if (infoview_shown != midi_mark()) restart(&infoview_panel_item);
        break;
      default: break;
    }
    return;
  }
  if (bit != 4) return;
  if (infoview_tab == 3) {
    infoview_shown = 0;
    // The wheel moves the log by one entry a step, or five with left Ctrl. There is no upper
    // limit; the lower one is applied below.
    infoview_scroll += input_event.left_ctrl ? 5 * gui_state.wheel : gui_state.wheel;
  }
  if (infoview_scroll < 0) infoview_scroll = 0;
}
