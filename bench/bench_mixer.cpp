// The mixer at 1920x1080 in render mode 4 with the layers already rendered,
// every fader at 128 in "cross" and the master stages idle: the three mixes,
// colour correction, the output stages and the whole composer, each beside a
// memcpy of half the bytes it reads and writes (a two-input mix reads two
// frames and writes one: 1.5 frames; the whole frame 5.5 frames), and colour
// correction beside a copy of one frame (neutral, and with its tables busy).
// HUE at the levels the show sets, colour correction with the show's
// brightness, and the mix, colour and output stages together as the show
// runs them while the master level ramps up, each beside one frame's memcpy.
#include <benchmark/benchmark.h>

#include "frame_memcpy.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/engine_setup.h"
#include "engine/engine_thread.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "core/log.h"
#include "faders/layer_buffers.h"
#include "mixer/colour_correct.h"
#include "mixer/composer.h"
#include "mixer/mix_chain.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"
#include "mixer/output_stages.h"
#include "picture/colour_tables.h"
#include "posteffects/kernels/kernels.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr size_t FRAME_BYTES = size_t(W) * H * 4;

void mixer_fixture() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  log_set_stderr(false);
  frame_width = W;
  frame_height = H;
  frames_alloc();
  faders_init();
  mixer_reset();
  render_mode = 4;  // the layers are rendered before the composer runs
  const uint32_t colours[4] = {0xFFC82800u, 0xFF0028C8u, 0xFF0AFA0Au, 0xFFFAFAFAu};
  for (int s = 0; s < 4; ++s)
    for (size_t i = 0; i < size_t(W) * H; ++i) layer_buffers[s][i] = colours[s] ^ static_cast<uint32_t>(i * 2654435761u >> 8);
  mixer_state.cross_fade_saved = mixer_state.cross_fade2_saved = mixer_state.cross_fade3_saved = 128;
  for (int f = 0; f < 3; ++f) mix_frame_mode[f] = mixer_state.fader_mode[f];
}


void BM_MixerMemcpyOneFrame(benchmark::State& state) { memcpy_frames(state, 1.0, FRAME_BYTES); }
void BM_MixerMemcpyOneAndAHalfFrames(benchmark::State& state) { memcpy_frames(state, 1.5, FRAME_BYTES); }
void BM_MixerMemcpyFourAndAHalfFrames(benchmark::State& state) { memcpy_frames(state, 4.5, FRAME_BYTES); }
void BM_MixerMemcpyFiveAndAHalfFrames(benchmark::State& state) { memcpy_frames(state, 5.5, FRAME_BYTES); }

// One mix alone: fader f at 128, the others choosing no further mix.
void one_mix(benchmark::State& state, int f) {
  mixer_fixture();
  mixer_state_record& m = mixer_state;
  m.cross_fade_saved = f == 0 ? 128 : 0;
  m.cross_fade2_saved = f == 1 ? 128 : 0;
  m.cross_fade3_saved = f == 2 ? 128 : 0;
  // Mix 1 runs unless fader 2 is at full; at 0 "cross" takes input A alone.
  for (auto _ : state) {
    mix_chain_run();
    benchmark::ClobberMemory();
  }
  m.cross_fade_saved = m.cross_fade2_saved = m.cross_fade3_saved = 128;
}
void BM_Mix1(benchmark::State& state) { one_mix(state, 0); }
void BM_Mix2(benchmark::State& state) { one_mix(state, 1); }
void BM_Mix3(benchmark::State& state) { one_mix(state, 2); }

void BM_ThreeMixes(benchmark::State& state) {
  mixer_fixture();
  for (auto _ : state) {
    mix_chain_run();
    benchmark::ClobberMemory();
  }
}

void BM_ColourCorrect(benchmark::State& state) {
  mixer_fixture();
  for (auto _ : state) {
    colour_correct();
    benchmark::ClobberMemory();
  }
}

// With every table busy: brightened, contrasted, tinted.
void BM_ColourCorrectBusy(benchmark::State& state) {
  mixer_fixture();
  mixer_state.brightness = 100;
  mixer_state.contrast = 20;
  mixer_state.colorize = 60;
  mixer_state.colorize_color = 150;
  for (auto _ : state) {
    colour_correct();
    benchmark::ClobberMemory();
  }
  mixer_state.brightness = 64;
  mixer_state.contrast = mixer_state.colorize = mixer_state.colorize_color = 0;
}

void BM_OutputStagesIdle(benchmark::State& state) {
  mixer_fixture();
  for (auto _ : state) {
    output_stages_apply();
    benchmark::ClobberMemory();
  }
}

void BM_MixFrameTotal(benchmark::State& state) {
  mixer_fixture();
  for (auto _ : state) {
    mixer_state.cross_fade_saved = mixer_state.cross_fade2_saved = mixer_state.cross_fade3_saved = 128;
    mix_frame(20);
    benchmark::ClobberMemory();
  }
}

// The colour table as the pack ships it, unless the program made one.
void coltab_fixture() {
  static std::vector<uint8_t> table;
  if (coltab) return;
  table.resize(384 * 256);
  coltab_default_rows(table.data());
  coltab_mirror_rows(table.data());
  coltab = table.data();
}

// HUE over a whole 1080p frame at a level the show sets (40 and 90) and one
// in the last third; and through the table path, with a colour table whose
// weight rows differ from the computed ones.
void hue_at(benchmark::State& state, uint32_t level, bool own_table) {
  mixer_fixture();
  coltab_fixture();
  static std::vector<uint8_t> other;
  uint8_t* shipped = coltab;
  if (own_table) {
    other.assign(coltab, coltab + 384 * 256);
    other[5] ^= 1;  // one entry of row 0 is enough to leave the computed rows
    coltab = other.data();
  }
  std::vector<uint32_t> frame(layer_buffers[0], layer_buffers[0] + size_t(W) * (H + 1));
  for (auto _ : state) {
    hue_rotate(frame.data(), level, -1);
    benchmark::ClobberMemory();
  }
  coltab = shipped;
}
void BM_Hue40(benchmark::State& state) { hue_at(state, 40, false); }
void BM_Hue90(benchmark::State& state) { hue_at(state, 90, false); }
void BM_Hue300(benchmark::State& state) { hue_at(state, 300, false); }
void BM_Hue40OwnTable(benchmark::State& state) { hue_at(state, 40, true); }

// The show's colour settings: brightness ramped to 80, contrast 0, no tint.
void BM_ColourCorrectShow(benchmark::State& state) {
  mixer_fixture();
  mixer_state.brightness = 80;
  for (auto _ : state) {
    colour_correct();
    benchmark::ClobberMemory();
  }
  mixer_state.brightness = 64;
}

// The output stages with the master level part way up the show's ramp.
void BM_OutputStagesLevel(benchmark::State& state) {
  mixer_fixture();
  mixer_state.master_levels = 128;
  for (auto _ : state) {
    output_stages_apply();
    benchmark::ClobberMemory();
  }
  mixer_state.master_levels = 255;
}

// The stages as the show runs them: the first fader part way (the show's
// second and third faders rest at 0, so their mixes do not run), colour
// correction with the show's brightness and the output stages with the
// master level part way up its ramp.
void BM_MixColourOutputShow(benchmark::State& state) {
  mixer_fixture();
  mixer_state_record& m = mixer_state;
  m.brightness = 80;
  m.master_levels = 128;
  for (auto _ : state) {
    m.cross_fade_saved = 128;
    m.cross_fade2_saved = m.cross_fade3_saved = 0;
    mix_chain_run();
    colour_correct();
    output_stages_apply();
    benchmark::ClobberMemory();
  }
  m.brightness = 64;
  m.master_levels = 255;
  m.cross_fade_saved = m.cross_fade2_saved = m.cross_fade3_saved = 128;
}

// The same with all three mixes running.
void BM_ThreeMixesColourOutput(benchmark::State& state) {
  mixer_fixture();
  mixer_state_record& m = mixer_state;
  m.brightness = 80;
  m.master_levels = 128;
  for (auto _ : state) {
    mix_chain_run();
    colour_correct();
    output_stages_apply();
    benchmark::ClobberMemory();
  }
  m.brightness = 64;
  m.master_levels = 255;
}

}  // namespace

BENCHMARK(BM_MixerMemcpyOneFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerMemcpyOneAndAHalfFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerMemcpyFourAndAHalfFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerMemcpyFiveAndAHalfFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeMixes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourCorrect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourCorrectBusy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputStagesIdle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixFrameTotal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hue40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hue90)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hue300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hue40OwnTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourCorrectShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputStagesLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixColourOutputShow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreeMixesColourOutput)->Unit(benchmark::kMillisecond);
