/*
 * Plays a timed list of instrument events and draws the active instruments over a cleared frame.
 * Events and key presses only fill in the slots; the render pass then hands each active slot to
 * its effect in a fixed order and stores the returned value as the new active flag. The effects
 * keep part of their state in the block passed to them and part in globals, so setup, key input,
 * reset and rendering all take the same lock.
 */
#include "sources/text/k42_show.h"

#include <unistd.h>

#include <cstring>

#include "core/crand.h"
#include "core/data_pack.h"
#include "core/clock_state.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/log.h"
#include "core/source_host.h"
#include "draw/pixels.h"

k42_state k42_static;
inst_event k42_events[K42_EVENT_COUNT];
int32_t event_next = 0;
instrument_slot k42_slots[K42_INSTRUMENTS];
const int32_t k42_draw_order[11] = {5, 1, 2, 3, 10, 6, 9, 7, 8, 13, 12};
k42_point k42_quad_table[K42_QUAD_TABLE];
std::mutex k42_lock;
k42_statics k42_fx;

namespace {

constexpr const char* event_file = "demos\\k42\\inst.dat";

void defaults(source_ctx* ctx) {
  ctx->step_mode = 1;
  std::lock_guard<std::mutex> hold(k42_lock);
  k42_state& s = k42_static;
  memset(&s, 0, sizeof(s));
  const int32_t w = frame_width, h = frame_height;
  s.centre_x = w >> 1;
  s.centre_y = h >> 1;
  // The frame centre is entry 0, and the four calls add one quarter of the frame each behind it.
  // The path length is read only after they have finished.
  s.quad_count = 1;
  k42_quad_table[0] = {w / 2, h / 2};
  k42_quad_points(&s, 0, 0, w / 2, h / 2, 6);
  k42_quad_points(&s, w / 2, h / 2, w, h, 6);
  k42_quad_points(&s, w / 2, 0, w, h / 2, 6);
  k42_quad_points(&s, 0, h / 2, w / 2, h, 6);
  s.path_length = s.quad_count;
  // Zeroed slots would count as live, so markers, bubbles, sparks and beads each get their idle
  // value after the memset.
  for (k42_marker& m : s.markers) m.age = 255;
  for (int i = 0; i < 64; ++i) {
    s.bubble_y[i] = -1;
    s.spark_age[i] = -1;
  }
  for (k42_bead& b : s.beads) b.x = -1;
  for (instrument_slot& slot : k42_slots) slot.on = slot.active = 0;
  s.start_ms = engine_now;
}

// Capital letters play instruments 0..25 by hand.
void hand_play(const source_ctx* ctx) {
  const input_record* ev = static_cast<const input_record*>(ctx->event);
  if (!ev || ev->kind != INPUT_KEY_DOWN || ev->ctrl || ev->key < 'A' || ev->key > 'Z') return;
  std::lock_guard<std::mutex> hold(k42_lock);
  instrument_slot& slot = k42_slots[ev->key - 'A'];
  slot.active = 1;
  slot.on = 1;
  slot.param = crand() % 96;
  crand();
  slot.param2 = 0;
}

}  // namespace

k42_effect_fn k42_effect_of(int32_t n) {
  switch (n) {
    case 1: return k42_path_snake;
    case 2: return k42_star_rings;
    case 3: return k42_sparks;
    case 5: return k42_spiral;
    case 6: return k42_bubbles;
    case 7: return k42_ray_burst;
    case 8: return k42_tree_ring;
    case 9: return k42_bead_chains;
    case 10: return k42_bolt;
    case 12: return k42_spin_web;
    case 13: return k42_crosshairs;
    default: return nullptr;
  }
}

void k42_load_events() {
  memset(k42_events, 0, sizeof(k42_events));
  int fd = data_open_entry(event_file);
  if (fd < 0) {
    log_line("k42: %s not found, the show has no events", event_file);
    return;
  }
  size_t want = sizeof(k42_events), got = 0;
  uint8_t* out = reinterpret_cast<uint8_t*>(k42_events);
  // A read may return fewer bytes than asked for, so the loop goes on until the table is full, the
  // data ends or an error occurs.
  while (got < want) {
    ssize_t n = read(fd, out + got, want - got);
    if (n <= 0) break;
    got += size_t(n);
  }
  close(fd);
  if (got < want)
    log_line("k42: %s holds %d of %d records", event_file, int(got / K42_EVENT_BYTES), K42_EVENT_COUNT);
  // A partly read record counts as unread.
  memset(out + got - got % K42_EVENT_BYTES, 0, want - (got - got % K42_EVENT_BYTES));
}

void k42_render(k42_state* s, uint32_t* frame) {
  gfx_clear_frame(frame);
  const int32_t elapsed = int32_t(uint32_t(engine_now) - uint32_t(s->start_ms));
  // Applies every event that has come due, so a late frame catches up. The loop stops at the first
  // later time, which means the records must be in ascending order. A record with a slot out of
  // range is skipped but still used up.
  while (event_next < K42_EVENT_COUNT && k42_events[event_next].time <= elapsed) {
    const inst_event& e = k42_events[event_next];
    if (e.slot >= 0 && e.slot < K42_INSTRUMENTS) {
      instrument_slot& slot = k42_slots[e.slot];
      slot.on = e.on;
      slot.active = e.active;
      slot.param = e.param;
      slot.param2 = e.param2;
    }
    ++event_next;
  }
  for (int32_t n : k42_draw_order) {
    instrument_slot& slot = k42_slots[n];
    if (!slot.active) continue;
    // Every number in k42_draw_order has a case in k42_effect_of, so the pointer is never null
    // here. A new entry in the order needs a case there too.
    slot.active = k42_effect_of(n)(s, frame, slot.on, s->steps, slot.param, slot.param2);
    // Clearing the trigger makes it last for one frame; otherwise the effect would restart on each
    // one.
    slot.on = 0;
  }
}

void k42_reset() {
  std::lock_guard<std::mutex> hold(k42_lock);
  memset(k42_events, 0, sizeof(k42_events));
  event_next = 0;
  memset(k42_slots, 0, sizeof(k42_slots));
  memset(&k42_fx, 0, sizeof(k42_fx));
  memset(k42_quad_table, 0, sizeof(k42_quad_table));
  memset(&k42_static, 0, sizeof(k42_static));
}

namespace {

const source_module k42_module = {
    .block = &k42_static, .block_size = sizeof(k42_static), .needs = MODULE_NEEDS_FRAME,
    .startup = [](source_ctx*) { k42_load_events(); },
    .defaults = defaults,
    .tick = [](source_ctx* ctx) {
      // The added 1 makes the effects advance by one step even when no time has elapsed.
      if (k42_state* s = static_cast<k42_state*>(ctx->slot_buffer)) s->steps = int32_t(ctx->elapsed) + 1;
    },
    .input = [](source_ctx* ctx) { hand_play(ctx); },
    .render = [](source_ctx* ctx) {
      k42_state* s = static_cast<k42_state*>(ctx->slot_buffer);
      if (!s) return;
      std::lock_guard<std::mutex> hold(k42_lock);
      k42_render(s, *ctx->frame);
    },
};

}  // namespace

void k42_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(k42_module, command, ctx); }
