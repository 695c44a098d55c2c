/*
 * Runs the emulated PC as a picture source and paints its text screen. Each render call takes the
 * machine lock, runs one batch of instructions, then draws: raw RAM fills the frame as pixels, the
 * text cells go over it, and the cursor bar comes last. Startup and the panel's reset link boot
 * the machine under the same lock, so a boot cannot land between a batch and its drawing. The
 * machine state is global, so every context shows the same guest.
 */
#include "sources/dos/msdos_source.h"

#include <algorithm>
#include <cstring>

#include "core/frames.h"
#include "core/source_host.h"
#include "draw/pixels.h"
#include "draw/gui_fonts.h"
#include "gui/gui_items.h"
#include "gui/gui_windows.h"
#include "sources/dos/cpu8086.h"
#include "sources/dos/pc_machine.h"

namespace {

constexpr int CELL_W = 16;
constexpr int CELL_H = 28;
constexpr uint8_t TEXT_FONT = 5;

const uint32_t text_fg_palette[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
// Only the first eight entries are reached, because drawing masks the background bits with 7.
const uint8_t text_bg_palette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF}};
const uint8_t cursor_colour[3] = {0xC0, 0xC0, 0xC0};

uint8_t params_byte = 0;  // the source has no parameters
gui_window dos_panel;

void reboot() {
  std::lock_guard<std::mutex> hold(emu_machine_lock());
  emu_boot();
}
widget_link reboot_link = {"reset", reboot, "^HELP^"};

// gfx_rect_fill with the rectangle cut to the frame first: the cells reach
// 1281 x 701 pixels and the guest may put the cursor anywhere.
void fill_clipped(uint32_t* frame, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* rgb) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, frame_width - 1);
  y1 = std::min(y1, frame_height - 1);
  gfx_rect_fill(frame, x0, y0, x1, y1, rgb);
}

}  // namespace

void msdos_draw(uint32_t* frame) {
  if (!frame || frame_width <= 0 || frame_height <= 0) return;
  // The RAM image, then a clear of only what it leaves.
  const size_t frame_bytes = size_t(frame_width) * size_t(frame_height) * 4;
  // The copy stops at the smaller of the two sizes, so it neither reads past RAM nor writes past
  // the frame.
  const size_t shown = std::min<size_t>(EMU_RAM_SIZE, frame_bytes);
  memcpy(frame, emu.ram, shown);
  memset(reinterpret_cast<uint8_t*>(frame) + shown, 0, frame_bytes - shown);
  const uint8_t* page = text_page();
  for (int r = 0; r < text_rows; ++r) {
    const int y = CELL_H * r;
    if (y >= frame_height) break;
    for (int c = 0; c < text_cols; ++c) {
      const int x = CELL_W * c;
      if (x >= frame_width) break;
      const uint8_t ch = page[(r * text_cols + c) * 2];
      // Attribute 0x1F gives white on blue; 0x9F gives the same, since bit 7 is dropped.
      const uint8_t a = page[(r * text_cols + c) * 2 + 1];
      fill_clipped(frame, x, y, x + CELL_W, y + CELL_H, text_bg_palette[(a >> 4) & 7]);
      font_draw_glyph(frame, uint16_t(x), uint16_t(y), TEXT_FONT, ch, text_fg_palette[a & 15]);
    }
  }
  // Drawn after the cells, or their backgrounds would cover it. For column 3, row 2 the bar runs
  // from (50, 82) to (62, 84).
  const int cx = CELL_W * emu.cursor_col, cy = CELL_H * emu.cursor_row;
  fill_clipped(frame, cx + 2, cy + 26, cx + 14, cy + 28, cursor_colour);
}

namespace {

const source_module msdos_module = {
    .block = &params_byte, .block_size = 1, .needs = MODULE_NEEDS_FRAME,
    .startup = [](source_ctx*) {
      std::lock_guard<std::mutex> hold(emu_machine_lock());
      emu_boot();
    },
    .defaults = [](source_ctx*) { dos_active = 1; },
    .render = [](source_ctx* ctx) {
      // One machine: two slots showing it run their batches one after the other.
      std::lock_guard<std::mutex> hold(emu_machine_lock());
      emu_cpu_run();
      msdos_draw(*ctx->frame);
    },
    .release = [](source_ctx*) { dos_active = 0; },
    .panel = [](source_ctx* ctx) {
      // dos_panel is static, so the pointer left in ctx->panel outlasts this call; a second
      // context gets the same window, set up again.
      window_init(&dos_panel, "MS-DOS", 0, 0, 0, 0);
      window_add_item(&dos_panel, 0, 0, &reboot_link, item_link);
      ctx->panel = &dos_panel;
      window_create_items(&dos_panel);
    },
};

}  // namespace

void msdos_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(msdos_module, command, ctx); }
