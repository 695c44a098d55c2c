/*
 * Works entirely from the tick, where two independent switches in launchpad_tool_block enable a
 * timed random pick and a sum over parts of the spectrum. The pick goes out through
 * launchpad_random_target and scene_fade_state, the sums through mixer_state.fader_gen. Panel
 * widgets hold pointers into the same block, so an edit is seen by the next tick without any apply
 * step. Startup must run first, because it resets both the block and the pick timer kept beside
 * it.
 */
#include "tools/launchpad/launchpad_tool.h"

#include "control/launchpad.h"
#include "core/crand.h"
#include "core/clock_state.h"
#include "core/source_host.h"
#include "core/text_fields.h"
#include "faders/transitions.h"
#include "gui/gui_windows.h"
#include "core/mixer_state.h"
#include "gui/panel_parts.h"

launchpad_tool_params launchpad_tool_block;

namespace {

constexpr int BAND_LENGTH = 256;
// Armed transitions carry this parameter.
constexpr int32_t PICK_FADE_PARAM = 100;

int32_t last_pick = 0;      // engine_now of the last pick
int32_t pick_interval = 0;  // the interval drawn on the last tick

// Member pointers let one loop serve the three bands. The row's position matters: row k drives
// mixer_state.fader_gen[k].
struct band_row {
  int32_t launchpad_tool_params::*gain;
  int32_t launchpad_tool_params::*pos;
  uint8_t launchpad_tool_params::*target;
};
constexpr band_row bands[3] = {
    {&launchpad_tool_params::mul1, &launchpad_tool_params::pos1, &launchpad_tool_params::gen_target1},
    {&launchpad_tool_params::mul2, &launchpad_tool_params::pos2, &launchpad_tool_params::gen_target2},
    {&launchpad_tool_params::mul3, &launchpad_tool_params::pos3, &launchpad_tool_params::gen_target3},
};

void block_start_up() {
  // Clearing first leaves both switches off and all gains 0, so nothing is driven until the panel
  // changes them. The starts 0, 256 and 512 make the three bands adjacent without overlap.
  launchpad_tool_block = {};
  launchpad_tool_block.pick_time = 10000;
  launchpad_tool_block.fade_time = 250;
  launchpad_tool_block.pos1 = 0;
  launchpad_tool_block.pos2 = 256;
  launchpad_tool_block.pos3 = 512;
  last_pick = 0;
  pick_interval = 0;
}

void random_pick(const launchpad_tool_params& p) {
  pick_interval = p.pick_time;
  // The test keeps the remainder from dividing by 0.
  if (p.pick_jitter > 0) pick_interval += crand() % p.pick_jitter;
  // The interval is drawn again on every tick, not once per pick. With a base of 10000 and jitter
  // of 1000, a tick 10400 ms after the last pick fires if it draws 10200 but waits if it draws
  // 10700.
  if (engine_now - last_pick <= pick_interval) return;
  last_pick = engine_now;
  launchpad_random_target();
  if (!p.crossfade) return;
  scene_fade_state.row = p.transition_row;
  scene_fade_state.duration_ms = p.fade_time;
  scene_fade_state.param = PICK_FADE_PARAM;
  // Written after the other fields, so the transition is armed with this pick's row and duration.
  scene_fade_state.state = FADE_ARMED_PAD;
}

void spectrum_bands(const launchpad_tool_params& p) {
  const float* spectrum = fft_values();
  for (int k = 0; k < 3; ++k) {
    const band_row& b = bands[k];
    // A start beyond the spectrum (a copied or loaded block) reads its last band.
    const int start = clamp_int(p.*b.pos, 0, FFT_VALUE_COUNT - BAND_LENGTH);
    float sum = 0.0f;
    for (int i = 0; i < BAND_LENGTH; ++i) sum += spectrum[start + i];
    const int32_t gain = p.*b.gain;
    // A band with gain 0 leaves its generator alone instead of writing 0, so values set elsewhere
    // survive.
    if (gain == 0) continue;
    // A gain of 100 and a sum of 0.5 give 50; a sum of 2.0 gives 200, which is cut to 128.
    const int32_t v = clamp_int(static_cast<int32_t>(static_cast<float>(gain) * sum), 0, 128);
    generator& g = mixer_state.fader_gen[k];
    // Only the chosen field is written. After a change of target, the field driven before keeps
    // its last value here.
    switch (p.*b.target) {
      case 0: g.rnd = v; break;
      case 1: g.sin = v; break;
      case 2: g.frq = v; break;
      default: break;
    }
  }
}

// ------------------------------------------------------------ panel

gui_window window;
widget_custom header;
// The window is given the addresses of these widgets, so they live at file scope to outlast
// panel_build.
widget_toggle toggles[3];
widget_spinner row_spinner;
widget_slider sliders[9];
widget_spinner target_spinners[3];

struct slider_row {
  const char* label;
  int32_t launchpad_tool_params::*field;
  int32_t min, max;
};
// Row order is the left-to-right order on the panel. The gain sliders reach down to 0 because that
// is what switches a band off.
constexpr slider_row slider_rows[9] = {
    {"time", &launchpad_tool_params::pick_time, 100, 30000}, {"trnd", &launchpad_tool_params::pick_jitter, 1, 10000},
    {"fade", &launchpad_tool_params::fade_time, 100, 5000},  {"mul1", &launchpad_tool_params::mul1, 0, 10000},
    {"mul2", &launchpad_tool_params::mul2, 0, 10000},        {"mul3", &launchpad_tool_params::mul3, 0, 10000},
    {"pos1", &launchpad_tool_params::pos1, 0, 768},          {"pos2", &launchpad_tool_params::pos2, 0, 768},
    {"pos3", &launchpad_tool_params::pos3, 0, 768},
};

// The spinner works on the block's byte directly. Entry order is the stored value, so for the
// generator targets it must match the switch in spectrum_bands: 0 rnd, 1 sin, 2 frq.
widget_spinner spinner(uint8_t* value, const char* a, const char* b, const char* c) {
  widget_spinner s{};
  s.count = 3;
  s.index = value;
  s.last = -1;
  s.entries[0] = {a, ""};
  s.entries[1] = {b, ""};
  s.entries[2] = {c, ""};
  return s;
}

void panel_build(source_ctx* ctx) {
  launchpad_tool_params& p = launchpad_tool_block;
  panel_window_begin(&window, "LAUNCHPAD", &header);
  toggles[0] = PANEL_TOGGLE(&p.randomize, "randomize");
  toggles[1] = PANEL_TOGGLE(&p.crossfade, "crossfade");
  toggles[2] = PANEL_TOGGLE(&p.fft, "fft");
  window_add_item(&window, 1, 1, &toggles[0], item_toggle);
  window_add_item(&window, 15, 1, &toggles[1], item_toggle);
  window_add_item(&window, 30, 1, &toggles[2], item_toggle);
  row_spinner = spinner(&p.transition_row, "CROSS", "ADDSA", "BLOOW");
  window_add_item(&window, 7, 13, &row_spinner, item_spinner);
  for (int i = 0; i < 9; ++i) {
    const slider_row& r = slider_rows[i];
    sliders[i] = panel_slider(r.label, 4, 8, r.min, r.max, &(p.*r.field));
    window_add_item(&window, 1 + 5 * i, 3, &sliders[i], item_slider);
  }
  target_spinners[0] = spinner(&p.gen_target1, "F1 RND", "F1 SIN", "F1 FRQ");
  target_spinners[1] = spinner(&p.gen_target2, "F2 RND", "F2 SIN", "F2 FRQ");
  target_spinners[2] = spinner(&p.gen_target3, "F3 RND", "F3 SIN", "F3 FRQ");
  for (int i = 0; i < 3; ++i) window_add_item(&window, 18, 13 + i, &target_spinners[i], item_spinner);
  window_create_items(&window);
  ctx->panel = &window;
}

// The tick reads the global block and ignores its context, so a slot's own copy of the parameters
// has no effect on it.
const source_module launchpad_module = {
    .block = &launchpad_tool_block, .block_size = static_cast<int32_t>(sizeof launchpad_tool_block),
    .startup = [](source_ctx* ctx) {
      ctx->tool_flag = 1;
      block_start_up();
    },
    .tick = [](source_ctx*) {
      if (launchpad_tool_block.randomize) random_pick(launchpad_tool_block);
      if (launchpad_tool_block.fft) spectrum_bands(launchpad_tool_block);
    },
    .panel = panel_build,
};

}  // namespace

void launchpad_dispatch(uint8_t command, source_ctx* ctx) { source_module_dispatch(launchpad_module, command, ctx); }
