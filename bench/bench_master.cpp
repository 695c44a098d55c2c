// The master stages at 1920x1080, each beside a memcpy moving half the bytes
// it reads and writes: the blur modes (history modes read two frames and
// write one: 1.5; a box pass reads and writes one: 1, gausian 2), the time
// distortion (push 2 frames, apply reads two ring frames and the plane and
// writes one: 3; fast reads one ring frame: 2), the row shift (two copies:
// 2), the render store put (1) and the monoscope (one scaled frame: 0.5).
#include <benchmark/benchmark.h>

#include "frame_memcpy.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/crand.h"
#include "core/frame_pool.h"
#include "core/frames.h"
#include "core/log.h"
#include "faders/fader_maps.h"
#include "mixer/master_blur.h"
#include "mixer/mixer_setup.h"
#include "core/mixer_state.h"
#include "mixer/monoscope.h"
#include "mixer/render_store.h"
#include "mixer/row_shift.h"
#include "mixer/time_distort.h"
#include "picture/colour_tables.h"

namespace {

constexpr int W = 1920, H = 1080;
constexpr size_t FRAME_BYTES = size_t(W) * H * 4;

void fixture() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  log_set_stderr(false);
  frame_width = W;
  frame_height = H;
  gfxlib_init();
  frames_alloc();
  faders_init();
  mixer_init();
  mixer_reset();
  for (uint32_t* f : {frame_work, frame_out, blur_history})
    for (size_t i = 0; i < size_t(W) * H; ++i) f[i] = static_cast<uint32_t>(i * 2654435761u);
  csrand(1);
}


void BM_MasterMemcpyHalfFrame(benchmark::State& s) { memcpy_frames(s, 0.5, FRAME_BYTES); }
void BM_MasterMemcpyOneFrame(benchmark::State& s) { memcpy_frames(s, 1.0, FRAME_BYTES); }
void BM_MasterMemcpyOneAndAHalfFrames(benchmark::State& s) { memcpy_frames(s, 1.5, FRAME_BYTES); }
void BM_MasterMemcpyTwoFrames(benchmark::State& s) { memcpy_frames(s, 2.0, FRAME_BYTES); }
void BM_MasterMemcpyThreeFrames(benchmark::State& s) { memcpy_frames(s, 3.0, FRAME_BYTES); }

// One frame of the blur as the composer runs it (stage and its end).
void BM_MasterBlur(benchmark::State& state, const char* name) {
  fixture();
  mixer_state.blur = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    blur_stage(name);
    blur_stage_end();
    benchmark::ClobberMemory();
  }
}

void BM_MasterTimeDistort(benchmark::State& state) {
  fixture();
  mixer_state.time_distort_type = static_cast<int32_t>(state.range(0));
  mixer_state.time_distort = 100;
  bool rebuild = state.range(1) != 0;
  int32_t level = 100;
  for (auto _ : state) {
    if (rebuild) mixer_state.time_distort = level = level == 100 ? 101 : 100;
    tdistort_stage();
    benchmark::ClobberMemory();
  }
}

void BM_MasterRowShift(benchmark::State& state) {
  fixture();
  mixer_state.effect_row_start_add = 3;
  mixer_state.effect_row_pos_add = 5;
  mixer_state.effect_row_size = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    row_shift_step(1);
    benchmark::ClobberMemory();
  }
}

void BM_MasterRenderStorePut(benchmark::State& state) {
  fixture();
  render_store_users = render_store_users_last = 1;
  for (auto _ : state) {
    render_store_put(frame_work);
    benchmark::ClobberMemory();
  }
  render_store_users = render_store_users_last = 0;
}

void BM_MasterMonoscope(benchmark::State& state) {
  fixture();
  for (auto _ : state) {
    monoscope_draw();
    benchmark::ClobberMemory();
  }
}

}  // namespace

BENCHMARK(BM_MasterMemcpyHalfFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MasterMemcpyOneFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MasterMemcpyOneAndAHalfFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MasterMemcpyTwoFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MasterMemcpyThreeFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MasterBlur, motion, "motion")->Arg(1)->Arg(64)->Arg(127)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MasterBlur, lumasatur, "lumasatur")->Arg(1)->Arg(64)->Arg(127)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MasterBlur, luma, "luma")->Arg(1)->Arg(64)->Arg(127)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MasterBlur, horizontal, "horizontal")->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MasterBlur, vertical, "vertical")->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MasterBlur, gausian, "gausian")->Arg(64)->Unit(benchmark::kMicrosecond);
// Type 1 norm, 2 fast, 3 framemap; second argument 1 rebuilds the map plane.
BENCHMARK(BM_MasterTimeDistort)->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args({3, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MasterRowShift)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MasterRenderStorePut)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MasterMonoscope)->Unit(benchmark::kMicrosecond);
