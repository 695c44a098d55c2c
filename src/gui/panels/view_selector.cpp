// The view selector items and their window.
#include "gui/panels/view_selector.h"

#include "core/data_files.h"
#include "core/engine_settings.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/window_state.h"
#include "gui/gui_draw.h"
#include "gui/gui_frame_full.h"
#include "gui/gui_state.h"
#include "gui/panels/runtime_setup.h"
#include "gui/panels/structure_view.h"

// Puts the view tabs, their shortcut keys, the coloured frame and the pointer markers over the
// output preview. A click on a tab and a shifted function key both end in choose, which stores the
// view code in engine_settings.view_mode and asks for a new frame. The frame's draw then takes its
// colours from that code. Markers are drawn from the input targets' positions and refreshed while
// the pointer hovers over the preview. An item is repainted by setting its redraw count to
// gui_state.redraw_frames.
gui_window view_selector_window;
picture view_tabs_picture;
picture preview_strip_picture;
picture preview_marker_picture;
uint8_t preview_frame_pending = 0;
uint8_t view_key_flag = 0;
// Turns a tab's position into a view code, each code from 0 to 8 standing here once; the second
// tab (index 1) gives view 7.
const uint8_t view_tab_codes[9] = {0, 7, 5, 6, 1, 2, 3, 4, 8};

widget_picture_tabs view_tabs_item{9,
                                   3,
                                   3,
                                   &view_tabs_picture,
                                   9,
                                   0,
                                   view_tab_select,
                                   0,
                                   {{0, 0, 51, 8, "^HELP^"},
                                    {56, 0, 108, 8, "^HELP^"},
                                    {113, 0, 159, 8, "^HELP^"},
                                    {164, 0, 210, 8, "^HELP^"},
                                    {215, 0, 279, 8, "^HELP^"},
                                    {284, 0, 348, 8, "^HELP^"},
                                    {353, 0, 417, 8, "^HELP^"},
                                    {422, 0, 475, 8, "^HELP^"},
                                    {480, 0, 518, 8, "^HELP^"}}};
widget_custom preview_frame_item{0, preview_frame_draw, nullptr, nullptr, 0};
widget_hotspot view_keys_item{view_keys, 0};
widget_custom preview_markers_item{0, preview_markers_draw, nullptr, preview_mouse, 0};
widget_callback preview_markers_refresh_item{2, preview_markers_refresh};

namespace {

// Indexed by view code, not by tab position: the third tab has code 5 and so gets {192, 128, 0}.
const uint8_t VIEW_COLOUR[9][3] = {{255, 255, 255}, {192, 0, 0},     {0, 128, 0},     {0, 0, 192},   {255, 255, 255},
                                   {192, 128, 0},   {128, 128, 128}, {255, 255, 255}, {255, 168, 0}};
const uint8_t GREEN[3] = {0, 128, 0}, RED[3] = {192, 0, 0}, BLUE[3] = {0, 0, 192}, WHITE[3] = {255, 255, 255};

// Indexes the code table unchecked, so callers must pass 0 to 8.
void choose(int32_t tab) {
  engine_settings.view_mode = view_tab_codes[tab];
  // Makes the next frame draw leave out the strip, as only the frame's colour has changed.
  preview_frame_pending = 1;
  preview_frame_item.redraw = gui_state.redraw_frames;
}

// The picture holds the markers side by side, 11 pixels each: target 3 starts at column 33.
// Callers subtract 5 from a point to centre the marker on it.
void marker(int32_t target, int32_t x, int32_t y) {
  gui_blit_b(x, y, 11, preview_marker_picture.height, &preview_marker_picture, 11 * target, 0, 0);
}

}  // namespace

void view_selector_open() {
  const struct {
    const char* name;
    picture* pic;
  } files[3] = {{"vexaline\\gui\\view_tabs.tga", &view_tabs_picture},
                {"vexaline\\gui\\preview_strip.tga", &preview_strip_picture},
                {"vexaline\\gui\\preview_markers.tga", &preview_marker_picture}};
  // A picture that cannot be read is only logged; the window is built all the same.
  for (const auto& f : files)
    if (data_read_picture(f.name, f.pic, -1, -1) != 0) log_line("view selector: no %s", f.name);
  window_init(&view_selector_window, "PREVIEW", 0, 0, 80, 61);
  window_register(&view_selector_window);
  // The frame draws the strip under the preview; the tabs come after it so
  // that they stay on top where the two meet.
  window_add_item(&view_selector_window, 0, 0, &preview_frame_item, item_custom);
  window_add_item(&view_selector_window, 0, 0, &preview_markers_item, item_custom);
  window_add_item(&view_selector_window, 0, 0, &view_keys_item, item_hotspot);
  window_add_item(&view_selector_window, 0, 0, &preview_markers_refresh_item, item_callback);
  window_add_item(&view_selector_window, 0, 60, &view_tabs_item, item_picture_tabs);
  window_create_items(&view_selector_window);
  window_draw(&view_selector_window);
}

void view_tab_select(int32_t tab) {
  if (tab >= 0 && tab <= 8) choose(tab);
}

void view_keys() {
  if (gui_state.event_kind != GUI_EVENT_KEY || !gui_state.key_shift) return;
  const uint8_t scan = gui_state.scan_code;
  if (scan == 0x58) {
    view_key_flag ^= 1;
    // Repaints only when the flag goes back to 0.
    if (!view_key_flag) gui_repaint_request = gui_state.redraw_frames;
    return;
  }
  if (scan < 0x3B || scan > 0x42) return;
  // Scan codes 0x3B to 0x42 give tabs 0 to 7, so the ninth tab has no key. 0x3D gives tab 2, view
  // code 5.
  const int32_t tab = scan - 0x3B;
  if (tab == view_tabs_item.selected) return;
  // The key path has to move the selection and repaint the tabs itself, since choose touches only
  // the frame.
  view_tabs_item.selected = tab;
  choose(tab);
  view_tabs_item.redraw = gui_state.redraw_frames;
}

void preview_frame_draw(int32_t x, int32_t y, widget_custom*) {
  if (!preview_frame_pending) gui_blit(0, y + 488, -1, -1, &preview_strip_picture, 0, 0);
  const uint8_t view = engine_settings.view_mode;
  if (view != 7) {
    // A code above 8 falls back to entry 0, which keeps the lookup inside the table.
    const uint8_t* c = VIEW_COLOUR[view <= 8 ? view : 0];
    gui_line(x + 641, y, x + 641, y + 481, c);
    gui_line(x + 642, y, x + 642, y + 481, c);
    gui_line(x, y + 481, x + 640, y + 481, c);
    gui_line(x, y + 482, x + 642, y + 482, c);
  } else {
    // Each edge line is drawn twice with starts one pixel apart, so that two colours alternate
    // along it.
    gui_line_dotted(x + 641, y, x + 641, y + 481, 2, GREEN);
    gui_line_dotted(x + 641, y + 1, x + 641, y + 481, 2, RED);
    gui_line_dotted(x + 642, y, x + 642, y + 481, 2, BLUE);
    gui_line_dotted(x + 642, y + 1, x + 642, y + 481, 2, WHITE);
    gui_line_dotted(x, y + 481, x + 640, y + 481, 2, GREEN);
    gui_line_dotted(x + 1, y + 481, x + 640, y + 481, 2, BLUE);
    gui_line_dotted(x, y + 482, x + 642, y + 482, 2, RED);
    gui_line_dotted(x + 1, y + 482, x + 642, y + 482, 2, WHITE);
  }
  preview_frame_pending = 0;
}

void preview_markers_draw(int32_t, int32_t, widget_custom* item) {
  const int32_t W = frame_width, Hf = frame_height;
  // Both sizes are divisors below.
  if (W <= 0 || Hf <= 0) return;
  int32_t T = 0, H = 0;
  preview_box_geometry(&T, &H);
  const int32_t zone = gui_state.preview_hover, code = gui_state.preview_capture;
  const int32_t* tx = input_event.target_x;
  const int32_t* ty = input_event.target_y;
  if ((zone == 2 || code > 9) && engine_settings.render_all) {
    for (int32_t k = 0; k < 4; k++) {
      // Targets 3 to 6 stand in 160 x 120 boxes stacked from the bottom up. With T 0 and H and Hf
      // 480, target 4 at ty 240 gets 355 - 120 + 60 = 295: box top 240, plus 60, less 5 to centre.
      const int32_t t = 3 + k;
      marker(t, tx[t] * 160 / W - 5, T / 4 + 355 - 120 * k + (H / 4) * ty[t] / Hf);
    }
  }
  const int32_t t = input_target_current();
  if (zone == 1 || (zone == 2 && code == t + 10)) {
    // The clip is shared GUI state: it is narrowed to the preview so that markers at the edge do
    // not spill over the frame, and must be put back afterwards.
    const int32_t cx0 = gui_state.clip_x0, cy0 = gui_state.clip_y0, cx1 = gui_state.clip_x1, cy1 = gui_state.clip_y1;
    gui_state.clip_x0 = 0;
    gui_state.clip_y0 = 0;
    gui_state.clip_x1 = cx1 < 639 ? cx1 : 639;
    gui_state.clip_y1 = cy1 < 479 ? cy1 : 479;
    if (t == -1) {
      // With no single target, six half-size pictures share the preview: targets 0 to 2 lower
      // right, 3 lower left, 4 upper left, 5 upper right.
      static const int32_t QX[6] = {320, 320, 320, 0, 0, 320}, QY[6] = {240, 240, 240, 240, 0, 0};
      for (int32_t i = 0; i < 6; i++)
        marker(i, QX[i] + (tx[i] * 640 / W) / 2 - 5, T / 2 + QY[i] + (H * ty[i] / Hf) / 2 - 5);
    } else if (t >= 0 && t < INPUT_TARGETS) {
      marker(t, tx[t] * 640 / W - 5, T + H * ty[t] / Hf - 5);
    }
    gui_state.clip_x0 = cx0;
    gui_state.clip_y0 = cy0;
    gui_state.clip_x1 = cx1;
    gui_state.clip_y1 = cy1;
    // Asks for the next draw too, so the markers keep following the pointer.
    item->redraw = gui_state.redraw_frames;
  }
}

void preview_mouse(int32_t, int32_t, widget_custom*) {
  if (gui_mouse_in(0, 0, 639, 479) && !runtime_setup_shown && !structure_shown) {
    preview_markers_item.redraw = gui_state.redraw_frames;
    // Inside the preview the capture follows the click flags; elsewhere, or under an open panel,
    // it lasts until both buttons are up.
    gui_state.capture = gui_state.click_left || gui_state.click_right ? 1 : 0;
  } else if (gui_state.capture && !gui_state.button_left && !gui_state.button_right) {
    gui_state.capture = 0;
  }
}

void preview_markers_refresh(int32_t) {
  // Also covers hover states in which the draw does not renew its own redraw count.
  if (gui_state.preview_hover != 0) preview_markers_item.redraw = gui_state.redraw_frames;
}
