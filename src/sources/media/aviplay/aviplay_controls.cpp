// The clip player's keys, pointer and MIDI: banks and clips by key, direction
// and pause, fast wind, jitter, marks, loop switches, group play, fields,
// speed and period knobs, the touch pad, and three housekeeping actions
// (thumbnail rebuild, noting a clip in avi_list.txt, vector recording).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/midi_map.h"
#include "control/touchpad.h"
#include "core/crand.h"
#include "core/data_files.h"
#include "core/file_write.h"
#include "core/clock_state.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "gui/gui_state.h"
#include "picture/scaling.h"
#include "picture/tga.h"
#include "sources/media/aviplay/aviplay.h"
#include "sources/media/aviplay/avi_file.h"
#include "sources/media/aviplay/aviplay_clips.h"

namespace {

inline bool is_digit(uint8_t k) { return k >= '0' && k <= '9'; }

void select_clip(source_ctx* ctx, aviplay_params* p, int32_t index) {
  p->group_timer = 0;
  aviplay_select(ctx, index);
}

// A thumbnail is written only over nothing or over an earlier thumbnail:
// a user's picture that happens to carry the name is kept.
bool thumb_file_free(const char* name) {
  char disk[512];
  if (!data_disk_path(disk, sizeof disk, name, 0)) return false;
  if (access(disk, F_OK) != 0) return true;
  picture info = {};
  if (tga_read_header(name, &info) == 0 && info.width == AVI_THUMB_W && info.height == AVI_THUMB_H) return true;
  log_printf("aviplay: %s is not a thumbnail, left as it is", name);
  return false;
}

void note_clip(const avi_clip* c) {
  // Appended to, or made: never through a link of the name.
  int fd = open("avi_list.txt", O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return;
  }
  if (fd < 0 && errno == ENOENT) fd = file_create_new("avi_list.txt", 0600);
  if (fd < 0) return;
  char line[160];
  int n = snprintf(line, sizeof line, "_ _ %s\n", c->file);
  if (n > 0) {
    ssize_t w = write(fd, line, static_cast<size_t>(n < static_cast<int>(sizeof line) ? n : sizeof line - 1));
    (void)w;
  }
  close(fd);
}

void deinterlace_switch(aviplay_params* p) {
  avi_clip* c = &clips[p->clip];
  {
    std::lock_guard<std::mutex> hold(clip_lock);
    aviplay_clip_buffers_free(c);
    c->deinterlace = !c->deinterlace;
    // Fields play at twice the frame rate: the rate follows the switch.
    c->fps = c->deinterlace ? c->fps * 2.0 : c->fps / 2.0;
  }
  aviplay_scale_tables(p->clip);
}

void ctrl_letter(source_ctx* ctx, aviplay_params* p, uint8_t key) {
  avi_clip* c = &clips[p->clip];
  const int32_t k = c->deinterlace ? 2 : 1;
  const int32_t lo = p->range_start * k, hi = p->range_end * k;
  const int32_t f = c->deinterlace ? (p->frame >> 1) : p->frame;
  switch (key) {
    case 'A': p->crossfade = !p->crossfade; break;
    case 'E': p->keep_position = !p->keep_position; break;
    case 'R': {
      const int32_t v = hi >= lo ? lo + crand() % (hi - lo + 1) : lo;
      p->anchor_frame = v;
      p->frame = v;
      p->anchor_time = engine_now;
      break;
    }
    case 'W': p->rewind_forward = 250; break;
    case 'Q': p->rewind_backward = 500; break;
    case 'T': p->rand_frame = 1; break;
    case 'P': c->pingpong = !c->pingpong; break;
    case 'L': c->loop = !c->loop; break;
    case 'X': p->mouse_pos = 1; break;
    case 'G':
      if (!c->group[0]) break;
      if (p->group_timer) {
        p->group_timer = 0;
      } else {
        p->group_timer = p->group_period;
        memcpy(p->group, c->group, sizeof p->group);
      }
      break;
    case 'V':
      p->vec_record = !p->vec_record;
      if (!p->vec_record) aviplay_vec_close(ctx->slot);
      log_printf("vector save: %d", p->vec_record);
      break;
    case 'S': note_clip(c); break;
    case 'D': deinterlace_switch(p); break;
    case 'F': c->even_field = !c->even_field; break;
    case 'I':
      if (p->range_end - f > 1) p->range_start = f;
      break;
    case 'O':
      if (f - p->range_start > 1) p->range_end = f;
      break;
    case 'Y': p->range_start = 0; break;
    case 'U': p->range_end = p->frame_total - 1; break;
    default: break;
  }
}

void key_pressed(source_ctx* ctx, aviplay_params* p, const input_record* e) {
  const uint8_t key = e->key;
  const bool ctrl = e->ctrl, lctrl = e->left_ctrl, lalt = e->left_alt, shift = e->shift;
  const bool plain = !ctrl && !lalt && !shift;
  if (plain && is_digit(key)) {
    p->bank = key - '0';
    return;
  }
  if (plain) {
    for (int32_t i = 0; i < clip_count; ++i) {
      const avi_clip& c = clips[i];
      if (c.failed || c.bank != p->bank || c.key != key) continue;
      select_clip(ctx, p, i);
    }
  }
  if (key == ' ' && !ctrl) {
    if (!e->alt) {
      p->direction = !p->direction;
      aviplay_anchor_here(p);
    } else {
      aviplay_pause_toggle(p);
    }
  }
  if (key_is_minus(key)) p->bank = p->bank <= 0 ? AVI_BANKS - 1 : p->bank - 1;
  if (key_is_plus(key)) p->bank = (p->bank + 1) % AVI_BANKS;
  const bool has_clip = p->clip >= 0 && p->clip < clip_count;
  if (lctrl && !lalt && !shift) {
    if (is_digit(key)) {
      p->bank = 10 + key - '0';
      return;
    }
    if (has_clip && key >= 'A' && key <= 'Z') ctrl_letter(ctx, p, key);
  }
  if (lalt && !lctrl && !shift) {
    if (key == 'G') p->gpf = !p->gpf;
    if (is_digit(key)) {
      p->bank = 20 + key - '0';
      return;
    }
  }
  if (lalt && lctrl && !shift && is_digit(key)) {
    p->bank = 30 + key - '0';
    return;
  }
  if (lalt && lctrl && shift) {
    if (is_digit(key)) {
      p->bank = 50 + key - '0';
      return;
    }
    if (key == 'T' && has_clip) aviplay_thumb_rebuild(p);
  }
  if (shift && !lalt && !lctrl && is_digit(key)) p->bank = 40 + key - '0';
}

void key_released(aviplay_params* p, const input_record* e) {
  if (!e->left_ctrl) return;
  switch (e->key) {
    case 'W': p->rewind_forward = 0; break;
    case 'Q': p->rewind_backward = 0; break;
    case 'T': p->rand_frame = 0; break;
    case 'X': log_line("aviplay: fix me"); break;
    default: break;
  }
}

void pointer(aviplay_params* p, const input_record* e) {
  if (e->middle) aviplay_pause_toggle(p);
  if (!p->paused) return;
  int32_t step = e->wheel;
  if (e->left_ctrl) step *= 4;
  if (e->shift) step *= 25;
  p->step = step;
  if (gui_shown && step) {
    if (step < 0) aviplay_flash[0] = 4;
    if (step > 0) aviplay_flash[1] = 4;
  }
}

void midi(source_ctx* ctx, aviplay_params* p, const input_record* e) {
  if (e->midi_value == 127) {
    for (int32_t i = 0; i < clip_count; ++i) {
      if (clips[i].midi_note != e->midi_controller) continue;
      select_clip(ctx, p, i);
      break;
    }
  }
  const int slot = ctx->slot;
  if (slot < 4) {
    if (e->midi_knob_changed[slot * 8]) {
      int32_t v = p->fps_scale + e->midi_knob_delta[slot * 8];
      p->fps_scale = v < -128 ? -128 : (v > 128 ? 128 : v);
    }
    if (e->midi_knob_changed[slot * 8 + 2]) {
      int32_t v = p->group_period + e->midi_knob_delta[slot * 8 + 2] * (e->left_ctrl ? 1000 : 100);
      if (v < 0) v = 100;
      p->group_period = v;
      if (p->group_timer > v) p->group_timer = v;
    }
  }
  if (!touchpad_targets_row(slot)) return;
  if (midi_control_enabled("midi_touchpad_x")) {
    const int32_t x = midi_control_value("midi_touchpad_x");
    if (x >= 64) {
      p->rewind_backward = 0;
      p->rewind_forward = x >= 68 ? 3 * x - 201 : 0;
    } else if (x >= 0) {
      p->rewind_forward = 0;
      p->rewind_backward = x <= 59 ? 180 - 3 * x : 0;
    }
  }
  if (midi_control_enabled("midi_touchpad_y")) {
    const int32_t y = midi_control_value("midi_touchpad_y");
    if (y >= 0) p->nudge = y <= 48 ? y - 47 : (y >= 80 ? y - 79 : 0);
  }
}

}  // namespace

void aviplay_anchor_here(aviplay_params* p) {
  p->anchor_time = engine_now;
  p->anchor_frame = p->frame;
}

void aviplay_pause_toggle(aviplay_params* p) {
  if (p->paused) {
    p->paused = 0;
    aviplay_anchor_here(p);
  } else {
    p->paused = 1;
    p->pause_frame = p->frame;
  }
}

void aviplay_thumb_rebuild(aviplay_params* p) {
  if (p->clip < 0 || p->clip >= clip_count) return;
  avi_clip* c = &clips[p->clip];
  log_line("recreated thumb");
  // A failed clip may show the panel's shared corrupt-clip picture: it is
  // let go of, never freed, before the clip gets pixels of its own.
  if (aviplay_thumb_shared(&c->thumb)) c->thumb.pixels = nullptr;
  avi_reader reader = {};
  const int opened = avi_open(c->file, &reader);
  if (!reader.is_open) {
    picture_free(&c->thumb);
    if (!avi_unreadable(opened, c->file)) log_printf("AVI %s CORRUPTED ? can't create thumbnail..", c->file);
    avi_close(&reader);
    return;
  }
  // The frame on show is the one the slot's reader fetched last.
  int32_t k = p->reader.last_index;
  if (k < 0) k = reader.length / 2;
  bool made = false;
  {
    std::lock_guard<std::mutex> hold(clip_lock);
    const uint32_t* pixels = avi_frame_fetch(&reader, k);
    if (pixels) {
      picture_thumb36x27(pixels, reader.width, reader.height, &c->thumb, 1);
      made = c->thumb.pixels != nullptr;
    }
  }
  if (made) {
    if (thumb_file_free(c->thumb_file)) tga_write(c->thumb_file, c->thumb.pixels, AVI_THUMB_W, AVI_THUMB_H, 2, 0);
  } else {
    picture_free(&c->thumb);
    log_printf("AVI %s CORRUPTED ? can't create thumbnail..", c->file);
  }
  avi_close(&reader);
}

void aviplay_input(source_ctx* ctx) {
  aviplay_params* p = aviplay_block(ctx);
  const input_record* e = ctx->input ? ctx->input : &input_event;
  switch (e->kind) {
    case INPUT_KEY_DOWN: key_pressed(ctx, p, e); break;
    case INPUT_KEY_UP: key_released(p, e); break;
    case INPUT_POINTER: pointer(p, e); break;
    case INPUT_MIDI: midi(ctx, p, e); break;
    default: break;
  }
}
