// The mixer at 1920x1080 in render mode 4 with the layers already rendered,
// every fader at 128 in "cross" and the master stages idle: the three mixes,
// colour correction, the output stages and the whole composer, each beside a
// memcpy of half the bytes it reads and writes (a two-input mix reads two
// frames and writes one: 1.5 frames; the whole frame 5.5 frames), and colour
// correction beside a copy of one frame (neutral, and with its tables busy).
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
