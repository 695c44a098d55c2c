/*
 * Turns two typed strings into one grey picture and copies it to the frame on each render.
 * typer_text_refresh does the costly text rendering, and runs when an entry is committed or the
 * size changes. Position and centring are read at drawing time, so they take effect without a new
 * picture. The panel edits the static block, while rendering prefers a slot's own block when there
 * is one.
 */
#include "sources/text/typer.h"

#include <cstdio>
#include <cstring>

#include "core/config_store.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "draw/blitters.h"
#include "draw/pixels.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "picture/truetype_text.h"
#include "gui/source_panel.h"

typer_params typer_static;
char typer_text1[50];
char typer_text2[50];
picture typer_picture;

namespace {

// Stays below the 50 bytes of typer_text1 and typer_text2, leaving room for the terminator.
constexpr int entry_chars = 43;

// The window is given the addresses of these widgets, so they have to outlive the call to panel.
gui_window window;
widget_custom header_item;
widget_text_entry entries[2];
widget_xy_pad pad;
widget_number_cb size_item;
widget_toggle centre_item;

void render(const typer_params* p, uint32_t* frame) {
  gfx_clear_frame(frame);
  // Without a picture the frame is still cleared, so nothing from before remains.
  if (!typer_picture.pixels) return;
  int32_t x = p->x, y = p->y;
  if (p->centre) {
    // A picture of 200 in a frame of 640 starts at 220; one wider than the frame starts at a
    // negative x and is cut evenly.
    x = (frame_width - typer_picture.width) >> 1;
    y = (frame_height - typer_picture.height) >> 1;
  }
  blit_grey(frame, x, y, -1, -1, &typer_picture, 0, 0);
}

void panel(source_ctx* ctx) {
  window_init(&window, "TYPER", 0, 0, 0, 0);
  panel_header_add(&window, &header_item);
  char* texts[2] = {typer_text1, typer_text2};
  for (int i = 0; i < 2; ++i) {
    entries[i] = {};
    entries[i].label = "";
    entries[i].text = texts[i];
    entries[i].width = entry_chars;
    entries[i].capacity = entry_chars;
    entries[i].commit = typer_text_refresh;
    entries[i].help = "^HELP^";
    window_add_item(&window, 1, 1 + i, &entries[i], item_text_entry);
  }
  pad = {};
  pad.w = 64;
  pad.h = 48;
  // The pad works on the static block's coordinates directly, not on a slot's copy.
  pad.x = &typer_static.x;
  pad.y = &typer_static.y;
  pad.last_x = pad.last_y = -1;
  pad.help = "^HELP^";
  window_add_item(&window, 1, 4, &pad, item_xy_pad);
  size_item = {"~169~size", 8, 128, typer_size_get, typer_size_set, -1, "^HELP^"};
  window_add_item(&window, 10, 4, &size_item, item_number_cb);
  centre_item = {};
  centre_item.flag = &typer_static.centre;
  centre_item.last = -1;
  centre_item.off = {"center~166~~160~~161~", "^HELP^"};
  centre_item.on = {"center~166~~162~~163~", "^HELP^"};
  window_add_item(&window, 10, 5, &centre_item, item_toggle);
  window_create_items(&window);
  // The pad covers the frame as it is now.
  pad.x_min = 0;
  pad.x_max = frame_width - 1;
  pad.y_min = 0;
  pad.y_max = frame_height - 1;
  pad.x_home = frame_width / 2;
  pad.y_home = frame_height / 2;
  ctx->panel = &window;
}

}  // namespace

void typer_text_refresh() {
  char work[256];
  // The strings are joined with nothing between them; a break needs a "^", so "AB^" and "CD" give
  // two lines.
  snprintf(work, sizeof work, "%s%s", typer_text1, typer_text2);
  picture_free(&typer_picture);
  for (char* c = work; *c; ++c)
    if (*c == '^') *c = '\n';
  char font[128];
  if (ini_has("typer_font"))
    snprintf(font, sizeof font, "typer\\%s", ini_get("typer_font"));
  else
    snprintf(font, sizeof font, "typer\\default.ttf");
  // The size is narrowed to a byte, which the panel's limit of 128 fits.
  ft_render_text(work, 0, -1, font, uint8_t(typer_static.size), 1.0f, 1.3f, &typer_picture, 0, 0, 0);
}

int32_t typer_size_get() { return typer_static.size; }

void typer_size_set(int32_t v) {
  // The size must be stored before the refresh, which reads it from the block.
  typer_static.size = v;
  typer_text_refresh();
}

void typer_reset() {
  picture_free(&typer_picture);
  typer_picture = picture{};
  typer_text1[0] = typer_text2[0] = 0;
  // This leaves the size at 0; the startup step sets it to 32 again.
  typer_static = typer_params{};
}

namespace {

const source_module typer_module = {
    .block = &typer_static, .block_size = sizeof(typer_static), .needs = MODULE_NEEDS_FRAME,
    .startup = [](source_ctx*) {
      picture_free(&typer_picture);
      typer_text1[0] = typer_text2[0] = 0;
      typer_static.size = 32;
    },
    .defaults = [](source_ctx*) { typer_static.x = typer_static.y = 0; },
    .render = [](source_ctx* ctx) {
      render(ctx->slot_buffer ? static_cast<const typer_params*>(ctx->slot_buffer) : &typer_static, *ctx->frame);
    },
    .panel = panel,
};

}  // namespace

void typer_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(typer_module, command, ctx); }
