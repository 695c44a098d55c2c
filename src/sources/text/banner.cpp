/*
 * Keeps a table of text rows and draws the selected one into a frame, showing more of its bytes as
 * time passes. Start-up reads the list file into the table, where each row loads its text and has
 * the full text rendered once to set up its picture. Key presses and loaded lines then choose a
 * row and stamp the start time, from which render works out how many bytes to draw. Each handler
 * works on the slot's buffer if there is one, otherwise on the static block, while the table and
 * its pictures are common to them all.
 */
#include "sources/text/banner.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/data_files.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "draw/blitters.h"
#include "draw/pixels.h"
#include "picture/truetype_text.h"
#include "sources/text/text_data.h"

// Rows below banner_count are in use, and a selection is an index into them, so it has to be
// checked against the count before use.
banner_entry banner_entries[BANNER_ROWS];
int32_t banner_count = 0;
banner_params banner_static;

namespace {

constexpr const char* list_name = "banner\\list.txt";
std::mutex banner_lock;

void load_text(banner_entry& e) {
  // A failed read leaves present at 0 and length at -1, which keeps the row from being drawn or
  // picked by key.
  int32_t size = text_data_read(e.text_path, &e.text);
  if (size < 0) {
    free(e.text);
    e.text = nullptr;
    return;
  }
  // A unicode text loses its first two bytes: a 10-byte file gives length 8, and both render calls
  // start at text + 2.
  e.length = e.unicode ? (size >= 2 ? size - 2 : 0) : size;
  if (e.size == 0) {
    // Nothing to draw at size 0: the row is kept, the renderer is not asked.
    log_line("Banner: %s has no size, not drawn", e.text_path);
  } else {
    std::lock_guard<std::mutex> hold(banner_lock);
    ft_render_text(reinterpret_cast<const char*>(e.text) + (e.unicode && e.length > 0 ? 2 : 0), e.unicode, e.length,
                   e.font, uint8_t(e.size), e.spacing, e.shift, &e.pic, 0, 0, 0);
    // One byte per pixel of the full text. Render clears this many bytes, so it must stay the size
    // of this block and not follow a partial reveal.
    if (e.pic.pixels) e.block_bytes = e.pic.width * e.pic.height;
  }
  e.present = 1;
}

void read_list(source_ctx* ctx) {
  auto more = [] { return banner_count < BANNER_ROWS; };
  if (!text_list_read(list_name, more, banner_list_entry, "Banner: error load dat\\banner\\list.txt")) ctx->failed = 1;
}

// The first row with the name wins, and an unknown name leaves the selection alone. A match resets
// the position, so pos_x and pos_y lines must come after the banner line.
void select_by_name(banner_params* p, const char* name) {
  for (int32_t i = 0; i < banner_count; ++i)
    if (strcmp(banner_entries[i].name, name) == 0) {
      p->entry = i;
      p->pos_x = p->pos_y = -1;
      return;
    }
}

void load_line(banner_params* p, const char* line) {
  char key[TEXT_FIELD_MAX], value[TEXT_FIELD_MAX];
  text_field_first(line, key);
  text_field2(line, value);
  if (strcmp(key, "load") == 0) {
    if (!text_list_line_safe(value)) {
      log_line("Banner: load %s refused", value);
      return;
    }
    if (banner_count < BANNER_ROWS) banner_list_entry(value);
  } else if (strcmp(key, "banner") == 0) {
    select_by_name(p, value);
  } else if (strcmp(key, "time_show") == 0) {
    p->time_show = text_to_int_clamped(value, 0, 9999999);
  } else if (strcmp(key, "show") == 0) {
    p->state = 1;
    p->start = engine_now;
  } else if (strcmp(key, "pos_x") == 0) {
    p->pos_x = text_atoi(value);
  } else if (strcmp(key, "pos_y") == 0) {
    p->pos_y = text_atoi(value);
  }
}

void save(const banner_params* p, source_ctx* ctx) {
  if (!ctx->line_writer) return;
  char line[64];
  // Without a selected row the name is empty.
  const bool selected = p->entry >= 0 && p->entry < banner_count;
  snprintf(line, sizeof line, "banner,%s", selected ? banner_entries[p->entry].name : "");
  ctx->line_writer(line);
  line_write_int(ctx->line_writer, "time_show", p->time_show);
  ctx->line_writer("show");
}

void input(banner_params* p, const input_record* ev) {
  if (!ev || ev->kind != INPUT_KEY_DOWN) return;
  if (!ev->ctrl) {
    for (int32_t i = 0; i < banner_count; ++i)
      if (banner_entries[i].present && banner_entries[i].key == char(ev->key)) {
        // A row picked by key starts hidden with a 5000 ms reveal. The checks below still run, so
        // a row bound to S is selected and shown by one press.
        p->entry = i;
        p->state = 0;
        p->time_show = 5000;
        break;
      }
  }
  if (ev->key == 'S') {
    p->state = 1;
    p->start = engine_now;
  } else if (ev->key == 'H') {
    p->state = 2;
  }
}

void render(const banner_params* p, uint32_t* frame) {
  // Cleared before the early returns, so a hidden or undrawable row gives an empty frame.
  gfx_clear_frame(frame);
  if (p->state == 0 || p->entry < 0 || p->entry >= banner_count) return;
  banner_entry& e = banner_entries[p->entry];
  if (!e.present || !e.pic.pixels || e.size == 0) return;
  // Unsigned subtraction keeps the elapsed time right when the clock wraps.
  const int32_t n = banner_reveal_count(e.length, int32_t(uint32_t(engine_now) - uint32_t(p->start)), p->time_show);
  std::lock_guard<std::mutex> hold(banner_lock);
  // The block was sized for the whole text; clear all of it so no longer
  // earlier reveal shows through.
  memset(e.pic.pixels, 0, size_t(e.block_bytes));
  const char* text = reinterpret_cast<const char*>(e.text) + (e.unicode && e.length > 0 ? 2 : 0);
  if (ft_render_text(text, e.unicode, n, e.font, uint8_t(e.size), e.spacing, e.shift, &e.pic, 0, 0, 1) != 0) return;
  int32_t x, y;
  // Only pos_x is tested, so pos_y has no effect while pos_x is -1. In a 640 by 360 frame a 200 by
  // 20 picture lands at 220, 339.
  if (p->pos_x == -1) {
    x = (frame_width - e.pic.width) / 2;
    y = frame_height - e.pic.height - 1;
  } else {
    x = p->pos_x;
    y = p->pos_y;
  }
  blit_grey_lut(frame, x, y, -1, -1, &e.pic, 0, 0, 255);
}

}  // namespace

int32_t banner_reveal_count(int32_t length, int32_t elapsed, int32_t time_show) {
  if (length < 1 || elapsed >= time_show) return length;
  if (elapsed < 0) elapsed = 0;
  // The first byte shows at once: with length 11 and 5000 ms, elapsed 0 gives 1 and 2500 gives 10
  // * 2500 / 5000 + 1 = 6. The product is 64-bit because a long text with a long reveal exceeds 32
  // bits.
  return int32_t(int64_t(length - 1) * elapsed / time_show + 1);
}

void banner_list_entry(const char* line) {
  if (banner_count >= BANNER_ROWS) return;
  banner_entry& e = banner_entries[banner_count];
  // Start-up resets only the count, so this row may still own a text and picture from an earlier
  // list.
  free(e.text);
  picture_free(&e.pic);
  e = banner_entry{};
  e.length = -1;
  text_list_fields f;
  text_list_parse(line, "banner\\", "banner\\", "Banner", &f);
  text_list_apply(e, e.text_path, f);
  if (e.text_path[0]) load_text(e);
  // The row counts even if its text could not be read.
  ++banner_count;
}

void banner_reset() {
  // Covers the whole table, since rows past banner_count can still hold memory.
  for (banner_entry& e : banner_entries) {
    free(e.text);
    picture_free(&e.pic);
    e = banner_entry{};
  }
  banner_count = 0;
  banner_static = banner_params{};
}

namespace {

banner_params* params_of(source_ctx* ctx) {
  return ctx->slot_buffer ? static_cast<banner_params*>(ctx->slot_buffer) : &banner_static;
}

// A new source and a released slot both start with no entry shown.
void entry_clear(source_ctx*) { banner_static.entry = banner_static.pos_x = banner_static.pos_y = -1; }

const source_module banner_module = {
    .block = &banner_static, .block_size = sizeof(banner_static), .needs = MODULE_NEEDS_FRAME,
    .startup = [](source_ctx* ctx) {
      banner_count = 0;
      read_list(ctx);
    },
    .defaults = entry_clear,
    .input = [](source_ctx* ctx) { input(params_of(ctx), static_cast<const input_record*>(ctx->event)); },
    .render = [](source_ctx* ctx) { render(params_of(ctx), *ctx->frame); },
    .save = [](source_ctx* ctx) { save(params_of(ctx), ctx); },
    .load = [](source_ctx* ctx) {
      if (ctx->line) load_line(params_of(ctx), ctx->line);
    },
    .release = entry_clear,
};

}  // namespace

void banner_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(banner_module, command, ctx); }
