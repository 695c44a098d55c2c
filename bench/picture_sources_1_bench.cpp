// Render time of the seven picture sources at 1920 x 1080 on one core, each at
// its defaults and in its heaviest settings (alfapic's blend modes, genetron's
// row mode, noise's burn, zt-schm's tile grid), beside a memcpy of one frame's
// bytes in the same run. Medians of five repetitions, in milliseconds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/engine_clock.h"
#include "core/frames.h"
#include "core/log.h"
#include "core/source_host.h"
#include "faders/layer_buffers.h"
#include "frame_memcpy.h"
#include "picture/colour_tables.h"
#include "picture/image_cache.h"
#include "picture/resample.h"
#include "sources/picture/alfapic.h"
#include "sources/picture/genetron.h"
#include "sources/picture/lumatron.h"
#include "sources/picture/mtadist.h"
#include "sources/picture/noise.h"
#include "sources/picture/picblock.h"
#include "sources/picture/scheme.h"

namespace {

// Times each picture source through its dispatch function, as a host slot would drive it. The
// benchmark functions hand run() a dispatch function and parameter lines; run() makes the shared
// setup on its first call, copies the source's defaults into a slot buffer, loads the lines over
// them and then times one tick and one render per iteration. The sources work on slot 1 and share
// the global frame, so the setup has to come before the first dispatch call.
constexpr int W = 1920, H = 1080;
// The global tables slot_spare_frame and layer_buffers hold raw pointers into these vectors, and
// coltab points into table, so none of them may be resized once setup() has run. Each frame has H
// + 1 rows.
std::vector<uint32_t> frame, spares[SLOT_COUNT], outputs[4];
std::vector<uint8_t> table(384 * 256);
picture fixture_a, fixture_b;

// Paints opaque pixels from a product that wraps at 32 bits; the shift by 8 leaves 24 colour bits
// under the 0xFF alpha. With seed 1, pixel 1 is 0x9E3779B1 + 1, shifted to 0x9E3779, so it is
// stored as 0xFF9E3779.
void fill(picture* p, uint32_t seed) {
  picture_alloc32(p, W, H);
  auto* px = reinterpret_cast<uint32_t*>(p->pixels);
  for (int i = 0; i < W * H; ++i) px[i] = 0xFF000000u | ((static_cast<uint32_t>(i) * 2654435761u + seed) >> 8);
}

// The static initialiser makes the body run once however many benchmarks call this. Frame size,
// tables, spare frames and pictures are in place before the modules get cmd_startup and then
// cmd_piclist.
void setup() {
  static bool done = [] {
    log_set_stderr(false);
    frame_width = W;
    frame_height = H;
    bilinear_weights_init();
  coltab_default_rows(table.data());
    coltab = table.data();
    frame.assign(static_cast<size_t>(W) * (H + 1), 0);
    for (int s = 0; s < SLOT_COUNT; ++s) {
      spares[s].assign(static_cast<size_t>(W) * (H + 1), 0);
      slot_spare_frame[s] = spares[s].data();
    }
    for (int s = 0; s < 4; ++s) {
      outputs[s].assign(static_cast<size_t>(W) * (H + 1), 0xFF304050u);
      // The four outputs go into layer_buffers[4] to layer_buffers[7].
      layer_buffers[4 + s] = outputs[s].data();
    }
    fill(&fixture_a, 1);
    fill(&fixture_b, 77);
    img_cache_add(&fixture_a, "bench_a", "bench");
    img_cache_add(&fixture_b, "bench_b", "bench");
    const struct {
      const char* name;
      source_dispatch_fn fn;
    } all[] = {{"alfapic", alfapic_dispatch}, {"genetron", genetron_dispatch}, {"lumatron", lumatron_dispatch},
               {"mtadist", mtadist_dispatch}, {"zt-schm", scheme_dispatch},    {"noise", noise_dispatch},
               {"picblock", picblock_dispatch}};
    for (const auto& m : all) {
      source_ctx ctx{};
      ctx.name = m.name;
      m.fn(cmd_startup, &ctx);
      m.fn(cmd_piclist, &ctx);
    }
    return true;
  }();
  (void)done;
}

// Order matters: defaults first, then the lines, which may override them, then tweak, which has
// the last word on the block.
void run(benchmark::State& state, source_dispatch_fn fn, const std::vector<std::string>& lines,
         void (*tweak)(void*) = nullptr) {
  setup();
  source_ctx d{};
  d.slot = 1;
  fn(cmd_defaults, &d);
  // A private copy, with 64 bytes to spare, so that loading lines changes this run's block and not
  // the one cmd_defaults handed out.
  std::vector<uint8_t> buffer(static_cast<size_t>(d.param_size) + 64);
  memcpy(buffer.data(), d.param_block, static_cast<size_t>(d.param_size));
  for (const auto& l : lines) {
    source_ctx c{};
    c.slot = 1;
    c.slot_buffer = buffer.data();
    c.line = l.c_str();
    fn(cmd_load, &c);
  }
  if (tweak) tweak(buffer.data());
  int32_t now = 0;
  // The slot's frame pointer lives across renders, as the host's does.
  uint32_t* target = frame.data();
  for (auto _ : state) {
    source_ctx r{};
    r.slot = 1;
    r.slot_buffer = buffer.data();
    r.frame = &target;
    r.elapsed = 20;
    // The clock moves by the same 20 that elapsed reports, and starts again from 0 in each call of
    // run().
    engine_now = (now += 20);
    fn(cmd_tick, &r);
    fn(cmd_render, &r);
    benchmark::DoNotOptimize(target);
  }
}

// Writes the block's fields directly, so b must be a lumatron block; it is passed only with
// lumatron_dispatch.
void lumatron_open(void* b) {
  auto* p = static_cast<lumatron_param_block*>(b);
  p->luma1_end = 200, p->luma2_start = 50, p->luma2_end = 255, p->speed1_x = 3, p->speed2_y = 2;
}

void BM_memcpy_frame(benchmark::State& state) { memcpy_frames(state, 1.0, static_cast<size_t>(W) * H * 4); }

void BM_alfapic(benchmark::State& s) { run(s, alfapic_dispatch, {"pic2,bench_b"}); }
// The argument becomes the last line's value: range(0) = 3 loads "blend,3".
void BM_alfapic_blend(benchmark::State& s) {
  run(s, alfapic_dispatch, {"pic2,bench_b", "blend_mode,1", "level,100", "blend," + std::to_string(s.range(0))});
}
void BM_genetron(benchmark::State& s) { run(s, genetron_dispatch, {}); }
void BM_genetron_rows(benchmark::State& s) { run(s, genetron_dispatch, {"type,1"}); }
void BM_lumatron(benchmark::State& s) { run(s, lumatron_dispatch, {"pic2,bench_b"}, lumatron_open); }
void BM_mtadist(benchmark::State& s) { run(s, mtadist_dispatch, {}); }
void BM_scheme(benchmark::State& s) { run(s, scheme_dispatch, {}); }
void BM_scheme_tiles(benchmark::State& s) { run(s, scheme_dispatch, {"type,6", "v1,256", "v2,4", "v3,3"}); }
void BM_noise(benchmark::State& s) { run(s, noise_dispatch, {}); }
void BM_noise_burn(benchmark::State& s) { run(s, noise_dispatch, {"attr_blur_type,1", "attr_blur_rand,20"}); }
void BM_picblock(benchmark::State& s) { run(s, picblock_dispatch, {}); }

// The macro ends in an open call chain, so a line can add to it: ->DenseRange(1, 9) gives nine
// alfapic runs, one per blend value.
#define PICTURE_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true)
PICTURE_BENCH(BM_memcpy_frame);
PICTURE_BENCH(BM_alfapic);
PICTURE_BENCH(BM_alfapic_blend)->DenseRange(1, 9);
PICTURE_BENCH(BM_genetron);
PICTURE_BENCH(BM_genetron_rows);
PICTURE_BENCH(BM_lumatron);
PICTURE_BENCH(BM_mtadist);
PICTURE_BENCH(BM_scheme);
PICTURE_BENCH(BM_scheme_tiles);
PICTURE_BENCH(BM_noise);
PICTURE_BENCH(BM_noise_burn);
PICTURE_BENCH(BM_picblock);

}  // namespace
