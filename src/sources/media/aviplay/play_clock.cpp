// The clip player's parameter lines and its play clock: the frame from the
// engine clock and an anchor, speed and fast wind, pause and step, and what
// happens at the ends of the play range (chains, loop, ping-pong, stop) and
// random group play.
#include <climits>
#include <cstring>

#include "core/crand.h"
#include "core/clock_state.h"
#include "core/log.h"
#include "core/source_host.h"
#include "sources/media/aviplay/aviplay_clips.h"

namespace {

int32_t field_factor(const avi_clip* c) { return c->deinterlace ? 2 : 1; }

// The first clip in table order whose file or name equals text, skipping
// `skip`; -1 when none.
int32_t clip_find(const char* text, int32_t skip) {
  for (int32_t i = 0; i < clip_count; ++i) {
    if (i == skip) continue;
    if (strcmp(clips[i].file, text) == 0 || strcmp(clips[i].name, text) == 0) return i;
  }
  return -1;
}

// Non-negative remainder of a non-negative value.
int64_t wrap_mod(int64_t value, int64_t len) { return value % len; }

// A ping-pong turn: play on from `frame` in `direction`.
void turn(aviplay_params* p, int32_t frame, int32_t direction) {
  p->anchor_time = engine_now;
  p->direction = direction;
  p->anchor_frame = p->frame = frame;
}

// A loop wrap: the frame and anchor after it, the direction unless fast
// wind holds it, and the cross-fade from the last picture.
void wrapped(aviplay_params* p, int32_t frame, int32_t anchor, bool winding, int32_t direction) {
  p->frame = frame;
  p->anchor_frame = anchor;
  p->anchor_time = engine_now;
  if (!winding) p->direction = direction;
  if (p->crossfade) p->crossfade_start = engine_now;
  p->last_frame = -1;
}

void range_end_reached(source_ctx* ctx, aviplay_params* p, avi_clip* c, int32_t lo, int32_t hi) {
  if (c->next[0]) {
    int32_t j = clip_find(c->next, p->clip);
    if (j >= 0) {
      aviplay_select(ctx, j);
    } else {
      log_line("AVIPLAY: next file %s not found", c->next);
    }
    return;
  }
  if (!c->loop) {
    aviplay_stop(ctx, p);
    return;
  }
  if (c->pingpong) {
    turn(p, hi, 1);
    return;
  }
  const int64_t len = static_cast<int64_t>(hi) - lo + 1;
  // Frame hi + 1 wraps to lo, and so does every further multiple of len.
  const int32_t f = len > 0 ? static_cast<int32_t>(lo + wrap_mod(static_cast<int64_t>(p->frame) - hi - 1, len)) : lo;
  wrapped(p, f, lo, p->rewind_forward != 0, 0);
}

void range_start_reached(source_ctx* ctx, aviplay_params* p, avi_clip* c, int32_t lo, int32_t hi) {
  if (c->prev[0]) {
    int32_t j = clip_find(c->prev, p->clip);
    if (j >= 0) {
      aviplay_select(ctx, j);
      if (p->clip != -1) turn(p, p->range_end * field_factor(&clips[p->clip]), 1);
    } else {
      log_line("AVIPLAY: prev file %s not found for %s", c->prev, c->file);
    }
    return;
  }
  if (!c->loop) {
    aviplay_stop(ctx, p);
    return;
  }
  if (c->pingpong) {
    turn(p, lo + 1, 0);
    return;
  }
  const int64_t len = static_cast<int64_t>(hi) - lo + 1;
  // Frame lo - 1 wraps to hi, and so does every further multiple of len.
  const int32_t f = len > 0 ? static_cast<int32_t>(hi - wrap_mod(static_cast<int64_t>(lo) - p->frame - 1, len)) : hi;
  wrapped(p, f, f, p->rewind_backward != 0, 1);
}

}  // namespace

void aviplay_stop(source_ctx* ctx, aviplay_params* p) {
  aviplay_clip_release(p);
  aviplay_vec_close(ctx->slot);
  p->paused = 0;
  p->rewind_forward = 0;
  p->rewind_backward = 0;
  if (p->group_timer != 0) aviplay_group_shuffle(ctx, p);
}

void aviplay_group_shuffle(source_ctx* ctx, aviplay_params* p) {
  int32_t n = 0;
  for (int32_t i = 0; i < clip_count; ++i)
    if (strcmp(clips[i].group, p->group) == 0) ++n;
  if (n == 0) {
    p->group_timer = 0;
    return;
  }
  int32_t r = crand() % n;
  for (int32_t i = 0; i < clip_count; ++i) {
    if (strcmp(clips[i].group, p->group) != 0) continue;
    if (r-- == 0) {
      aviplay_select(ctx, i);
      break;
    }
  }
  p->group_timer = p->group_period;
}

void aviplay_tick(source_ctx* ctx, aviplay_params* p) {
  if (p->clip < 0 || p->clip >= clip_count) return;
  if (p->group_timer != 0) {
    p->group_timer -= ctx->elapsed;
    if (p->group_timer <= 0) {
      aviplay_group_shuffle(ctx, p);
      if (p->clip == -1) return;
    }
  }
  avi_clip* c = &clips[p->clip];
  const int32_t sign_play = p->direction == 0 ? 1 : -1;
  if (p->rewind_forward) p->anchor_time -= sign_play * p->rewind_forward;
  if (p->rewind_backward) p->anchor_time += sign_play * p->rewind_backward;

  // A new speed counts once it was seen unchanged on two ticks in a row;
  // re-anchoring keeps the picture where it is.
  if (p->fps_scale == p->fps_scale_seen) {
    p->fps_scale_applied = p->fps_scale;
    p->anchor_time = engine_now;
    p->anchor_frame = p->frame;
    p->fps_scale_seen = -1;
  }
  if (p->fps_scale != p->fps_scale_applied) p->fps_scale_seen = p->fps_scale;

  if (!p->paused) {
    const double rate = (p->fps_scale_applied + 128) * (1.0 / 128.0) * c->fps;
    double t = 0.0;
    if (rate > 0.0) {
      const double ms_per_frame = 1000.0 / rate;
      t = (static_cast<double>(engine_now) - static_cast<double>(p->anchor_time)) / ms_per_frame;
    }
    const float base = static_cast<float>(p->nudge) + static_cast<float>(p->anchor_frame);
    p->position = static_cast<float>(static_cast<double>(base) + sign_play * t);
    const double pos = p->position;
    p->frame = pos >= INT32_MAX ? INT32_MAX : (pos <= INT32_MIN ? INT32_MIN : static_cast<int32_t>(pos));
  } else {
    p->pause_frame += p->step;
    p->frame = p->pause_frame + p->nudge;
    p->step = 0;
  }

  const int32_t lo = p->range_start * field_factor(c);
  const int32_t hi = p->range_end * field_factor(c);
  if (p->frame > hi) {
    range_end_reached(ctx, p, c, lo, hi);
  } else if (p->frame < lo) {
    range_start_reached(ctx, p, c, lo, hi);
  }
}
