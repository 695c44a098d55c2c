// The structure view window and its graph.
#include "gui/panels/structure_view.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/engine_settings.h"
#include "core/source_host.h"
#include "gui/cells.h"
#include "gui/gui_draw.h"
#include "draw/gui_fonts.h"
#include "gui/gui_state.h"
#include "core/mixer_state.h"
#include "posteffects/posteffects.h"

// Lays out and paints the signal graph from four fixed tables, one for each combination of the two
// master options. structure_table_index picks a table for structure_graph_draw, and
// structure_graph_render walks it column by column, writing each node's position back into its
// row. Later columns read those positions to place themselves and to draw their input lines. Node
// texts are built at draw time from the source slots, effect chains and mixer faders, and they
// share one label picture, so no text appears until structure_open has allocated it.
gui_window structure_window;
uint8_t structure_shown = 0;
picture structure_label_picture;
widget_custom structure_graph_item{0, structure_graph_item_draw, nullptr, nullptr, 0};
widget_callback structure_graph_refresh_item{2, structure_graph_refresh};

namespace {

// The numeric order matters: node - 4 is a chain index, node - 8 a fader index, and the <= tests
// in the text functions split the groups. NONE is -2 because -1 already ends a table.
enum : int32_t { S1, S2, S3, S4, P1, P2, P3, P4, M1, M2, M3, FINAL, OUTPUT, NONE = -2 };

constexpr uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r | g << 8 | b << 16; }
constexpr uint32_t RED = rgb(255, 0, 0), GREEN = rgb(0, 255, 0), BLUE = rgb(0, 0, 255), WHITE = rgb(255, 255, 255),
                   ORANGE = rgb(255, 128, 0), GREY = rgb(176, 176, 176);

// The node number indexes the colour list directly, so it must be 0..12. The position fields start
// at 0 and are filled in by structure_graph_render.
constexpr structure_node row(int32_t node, int32_t column, int32_t a = NONE, int32_t b = NONE) {
  const uint32_t colours[13] = {RED, GREEN, BLUE, WHITE, RED, GREEN, BLUE, WHITE, ORANGE, GREY, WHITE, WHITE, WHITE};
  return {node, column, colours[node], a, b, 0, 0, 0};
}
constexpr structure_node END{-1, 0, 0, NONE, NONE, 0, 0, 0};

// Rows of one column stack in table order, so listing S4 first puts it at the top and S1 at the
// bottom.
#define SOURCES row(S4, 0), row(S3, 0), row(S2, 0), row(S1, 0)

widget_custom header_item{0, nullptr, structure_header_draw, nullptr, 0};
widget_toggle master_fx_item{&engine_settings.master_with_fx,
                             -1,
                             {"#20#master with fx~166~#15#~160~~161~", "^HELP^"},
                             {"#20#master with fx~166~#11#~162~~163~", "^HELP^"}};
widget_toggle master_last_item{&engine_settings.master_last,
                               -1,
                               {"#20#master last~166~#15#~160~~161~", "^HELP^"},
                               {"#20#master last~166~#11#~162~~163~", "^HELP^"}};

void colour_bytes(uint32_t colour, uint8_t out[3]) {
  out[0] = static_cast<uint8_t>(colour);
  out[1] = static_cast<uint8_t>(colour >> 8);
  out[2] = static_cast<uint8_t>(colour >> 16);
}

// Returns null when the table has no such node; the renderer then treats that input as absent.
const structure_node* find_row(const structure_node* table, int32_t node) {
  for (const structure_node* r = table; r->node != -1; r++)
    if (r->node == node) return r;
  return nullptr;
}

// Targets 0..3 mark a source together with its effect chain, 5..7 a mix together with FINAL.
// Target 5, for example, marks M1 (5 + 3 = 8) and FINAL; 4 and other values mark nothing.
bool selected(int32_t node) {
  const int32_t t = control_target;
  if (t >= 0 && t <= 3) return node == t || node == t + 4;
  if (t >= 5 && t <= 7) return node == t + 3 || node == FINAL;
  return false;
}

}  // namespace

void structure_node_label(int32_t node, char* out, size_t cap) {
  if (node <= S4)
    snprintf(out, cap, "Source %d", node + 1);
  else if (node <= P4)
    snprintf(out, cap, "PFX %d | %d", node - 3, pfx_count_active(node - 4));
  else if (node <= M3)
    snprintf(out, cap, "Mix %d", node - 7);
  else if (node == FINAL)
    snprintf(out, cap, "Final Color\nCorrection\n+ Blur\n+Time Dst");
  else
    snprintf(out, cap, "Output");
}

void structure_node_detail(int32_t node, char* out, size_t cap) {
  // Emptied first, so FINAL and OUTPUT, which match no branch, return an empty text and the
  // renderer skips the blit.
  out[0] = 0;
  if (node <= S4) {
    const int32_t row_index = source_slots[node].source;
    if (row_index < 0 || row_index >= SOURCE_ROW_COUNT || !sources_table[row_index].short_name) {
      snprintf(out, cap, "\n%s", "<none>");
      return;
    }
    snprintf(out, cap, "\n%s", sources_table[row_index].short_name);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char* p = out; *p; p++) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  } else if (node <= P4) {
    char names[PFX_ACTIVE_NAMES_SIZE];
    pfx_active_names(node - 4, names, sizeof names);
    snprintf(out, cap, "%s", names);
  } else if (node <= M3) {
    snprintf(out, cap, "\n%s", mixer_state.fader_mode[node - 8].mode_name);
  }
}

namespace {

// Prints a text into the cleared label picture and blits it twice: shadow,
// then the node's colour one pixel up and left.
void label_blit(const char* text, int32_t x, int32_t y, const uint8_t* shadow, const uint8_t* colour) {
  if (!structure_label_picture.pixels) return;
  // The picture still holds the previous text, and it has one byte per pixel, so width times
  // height clears all of it.
  memset(structure_label_picture.pixels, 0, static_cast<size_t>(structure_label_picture.width) *
                                                structure_label_picture.height);
  font_printf(&structure_label_picture, 255, 3, 1, 0, "%s", text);
  const int32_t w = structure_label_picture.width, h = structure_label_picture.height;
  gui_blit_recolour(x + 1, y + 1, w, h, &structure_label_picture, 0, 0, 0, 255, shadow);
  gui_blit_recolour(x, y, w, h, &structure_label_picture, 0, 0, 0, 255, colour);
}

}  // namespace

// An input must stand in an earlier column than the node that uses it, because the renderer reads
// the input's position from the same pass. A lone input must be in the column directly before,
// since its line only spans the gap. Every table fills exactly 13 rows plus END.
structure_node structure_graphs[4][STRUCTURE_ROWS] = {
    {SOURCES, row(P4, 1, S4), row(P3, 1, S3), row(P2, 1, S2), row(P1, 1, S1), row(M1, 2, P2, P1), row(M2, 3, P3, M1),
     row(M3, 4, P4, M2), row(FINAL, 5, M3), row(OUTPUT, 6, FINAL), END},
    {SOURCES, row(P4, 1, S4), row(P3, 1, S3), row(P2, 1, S2), row(P1, 1, S1), row(M1, 2, P2, P1), row(M2, 3, P3, M1),
     row(FINAL, 4, M2), row(M3, 5, P4, FINAL), row(OUTPUT, 6, M3), END},
    {SOURCES, row(P3, 1, S3), row(P2, 1, S2), row(P1, 1, S1), row(M1, 2, P2, P1), row(M2, 3, P3, M1),
     row(FINAL, 4, M2), row(P4, 5, FINAL), row(M3, 6, S4, P4), row(OUTPUT, 7, M3), END},
    {SOURCES, row(P3, 1, S3), row(P2, 1, S2), row(P1, 1, S1), row(M1, 2, P2, P1), row(M2, 3, P3, M1),
     row(M3, 4, S4, M2), row(FINAL, 5, M3), row(P4, 6, FINAL), row(OUTPUT, 7, P4), END},
};

void structure_open() {
  picture_alloc8(&structure_label_picture, 52, 32);
  window_init(&structure_window, "STRUCTURE", 0, 0, 80, 60);
  window_register(&structure_window);
  window_add_item(&structure_window, 0, 0, &header_item, item_custom);
  window_add_item(&structure_window, 55, 39, &master_fx_item, item_toggle);
  window_add_item(&structure_window, 58, 41, &master_last_item, item_toggle);
}

void structure_header_draw(int32_t cx, int32_t cy, widget_custom*) {
  cells_clear(cx, cy, 80, 60);
  cells_fill(cx + 5, cy + 15, 70, 30, 32, 0x20);
  gui_printf(27, 17, "#20#VEXALINE STRUCTURE");
}

int structure_table_index() {
  const bool fx = engine_settings.master_with_fx != 0, last = engine_settings.master_last != 0;
  if (fx) return last ? 1 : 0;
  return last ? 2 : 3;
}

void structure_graph_draw() {
  // The window position is in cells of 8 pixels, while the renderer takes pixels.
  structure_graph_render(structure_graphs[structure_table_index()], 8 * structure_window.x + 48,
                         8 * structure_window.y + 160);
}

void structure_graph_render(structure_node* table, int32_t ox, int32_t oy) {
  static const uint8_t GREY_SHADOW[3] = {128, 128, 128}, BLACK[3] = {0, 0, 0};
  for (int32_t c = 0; c < 8; c++) {
    // A column is a 52 pixel box and a 16 pixel gap. Vertically, a 32 pixel box and a 16 pixel gap
    // give the step of 48 below.
    const int32_t x = ox + 68 * c;
    int32_t running_y = oy;
    for (structure_node* r = table; r->node != -1; r++) {
      if (r->column != c) continue;
      const structure_node* a = r->input_a == NONE ? nullptr : find_row(table, r->input_a);
      const structure_node* b = r->input_b == NONE ? nullptr : find_row(table, r->input_b);
      int32_t y = running_y;
      // A node sits level with its one input or midway between two. In table A the chains P4..P1
      // lie at 0, 48, 96 and 144 below oy, so M1 lands at (96 + 144) / 2 = 120, M2 at (48 + 120) /
      // 2 = 84 and M3 at 42.
      if (c > 0 && a) y = b ? (a->y + b->y) / 2 : a->y;
      uint8_t colour[3], in_a[3], in_b[3];
      colour_bytes(r->colour, colour);
      if (c > 0 && a) {
        colour_bytes(a->colour, in_a);
        if (b) {
          colour_bytes(b->colour, in_b);
          gui_line(a->x + 52, a->y + 16, x, y + 8, in_a);
          gui_line(b->x + 52, b->y + 16, x, y + 24, in_b);
        } else {
          gui_line(x - 16, y + 16, x, y + 16, in_a);
        }
      }
      // M2 is itself drawn in grey, so its text gets a black shadow to stand out.
      const uint8_t* shadow = r->node == M2 ? BLACK : GREY_SHADOW;
      char text[256];
      structure_node_label(r->node, text, sizeof text);
      if (r->node == OUTPUT) {
        gui_line(x, y + 16, x + 52, y, colour);
        gui_line(x + 52, y, x + 52, y + 32, colour);
        gui_line(x + 52, y + 32, x, y + 17, colour);
        label_blit(text, x + 16, y + 13, shadow, colour);
      } else {
        gui_rect(x, y, 52, 32, colour);
        // FINAL has a four-line label that fills the box, so it gets no line under a heading.
        if (r->node != FINAL) gui_line(x + 2, y + 10, x + 49, y + 10, colour);
        label_blit(text, x, y + 2, shadow, colour);
        if (selected(r->node)) gui_rect_dotted(x - 3, y - 3, 58, 38, 3, colour);
      }
      structure_node_detail(r->node, text, sizeof text);
      if (text[0]) label_blit(text, x, y + 12, shadow, colour);
      // Stored for the later columns, which read these as a->x, a->y, b->x and b->y.
      r->x = x;
      r->y = y;
      running_y += 48;
    }
  }
}

void structure_graph_item_draw(int32_t x, int32_t y, widget_custom*) { structure_graph_render(structure_graphs[0], x, y); }

void structure_graph_refresh(int32_t) {
  // Re-arming the redraw count on each call keeps the texts current while the view is shown; once
  // structure_shown is 0 the drawing runs out.
  if (structure_shown) structure_graph_item.redraw = gui_state.redraw_frames;
}
