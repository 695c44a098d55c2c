/*
 * Plays vector video files back and forth. Startup reads a list, loads the named files whole and
 * indexes their frames; after that a tick moves the play position and folds it into shown_frame,
 * which render draws. The file table is shared by all slots, while the play state sits in the
 * slot's own buffer or, without one, in geoplay_static. Keys, saved lines and the panel change
 * that state, and a change of file by key or line goes through select_file. Commands enter through
 * geoplay_dispatch, and startup has to come first for there to be anything to play.
 */
#include "sources/media/geoplay/geoplay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config_store.h"
#include "core/data_files.h"
#include "core/data_pack.h"
#include "core/clock_state.h"
#include "core/data_text.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "gui/gui_items.h"
#include "gui/cells.h"
#include "gui/gui_windows.h"
#include "gui/panel_parts.h"
#include "gui/source_panel.h"

geoplay_file geoplay_files[GEOPLAY_MAX_FILES];
int32_t geoplay_file_count = 0;
geoplay_params geoplay_static;
gui_window geoplay_window;

namespace {

// Values follow the field order of geoplay_params: fill on, restart off, fill_freq 32, fill_alfa
// 255, which is opaque.
constexpr geoplay_params defaults_block = {0, 0, 0, 0.0f, 0, 1, 0, 32, 255, 0};

char name_buffer[128];
const char* name_last = nullptr;

widget_custom header_item;
widget_toggle fill_item;
widget_number freq_item;
widget_number alfa_item;
widget_text_cb name_item;
widget_toggle restart_item;

// Only GEOPLAY_SLOTS saved positions exist per file; a higher slot number shares the first.
int slot_index(const source_ctx* ctx) { return ctx->slot < GEOPLAY_SLOTS ? ctx->slot : 0; }

geoplay_params* block_of(source_ctx* ctx) {
  return ctx->slot_buffer ? static_cast<geoplay_params*>(ctx->slot_buffer) : &geoplay_static;
}

void startup(source_ctx* ctx) {
  geoplay_reset();
  char list[300];
  ini_list_path(list, sizeof list, "geoplay_list", "geoplay");
  uint8_t* text = nullptr;
  int32_t length = vec_read_file(list, &text);
  if (data_text_refused(&text, &length, list) || length < 0) {
    log_printf("geoplay error access %s", list);
    ctx->failed = 1;
    return;
  }
  int32_t cursor = 0;
  char line[512];
  // Stops at a full table, so list lines past GEOPLAY_MAX_FILES entries are not loaded.
  while (geoplay_file_count < GEOPLAY_MAX_FILES && read_line_mem(text, &length, &cursor, line, 511, 1)) {
    if (!line[0] || line[0] == '#' || line[0] == ';') continue;
    geoplay_file& f = geoplay_files[geoplay_file_count];
    // The entry needs its own copy because line is overwritten by the next read; geoplay_reset
    // frees it.
    f.name = strdup(line);
    char path[600];
    snprintf(path, sizeof path, "geoplay\\%s", line);
    f.size = vec_read_file(path, &f.data);
    // A file that failed to load still takes its place with no frames, so the files after it keep
    // their list index and a "vid" line still means the same entry.
    if (f.size < 0) {
      log_printf("error loading vector video %s", path);
      free(f.data);
      f.data = nullptr;
      f.frame_count = 0;
    } else {
      geoplay_vec_index(&f);
    }
    geoplay_file_count++;
  }
  free(text);
  if (geoplay_file_count == 0) {
    log_line("geoplay no vids loaded");
    ctx->failed = 1;
  }
}

// One tick of the play position; a file without frames stays at 0.
void tick(geoplay_params* p, int slot, uint8_t elapsed) {
  if (p->file_index < 0 || p->file_index >= geoplay_file_count) return;
  geoplay_file& f = geoplay_files[p->file_index];
  int32_t n = f.frame_count;
  if (n <= 0) {
    p->play_position = 0.0f;
    p->shown_frame = 0;
    return;
  }
  // One round trip is 2n - 1 steps: 4 frames give 7, shown as 0 1 2 3 3 2 1 at whole positions.
  float period = static_cast<float>(2 * n - 1);
  // 25 units of elapsed make one frame. One call can add up to 10.2 frames, several periods of a
  // short file, so the wrap has to be a loop.
  p->play_position += static_cast<float>(elapsed) / 25.0f;
  while (p->play_position >= period) p->play_position -= period;
  // Kept per file and slot, whole steps only, so that select_file can resume here.
  f.saved_position[slot] = static_cast<int32_t>(p->play_position);
  p->shown_frame = geoplay_fold(p->play_position, n);
}

// Resumes the file where this slot left it, unless restart is set. An index out of range is stored
// as it is with the position at 0; tick and render check it again.
void select_file(geoplay_params* p, int slot, int32_t k) {
  p->file_index = k;
  p->play_position = 0.0f;
  p->shown_frame = 0;
  p->select_time = engine_now;
  if (p->restart || k < 0 || k >= geoplay_file_count) return;
  const geoplay_file& f = geoplay_files[k];
  if (f.frame_count <= 0) return;
  p->play_position = static_cast<float>(f.saved_position[slot]);
  p->shown_frame = geoplay_fold(p->play_position, f.frame_count);
}

void input(geoplay_params* p, int slot, const input_record* e) {
  if (!e || e->kind != 2 || e->modifiers) return;
  char key = e->key;
  if (key >= 'a' && key <= 'z') key = static_cast<char>(key - 32);
  switch (key) {
    case '1':
      p->disp_type = 0;
      break;
    case '2':
      p->disp_type = 1;
      break;
    // Steps back, wrapping from the first file to the last; W wraps the other way.
    case 'Q':
      if (geoplay_file_count > 0)
        select_file(p, slot, p->file_index <= 0 ? geoplay_file_count - 1 : p->file_index - 1);
      break;
    case 'W':
      if (geoplay_file_count > 0) select_file(p, slot, (p->file_index + 1) % geoplay_file_count);
      break;
    default:
      break;
  }
}

void load_line(geoplay_params* p, int slot, const char* line) {
  if (!line) return;
  char key[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX];
  text_field_first(line, key);
  text_field2(line, value);
  if (!strcmp(key, "vid")) {
    // Without files the upper limit would be -1, hence the check.
    if (geoplay_file_count > 0) select_file(p, slot, text_to_int_clamped(value, 0, geoplay_file_count - 1));
  } else if (!strcmp(key, "vid_file")) {
    // Stays at the first file when the name is not in the list.
    p->file_index = 0;
    for (int i = 0; i < geoplay_file_count; ++i) {
      if (geoplay_files[i].name && !strcmp(geoplay_files[i].name, value)) {
        select_file(p, slot, i);
        break;
      }
    }
  } else if (!strcmp(key, "disp_type")) {
    p->disp_type = static_cast<uint8_t>(text_atoi(value));
  } else if (!strcmp(key, "fill")) {
    p->fill = static_cast<uint8_t>(text_atoi(value));
  } else if (!strcmp(key, "fill_freq")) {
    // The fill period divides by it, and the panel's ranges hold for lines too.
    p->fill_freq = clamp_int(text_atoi(value), 1, 99);
  } else if (!strcmp(key, "fill_alfa")) {
    p->fill_alfa = clamp_int(text_atoi(value), 1, 255);
  } else if (!strcmp(key, "restart")) {
    // save_lines writes this line last, after vid_file may have resumed a saved position, so the
    // rewind has to be done here as well as setting the flag.
    p->play_position = 0.0f;
    p->shown_frame = 0;
    p->restart = 1;
  } else if (!strcmp(key, "y_pos")) {
    p->y_pos = text_atoi(value);
  }
}

// The file is written by name, not index, so a reordered list still finds it. The restart line
// appears only when the flag is set; its absence clears nothing on load, so defaults must be
// applied first.
void save_lines(const geoplay_params* p, void (*write)(const char*)) {
  if (!write) return;
  char line[160];
  const char* name =
      (p->file_index >= 0 && p->file_index < geoplay_file_count && geoplay_files[p->file_index].name)
          ? geoplay_files[p->file_index].name
          : "";
  snprintf(line, sizeof line, "vid_file,%s", name);
  write(line);
  line_write_int(write, "disp_type", p->disp_type);
  line_write_int(write, "fill", p->fill);
  line_write_int(write, "fill_freq", p->fill_freq);
  line_write_int(write, "fill_alfa", p->fill_alfa);
  if (p->restart) write("restart");
}

// The file name is outside text: printed with its markup signs escaped.
const char* name_produce(int32_t, uint8_t*) {
  // One buffer serves every call: the returned text lasts until the next one.
  static char shown[80];
  markup_escape(shown, sizeof shown, geoplay_name_text());
  return shown;
}

// The widgets point into geoplay_static, so they edit that block and not a slot's own buffer.
void panel(source_ctx* ctx) {
  window_init(&geoplay_window, "GEOPLAY", 0, 0, 0, 0);
  panel_header_add(&geoplay_window, &header_item);
  fill_item = {&geoplay_static.fill, -1, {"fill~166~#05#~160~~161~", "^HELP^"}, {"fill~166~#01#~162~~163~", "^HELP^"}};
  window_add_item(&geoplay_window, 1, 3, &fill_item, item_toggle);
  freq_item = {" freq", 1, 99, &geoplay_static.fill_freq, -1, "^HELP^"};
  window_add_item(&geoplay_window, 10, 3, &freq_item, item_number);
  alfa_item = {" alfa", 1, 255, &geoplay_static.fill_alfa, -1, "^HELP^"};
  window_add_item(&geoplay_window, 20, 3, &alfa_item, item_number);
  name_item = {};
  name_item.produce = name_produce;
  window_add_item(&geoplay_window, 1, 1, &name_item, item_text_cb);
  restart_item = {&geoplay_static.restart, -1, {"restart~166~#05#~160~~161~", "^HELP^"},
                  {"restart~166~#01#~162~~163~", "^HELP^"}};
  window_add_item(&geoplay_window, 1, 5, &restart_item, item_toggle);
  window_create_items(&geoplay_window);
  ctx->panel = &geoplay_window;
}

}  // namespace

// Needs 0 <= position < 2n - 1 and then returns 0..n - 1. With n = 4, position 2.5 gives 2 on the
// way up and 5.0 gives 7 - 5 = 2 on the way down.
int32_t geoplay_fold(float position, int32_t n) {
  if (n <= 0) return 0;
  if (position < static_cast<float>(n)) return static_cast<int32_t>(position);
  return static_cast<int32_t>(static_cast<float>(2 * n - 1) - position);
}

// Walks the records once and counts a frame only when its end mark and whole grid lie inside the
// data; a cut-off last frame is dropped. The draw functions do no size checks of their own and
// rely on these offsets.
void geoplay_vec_index(geoplay_file* file) {
  file->frame_count = 0;
  const uint8_t* d = file->data;
  int64_t size = file->size;
  if (!d || size <= 0) return;
  // 64-bit, so that adding a grid's size near the end of a very large file cannot overflow.
  int64_t at = 0;
  int32_t n = 0;
  while (at < size && n < VEC_MAX_FRAMES) {
    geoplay_frame_entry& e = file->frames[n];
    e.records = static_cast<int32_t>(at);
    int64_t bytes = 0;
    for (;;) {
      if (at + 1 < size && d[at] == 0xFF && d[at + 1] == 0xFF) {
        // A segment also starts with FF FF, so the longer run of FF bytes that ends a frame must
        // be tested for first.
        bool end = at + VEC_FRAME_END_SIZE <= size;
        for (int i = 2; end && i < VEC_FRAME_END_SIZE; ++i) end = d[at + i] == 0xFF;
        if (end) {
          if (at + 9 > size) {
            file->frame_count = n;
            return;
          }
          int64_t w = d[at + 7], h = d[at + 8];
          // Three bytes per cell after the two size bytes: a 30 x 17 grid takes 1530, so the next
          // frame starts at + 1539.
          int64_t next = at + 9 + 3 * w * h;
          if (next > size) {
            file->frame_count = n;
            return;
          }
          e.record_bytes = static_cast<int32_t>(bytes);
          // A grid of another size is stepped over and the frame still counts; its lines can be
          // drawn, its mosaic cannot.
          e.grid = (w == VEC_GRID_W && h == VEC_GRID_H) ? static_cast<int32_t>(at + 9) : -1;
          at = next;
          n++;
          break;
        }
        if (at + VEC_SEGMENT_SIZE > size) {
          file->frame_count = n;
          return;
        }
        at += VEC_SEGMENT_SIZE;
        bytes += VEC_SEGMENT_SIZE;
      } else {
        if (at + VEC_POINT_SIZE > size) {
          file->frame_count = n;
          return;
        }
        at += VEC_POINT_SIZE;
        bytes += VEC_POINT_SIZE;
      }
      if (at >= size) {
        file->frame_count = n;
        return;
      }
    }
  }
  file->frame_count = n;
}

const char* geoplay_name_text() {
  int32_t k = geoplay_static.file_index;
  const char* name = (k >= 0 && k < geoplay_file_count && geoplay_files[k].name) ? geoplay_files[k].name : "";
  // Comparing pointers is enough to notice a change, since names stay allocated until
  // geoplay_reset.
  if (name != name_last) {
    snprintf(name_buffer, sizeof name_buffer, "%.32s", name);
    name_last = name;
  }
  return name_buffer;
}

void geoplay_reset() {
  for (geoplay_file& f : geoplay_files) {
    free(f.name);
    free(f.data);
    f.name = nullptr;
    f.data = nullptr;
    f.size = 0;
    f.frame_count = 0;
    memset(f.saved_position, 0, sizeof f.saved_position);
  }
  geoplay_file_count = 0;
  // A later strdup may return a freed address for a different name; without this the old text
  // would still be shown.
  name_last = nullptr;
  name_buffer[0] = 0;
}

namespace {

const source_module geoplay_module = {
    .block = &geoplay_static, .block_size = sizeof(geoplay_params), .needs = MODULE_NEEDS_FRAME,
    .startup = startup,
    .defaults = [](source_ctx*) {
      geoplay_static = defaults_block;
      // The block's constant holds 0 here, so the selection time is stamped after the copy.
      geoplay_static.select_time = engine_now;
    },
    .tick = [](source_ctx* ctx) { tick(block_of(ctx), slot_index(ctx), ctx->elapsed); },
    .input = [](source_ctx* ctx) {
      // Falls back to the global event when the context carries none.
      input(block_of(ctx), slot_index(ctx), ctx->input ? ctx->input : &input_event);
    },
    .render = [](source_ctx* ctx) { geoplay_render(*ctx->frame, ctx->slot, block_of(ctx)); },
    .save = [](source_ctx* ctx) { save_lines(block_of(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { load_line(block_of(ctx), slot_index(ctx), ctx->line); },
    .panel = panel,
};

}  // namespace

void geoplay_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(geoplay_module, command, ctx); }
