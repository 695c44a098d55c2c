/*
 * Turns key presses, knob steps, parameter lines and slider moves into three integer levels, and
 * those levels into a solid frame. All the ways in reach a level through level_field, so channel
 * numbers 0, 1 and 2 mean red, green and blue throughout. Knobs may push a level out of range; the
 * fill brings it back before use.
 */
#include "sources/generated/colour_levels.h"

#include <cstdio>
#include <cstring>

#include "core/frames.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/pixels.h"
#include "gui/gui_windows.h"
#include "sources/generated/generated_common.h"

namespace {

int32_t* level_field(colour_levels* levels, int channel) {
  return channel == 0 ? &levels->red_level : channel == 1 ? &levels->green_level : &levels->blue_level;
}

struct key_row {
  const char* letters;  // the five keys, 0 to 255
  int channel;
};
constexpr key_row key_rows[3] = {{"QWERT", 0}, {"ASDFG", 1}, {"ZXCVB", 2}};
constexpr int32_t key_values[5] = {0, 64, 128, 192, 255};

struct load_key {
  const char* name;
  int channel;
};
// Both spellings load, but saving writes only the long ones.
constexpr load_key load_keys[6] = {{"red_level", 0}, {"green_level", 1}, {"blue_level", 2},
                                   {"red", 0},       {"green", 1},       {"blue", 2}};

}  // namespace

void colour_levels_input(colour_levels* levels, const source_ctx* ctx) {
  // A pressed key ends the event even if it matches no letter, so knobs are looked at only when
  // there is none.
  if (uint8_t key = generated::pressed_key(ctx)) {
    for (const key_row& row : key_rows)
      for (int i = 0; i < 5; ++i)
        if (row.letters[i] == key) *level_field(levels, row.channel) = key_values[i];
    return;
  }
  for (int k = 0; k < 3; ++k) {
    int32_t delta = 0;
    if (!generated::knob_moved(ctx, k, &delta)) continue;
    *level_field(levels, k) += delta * (ctx->input->left_ctrl ? 16 : 8);
  }
}

bool colour_levels_load(colour_levels* levels, const char* key, const char* value) {
  for (const load_key& row : load_keys)
    if (strcmp(key, row.name) == 0) {
      *level_field(levels, row.channel) = text_to_int_clamped(value, 0, 255);
      return true;
    }
  return false;
}

bool colour_levels_load_line(colour_levels* levels, const char* line) {
  const generated::line_fields parts(line);
  return colour_levels_load(levels, parts.key, parts.value);
}

void colour_levels_save(const colour_levels* levels, void (*write_line)(const char*)) {
  if (!write_line) return;
  line_write_int(write_line, "red_level", levels->red_level);
  line_write_int(write_line, "green_level", levels->green_level);
  line_write_int(write_line, "blue_level", levels->blue_level);
}

void colour_levels_fill(colour_levels* levels, uint32_t* frame) {
  // Clamping comes before the null check, so the block is put in range even without a frame: 250
  // plus a Ctrl step of 16 is 266 and becomes 255.
  levels->red_level = clamp_int(levels->red_level, 0, 255);
  levels->green_level = clamp_int(levels->green_level, 0, 255);
  levels->blue_level = clamp_int(levels->blue_level, 0, 255);
  if (!frame) return;
  const uint8_t rgb[3] = {static_cast<uint8_t>(levels->red_level), static_cast<uint8_t>(levels->green_level),
                          static_cast<uint8_t>(levels->blue_level)};
  if (colour_word(rgb) == 0)
    gfx_clear_frame(frame);
  else
    frame_fill(frame, rgb);
}

void colour_levels_panel_build(gui_window* window, const char* title, colour_levels_panel* panel,
                               colour_levels* levels) {
  static const char* const labels[3] = {"  r", "  g", "  b"};
  window_init(window, title, 0, 0, 0, 0);
  panel_header_add(window, &panel->header);
  for (int c = 0; c < 3; ++c) {
    panel->sliders[c] = panel_slider(labels[c], 5, 8, 0, 255, level_field(levels, c));
    // The sliders land at x 1, 7 and 13, six apart for a width of 5. The window receives pointers
    // into panel and levels, so both must outlive it.
    window_add_item(window, 1 + 6 * c, 0, &panel->sliders[c], item_slider);
  }
  window_create_items(window);
}
