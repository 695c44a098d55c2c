// The PIPELINE sub-window: the 60 effects as labels on a board whose vertical
// order is the chain's run order, dragged with the pointer; and the default
// board positions.
#include <cstring>

#include "gui/gui_draw.h"
#include "draw/gui_fonts.h"
#include "gui/gui_state.h"
#include "gui/panels/pfx_windows.h"
#include "posteffects/posteffects.h"

namespace {

// Labels are placed in board coordinates whose origin is (8, 31) in the window. BOARD_Y_MAX limits
// a label's top row: 31 + 353 = 384, so its 9 rows end at 392, above row 401 where the black box
// stops.
constexpr int32_t BOARD_W = 360, BOARD_Y_MAX = 353;
constexpr uint8_t LINE_COLOUR[3] = {200, 200, 200};
constexpr uint8_t ACTIVE_COLOUR[3] = {255, 160, 0};
constexpr uint8_t BLACK[3] = {0, 0, 0};

// drag_row is the effect being dragged, or -1 for none. The grab offsets hold the pointer's
// distance from the label's corner and mean something only while drag_row is set.
int32_t drag_row = -1, grab_dx = 0, grab_dy = 0;

// Layout, hit test, collision test and lines all take their widths from here, so they agree.
// Without a stored width the name is measured in the font, plus 3 pixels.
int32_t label_width(int32_t i) {
  if (effect_label[i].width > 0) return effect_label[i].width;
  int32_t w = 0, h = 0;
  font_text_size(&w, &h, 0, "%s", pfx_effects_table[i].name ? pfx_effects_table[i].name : "");
  return w + 3;
}

void board_paint(int32_t x, int32_t y, widget_custom*);
void board_mouse(int32_t x, int32_t y, widget_custom*);

widget_custom background_item{0, [](int32_t x, int32_t y, widget_custom*) { pfx_panel_paint_form(PFX_PIPELINE, x, y); },
                              pfx_panel_cells_clear, nullptr, 0};
widget_custom board_item{0, board_paint, nullptr, board_mouse, 0};
widget_callback refresh_item{2, [](int32_t) {
                               if (!pfx_gui_dirty && !gui_values_refresh) return;
                               board_item.redraw = gui_state.redraw_frames;
                               pfx_gui_dirty = 0;
                               gui_values_refresh = 0;
                             }};

void board_line(int32_t X, int32_t Y, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  gui_line_dotted(X + 8 + x0, Y + 31 + y0, X + 8 + x1, Y + 31 + y1, 2, LINE_COLOUR);
}

void board_paint(int32_t x, int32_t y, widget_custom*) {
  const pfx_params& r = pfx_edit_block;
  gui_box(x + 8, y + 23, 360, 378, BLACK);
  // An order entry outside the table would index past the positions, so a line to or from such an
  // entry is left out.
  auto valid = [](int32_t row) { return row >= 0 && row < PFX_ROW_COUNT; };
  const int32_t f = r.order[0], l = r.order[PFX_ROW_COUNT - 1];
  if (valid(f))
    gui_line_dotted(x + 186, y + 23, x + 8 + r.pipeline[f].a + label_width(f) / 2, y + 30 + r.pipeline[f].b, 2,
                    LINE_COLOUR);
  if (valid(l))
    gui_line_dotted(x + 8 + r.pipeline[l].a + label_width(l) / 2, y + 40 + r.pipeline[l].b, x + 186, y + 401, 2,
                    LINE_COLOUR);
  for (int32_t k = 0; k + 1 < PFX_ROW_COUNT; k++) {
    const int32_t a = r.order[k], b = r.order[k + 1];
    if (!valid(a) || !valid(b)) continue;
    const int32_t xa = r.pipeline[a].a, ya = r.pipeline[a].b, wa = label_width(a);
    const int32_t xb = r.pipeline[b].a, yb = r.pipeline[b].b, wb = label_width(b);
    // Labels clear of each other sideways are joined edge to edge at mid height: with the first at
    // x 10, 40 wide, and the second at x 60, the line spans 50 to 60. Otherwise it runs from the
    // first one's bottom to the second one's top, which relies on the order going down the board.
    if (xb > xa + wa)
      board_line(x, y, xa + wa, ya + 4, xb, yb + 4);
    else if (xa > xb + wb)
      board_line(x, y, xb + wb, yb + 4, xa, ya + 4);
    else
      board_line(x, y, xa + wa / 2, ya + 9, xb + wb / 2, yb - 1);
  }
  for (int32_t i = 0; i < PFX_ROW_COUNT; i++) {
    const effect_label_record& e = effect_label[i];
    const int32_t px = x + 8 + r.pipeline[i].a, py = y + 31 + r.pipeline[i].b;
    if (pfx_row_active(i, &pfx_edit_block)) {
      if (e.active.pixels) gui_blit_tint(px, py, -1, -1, &e.active, 0, 0, ACTIVE_COLOUR);
    } else if (e.normal.pixels) {
      gui_blit_grey(px, py, -1, -1, &e.normal, 0, 0);
    }
  }
}

void board_mouse(int32_t, int32_t, widget_custom*) {
  const int32_t mx = gui_state.pointer_x - 8, my = gui_state.pointer_y - 31;
  if (gui_state.capture) {
    if (!gui_state.button_left) {
      gui_state.capture = 0;
      drag_row = -1;
      return;
    }
    // A refused move leaves the label in place, and the next pointer position is tried afresh, so
    // a label can jump over another once it has room.
    if (drag_row >= 0) pfx_pipeline_move(drag_row, mx - grab_dx, my - grab_dy);
    return;
  }
  if (!gui_state.click_left || !gui_mouse_in(8, 31, 368, 392)) return;
  const pfx_params& r = pfx_edit_block;
  for (int32_t i = 0; i < PFX_ROW_COUNT; i++) {
    const int32_t xi = r.pipeline[i].a, yi = r.pipeline[i].b;
    if (xi <= mx && mx < xi + label_width(i) && yi <= my && my < yi + 9) {
      gui_state.capture = 1;
      drag_row = i;
      grab_dx = mx - xi;
      grab_dy = my - yi;
      return;
    }
  }
}

}  // namespace

// Moves effect i to (X, Y) on the board, unless it would touch another label
// or share its y; a move that stands re-sorts the order. 1 when it stood.
int pfx_pipeline_move(int32_t i, int32_t X, int32_t Y) {
  if (i < 0 || i >= PFX_ROW_COUNT) return 0;
  pfx_params& r = pfx_edit_block;
  const int32_t W = label_width(i);
  // Clamping comes before the collision test, so a drag past the edge slides along it; a label 60
  // wide stops at x 300.
  X = X < 0 ? 0 : (X > BOARD_W - W ? BOARD_W - W : X);
  Y = Y < 0 ? 0 : (Y > BOARD_Y_MAX ? BOARD_Y_MAX : Y);
  const int32_t E = X + W;
  for (int32_t j = 0; j < PFX_ROW_COUNT; j++) {
    if (j == i) continue;
    const int32_t xj = r.pipeline[j].a, yj = r.pipeline[j].b, F = xj + label_width(j);
    // E and F are the right edges, one past the last pixel. Against a label at y 100 that meets
    // this one sideways, Y from 91 to 109 is refused, while 90 and 110 pass. The xj_in and F_in
    // pair catches a wide label that spans a narrower one, where neither of its own ends lies
    // inside.
    const bool left_in = xj - 1 <= X && X < F + 1, right_in = xj <= E && E < F + 2;
    const bool top_in = yj - 1 <= Y && Y < yj + 10, bottom_in = yj - 1 <= Y + 8 && Y + 8 < yj + 10;
    const bool xj_in = X < xj && xj <= E, F_in = X <= F && F < E;
    const bool below = Y < yj && yj < Y + 10, above = Y - 9 <= yj && yj < Y;
    if (yj == Y || ((left_in || right_in) && (top_in || bottom_in)) || ((xj_in || F_in) && (below || above)))
      return 0;
  }
  r.pipeline[i].a = X;
  r.pipeline[i].b = Y;
  pfx_order_sort(&r);
  board_item.redraw = gui_state.redraw_frames;
  return 1;
}

void pfx_grid_layout() {
  for (int32_t i = 0; i < PFX_ROW_COUNT; i++) {
    const int32_t W = label_width(i);
    const float y = static_cast<float>(i) * 5.98305082321167f;
    // Five columns repeat: rows 0, 1 and 4 are centred on x 178, 252 and 104, row 2 sits at the
    // right edge and row 3 at the left. Only positions are written; the order array is left as it
    // is.
    const int32_t k = (i + 2) % 5;
    int32_t x = 0;
    if (k >= 1 && k <= 3) x = 74 * k + 30 - W / 2;
    if (k == 4) x = BOARD_W - W;
    pfx_edit_block.pipeline[i].a = x;
    // The last row gets its limit directly, so float rounding cannot leave it one pixel short.
    pfx_edit_block.pipeline[i].b = i == PFX_ROW_COUNT - 1 ? BOARD_Y_MAX : static_cast<int32_t>(y);
  }
}

void pfx_pipeline_build(pfx_layout& l) {
  l.add(0, 0, &refresh_item, item_callback);
  l.add(0, 0, &background_item, item_custom);
  l.add(0, 0, &board_item, item_custom);
  pfx_corner_controls(l, false);
}
