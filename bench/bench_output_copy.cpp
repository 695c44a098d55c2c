// The per-frame present copies: the unscaled copy and the scaled output of a
// 1920x1080 frame, and the spectrum of the playing sound.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/engine_setup.h"
#include "core/frames.h"
#include "core/log.h"
#include "engine/output_copy.h"
#include "engine/render_workers.h"
#include "engine/sound_slots.h"
#include "picture/colour_tables.h"

namespace {

// Times output_draw, called directly and in bands through output_copy_to, beside a memcpy of the
// same frame, and separately sound_spectrum_fill. The frame benchmarks first build a
// present_frame, which points the global frame_out at its own vector and clears engine_settings
// before setting the output size. Other settings must therefore be set after it is built, and it
// must outlive the draws.
struct present_frame {
  std::vector<uint32_t> frame, surface;
  present_frame(int ow, int oh) {
    log_set_stderr(false);
    gfxlib_init();
    frame_width = 1920;
    frame_height = 1080;
    frame.assign(1920 * 1081, 0xFF204060);
    frame_out = frame.data();
    memset(&engine_settings, 0, sizeof engine_settings);
    engine_settings.output_mode_width = ow;
    engine_settings.output_mode_height = oh;
    // The index of the last of the 1080 rows.
    engine_settings.output_scanline_end = 1079;
    surface.assign(static_cast<size_t>(ow) * oh, 0);
  }
};

void BM_OutputUnscaled(benchmark::State& state) {
  present_frame p(1920, 1080);
  for (auto _ : state) {
    output_draw(reinterpret_cast<uint8_t*>(p.surface.data()), 1920 * 4);
    benchmark::ClobberMemory();
  }
  // 8,294,400 bytes a round, the frame counted once; the memcpy below counts the same, so the two
  // rates compare directly.
  state.SetBytesProcessed(state.iterations() * int64_t(1920) * 1080 * 4);
}
BENCHMARK(BM_OutputUnscaled);

void BM_MemcpySameBytes(benchmark::State& state) {
  present_frame p(1920, 1080);
  for (auto _ : state) {
    memcpy(p.surface.data(), p.frame.data(), size_t(1920) * 1080 * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(1920) * 1080 * 4);
}
BENCHMARK(BM_MemcpySameBytes);

void BM_OutputScaledTo1024x768(benchmark::State& state) {
  present_frame p(1024, 768);
  engine_settings.output_mode_nostretch = static_cast<uint8_t>(state.range(0));
  for (auto _ : state) {
    output_draw(reinterpret_cast<uint8_t*>(p.surface.data()), 1024 * 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OutputScaledTo1024x768)->Arg(0)->Arg(1);

// The same scale as the output display's present does it: in bands over the
// render workers of mode 4 (the engine thread and three workers).
void BM_OutputScaledTo1024x768Banded(benchmark::State& state) {
  present_frame p(1024, 768);
  engine_settings.output_mode_nostretch = static_cast<uint8_t>(state.range(0));
  // Started and ended outside the loop, so the cost of the threads themselves is not timed.
  render_workers_start(4);
  for (auto _ : state) {
    output_copy_to(reinterpret_cast<uint8_t*>(p.surface.data()), 1024, 768, 1024 * 4, output_draw);
    benchmark::ClobberMemory();
  }
  render_workers_end();
}
// By default CPU time covers the main thread alone and would miss the bands drawn by the workers,
// hence the wall clock.
BENCHMARK(BM_OutputScaledTo1024x768Banded)->Arg(0)->Arg(1)->UseRealTime();

void BM_SoundSpectrum(benchmark::State& state) {
  float values[SOUND_SPECTRUM_BINS];
  for (auto _ : state) {
    sound_spectrum_fill(values, SOUND_SPECTRUM_BINS);
    benchmark::DoNotOptimize(values[0]);
  }
}
BENCHMARK(BM_SoundSpectrum);

}  // namespace
