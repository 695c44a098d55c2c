/*
 * Copies one stored frame from the shared ring into the slot's layer and keeps the count of slots
 * that use this source. Keys, the knob, loaded lines and the panel change render_pos or the store
 * point, and the next render turns render_pos into a ring index. Store point, user count and ring
 * position are single values shared by all slots, while the rest sits in the block. Defaults,
 * attach and release each recount the users from the slot table instead of stepping a number up
 * and down.
 */
#include "sources/generated/render.h"

#include <cstdio>
#include <cstring>

#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/pixels.h"
#include "faders/layer_buffers.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"
#include "mixer/render_store.h"
#include "sources/generated/generated_common.h"

render_params render_static;
picture render_preview;
// References, not copies: a write to render_users lands in render_store_users, and a read of
// render_ring_pos gives the store's index at that moment.
uint8_t& render_users = render_store_users;
uint8_t& render_ring_pos = render_store_index;

namespace {

constexpr int32_t RING_LAST = RENDER_STORE_SLOTS - 1;

gui_window window;
widget_custom header;
widget_callback preview_callback;
widget_picture preview_item;
widget_spinner store_spinner;
widget_number pos_number;

// The count follows the slots themselves, so copies, swaps and releases
// never let it drift.
void users_recount(int except) { render_users = render_users_count(except); }

void defaults() {
  users_recount(-1);
  render_store_point = 0;
  render_static.skip_first = 1;
  render_static.render_pos = RING_LAST;
}

void input(source_ctx* ctx, render_params* p) {
  if (uint8_t key = generated::pressed_key(ctx)) {
    // Key '1' gives 0, the newest frame, and '8' gives 7, the oldest. Any key ends the call, so a
    // knob move is not looked at then.
    if (key >= '1' && key <= '8') p->render_pos = key - '1';
    if (key == 'M') render_store_point = 0;
    if (key == 'O') render_store_point = 1;
    return;
  }
  int32_t delta = 0;
  if (generated::knob_moved(ctx, 0, &delta)) p->render_pos = clamp_int(p->render_pos + delta, 0, RING_LAST);
}

void render(source_ctx* ctx, render_params* p) {
  uint32_t* frame = generated::render_target(ctx);
  if (!frame) return;
  if (p->clear) {
    gfx_clear_frame(frame);
    p->clear = 0;
  }
  // Tested after the clear, so a render with both flags set blanks the frame and then stops
  // without copying.
  if (p->skip_first) {
    p->skip_first = 0;
    return;
  }
  // Counts back from the ring position and wraps: at position 3 with render_pos 5 the difference
  // is -2, and adding 8 gives slot 6. The clamp keeps the difference at -7 or above, so one
  // addition is enough.
  int32_t index = render_ring_pos - clamp_int(p->render_pos, 0, RING_LAST);
  if (index < 0) index += RENDER_STORE_SLOTS;
  // An empty place in the ring leaves the frame as it was. The copy length takes stored frames to
  // have the current frame size at 4 bytes a pixel.
  if (const uint32_t* stored = render_store_frames[index % RENDER_STORE_SLOTS])
    memcpy(frame, stored, static_cast<size_t>(frame_width) * frame_height * 4);
}

void save(const render_params* p, void (*write_line)(const char*)) {
  if (!write_line) return;
  char line[64];
  // Any store point other than 0 is written as output, and load turns any word other than output
  // into 0, so both settings survive a save and load.
  snprintf(line, sizeof line, "store_point,%s", render_store_point == 0 ? "mixer" : "output");
  write_line(line);
  line_write_int(write_line, "render_pos", p->render_pos);
}

void load(render_params* p, const char* line) {
  const generated::line_fields parts(line);
  const char* key = parts.key;
  const char* value = parts.value;
  if (strcmp(key, "store_point") == 0) {
    render_store_point = strcmp(value, "output") == 0 ? 1 : 0;
  } else if (strcmp(key, "render_pos") == 0) {
    // An empty value means 0 and never reaches the number parser.
    p->render_pos = value[0] ? text_to_int_clamped(value, 0, RING_LAST) : 0;
  } else if (strcmp(key, "clear") == 0) {
    // A one-shot request, not a setting: save does not write it and the next render that has a
    // frame resets it.
    p->clear = 1;
  }
}

void preview_mouse(widget_picture*) {}

void panel(source_ctx* ctx) {
  // The size must match the 80 x 60 pixels of 4 bytes that render_preview_update writes.
  picture_alloc32(&render_preview, 80, 60);
  window_init(&window, "RENDER", 0, 0, 0, 0);
  panel_header_add(&window, &header);
  preview_callback = {2, render_preview_update};
  window_add_item(&window, 0, 0, &preview_callback, item_callback);
  preview_item = {};
  preview_item.pic = &render_preview;
  preview_item.help = "^HELP^";
  preview_item.mouse = preview_mouse;
  window_add_item(&window, 1, 0, &preview_item, item_picture);
  store_spinner = {};
  store_spinner.count = 2;
  store_spinner.index = &render_store_point;
  store_spinner.last = -1;
  store_spinner.entries[0] = {"mixer2", ""};
  store_spinner.entries[1] = {"output", ""};
  window_add_item(&window, 12, 1, &store_spinner, item_spinner);
  pos_number = {};
  pos_number.label = "~169~~167~~167~~170~len";
  pos_number.min = 0;
  pos_number.max = RING_LAST;
  pos_number.value = &render_static.render_pos;
  pos_number.last = -1;
  pos_number.help = "";
  window_add_item(&window, 12, 2, &pos_number, item_number);
  // ctx->panel still points here after the return, which is why the window has static storage.
  ctx->panel = &window;
  window_create_items(&window);
}

}  // namespace

uint8_t render_users_count(int except) {
  const int row = source_row_find("render");
  if (row < 0) return 0;
  uint8_t n = 0;
  for (int s = 0; s < SLOT_COUNT; ++s)
    if (s != except && source_slots[s].source == row) ++n;
  return n;
}

// Shows the GUI slot's last output, sampled down; makes no render of its own.
void render_preview_update(int32_t bit) {
  preview_item.pic = &render_preview;
  preview_item.redraw = gui_state.redraw_frames;
  if (!render_preview.pixels) return;
  uint32_t* dest = reinterpret_cast<uint32_t*>(render_preview.pixels);
  // Slots 0 to 3 have their layer at index 4 to 7. For another slot, or a layer without a buffer,
  // the preview turns black.
  const uint32_t* last = gui_slot >= 0 && gui_slot < 4 ? layer_buffers[4 + gui_slot] : nullptr;
  if (last)
    frame_sample80x60(dest, last);
  else
    memset(dest, 0, 80 * 60 * 4);
}

namespace {

render_params* params_of(source_ctx* ctx) { return generated::slot_block(ctx, &render_static); }

// Release leaves out the slot being given up, so the count is right even while source_slots still
// names this source there. Attach and defaults count every slot.
const source_module render_module = {
    .block = &render_static, .block_size = sizeof(render_params),
    .defaults = [](source_ctx*) { defaults(); },
    .input = [](source_ctx* ctx) { input(ctx, params_of(ctx)); },
    .render = [](source_ctx* ctx) { render(ctx, params_of(ctx)); },
    .save = [](source_ctx* ctx) { save(params_of(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load(params_of(ctx), ctx->line); },
    .release = [](source_ctx* ctx) { users_recount(ctx->slot); },
    .attach = [](source_ctx*) { users_recount(-1); },
    .panel = panel,
};

}  // namespace

void render_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(render_module, command, ctx); }
