/*
 * Builds one panel whose widgets point straight at the fields of shared_colours and dot_styles, so
 * no step here copies values back. A small table describes the sliders of one dot style, and
 * panel_build walks it once per style to fill that style's widgets. colors_dispatch passes every
 * command to the shared module dispatcher along with a table naming the panel builder.
 */
#include "tools/colors/colors.h"

#include "core/source_host.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "gui/shared_colours.h"
#include "tools/tool_parts.h"

namespace {

// The one-byte block the host copies per slot; nothing reads it.
uint8_t colors_block = 0;

gui_window window;
widget_custom header;
widget_colour_picker pickers[SHARED_COLOUR_COUNT];

// One dot style's ten items, placed in the same pattern five rows apart.
struct dot_group {
  widget_number colour, size;
  widget_slider sliders[7];
  widget_toggle wrap;
};
dot_group groups[DOT_STYLE_COUNT];

struct slider_row {
  int32_t x, dy;
  const char* label;
  // A pointer to member names the field without an object, so one table serves every style;
  // panel_build joins it to the current style with d.*r.field.
  int32_t dot_style::*field;
  int32_t min, max;
};
// Order matters: panel_build places entries 0 to 2 before the wrap toggle and 3 to 6 after it, and
// each index also picks the widget in dot_group::sliders.
constexpr slider_row slider_rows[7] = {
    {18, 0, "sin", &dot_style::sin, 1, 20000},       {18, 1, "amp", &dot_style::amp, 0, 39},
    {18, 2, "mul", &dot_style::mul, 1, 20000},       {33, 0, "ssn", &dot_style::size_sin, 1, 20000},
    {33, 1, "sam", &dot_style::size_amp, 0, 39},     {33, 2, "sml", &dot_style::size_mul, 1, 20000},
    {33, 3, "z--", &dot_style::zsub, 1, 512},
};

constexpr const char* colour_labels[DOT_STYLE_COUNT] = {"#02#~169~dot1 col", "#02#~169~dot2 col",
                                                        "#02#~169~dot3 col"};
constexpr const char* size_labels[DOT_STYLE_COUNT] = {"#02#~169~dot1 size", "#02#~169~dot2 size",
                                                      "#02#~169~dot3 size"};

void panel_build(source_ctx* ctx) {
  panel_window_begin(&window, "ZT-COLORS", &header);
  for (int c = 0; c < SHARED_COLOUR_COUNT; ++c) {
    pickers[c] = panel_colour_picker(&shared_colours[c].r, &shared_colours[c].g, &shared_colours[c].b);
    window_add_item(&window, 1 + 6 * c, 0, &pickers[c], item_colour_picker);
  }
  for (int s = 0; s < DOT_STYLE_COUNT; ++s) {
    dot_style& d = dot_styles[s];
    dot_group& g = groups[s];
    // Style 1 starts at row 12: its lowest items, the wrap toggle and the last slider, are on row
    // 15, and style 2 begins at row 17.
    const int top = 7 + 5 * s;
    g.colour = panel_number(colour_labels[s], 0, 31, &d.colour, "^HELP^");
    g.size = panel_number(size_labels[s], 0, 39, &d.size, "^HELP^");
    window_add_item(&window, 1, top, &g.colour, item_number);
    window_add_item(&window, 1, top + 2, &g.size, item_number);
    for (int i = 0; i < 3; ++i) {
      const slider_row& r = slider_rows[i];
      g.sliders[i] = panel_slider(r.label, 8, 1, r.min, r.max, &(d.*r.field));
      // Set after the assignment above, which replaces the whole widget.
      g.sliders[i].flags = 1;
      window_add_item(&window, r.x, top + r.dy, &g.sliders[i], item_slider);
    }
    g.wrap = PANEL_TOGGLE(&d.size_wrap, "size wrap");
    window_add_item(&window, 15, top + 3, &g.wrap, item_toggle);
    for (int i = 3; i < 7; ++i) {
      const slider_row& r = slider_rows[i];
      g.sliders[i] = panel_slider(r.label, 8, 1, r.min, r.max, &(d.*r.field));
      g.sliders[i].flags = 1;
      window_add_item(&window, r.x, top + r.dy, &g.sliders[i], item_slider);
    }
  }
  window_create_items(&window);
  ctx->panel = &window;
}

// Supplies no startup or defaults step, so nothing in this module resets the shared values.
const source_module colors_module = {
    .block = &colors_block, .block_size = 1,
    .panel = panel_build,
};

}  // namespace

void colors_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(colors_module, command, ctx); }
