/*
 * Ties each slot's player to a table of clips shared by all slots. Attaching opens a reader of the
 * slot's own and counts the slot as a user of the clip; releasing takes the count back and frees
 * the clip's buffers with the last user. Text lines set the player's fields on load and are
 * written from them on save. Startup has to load the clip list before any clip index means
 * something.
 */
#include "sources/media/aviplay/aviplay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/log.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "sources/media/aviplay/avi_file.h"
#include "sources/media/aviplay/aviplay_clips.h"

namespace {

void defaults_set(aviplay_params* p) {
  memset(p, 0, sizeof *p);
  // Zero is a valid clip and frame number, so -1 marks nothing chosen or shown yet.
  p->clip = -1;
  p->last_frame = -1;
  p->range_start = -1;
  p->range_end = -1;
  p->fps_scale_seen = -1;
  p->group_period = 10000;
  p->crossfade = 1;
  p->crossfade_start = -1;
  p->crossfade_ms = 1000;
  p->reader_clip = -1;
}

// Stricter than a test against -1: an index past the end of the list also counts as no clip.
bool has_clip(const aviplay_params* p) { return p->clip >= 0 && p->clip < clip_count; }

void startup() {
  // The counters are cleared before the list is loaded, so loading begins from an empty table.
  avi_init();
  clip_count = 0;
  list_hash = 0;
  memset(bank_counts, 0, sizeof bank_counts);
  into_bank = -1;
  aviplay_list_load();
}

}  // namespace

// The slot's own buffer when it has one, otherwise the static block; a null context is accepted.
aviplay_params* aviplay_block(source_ctx* ctx) {
  return ctx && ctx->slot_buffer ? static_cast<aviplay_params*>(ctx->slot_buffer) : &aviplay_static;
}

// Lets go of the clip but leaves the slot's other settings. With two users, the first release
// leaves a count of 1 and the buffers stay; the second reaches 0 and frees them.
void aviplay_clip_release(aviplay_params* p) {
  if (p->clip == -1) return;
  if (has_clip(p)) {
    avi_clip* c = &clips[p->clip];
    int32_t left = clip_users_add(c, -1);
    // A preload clip keeps its reader open and reader_clip set, while any other clip's reader is
    // closed at once.
    if (!c->preload) {
      avi_close(&p->reader);
      p->reader_clip = -1;
      if (left <= 0) c->open = 0;
    }
    if (left <= 0) {
      std::lock_guard<std::mutex> hold(clip_lock);
      aviplay_clip_buffers_free(c);
    }
  }
  // Cleared last because the steps above index the table with it. pixels is dropped too, since the
  // buffers may just have been freed.
  p->clip = -1;
  p->frame = 0;
  p->last_frame = -1;
  p->pixels = nullptr;
}

void aviplay_clip_release(source_ctx* ctx) { aviplay_clip_release(aviplay_block(ctx)); }

// Gives the slot a fresh reader for the clip index it carries. Each early return leaves clip at -1
// and the user count untouched, so a later release has nothing to take back.
void aviplay_attach(aviplay_params* p) {
  // The copied handles belong to the slot copied from: never use or close them here.
  memset(&p->reader, 0, sizeof p->reader);
  p->reader_clip = -1;
  p->pixels = nullptr;
  if (p->clip == -1) return;
  if (!has_clip(p)) {
    p->clip = -1;
    return;
  }
  avi_clip* c = &clips[p->clip];
  // A clip that failed once is not opened again here.
  if (c->failed) {
    c->open = 0;
    p->clip = -1;
    return;
  }
  const int opened = avi_open(c->file, &p->reader);
  if (!p->reader.is_open) {
    if (!avi_unreadable(opened, c->file)) log_printf("AVI %s UNKNOWN CODEC", c->file);
    c->open = 0;
    c->failed = 1;
    p->clip = -1;
    return;
  }
  c->width = p->reader.width;
  c->height = p->reader.height;
  // A deinterlaced clip runs at double rate, so 25 becomes 50, while frames keeps the file's own
  // count.
  c->fps = c->deinterlace ? p->reader.fps * 2.0 : p->reader.fps;
  c->frames = p->reader.length;
  if (c->frames < 2) {
    log_printf("AVI AT LEAST 2 FRAMES LONG :-) (%s)", c->file);
    c->open = 0;
    c->failed = 1;
    // The file did open, so its reader must be closed before the clip is given up.
    avi_close(&p->reader);
    p->clip = -1;
    return;
  }
  c->open = 1;
  c->failed = 0;
  p->reader_clip = p->clip;
  // Counted only after everything has succeeded. The first user builds the scale tables, unless
  // the clip still has them.
  if (clip_users_add(c, 1) == 1 && !c->scale_map) aviplay_scale_tables(p->clip);
}

// The file line comes before the loop lines because loading applies those to the clip selected at
// that moment.
void aviplay_save_lines(const aviplay_params* p, void (*write)(const char*)) {
  if (!write) return;
  char line[200];
  if (!has_clip(p)) {
    write("nofile");
  } else {
    const avi_clip& c = clips[p->clip];
    snprintf(line, sizeof line, "file,%s", c.file);
    write(line);
    line_write_int(write, "frame", p->frame);
    write(p->direction ? "dir_backward" : "dir_forward");
    // Both states are written because the flag belongs to the shared clip, so a load must be able
    // to clear it as well as set it.
    write(c.loop ? "loop" : "noloop");
    if (c.pingpong) write("pingpong");
    if (c.deinterlace) write("deinterlace");
  }
  if (p->rewind_forward) {
    line_write_int(write, "rewind_forward", p->rewind_forward);
  }
  if (p->rewind_backward) {
    line_write_int(write, "rewind_backward", p->rewind_backward);
  }
  if (p->rand_frame) write("rand_frame");
  if (p->mouse_pos) write("mouse_pos");
  line_write_int(write, "fps_scale", p->fps_scale);
  line_write_int(write, "bank", p->bank);
}

void aviplay_load_line(source_ctx* ctx, aviplay_params* p, const char* line) {
  if (!line) return;
  char key[32], value[TEXT_FIELD_MAX], option[32];
  text_field_first(line, key, sizeof key);
  text_field2(line, value, sizeof value);
  text_field3(line, option, sizeof option);
  // Taken before the line acts; the clip options below are ignored when the slot has no clip.
  const bool clip = has_clip(p);
  if (!strcmp(key, "nofile")) {
    // Letting go first: a slot that only forgot its clip kept the reader,
    // the user count and the clip's buffers for the rest of the run.
    aviplay_clip_release(p);
  } else if (!strcmp(key, "file")) {
    for (int32_t i = 0; i < clip_count; ++i) {
      // Either the file or the name may match, and the first match in the list wins.
      if (strcmp(clips[i].file, value) && strcmp(clips[i].name, value)) continue;
      const bool prev = !strcmp(option, "prev");
      // Read before the selection, which may replace the reader. With prev, a last index of 120
      // makes the new clip start at frame 120, provided the selection took.
      const int32_t last = p->reader.last_index;
      aviplay_select(ctx, i);
      if (prev && p->clip == i) {
        p->anchor_frame = last;
        p->frame = last;
      }
      break;
    }
  } else if (!strcmp(key, "frame")) {
    // The anchor pairs a clock moment with a frame, so both are set together.
    p->anchor_time = engine_now;
    p->anchor_frame = text_atoi(value);
  } else if (!strcmp(key, "frame_rate")) {
    // Changes the rate in this slot's reader only; the shared clip keeps its own.
    if (clip) p->reader.fps = text_atoi(value);
  } else if (!strcmp(key, "dir_forward")) {
    p->direction = 0;
  } else if (!strcmp(key, "dir_backward")) {
    p->direction = 1;
  } else if (!strcmp(key, "loop")) {
    if (clip) clips[p->clip].loop = 1;
  } else if (!strcmp(key, "noloop")) {
    if (clip) clips[p->clip].loop = 0;
  } else if (!strcmp(key, "pingpong")) {
    if (clip) clips[p->clip].pingpong = 1;
  } else if (!strcmp(key, "rewind_forward")) {
    p->rewind_forward = text_atoi(value);
  } else if (!strcmp(key, "rewind_backward")) {
    p->rewind_backward = text_atoi(value);
  } else if (!strcmp(key, "rand_frame")) {
    p->rand_frame = 1;
  } else if (!strcmp(key, "rand_seek")) {
    if (!clip) return;
    // The range is held in file frames and doubled for a deinterlaced clip: 10 to 20 becomes 20 to
    // 40, giving 21 possible results with both ends included. A reversed range yields its start,
    // which also keeps the divisor positive.
    const int32_t k = clips[p->clip].deinterlace ? 2 : 1;
    const int32_t lo = p->range_start * k, hi = p->range_end * k;
    const int32_t f = hi >= lo ? lo + crand() % (hi - lo + 1) : lo;
    p->anchor_frame = f;
    p->frame = f;
    p->anchor_time = engine_now;
  } else if (!strcmp(key, "mouse_pos")) {
    p->mouse_pos = 1;
  } else if (!strcmp(key, "fps_scale")) {
    p->fps_scale = text_to_int_clamped(value, -128, 128);
  } else if (!strcmp(key, "bank")) {
    p->bank = text_to_int_clamped(value, 0, AVI_BANKS - 1);
  } else if (!strcmp(key, "load")) {
    // Once the table is full the line is ignored.
    if (clip_count < AVI_CLIPS_MAX) aviplay_list_line(value, nullptr, bank_keys);
  }
}

namespace {

const source_module aviplay_module = {
    .block = &aviplay_static, .block_size = sizeof(aviplay_params),
    .startup = [](source_ctx*) { startup(); },
    .defaults = [](source_ctx*) { defaults_set(&aviplay_static); },
    .tick = [](source_ctx* ctx) {
      aviplay_params* p = aviplay_block(ctx);
      // Tests only against -1, so an index past the list still reaches aviplay_tick.
      if (p->clip != -1) aviplay_tick(ctx, p);
    },
    .input = aviplay_input,
    .render = aviplay_render,
    .save = [](source_ctx* ctx) { aviplay_save_lines(aviplay_block(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { aviplay_load_line(ctx, aviplay_block(ctx), ctx->line); },
    .release = [](source_ctx* ctx) {
      aviplay_params* p = aviplay_block(ctx);
      // Goes first because it settles the clip's user count; the close after it does nothing if
      // the reader is already shut.
      aviplay_clip_release(p);
      // The slot lets go of the player: a reader a preload clip kept open
      // would otherwise stay open with nobody to close it.
      avi_close(&p->reader);
      p->reader_clip = -1;
      aviplay_vec_close(ctx->slot);
    },
    .attach = [](source_ctx* ctx) { aviplay_attach(aviplay_block(ctx)); },
    .shutdown = [](source_ctx*) {
      avi_exit();
      aviplay_panel_free();
    },
    .panel = aviplay_panel_build,
};

}  // namespace

void aviplay_dispatch(uint8_t command, source_ctx* ctx) {
  source_module_dispatch(aviplay_module, command, ctx);
  // Every answer, whatever the command, carries the direct-stream mark.
  ctx->mark = aviplay_static.direct_stream;
}
