// The capture source's module state, parameter block, commands, keys,
// parameter lines, configuration, start-up and panel.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/config_store.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/program_state.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "gui/gui_items.h"
#include "gui/gui_state.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "picture/image_cache.h"
#include "sources/media/capture/capture.h"
#include "gui/source_panel.h"

namespace capture {
// While this is 0 the intake drops incoming frames and the render just clears its frame, so
// neither touches buffers that may not exist yet.
std::atomic<uint8_t> capture_ready{0};
// Raised by the defaults and attach commands and lowered by release; at zero or below the intake
// drops frames and the ring stops advancing.
std::atomic<int32_t> capture_use_count{0};
int32_t capture_width = 0, capture_height = 0, capture_bits = 0, capture_pixel_count = 0, capture_format = 0;
uint8_t display_class = 0;
int32_t capture_buffer_count = 0;
std::atomic<uint8_t> freeze{0}, flip_vert{0}, wide_16_9{0}, wide_full{0};
// Entries from capture_buffer_count upwards stay null; the intake and the render index modulo that
// count.
uint32_t* capture_ring[CAPTURE_RING_MAX] = {};
std::atomic<int32_t> write_index{0};
// One byte offset into a capture frame per render pixel, allocated just for display class 2.
int32_t* index_map = nullptr;
uint32_t* scale_temp = nullptr;
int32_t layer_width = 0, layer_height = 0;
// Held for a whole frame conversion and for a whole render, so a ring entry is not shown half
// written.
std::mutex capture_lock;
picture live_picture = {};
// The engine_now of the last copy into live_picture; several slots rendering at the same engine
// time thus copy it once.
int32_t live_picture_time = -1;
picture capture_thumbs[CAPTURE_PREVIEW_SLOTS] = {};
uint8_t thumb_fresh[CAPTURE_PREVIEW_SLOTS] = {};
}  // namespace capture

using namespace capture;

capture_params capture_static;

namespace {

constexpr int32_t DEFAULT_RING = 16;
// Indexed by display_mode and used for both saving and loading, so the order must match the mode
// numbers.
const char* const display_names[] = {"320240_display_norm", "320240_display_smooth", "320240_display_mesh2x2",
                                     "320240_display_mesh4x4"};

gui_window capture_panel;
widget_custom header_item;
widget_callback update_item;
widget_picture preview_item;
// The frame the panel renders a slot into when no render refreshed its
// preview; a frame of the render size owned by this module.
uint32_t* panel_frame = nullptr;
int64_t panel_frame_bytes = 0;

// Frees what an earlier start-up made (a start-up runs once per program; a
// second one only comes from tests, which must not pile up buffers).
void buffers_free() {
  // Pointers are reset as they are freed, because a failed start-up and the next one both come
  // through here.
  for (uint32_t*& f : capture_ring) {
    free(f);
    f = nullptr;
  }
  free(index_map);
  index_map = nullptr;
  free(scale_temp);
  scale_temp = nullptr;
}

// alloc_zeroed for a count of 32-bit words counted in 64 bits; a block too
// large for its 32-bit size is refused as the allocator refuses one.
template <typename T>
bool alloc_words(T** out, int64_t words) {
  // The largest accepted count is 536870911 words (2147483644 bytes); one more makes 2147483648,
  // which no longer fits and is passed on as -1.
  int64_t bytes = words * 4;
  return alloc_zeroed(out, (words < 0 || bytes > INT32_MAX) ? -1 : static_cast<int32_t>(bytes)) != 0;
}

void startup(source_ctx* ctx) {
  // Cleared before anything else, so that frames arriving during the set-up below are dropped.
  capture_ready = 0;
  capture_use_count = 0;
  capture_width = capture_height = capture_bits = capture_pixel_count = capture_format = 0;
  display_class = 0;
  capture_buffer_count = 0;
  freeze = 0;
  flip_vert = 0;
  wide_16_9 = 0;
  wide_full = 0;
  buffers_free();
  if (ini_has("capture_16:9")) wide_16_9 = 1;
  if (ini_has("capture_wide_full")) wide_full = 1;
  if (ini_has("capture_flip_vert")) flip_vert = 1;
  // At least 1, since the intake divides by this count when it advances write_index.
  capture_buffer_count =
      ini_has("capture_buffer_size") ? ini_get_int_clamped("capture_buffer_size", 1, CAPTURE_RING_MAX) : DEFAULT_RING;

  int32_t w = 0, h = 0, bits = 0, format = 0;
  // On success the device is already streaming, so each later failure has to close it again.
  if (!capture_open(&w, &h, &bits, &format)) {
    ctx->failed = 1;
    return;
  }
  // The bit depth matters for format 0 alone; the other three pass whatever depth is reported.
  const bool accepted = (format == 0 && (bits == 16 || bits == 24 || bits == 32)) || format == 1 || format == 2 ||
                        format == 3;
  if (!accepted) {
    log_line("capture error: please use uncompressed 16,24,32 bit RGB, UYVY, YUY2 or I420 modes.");
    capture_close();
    ctx->failed = 1;
    return;
  }
  capture_width = w;
  capture_height = h;
  capture_bits = bits;
  capture_format = format;
  // The product is taken in 64 bits. A size whose count saturates here is also refused by
  // alloc_words below, which gets the full value, so the start-up fails before the saturated count
  // is used.
  const int64_t pixels = static_cast<int64_t>(w) * h;
  capture_pixel_count = pixels > INT32_MAX ? INT32_MAX : static_cast<int32_t>(pixels);
  // The render compares these with the current render size and clears its frame on a mismatch, as
  // index_map fits one size.
  layer_width = frame_width;
  layer_height = frame_height;
  // The doubling and copying paths have 640x480 written into their loops, so any other render size
  // must take the offset map, even for a 320x240 capture.
  const bool layer640 = frame_res_class == 0 && frame_width == 640 && frame_height == 480;
  if (layer640 && w == 320 && h == 240)
    display_class = 0;
  else if (layer640 && w == 640 && h == 480)
    display_class = 1;
  else
    display_class = 2;

  // A missing buffer closes the device: the source never becomes ready with a
  // ring entry, scale_temp, index_map or live picture it would write through.
  bool ok = w > 0 && h > 0;
  if (ok && display_class == 2) {
    ok = alloc_words(&index_map, static_cast<int64_t>(frame_width) * frame_height);
    if (ok) capture_index_map_build(index_map, w, h, frame_width, frame_height);
  }
  if (ok) ok = alloc_words(&scale_temp, pixels);
  // Stops at the first refusal. A 640x480 capture takes 1228800 bytes per entry, so the default 16
  // entries take 19660800.
  for (int32_t i = 0; ok && i < capture_buffer_count; ++i) ok = alloc_words(&capture_ring[i], pixels);
  if (ok) ok = picture_alloc32(&live_picture, frame_width, frame_height) != 0 && live_picture.pixels;
  if (!ok) {
    capture_close();
    buffers_free();
    ctx->failed = 1;
    return;
  }
  live_picture.alpha = 1;
  live_picture_time = -1;
  // Added once: when the name already leads to this picture, a repeated start-up leaves the cache
  // entry alone.
  if (img_cache_find("<live-capture>") != &live_picture) img_cache_add(&live_picture, "<live-capture>", "capture");
  // Set last, when the sizes, the ring and the map are complete, because the intake may use them
  // from this moment.
  capture_ready = 1;
}

void save_lines(const capture_params* p, void (*write)(const char*)) {
  if (!write) return;
  // A mode outside 0..3 writes no line, which also keeps the index inside the table.
  if (p->display_mode >= 0 && p->display_mode <= 3) write(display_names[p->display_mode]);
  line_write_int(write, "frame_delay", p->frame_delay);
}

void load_line(capture_params* p, const char* line) {
  if (!line) return;
  char key[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX];
  text_field_first(line, key);
  text_field2(line, value);
  // A display line carries its meaning in the key alone; a key matching no name leaves the mode as
  // it was.
  for (int32_t m = 0; m < 4; ++m)
    if (!strcmp(key, display_names[m])) p->display_mode = m;
  if (!strcmp(key, "frame_delay")) p->frame_delay = text_atoi(value);
}

void toggle(std::atomic<uint8_t>& flag) { flag.store(flag.load() ? 0 : 1); }

// Turns one stepping choice over; switching it on switches the other two off.
void choose(uint8_t& on, uint8_t& other1, uint8_t& other2) {
  // All three may end up off, and the render then starts from the newest entry.
  on = on ? 0 : 1;
  if (on) other1 = other2 = 0;
}

void panel_build(source_ctx* ctx) {
  for (int s = 0; s < CAPTURE_PREVIEW_SLOTS; ++s) {
    // The size frame_sample80x60 fills; the render skips the preview if the pixels are missing.
    picture_alloc32(&capture_thumbs[s], 80, 60);
    thumb_fresh[s] = 0;
  }
  window_init(&capture_panel, "CAPTURE", 0, 0, 0, 0);
  panel_header_add(&capture_panel, &header_item);
  update_item = {2, capture_panel_update};
  window_add_item(&capture_panel, 0, 0, &update_item, item_callback);
  preview_item = {};
  preview_item.help = "";
  window_add_item(&capture_panel, 1, 0, &preview_item, item_picture);
  ctx->panel = &capture_panel;
  window_create_items(&capture_panel);
}

capture_params* block_of(source_ctx* ctx) {
  return ctx->slot_buffer ? static_cast<capture_params*>(ctx->slot_buffer) : &capture_static;
}

}  // namespace

int32_t capture_delay_for_digit(int digit) {
  // With 16 entries and the newest at 5, digit 7 gives a delay of 12: 5 - 12 = -7, which the
  // render wraps to entry 9.
  static const int32_t delays[10] = {0, 1, 2, 3, 4, 6, 8, 12, 16, 32};
  return digit >= 0 && digit <= 9 ? delays[digit] : 0;
}

void capture_input(capture_params* p, const input_record* e) {
  if (!p || !e) return;
  if (e->kind == INPUT_KEY_DOWN) {
    char key = static_cast<char>(e->key);
    if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 32);
    // Display and stepping choices belong to this block, while freeze, 16:9, wide-full and flip
    // are module flags that act on every slot showing the source.
    if (e->modifiers == 0) {
      switch (key) {
        case '1':
        case '2':
        case '3':
        case '4':
          p->display_mode = key - '1';
          break;
        case 'R':
          choose(p->random_frame, p->step_back, p->step_forward);
          break;
        case 'B':
          choose(p->step_back, p->random_frame, p->step_forward);
          break;
        case 'F':
          choose(p->step_forward, p->random_frame, p->step_back);
          break;
        case 'C':
          toggle(freeze);
          // Stepping starts from the newest entry: if that is 5, the first render stepping back
          // shows 4 at zero delay.
          p->step_position = write_index.load();
          break;
        case 'W':
          toggle(wide_16_9);
          break;
        case 'Q':
          toggle(wide_full);
          break;
        case 'V':
          toggle(flip_vert);
          break;
        default:
          break;
      }
    }
    // The delay is not held to the ring here: the render takes it modulo N.
    if (e->left_ctrl && key >= '0' && key <= '9') p->frame_delay = capture_delay_for_digit(key - '0');
  } else if (e->kind == INPUT_POINTER && e->wheel != 0) {
    const int32_t n = capture_buffer_count > 0 ? capture_buffer_count : 1;
    // A positive wheel value shortens the delay. It is held to 0..n-1, so with 16 entries a delay
    // of 32 and one notch of 1 gives 31, then 15.
    int64_t d = static_cast<int64_t>(p->frame_delay) - e->wheel;
    if (d < 0) d = 0;
    if (d > n - 1) d = n - 1;
    p->frame_delay = static_cast<int32_t>(d);
  }
}

void capture_panel_update(int32_t) {
  const int32_t s = gui_slot;
  if (s < 0 || s >= CAPTURE_PREVIEW_SLOTS) return;
  preview_item.pic = &capture_thumbs[s];
  preview_item.redraw = gui_state.redraw_frames;
  // No render of this slot has filled the preview since the last update, so one is made here;
  // capture_render fills the thumbnail because the slot is gui_slot.
  if (!thumb_fresh[s]) {
    // Rendered into a frame of our own through a local pointer: the engine's
    // work frame keeps its identity. A render that hands its result over in
    // the slot's spare frame leaves that exchange undone here, so the spare
    // frame stays the slot's.
    const int64_t bytes = static_cast<int64_t>(frame_width) * (frame_height + 1) * 4;
    // Reallocated when the render size changes; after a refusal the stored size stays 0, so the
    // next update tries again.
    if (bytes != panel_frame_bytes) {
      free(panel_frame);
      panel_frame = nullptr;
      panel_frame_bytes = 0;
      if (alloc_zeroed(&panel_frame, bytes > INT32_MAX ? -1 : static_cast<int32_t>(bytes))) panel_frame_bytes = bytes;
    }
    if (panel_frame) {
      uint32_t* f = panel_frame;
      slot_render_source(s, &f);
      // With 16:9 alone the framing swaps once, leaving our frame in the slot's spare place, and
      // this swaps it back. With 16:9 and wide-full together two swaps cancel out and nothing is
      // left to undo.
      if (f != panel_frame && slot_spare_frame[s] == panel_frame) std::swap(f, slot_spare_frame[s]);
    }
  }
  // Used up: the next update renders for itself unless a normal render sets the flag first.
  thumb_fresh[s] = 0;
}

namespace {

const source_module capture_module = {
    .block = &capture_static, .block_size = sizeof(capture_params), .needs = MODULE_NEEDS_FRAME,
    .startup = startup,
    .defaults = [](source_ctx*) {
      // Smooth doubling, no delay, no random or stepped choice, and a step position at the newest
      // entry.
      capture_static = {1, 0, 0, 0, 0, write_index.load()};
      capture_use_count.fetch_add(1);
    },
    .tick = [](source_ctx*) { std::this_thread::yield(); },
    .input = [](source_ctx* ctx) { capture_input(block_of(ctx), ctx->input ? ctx->input : &input_event); },
    .render = [](source_ctx* ctx) { capture_render(ctx->slot, block_of(ctx), ctx->frame); },
    .save = [](source_ctx* ctx) { save_lines(block_of(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load_line(block_of(ctx), ctx->line); },
    .release = [](source_ctx*) { capture_use_count.fetch_sub(1); },
    .attach = [](source_ctx*) { capture_use_count.fetch_add(1); },
    .shutdown = [](source_ctx*) {
      // Cleared before closing, so a frame delivered during the close is dropped.
      capture_ready = 0;
      capture_close();
    },
    .panel = panel_build,
};

}  // namespace

void capture_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(capture_module, command, ctx); }
