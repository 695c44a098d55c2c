// TEMPORARY FORM of the composer, kept until the mixer is built: it ticks the
// slots and their chains, makes sure every layer 0..3 is rendered once this
// frame, and copies slot 0's layer into frame_out. No fader mix, no master
// stages.
#include "mixer/composer.h"

#include <cstring>

#include "core/engine_setup.h"
#include "core/engine_thread.h"
#include "core/frames.h"
#include "core/input_record.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"

namespace {
int32_t step_carry[SLOT_COUNT];
}

void mix_frame(int32_t elapsed) {
  for (int s = 0; s < SLOT_COUNT; ++s) {
    if (s == 4 && tool_count == 0) continue;
    source_ctx ctx{};
    source_slot& slot = source_slots[s];
    if (slot.step_mode) {
      step_carry[s] += elapsed * slot.speed / 100;
      int steps = step_carry[s] / 20;
      step_carry[s] -= steps * 20;
      ctx.elapsed = tick_elapsed_clamp(steps, 100);
    } else {
      ctx.elapsed = tick_elapsed_clamp(elapsed, slot.speed);
    }
    ctx.event = &input_event;
    slot_dispatch(s, cmd_tick, &ctx);
    if (s < 4) {
      source_ctx chain{};
      chain.event = &input_event;
      slot_posteffects_run(s, cmd_tick, &chain);
    }
  }
  int over = engine_settings.overcontrol_row;
  if (over > 0 && over < SOURCE_ROW_COUNT && sources_table[over].dispatch &&
      sources_table[over].load_state != SOURCE_NOT_LOADED) {
    source_ctx ctx{};
    ctx.elapsed = tick_elapsed_clamp(elapsed, 100);
    ctx.event = &input_event;
    ctx.input = &input_event;
    sources_table[over].dispatch(cmd_tick, &ctx);
  }
  for (int s = 0; s < 4; ++s) {
    if (slot_rendered[s]) continue;
    if (!layer_buffers[s]) continue;
    if (s == 3 && !engine_settings.master_with_fx)
      slot_render_source(s, &layer_buffers[s]);
    else
      slot_render(s, &layer_buffers[s]);
    slot_rendered[s] = 1;
  }
  if (frame_out && layer_buffers[0])
    memcpy(frame_out, layer_buffers[0], static_cast<size_t>(frame_width) * frame_height * 4);
}
