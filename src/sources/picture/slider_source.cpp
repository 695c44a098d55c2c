/*
 * Holds the tables of banks and pictures, shared by the slots, and carries out the host's commands
 * on a slot's own parameter block. Input picks a bank and changes its times or blend, the tick
 * moves the slot's time around the bank's cycle, and the render turns that time into pictures.
 * Times, blend and random order belong to the bank, so a change shows in each slot playing it;
 * time, speed, offset, pause and scroll belong to the slot. A record's index says whether it owns
 * its picture, so pointers and index must change together.
 */
#include "sources/picture/slider_source.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/midi_map.h"
#include "control/touchpad.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "sources/picture/param_lines.h"
#include "sources/picture/slider_banks.h"
#include "sources/picture/slider_panel.h"
#include "sources/picture/slider_render.h"

slider_bank slider_banks[SLIDER_BANK_COUNT];
slider_picture slider_pictures[SLIDER_PICTURE_MAX];
int32_t slider_picture_count = 0;
slider_params slider_static;

int slider_bank_of_key(int key) {
  // Digits take rows 0 to 9 and letters rows 10 to 35, so '7' gives 7 while 'B' and 'b' both give
  // 11.
  if (key >= '0' && key <= '9') return key - '0';
  if (key >= 'A' && key <= 'Z') return 10 + key - 'A';
  if (key >= 'a' && key <= 'z') return 10 + key - 'a';
  return -1;
}

bool slider_bank_playable(int row) {
  if (row < 0 || row >= SLIDER_BANK_COUNT) return false;
  const slider_bank& b = slider_banks[row];
  // Summed in 64 bits, since two large int32_t times can together pass INT32_MAX.
  const int64_t step = static_cast<int64_t>(b.still_ms.load(std::memory_order_relaxed)) +
                       b.cross_ms.load(std::memory_order_relaxed);
  return b.has_pictures && b.count >= 1 && step >= 1;
}

int64_t slider_bank_cycle(int row) {
  if (!slider_bank_playable(row)) return 0;
  const slider_bank& b = slider_banks[row];
  const int64_t step = static_cast<int64_t>(b.still_ms.load(std::memory_order_relaxed)) +
                       b.cross_ms.load(std::memory_order_relaxed);
  // Five pictures at 3000 + 1000 ms give 20000. The cap keeps a time wrapped by this cycle within
  // the int32_t time field.
  const int64_t cycle = step * b.count;
  return cycle > INT32_MAX ? INT32_MAX : cycle;
}

int64_t slider_floor_mod(int64_t v, int64_t m) {
  if (m <= 0) return 0;
  // C++ gives the remainder the sign of v, so a show running backwards needs the correction: -250
  // in a cycle of 4000 becomes 3750.
  const int64_t r = v % m;
  return r < 0 ? r + m : r;
}

void slider_record_release(picture* pic, int32_t* index) {
  // With index -1 the pointers are not owned and are only cleared, which also makes a second
  // release harmless.
  if (*index != -1) {
    picture_free(pic);
    free(pic->palette_planes);
    free(pic->palette_rgb);
  }
  pic->pixels = nullptr;
  pic->palette_planes = nullptr;
  pic->palette_rgb = nullptr;
  *index = -1;
}

void slider_choose_bank(slider_params* p, int row) {
  slider_record_release(&p->cur_pic, &p->cur_index);
  slider_record_release(&p->next_pic, &p->next_index);
  p->bank = row;
  p->time = 0;
  p->paused = 0;
}

namespace {

void defaults() {
  slider_static = {};
  slider_static.bank = -1;
  // Index 0 is a real table entry, so the zeroed block would claim to hold picture 0; -1 marks
  // both records empty.
  slider_static.cur_index = -1;
  slider_static.next_index = -1;
  slider_static.scroll = 1;
}

void release(slider_params* p) {
  slider_record_release(&p->cur_pic, &p->cur_index);
  slider_record_release(&p->next_pic, &p->next_index);
}

void key_plain(slider_params* p, uint8_t key) {
  if (key == ' ') {
    p->paused = p->paused ? 0 : 1;
    return;
  }
  const int row = slider_bank_of_key(key);
  // The key of the bank already playing does nothing, so it does not restart the show.
  if (row >= 0 && row != p->bank && slider_bank_playable(row)) slider_choose_bank(p, row);
}

void key_left_ctrl(slider_params* p, uint8_t key) {
  // The blend keys write to the bank, and row -1 would index before the table. V alone changes the
  // slot.
  if (p->bank < 0 || p->bank >= SLIDER_BANK_COUNT) return;
  slider_bank& b = slider_banks[p->bank];
  switch (key) {
    case 'C': b.blend.store(SLIDER_BLEND_CROSS, std::memory_order_relaxed); break;
    case 'S': b.blend.store(SLIDER_BLEND_ADS, std::memory_order_relaxed); break;
    case 'L': b.blend.store(SLIDER_BLEND_LUM, std::memory_order_relaxed); break;
    case 'V': p->scroll = p->scroll ? 0 : 1; break;
    default: break;
  }
}

void midi(slider_params* p, const input_record* e, int slot) {
  if (p->bank < 0 || p->bank >= SLIDER_BANK_COUNT) return;
  slider_bank& b = slider_banks[p->bank];
  if (slot < 4) {
    // Each of the first four slots has its own group of eight knobs: slot 2 reads knobs 16 and 17.
    const int base = slot * 8;
    if (e->midi_knob_changed[base + 0]) {
      const int64_t v = static_cast<int64_t>(b.still_ms.load(std::memory_order_relaxed)) +
                        25 * e->midi_knob_delta[base + 0];
      b.still_ms.store(static_cast<int32_t>(v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : v), std::memory_order_relaxed);
    }
    if (e->midi_knob_changed[base + 1]) {
      const int64_t v = static_cast<int64_t>(b.cross_ms.load(std::memory_order_relaxed)) +
                        100 * e->midi_knob_delta[base + 1];
      // The still time may go down to 0, but a turned cross knob leaves at least 100 ms, so the
      // step stays above zero.
      b.cross_ms.store(static_cast<int32_t>(v < 100 ? 100 : v > INT32_MAX ? INT32_MAX : v),
                       std::memory_order_relaxed);
    }
  }
  if (!touchpad_targets_row(slot)) return;
  // Speed is added to the elapsed time on each tick. Value 63 gives 0, the normal pace; value 70
  // gives -35, which runs the show backwards when less than 35 ms have elapsed.
  if (midi_control_enabled("midi_touchpad_x")) p->speed = 315 - 5 * midi_control_value("midi_touchpad_x");
  if (midi_control_enabled("midi_touchpad_y")) {
    const int32_t v = midi_control_value("midi_touchpad_y");
    if (v <= 48) p->offset = v - 47;
    else if (v >= 80) p->offset = v - 79;
  }
}

void save(const slider_params* p, void (*write)(const char*)) {
  char line[64];
  if (p->bank == -1)
    snprintf(line, sizeof line, "bank,<none>");
  else
    snprintf(line, sizeof line, "bank,%d", p->bank);
  write(line);
  line_write_int(write, "time", p->time);
  line_write_int(write, "paused", p->paused);
  line_write_int(write, "scroll", p->scroll);
}

// The random order is kept per slot in the picture table, outside the slot buffer, so swapping two
// slots has to exchange these entries too.
void swap_orders(int a, int b) {
  if (a < 0 || b < 0 || a >= SLOT_COUNT || b >= SLOT_COUNT || a == b) return;
  for (int32_t i = 0; i < slider_picture_count; ++i) {
    int32_t* o = slider_pictures[i].order;
    const int32_t t = o[a];
    o[a] = o[b];
    o[b] = t;
  }
}

}  // namespace

void slider_tick(slider_params* p, uint8_t elapsed) {
  if (p->bank == -1 || p->paused) return;
  const int64_t cycle = slider_bank_cycle(p->bank);
  if (cycle <= 0) return;  // nothing to play: no remainder by 0
  // The sum may be negative or beyond the cycle; the floor modulo brings it back to 0 .. cycle - 1
  // either way.
  const int64_t t = static_cast<int64_t>(p->time) + elapsed + p->speed;
  p->time = static_cast<int32_t>(slider_floor_mod(t, cycle));
}

void slider_input(slider_params* p, const source_ctx* ctx) {
  const input_record* e = ctx->input;
  if (!e) return;
  // Plain keys need ctrl up. A key with ctrl down but not the left one matches no branch and is
  // ignored.
  if (e->kind == INPUT_KEY_DOWN && !e->ctrl)
    key_plain(p, e->key);
  else if (e->kind == INPUT_KEY_DOWN && e->left_ctrl)
    key_left_ctrl(p, e->key);
  else if (e->kind == INPUT_MIDI)
    midi(p, e, ctx->slot);
}

void slider_load_line(slider_params* p, const char* line) {
  param_line l;
  param_line_split(line, &l);
  if (!strcmp(l.key, "bank")) {
    if (!strcmp(l.value, "<none>")) {
      p->bank = -1;
      return;
    }
    const int row = text_atoi(l.value);
    // A bank the show cannot play would divide by a zero cycle: keep the slot
    // as it is.
    if (!slider_bank_playable(row)) {
      log_line("!slider! bank %s can't be played, line ignored", l.value);
      return;
    }
    // The held pictures need no release here: their indexes run over the whole picture table, so
    // the render sees that they differ from the new bank's and replaces them.
    p->bank = row;
  } else if (!strcmp(l.key, "time")) {
    // Any value is accepted, negative ones included, because the tick and the render both wrap it
    // into the cycle.
    p->time = text_atoi(l.value);
  } else if (!strcmp(l.key, "paused")) {
    // Only the low byte counts, so 256 reads as 0.
    p->paused = (text_atoi(l.value) & 0xFF) ? 1 : 0;
  } else if (!strcmp(l.key, "scroll")) {
    p->scroll = (text_atoi(l.value) & 0xFF) ? 1 : 0;
  }
}

namespace {

slider_params* slot_params(source_ctx* ctx) { return static_cast<slider_params*>(ctx->slot_buffer); }

// Releasing and rotating the slot both let go of its pictures.
void release_slot(source_ctx* ctx) {
  if (slider_params* p = slot_params(ctx)) release(p);
}

// Defaults fill the static block, while tick, input, render, save and load work on the slot buffer
// in the context.
const source_module slider_module = {
    .block = &slider_static,
    .block_size = sizeof(slider_params),
    .needs = MODULE_NEEDS_SLOT | MODULE_NEEDS_FRAME | MODULE_NEEDS_LINE,
    .startup = [](source_ctx*) { slider_banks_load(); },
    .defaults = [](source_ctx*) { defaults(); },
    .tick = [](source_ctx* ctx) { slider_tick(slot_params(ctx), ctx->elapsed); },
    .input = [](source_ctx* ctx) { slider_input(slot_params(ctx), ctx); },
    .render = [](source_ctx* ctx) { slider_render(slot_params(ctx), ctx->slot, *ctx->frame); },
    .save = [](source_ctx* ctx) { save(slot_params(ctx), ctx->line_writer); },
    .load = [](source_ctx* ctx) { slider_load_line(slot_params(ctx), ctx->line); },
    .release = release_slot,
    .attach = [](source_ctx* ctx) {
      // The copied pixel pointers belong to the slot the buffer came from.
      slider_params* p = slot_params(ctx);
      if (!p) return;
      // Only forgotten, not freed: a release here would free pictures the other slot still uses.
      p->cur_index = p->next_index = -1;
      p->cur_pic.pixels = p->next_pic.pixels = nullptr;
      p->cur_pic.palette_planes = p->next_pic.palette_planes = nullptr;
      p->cur_pic.palette_rgb = p->next_pic.palette_rgb = nullptr;
    },
    .swap = [](source_ctx* ctx) { swap_orders(ctx->swap_slot_a, ctx->swap_slot_b); },
    .panel = slider_panel_build,
    .rotate = release_slot,
};

}  // namespace

void slider_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(slider_module, command, ctx); }
