#include "tools/gifmaker/gifmaker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config_store.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/file_write.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/source_host.h"
#include "draw/lines.h"
#include "gui/gui_windows.h"
#include "picture/gif_codec.h"
#include "gui/panel_parts.h"

gifmaker_params gifmaker_block;

namespace {

constexpr uint8_t MARK_RGB[3] = {255, 192, 0};
constexpr int32_t MARK_ALPHA = 200;
constexpr int NAME_CAP = 512;

gifmaker_params* slot_block(source_ctx* ctx) {
  return ctx->slot_buffer ? static_cast<gifmaker_params*>(ctx->slot_buffer) : &gifmaker_block;
}

void set_defaults() {
  const int32_t w = frame_width, h = frame_height;
  gifmaker_params& p = gifmaker_block;
  p = {};
  p.start_x = (w - 1920) >> 1;  // halving rounded down, also below 0
  p.start_y = (h - 96) >> 1;
  p.end_x = w - 1;
  p.end_y = h - 1;
  p.snap_fps = 25;
  p.frame_delay = 25;
  p.snap_delay = 1;
  p.repeat = 1;
  p.endless = 1;
  p.fix_dim = 1;
  p.fix_w = 1920;
  p.fix_h = 96;
}

// Keeps the rectangle at fix_w x fix_h: from the first corner when it fits
// there, else from the frame's edge.
void fit_axis(int32_t* start, int32_t* end, int32_t size, int32_t limit) {
  const int32_t last = std::min(*start + size - 1, limit - 1);
  if (size > last - *start + 1) {
    *start = 0;
    *end = size - 1;
  } else {
    *end = last;
  }
}

void pointer_drag(gifmaker_params* p, const input_record* in) {
  if (!in || in->kind != INPUT_POINTER) return;
  if (!in->left) {
    p->dragging = 0;
    return;
  }
  if (!p->dragging) {
    p->start_x = in->x;
    p->start_y = in->y;
  }
  p->end_x = in->x;
  p->end_y = in->y;
  p->dragging = 1;
}

int32_t fps_of(const gifmaker_params* p) { return p->snap_fps < 1 ? 1 : p->snap_fps; }

uint16_t loop_count(const gifmaker_params* p) {
  if (!p->repeat) return 0;
  if (p->endless) return 65535;
  return static_cast<uint16_t>(std::clamp(p->repeat_count, 0, 65535));
}

// Begins a GIF with the rectangle cut to the frame; false when nothing of it
// lies on the frame (nothing is begun).
bool gif_begin(gifmaker_params* p) {
  int32_t x0 = std::min(p->start_x, p->end_x), y0 = std::min(p->start_y, p->end_y);
  int32_t x1 = std::max(p->start_x, p->end_x), y1 = std::max(p->start_y, p->end_y);
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, frame_width - 1);
  y1 = std::min(y1, frame_height - 1);
  if (x1 < x0 || y1 < y0) return false;
  p->region_x = x0;
  p->region_y = y0;
  p->region_w = x1 - x0 + 1;
  p->region_h = y1 - y0 + 1;
  return gif_encode_begin(p->region_w, p->region_h, loop_count(p)) != 0;
}

// The region of a GIF already begun must still lie on the frame (the render
// size is fixed while the show runs; a copied block may say otherwise).
bool region_on_frame(const gifmaker_params* p) {
  return p->region_x >= 0 && p->region_y >= 0 && p->region_w > 0 && p->region_h > 0 &&
         p->region_x + p->region_w <= frame_width && p->region_y + p->region_h <= frame_height;
}

void capture(gifmaker_params* p, int slot) {
  p->add_frame = 0;
  p->last_snap = engine_now;
  uint32_t* spare = slot_spare_frame[slot];
  if (!frame_out || !spare) return;
  if (p->gif_frames == 0 && !gif_begin(p)) return;
  if (!region_on_frame(p)) return;
  for (int32_t r = 0; r < p->region_h; ++r)
    memcpy(spare + static_cast<size_t>(r) * p->region_w,
           frame_out + static_cast<size_t>(p->region_y + r) * frame_width + p->region_x,
           static_cast<size_t>(p->region_w) * 4);
  const int32_t delay = p->snap_delay ? 100 / fps_of(p) : p->frame_delay;
  if (gif_encode_frame(spare, delay)) p->gif_frames += 1;
}

// Reserves the first free name among `name` and its numbered variants
// ("%s%03d.gif"), so a save never replaces an earlier one; false when none
// could be made.
bool free_name(char* name, size_t cap) {
  char base[NAME_CAP];
  snprintf(base, sizeof base, "%s", name);
  char* dot = strrchr(base, '.');
  if (dot) *dot = 0;
  char candidate[NAME_CAP];
  snprintf(candidate, sizeof candidate, "%s", name);
  for (int number = 0; number < 1000; ++number) {
    if (number > 0 && snprintf(candidate, sizeof candidate, "%s%03d.gif", base, number) >= NAME_CAP) return false;
    char lowered[NAME_CAP], path[NAME_CAP];
    if (data_name_is_absolute(candidate))
      snprintf(lowered, sizeof lowered, "%s", candidate);
    else if (!data_name_lower(lowered, sizeof lowered, candidate))
      return false;
    if (!data_disk_path(path, sizeof path, lowered, 0)) return false;
    const int fd = file_create_new(path, 0644);
    if (fd >= 0) {
      close(fd);
      snprintf(name, cap, "%s", candidate);
      return true;
    }
    if (errno != EEXIST) {
      log_line("gifmaker: can't create %s: %s; not saved", candidate, strerror(errno));
      return false;
    }
  }
  return false;
}

void save(gifmaker_params* p) {
  p->save_request = 0;
  // Nothing captured since start-up or the last save: no file.
  if (p->gif_frames == 0) return;
  char stamp[16] = "";
  timestamp_text(stamp);
  // The snapshot folder; an empty key names no folder (it would put the file
  // at the disk's root), so it counts as missing, as for the snapshots.
  char folder[NAME_CAP];
  snprintf(folder, sizeof folder, "%s", ini_has("snap_dir") && ini_get("snap_dir")[0] ? ini_get("snap_dir") : "snap");
  for (size_t n = strlen(folder); n > 1 && (folder[n - 1] == '\\' || folder[n - 1] == '/');) folder[--n] = 0;
  char name[NAME_CAP];
  snprintf(name, sizeof name, "%s\\vexa-%s.gif", folder, stamp);
  // The folder is made when missing, as the snapshots make theirs; one line
  // names what kept it from being made.
  const int folder_error = data_folder_make(folder);
  if (folder_error)
    log_line("gifmaker: can't make the folder %s: %s; %s not saved", folder, strerror(folder_error), name);
  // The log names the file and its frame count: the only sign of a save.
  else if (free_name(name, sizeof name)) {
    if (gif_encode_end(name)) {
      log_line("gifmaker: saved %s, %d frames", name, p->gif_frames);
    } else {
      // The name was held by an empty file of our own: it goes with the save.
      char lowered[NAME_CAP];
      if (data_name_is_absolute(name))
        data_remove_made(name);
      else if (data_name_lower(lowered, sizeof lowered, name))
        data_remove_made(lowered);
    }
  }
  p->gif_frames = 0;
}

void draw(const gifmaker_params* p, uint32_t* out) {
  if (!out) return;
  if (frame_out && frame_out != out)
    memcpy(out, frame_out, static_cast<size_t>(frame_width) * frame_height * 4);
  gfx_rect_aa(out, p->start_x, p->start_y, p->end_x, p->end_y, MARK_RGB, MARK_ALPHA);
  gfx_rect(out, p->start_x - 1, p->start_y - 1, p->start_x + 1, p->start_y + 1, MARK_RGB);
  gfx_rect(out, p->end_x - 1, p->end_y - 1, p->end_x + 1, p->end_y + 1, MARK_RGB);
}

void render(gifmaker_params* p, source_ctx* ctx) {
  const bool due = p->add_frame || (p->auto_snap && engine_now - p->last_snap >= 1000 / fps_of(p));
  if (due) capture(p, ctx->slot < SLOT_COUNT ? ctx->slot : SLOT_COUNT - 1);
  if (p->save_request) save(p);
  draw(p, ctx->frame ? *ctx->frame : nullptr);
}

// ------------------------------------------------------------ panel

gui_window window;
widget_custom header;
widget_number corners[4];
widget_number frames_number, fps_number, delay_number, repeat_number;
widget_text_menu commands;
widget_toggle auto_toggle, fix_toggle, delay_toggle, repeat_toggle, endless_toggle;

widget_number number(const char* label, int32_t min, int32_t max, int32_t* value) {
  return panel_number(label, min, max, value, "^DESC^");
}

void panel_build(source_ctx* ctx) {
  gifmaker_params& p = gifmaker_block;
  panel_window_begin(&window, "GIFMAKER", &header);
  corners[0] = number("--sx", 0, frame_width - 1, &p.start_x);
  corners[1] = number("--sy", 0, frame_height - 1, &p.start_y);
  corners[2] = number("--ex", 0, frame_width - 1, &p.end_x);
  corners[3] = number("--ey", 0, frame_height - 1, &p.end_y);
  for (int i = 0; i < 4; ++i) window_add_item(&window, 1, 1 + i, &corners[i], item_number);
  frames_number = number("--frames", 0, 999, &p.gif_frames);
  window_add_item(&window, 20, 1, &frames_number, item_number);
  commands = panel_text_menu(
      gifmaker_command, {{0, 0, "create", ""}, {10, 0, "add frame", ""}, {0, 2, "save", ""}, {10, 2, "erase", ""}});
  window_add_item(&window, 20, 3, &commands, item_text_menu);
  auto_toggle = PANEL_TOGGLE(&p.auto_snap, "auto snap");
  window_add_item(&window, 20, 7, &auto_toggle, item_toggle);
  fps_number = number("--snap fps", 1, 100, &p.snap_fps);
  window_add_item(&window, 20, 8, &fps_number, item_number);
  // (20, 10) is the repeat toggle's cell.
  fix_toggle = PANEL_TOGGLE(&p.fix_dim, "fix dim");
  window_add_item(&window, 1, 10, &fix_toggle, item_toggle);
  delay_number = number("--frame delay", 0, 999, &p.frame_delay);
  window_add_item(&window, 1, 7, &delay_number, item_number);
  delay_toggle = PANEL_TOGGLE(&p.snap_delay, "snap delay");
  window_add_item(&window, 1, 8, &delay_toggle, item_toggle);
  repeat_toggle = PANEL_TOGGLE(&p.repeat, "repeat");
  window_add_item(&window, 20, 10, &repeat_toggle, item_toggle);
  repeat_number = number("--repeat", 0, 65536, &p.repeat_count);
  window_add_item(&window, 20, 11, &repeat_number, item_number);
  endless_toggle = PANEL_TOGGLE(&p.endless, "endless");
  window_add_item(&window, 20, 12, &endless_toggle, item_toggle);
  window_create_items(&window);
  ctx->panel = &window;
}

}  // namespace

void gifmaker_command(int32_t index) {
  if (index == 1) gifmaker_block.add_frame = 1;
  if (index == 2) gifmaker_block.save_request = 1;
}

namespace {

const source_module gifmaker_module = {
    .block = &gifmaker_block, .block_size = static_cast<int32_t>(sizeof gifmaker_block),
    .startup = [](source_ctx* ctx) {
      ctx->tool_flag = 1;
      gif_palette_default();
    },
    .defaults = [](source_ctx*) { set_defaults(); },
    .tick = [](source_ctx* ctx) {
      gifmaker_params* p = slot_block(ctx);
      if (p->fix_dim) {
        fit_axis(&p->start_x, &p->end_x, p->fix_w, frame_width);
        fit_axis(&p->start_y, &p->end_y, p->fix_h, frame_height);
      }
    },
    .input = [](source_ctx* ctx) { pointer_drag(slot_block(ctx), ctx->input); },
    .render = [](source_ctx* ctx) { render(slot_block(ctx), ctx); },
    .panel = panel_build,
};

}  // namespace

void gifmaker_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(gifmaker_module, command, ctx); }
