#include "mixer/row_shift.h"

#include <cstring>

#include "core/crand.h"
#include "core/engine_settings.h"
#include "core/frames.h"
#include "core/source_host.h"
#include "core/mixer_state.h"

void master_posteffects_apply() {
  if (engine_settings.master_with_fx) return;
  source_ctx ctx{};
  ctx.frame = &frame_work;
  ctx.plus_slot = -1;
  slot_posteffects_run(3, cmd_render, &ctx);
}

namespace {

// v advanced by t steps of add plus a random part, reduced into 0..range-1.
// Other writers than the panel and MIDI may leave the stored value outside
// 0..255 or negative: the result is still a place inside the frame.
int32_t advance(int32_t v, int32_t add, int32_t rand_part, int32_t t, int32_t range) {
  int64_t s = static_cast<int64_t>(v) + static_cast<int64_t>(t) * add;
  if (rand_part != 0) s += static_cast<int64_t>(crand() % rand_part) * t;
  if (range <= 0) return 0;
  int64_t r = s % range;
  return static_cast<int32_t>(r < 0 ? r + range : r);
}

}  // namespace

void row_shift_step(int32_t t) {
  mixer_state_record& m = mixer_state;
  const int32_t w = frame_width, h = frame_height;
  m.effect_row_start = advance(m.effect_row_start, m.effect_row_start_add, m.effect_row_start_add_rand, t, h);
  m.effect_row_pos = advance(m.effect_row_pos, m.effect_row_pos_add, m.effect_row_pos_add_rand, t, w);
  if (m.effect_row_size_rand != 0) m.effect_row_size = crand() % m.effect_row_size_rand;
  if (m.effect_row_start_add + m.effect_row_start_add_rand == 0 && m.effect_row_pos_add + m.effect_row_pos_add_rand == 0)
    m.effect_row_start = m.effect_row_pos = 0;
  // A negative skip (no setter gives one) would walk backwards: held at 0.
  const int64_t z = m.effect_row_size < 0 ? 0 : m.effect_row_size;
  if (m.effect_row_start == 0 && m.effect_row_pos == 0 && z == 0) return;
  uint32_t* work = frame_work;
  uint32_t* spare = slot_spare_frame[0];
  if (!work || !spare || work == spare) return;
  const int64_t n = static_cast<int64_t>(w) * h;
  int64_t d = static_cast<int64_t>(m.effect_row_start) * w + m.effect_row_pos;
  int64_t s = 0;
  // Row by row: each output run of w pixels reads w source pixels from s,
  // wrapping the destination at n and restarting the source at 0 when the
  // skip carries it past the end.
  int64_t left = n;
  while (left > 0) {
    int64_t run = w < left ? w : left;
    int64_t done = 0;
    while (done < run) {
      int64_t part = run - done;
      if (n - d < part) part = n - d;
      if (n - s < part) part = n - s;
      memcpy(spare + d, work + s, static_cast<size_t>(part) * 4);
      done += part;
      d += part;
      if (d >= n) d = 0;
      s += part;
      // The row's end (below) decides alone whether the source restarts.
      if (done < run && s >= n) s = 0;
    }
    left -= run;
    s += z;
    if (s >= n) s = 0;
  }
  memcpy(work, spare, static_cast<size_t>(n) * 4);
}
